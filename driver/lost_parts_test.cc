// Parts lost on the way from one server to another: the corrections that
// answer a report naming their lines are kept as they come, round after
// round, the lost parts are built from them, and the file is joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/section_crc.h"
#include "decoder/decoder_test_util.h"
#include "driver/two_servers_test_util.h"
#include "server/upload_record.h"

namespace kolvex::testing {
namespace {

constexpr int kLines = 40;           // data lines per part
constexpr size_t kSize = 12000;      // 5 parts: 40, 40, 40, 40 and 34 lines
using Lines = std::map<int, std::set<int>>;  // part -> line numbers

class LostPartsTest : public ::testing::Test {
 protected:
  LostPartsTest() {
    bytes_ = randomBytes(kSize, 5);
    writeFile(a_.world.at("files/TEST.ZIP"), bytes_);
    setFileTimeOf(a_.world.at("files/TEST.ZIP"), partTime());
  }

  std::vector<std::string> encode() {
    a_.nextRun();
    a_.run->partSize = kLines * 62;
    EXPECT_EQ(encodeFile(*a_.run, "\\FILES\\TEST.ZIP"), 0) << a_.run->errorText;
    return splitMessages(a_.spool());
  }

  static int linesOf(int part) { return part < 5 ? kLines : 34; }
  static Lines wholeParts(std::initializer_list<int> parts) {
    Lines lines;
    for (const int part : parts) {
      for (int line = 0; line < linesOf(part); ++line) lines[part].insert(line);
    }
    return lines;
  }

  // An error report to A naming `lines`, as a server writes one.
  std::string reportTo(const Lines& lines) {
    std::string section = "7PLUS error report: TEST.ZIP 028 12000\n";
    char text[16];
    for (const auto& [part, numbers] : lines) {
      std::snprintf(text, sizeof text, "%02X\n", part);
      section += text;
      int count = 0;
      for (const int line : numbers) {
        std::snprintf(text, sizeof text, "%03X ", line);
        section += text;
        if (++count % 18 == 0) section += "\n";
      }
      section += "FFF\n";
    }
    std::snprintf(text, sizeof text, "[%X]\n",
                  static_cast<unsigned>(partTime()));
    section += std::string(text) + "00\n";
    writeFile(a_.world.at("msg/SECTION.TXT"), section);
    std::string error;
    EXPECT_EQ(sectionCrc(a_.world.fileSystem(), "\\msg\\SECTION.TXT", "7P",
                         "00\n", kSectionAppend, 0, &error),
              0)
        << error;
    return "SP KOLVEX @ HOMEBBS < KOLVEX\ntest.err\n\n"
           "7PFrom: KOLVEX@HOMEBBS\n go_text. test.err\n" +
           readFile(a_.world.at("msg/SECTION.TXT")) + " stop_text.\n/EX\n";
  }

  // A's answer to the report, one message after another.
  std::vector<std::string> answer(const Lines& lines, int32_t partSize) {
    a_.partSize = partSize;
    EXPECT_EQ(a_.receive(reportTo(lines)), 0) << a_.run->errorText;
    return splitMessages(a_.spool());
  }

  // The lines a correction message carries.
  static Lines carried(const std::string& message) {
    Lines lines;
    int part = 0;
    for (size_t at = 0; (at = message.find("\n ", at)) != std::string::npos;) {
      ++at;
      unsigned value = 0;
      if (std::sscanf(message.c_str() + at, " P%x:", &value) == 1) {
        part = static_cast<int>(value);
      } else if (std::sscanf(message.c_str() + at, " L%x:", &value) == 1) {
        lines[part].insert(static_cast<int>(value));
      }
    }
    return lines;
  }

  std::string storeNames() {
    std::string names = listNames(b_.world.at("store"));
    return names;
  }

  std::string bytes_;
  Server a_;
  Server b_;
};

// Parts 1, 3 and 5 are lost and a line of part 2; one correction names
// them all. The parts are built from it, the line put in, and the file
// joined with A's time stamp; nothing of the upload is left.
TEST_F(LostPartsTest, FirstMiddleAndLastPartAreBuiltFromTheCorrection) {
  std::vector<std::string> parts = encode();
  ASSERT_EQ(parts.size(), 5u);
  const size_t header = parts[1].find(" go_7+.");
  size_t line = header;
  for (int n = 0; n <= 7; ++n) line = parts[1].find('\n', line) + 1;
  parts[1].erase(line, parts[1].find('\n', line) + 1 - line);  // line 7

  EXPECT_EQ(b_.receive(parts[1]), -8);
  EXPECT_EQ(b_.receive(parts[3]), -8);
  EXPECT_EQ(b_.spool(), "");
  EXPECT_EQ(storeNames(), "TEST.P02 TEST.P04 TEST.UPL");

  Lines lost = wholeParts({1, 3, 5});
  lost[2].insert(7);
  const std::vector<std::string> correction = answer(lost, 9424);
  ASSERT_EQ(correction.size(), 1u);
  EXPECT_EQ(b_.receive(correction[0]), 0) << b_.run->errorText;
  EXPECT_EQ(b_.spool(), "");
  EXPECT_TRUE(readFile(b_.world.at("files/test.zip")) == bytes_);
  EXPECT_EQ(fileTimeOf(b_.world.at("files/test.zip")), partTime());
  EXPECT_EQ(storeNames(), "JOINED.JNL");
  std::vector<JoinedFile> journal;
  ASSERT_TRUE(readJoinJournal(b_.world.fileSystem(), "\\store\\", &journal)
                  .ok());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].fileName, "TEST.ZIP");
  EXPECT_EQ(journal[0].fileSize, static_cast<int32_t>(kSize));
  EXPECT_EQ(journal[0].time, partTime());
}

// The first answer comes in several messages and one in the middle is
// lost; a second report names only what is still missing, and its answer,
// again TEST.COR, adds up with what the first round brought.
TEST_F(LostPartsTest, TheLinesOfTwoRoundsAddUp) {
  const std::vector<std::string> parts = encode();
  for (const int part : {2, 4, 5}) EXPECT_EQ(b_.receive(parts[part - 1]), -8);

  const Lines lost = wholeParts({1, 3});
  const std::vector<std::string> first = answer(lost, 20 * 70);
  ASSERT_GE(first.size(), 4u);
  EXPECT_NE(first[1].find("7+ File: test.c01\n"), std::string::npos);
  const Lines stillMissing = carried(first[1]);
  for (size_t i = 0; i < first.size(); ++i) {
    if (i == 1) continue;  // lost on the way
    EXPECT_EQ(b_.receive(first[i]), -8) << i;  // parts are still missing
    EXPECT_EQ(b_.spool(), "") << i;
  }
  EXPECT_EQ(listNames(b_.world.at("files")), "");
  const std::string names = storeNames();
  EXPECT_NE(names.find("TEST.HLD"), std::string::npos) << names;
  EXPECT_EQ(names.find("TEST.P01"), std::string::npos) << names;

  const std::vector<std::string> second = answer(stillMissing, 9424);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0].find("7+ File: TEST.COR\n"), std::string::npos);
  EXPECT_EQ(b_.receive(second[0]), 0) << b_.run->errorText;
  EXPECT_EQ(b_.spool(), "");
  EXPECT_TRUE(readFile(b_.world.at("files/test.zip")) == bytes_);
  EXPECT_EQ(fileTimeOf(b_.world.at("files/test.zip")), partTime());
  EXPECT_EQ(storeNames(), "JOINED.JNL");
}

// The lines of a correction for another version of the file are not kept,
// and no part is built from them: the file at A changed meanwhile.
TEST_F(LostPartsTest, ACorrectionForAnotherVersionIsNotKept) {
  const std::vector<std::string> parts = encode();
  for (const int part : {1, 2, 4, 5}) {
    EXPECT_EQ(b_.receive(parts[part - 1]), -8);
  }
  setFileTimeOf(a_.world.at("files/TEST.ZIP"), partTime() + 2);
  const std::vector<std::string> correction = answer(wholeParts({3}), 9424);
  ASSERT_EQ(correction.size(), 1u);
  EXPECT_EQ(b_.receive(correction[0]), -8);
  EXPECT_EQ(storeNames(),
            "TEST.COR TEST.P01 TEST.P02 TEST.P04 TEST.P05 TEST.UPL");
}

// Each stored message adds a record of who sent it; the join removes them.
TEST_F(LostPartsTest, EveryStoredMessageKeepsItsUploader) {
  const std::vector<std::string> parts = encode();
  b_.world.host().setUnixTime(1798804800);
  b_.nextRun();
  EXPECT_EQ(b_.receive(parts[0]), -8);
  b_.world.host().setUnixTime(1798808400);
  EXPECT_EQ(b_.receive(parts[2]), -8);
  std::vector<UploaderRecord> records;
  ASSERT_TRUE(readUploaderRecords(b_.world.fileSystem(), "\\store\\TEST.UPL",
                                  &records)
                  .ok());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].storedName, "TEST.P01");
  EXPECT_EQ(records[0].time, 1798804800);
  EXPECT_EQ(records[1].storedName, "TEST.P03");
  EXPECT_EQ(records[1].time, 1798808400);
  EXPECT_EQ(records[1].senderCall, "USER1");
  EXPECT_EQ(records[1].replyTo, "USER1");
  EXPECT_EQ(records[1].replyAt, "HOMEBBS");
  EXPECT_EQ(records[1].serverName, "KOLVEX");
  for (const int part : {2, 4, 5}) (void)b_.receive(parts[part - 1]);
  EXPECT_TRUE(readFile(b_.world.at("files/test.zip")) == bytes_);
  EXPECT_EQ(storeNames(), "JOINED.JNL");
}

}  // namespace
}  // namespace kolvex::testing
