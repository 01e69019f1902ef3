// The road of a file between two whole servers: requested from A, uploaded
// part by part to B with lines lost on the way, B's error report answered
// by A's correction file, and the file joined at B.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoder/decoder_test_util.h"
#include "driver/run.h"
#include "testing/server_world.h"

namespace kolvex::testing {
namespace {

// The messages of a spool file, each without its "/EX" line.
std::vector<std::string> messagesOf(const std::string& spool) {
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < spool.size()) {
    const size_t end = spool.find("\n/EX\n", start);
    if (end == std::string::npos) break;
    messages.push_back(spool.substr(start, end + 1 - start));
    start = end + 5;
  }
  return messages;
}

// A message as the BBS hands it to a server: the envelope "S%c TO@BBS <
// FROM" becomes the message file's header line; title and body stay.
std::string delivered(const std::string& message) {
  const size_t lineEnd = message.find('\n');
  const std::string envelope = message.substr(0, lineEnd);
  const size_t at = envelope.find('@');
  const size_t from = envelope.find(" < ");
  return envelope.substr(0, at) + " @ " +
         envelope.substr(at + 1, from - at - 1) + envelope.substr(from) +
         message.substr(lineEnd);
}

// Runs `server` on each message in turn and returns what it sent.
std::vector<std::string> serve(ServerWorld& server,
                               const std::vector<std::string>& messages) {
  std::remove(server.at("spool/MAIL.IMP").c_str());
  for (const std::string& message : messages) {
    server.writeRequest(delivered(message));
    EXPECT_EQ(server.run(realHandlers()), 0);
  }
  return messagesOf(server.spoolText());
}

// Removes data line `line` (0 for the first) of a part message.
void loseLine(std::string& message, int line) {
  size_t at = message.find(" go_7+.");
  for (int n = 0; n <= line; ++n) at = message.find('\n', at) + 1;
  message.erase(at, message.find('\n', at) + 1 - at);
}

TEST(FullRoad, LostLinesAreReportedCorrectedAndJoined) {
  ServerWorld a;
  ServerWorld b;
  const std::string bytes = randomBytes(20000, 41);
  writeFile(a.at("files/TEST.ZIP"), bytes);
  setFileTimeOf(a.at("files/TEST.ZIP"), partTime());

  std::vector<std::string> parts =
      serve(a, {"SP KOLVEX@HOMEBBS < USER1\nTEST.ZIP\n"});
  ASSERT_EQ(parts.size(), 3u);
  loseLine(parts[0], 7);
  loseLine(parts[2], 0);
  parts[1][parts[1].find(" go_7+.") + 100] = ' ';  // repaired on arrival

  const std::vector<std::string> report = serve(b, parts);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("\n01\n007 FFF\n03\n000 FFF\n["), std::string::npos)
      << report[0];
  EXPECT_EQ(readFile(b.at("store/test.SRV")), "Error report sent [1995-3-5]\n");

  const std::vector<std::string> correction = serve(a, report);
  ASSERT_EQ(correction.size(), 1u);
  EXPECT_NE(correction[0].find("7PLUS correction: TEST.ZIP 20000 "),
            std::string::npos)
      << correction[0];

  EXPECT_TRUE(serve(b, correction).empty());
  EXPECT_EQ(readFile(b.at("files/test.zip")), bytes);
  EXPECT_EQ(fileTimeOf(b.at("files/test.zip")), partTime());
  EXPECT_EQ(listNames(b.at("store")), "JOINED.JNL");
}

}  // namespace
}  // namespace kolvex::testing
