// A file encoded by one server and uploaded, part by part, to another:
// joined back byte for byte, and repaired by an error report and the
// correction file that answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoder/decoder_test_util.h"
#include "driver/two_servers_test_util.h"
#include "encoder/part_encoder.h"

namespace kolvex::testing {
namespace {

class RoundTripTest : public ::testing::Test {
 protected:
  // Server A sends TEST.ZIP of `size` bytes in parts of `lines` lines.
  std::vector<std::string> encode(size_t size, int lines) {
    a_.nextRun();
    bytes_ = randomBytes(size, static_cast<uint32_t>(size));
    writeFile(a_.world.at("files/TEST.ZIP"), bytes_);
    setFileTimeOf(a_.world.at("files/TEST.ZIP"), partTime());
    a_.run->partSize = lines * 62;  // set after nextRun: this run's only
    EXPECT_EQ(encodeFile(*a_.run, "\\FILES\\TEST.ZIP"), 0) << a_.run->errorText;
    return splitMessages(a_.spool());
  }

  std::string bytes_;
  Server a_;
  Server b_;
};

TEST_F(RoundTripTest, PartsInAnyOrderGiveTheFileBack) {
  for (const auto& [size, lines] : std::vector<std::pair<size_t, int>>{
           {1, 10}, {62, 10}, {63, 10}, {5000, 512}, {10000, 20}}) {
    std::vector<std::string> messages = encode(size, lines);
    std::shuffle(messages.begin(), messages.end(), std::mt19937(size));
    for (size_t i = 0; i < messages.size(); ++i) {
      const StatusCode status = b_.receive(messages[i]);
      EXPECT_EQ(status, i + 1 < messages.size() ? -8 : 0)
          << size << " " << b_.run->errorText;
      EXPECT_EQ(b_.spool(), "");
    }
    EXPECT_EQ(readFile(b_.world.at("files/test.zip")), bytes_) << size;
    EXPECT_EQ(fileTimeOf(b_.world.at("files/test.zip")), partTime());
    EXPECT_EQ(listNames(b_.world.at("store")), "JOINED.JNL");
    std::remove(b_.world.at("files/test.zip").c_str());
  }
}

TEST_F(RoundTripTest, CrLfLineEndsJoinAlike) {
  std::vector<std::string> messages = encode(3000, 15);
  for (std::string& message : messages) {
    std::string crlf;
    for (char c : message) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    EXPECT_NE(b_.receive(crlf), -7) << b_.run->errorText;
  }
  EXPECT_EQ(readFile(b_.world.at("files/test.zip")), bytes_);
}

// The full road: lines lost in transit, the error report back to A, A's
// correction file, and the file joined.
TEST_F(RoundTripTest, LostLinesAreMendedByReportAndCorrection) {
  std::vector<std::string> messages = encode(12000, 40);
  ASSERT_GE(messages.size(), 4u);
  // Lose the 3rd data line of part 1 and the last two of part 2, and damage
  // a line of part 3 beyond repair.
  auto loseLine = [](std::string& message, int dataLine) {
    size_t at = message.find(" go_7+.");
    for (int n = 0; n <= dataLine; ++n) at = message.find('\n', at) + 1;
    message.erase(at, message.find('\n', at) + 1 - at);
  };
  loseLine(messages[0], 2);
  loseLine(messages[1], 39);
  loseLine(messages[1], 38);
  const size_t damaged = messages[2].find(" go_7+.");
  const size_t line = messages[2].find('\n', damaged) + 1;
  messages[2][line + 5] = ' ';
  messages[2][line + 40] = ' ';
  for (const std::string& message : messages) (void)b_.receive(message);
  const std::vector<std::string> report = splitMessages(b_.spool());
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("\n01\n002 FFF\n02\n026 027 FFF\n03\n000 FFF\n"),
            std::string::npos)
      << report[0];
  EXPECT_EQ(listNames(b_.world.at("files")), "");

  ASSERT_EQ(a_.receive(report[0]), 0) << a_.run->errorText;
  const std::vector<std::string> correction = splitMessages(a_.spool());
  ASSERT_EQ(correction.size(), 1u);
  EXPECT_EQ(b_.receive(correction[0]), 0) << b_.run->errorText;
  EXPECT_EQ(b_.spool(), "");
  EXPECT_EQ(readFile(b_.world.at("files/test.zip")), bytes_);
  EXPECT_EQ(fileTimeOf(b_.world.at("files/test.zip")), partTime());
  EXPECT_EQ(listNames(b_.world.at("store")), "JOINED.JNL");
}

// A correction too large for one message comes as TEST.COR and its
// continuations; the join completes with the last of them.
TEST_F(RoundTripTest, CorrectionInSeveralMessages) {
  std::vector<std::string> messages = encode(6200, 50);
  ASSERT_EQ(messages.size(), 2u);
  for (int n = 0; n < 12; ++n) {
    const size_t header = messages[1].find(" go_7+.");
    const size_t at = messages[1].find('\n', header) + 1;
    messages[1].erase(at, messages[1].find('\n', at) + 1 - at);
  }
  for (const std::string& message : messages) (void)b_.receive(message);
  const std::vector<std::string> report = splitMessages(b_.spool());
  ASSERT_EQ(report.size(), 1u);

  a_.partSize = 5 * 70;  // a few lines to a message
  ASSERT_EQ(a_.receive(report[0]), 0) << a_.run->errorText;
  const std::vector<std::string> correction = splitMessages(a_.spool());
  ASSERT_GE(correction.size(), 3u);
  for (size_t i = 0; i < correction.size(); ++i) {
    EXPECT_EQ(b_.receive(correction[i]), 0) << b_.run->errorText;
    const bool last = i + 1 == correction.size();
    EXPECT_EQ(fileExists(b_.world.at("files/test.zip")), last) << i;
  }
  EXPECT_EQ(readFile(b_.world.at("files/test.zip")), bytes_);
  EXPECT_EQ(listNames(b_.world.at("store")), "JOINED.JNL");
}

}  // namespace
}  // namespace kolvex::testing
