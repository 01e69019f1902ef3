#include "sevenplus/part_collector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sevenplus/gather_test_util.h"
#include "sevenplus/gathered_output.h"
#include "sevenplus/part_reader.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"
#include "testing/test_util.h"

namespace kolvex::testing {
namespace {

constexpr FileTime kTime = 0x1E656000;
constexpr FileTime kLaterTime = 0x1E656010;

std::string decoded(const GatheredFile& file) {
  auto bytes = std::make_shared<std::string>();
  auto out = fileWriting(bytes);
  writeDecodedFile(file, *out);
  EXPECT_TRUE(out->flush());
  return *bytes;
}

// "2:3-4 5:0-12": the missing runs of a file.
std::string missing(const GatheredFile& file) {
  std::string text;
  for (const MissingRun& run : file.missingRuns()) {
    text += (text.empty() ? "" : " ") + std::to_string(run.part) + ":" +
            std::to_string(run.first) + "-" + std::to_string(run.last);
  }
  return text;
}

class PartCollectorTest : public ::testing::Test {
 protected:
  // 13 lines in 3 parts of 5, 5 and 3 lines, the last one short.
  PartCollectorTest() : parts_(randomBytes(790, 3), "TEST.ZIP", 5, kTime) {}

  std::string mail(int part) const { return parts_.partMessage(part); }

  PartBuilder parts_;
};

// The parts of one file in any order, repeated, with other mail between
// them and CR LF line ends, give the file back.
TEST_F(PartCollectorTest, GathersPartsFromAnyText) {
  const std::string noise = "SP DL1ABC @ MYBBS < DL2XYZ\nHello\n 73\n/EX\n";
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } cases[] = {
      {"in order", {mail(1) + mail(2) + mail(3)}},
      {"any order", {mail(3) + noise + mail(1) + noise + mail(2)}},
      {"repeated", {mail(2) + mail(1) + mail(2) + mail(3) + mail(1)}},
      {"CR LF", {crLf(mail(2) + noise + mail(3) + mail(1))}},
      {"several texts", {mail(3), noise, mail(1) + mail(2)}},
      {"stored parts",
       {parts_.partText(1), parts_.partText(2), parts_.partText(3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<GatheredFile> files = gatherTexts(c.texts);
    ASSERT_EQ(files.size(), 1u);
    const GatheredFile& file = files[0];
    EXPECT_EQ(file.header.fileName, "test.zip");
    EXPECT_EQ(file.header.fileSize, 790);
    EXPECT_EQ(file.time, kTime);
    EXPECT_EQ(missing(file), "");
    EXPECT_EQ(decoded(file), parts_.bytes());
  }
}

// A line lost in one copy and a different one damaged beyond repair in the
// other: each copy gives what the other lacks.
TEST_F(PartCollectorTest, MergesCopiesLineByLine) {
  PartBuilder second = parts_;
  parts_.dropLine(2, 2);
  second.damageChar(2, 4, 10);
  second.damageChar(2, 4, 20);
  const std::vector<GatheredFile> files =
      gatherTexts({mail(1) + mail(2) + mail(3), second.partMessage(2)});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(missing(files[0]), "");
  EXPECT_EQ(files[0].copies, 4);
  EXPECT_EQ(files[0].damagedLines, 1);
  EXPECT_EQ(decoded(files[0]), parts_.bytes());
}

TEST_F(PartCollectorTest, TellsTheMissingLinesAndParts) {
  parts_.dropLine(1, 1);
  parts_.dropLine(1, 2);
  parts_.dropLine(1, 5);
  parts_.damageChar(3, 3, 5);
  parts_.damageChar(3, 3, 6);
  const std::vector<GatheredFile> files = gatherTexts({mail(1) + mail(3)});
  ASSERT_EQ(files.size(), 1u);
  // Lines 0, 1 and 4 of part 1 (line n is the builder's line n + 1), all
  // of part 2, line 2 of part 3.
  EXPECT_EQ(missing(files[0]), "1:0-1 1:4-4 2:0-4 3:2-2");
  EXPECT_EQ(files[0].missingCount(), 9);
  EXPECT_FALSE(files[0].complete());
}

// One changed character in a data line or in a header's part number is
// repaired; a header with two is passed over, and its part is missing.
TEST_F(PartCollectorTest, RepairsLinesAndHeaders) {
  parts_.damageChar(1, 3, 30, '#');
  parts_.damageChar(2, 0, 10, '3');  // part 002 reads 003
  std::vector<GatheredFile> files = gatherTexts({mail(1) + mail(2) + mail(3)});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(decoded(files[0]), parts_.bytes());
  EXPECT_EQ(files[0].repairedLines, 1);

  parts_.damageChar(2, 0, 17, '9');
  GatherCounts counts;
  files = gatherTexts({mail(1) + mail(2) + mail(3)}, &counts);
  EXPECT_EQ(counts.damagedHeaders, 1);
  EXPECT_EQ(counts.partsFound, 2);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(missing(files[0]), "2:0-4");
}

// A header can place a part only when its fields add up as the encoder
// writes them.
TEST(IsSoundHeader, WantsFieldsThatAddUp) {
  const struct {
    HeaderFields fields;
    bool sound;
  } cases[] = {
      {{1, 3, "TEST.ZIP", 790, 5 * 64, 5}, true},
      {{3, 3, "TEST.ZIP", 790, 3 * 64, 5}, true},
      {{1, 1, "TEST.ZIP", 62, 64, 1}, true},
      {{1, 1, "TEST.ZIP", 600, 10 * 64, 0x200}, true},  // one part, long lines
      {{0, 3, "TEST.ZIP", 790, 5 * 64, 5}, false},
      {{4, 3, "TEST.ZIP", 790, 5 * 64, 5}, false},
      {{1, 256, "TEST.ZIP", 790, 5 * 64, 5}, false},
      {{1, 3, "TEST.ZIP", 790, 5 * 64, 0}, false},
      {{1, 3, "TEST.ZIP", 790, 5 * 64, 0x201}, false},
      {{1, 3, "TEST.ZIP", 0, 5 * 64, 5}, false},
      {{1, 3, "TEST.ZIP", 931, 5 * 64, 5}, false},  // needs 4 parts
      {{1, 3, "TEST.ZIP", 620, 5 * 64, 5}, false},  // needs 2 parts
      {{2, 3, "TEST.ZIP", 790, 4 * 64, 5}, false},
      {{3, 3, "TEST.ZIP", 790, 5 * 64, 5}, false},  // the last has 3 lines
  };
  for (const auto& c : cases) {
    const HeaderFields& f = c.fields;
    auto in = fileReading(headerLine(f) + "\n");
    PartReader reader(*in, PartBounds::kAnyText);
    HeaderLine header;
    ASSERT_TRUE(reader.findHeader(&header));
    EXPECT_EQ(isSoundHeader(header), c.sound)
        << f.part << "/" << f.totalParts << " " << f.fileSize << " "
        << f.blockLength << " " << f.linesPerPart;
  }
}

// Parts of two versions of a file (same name and size, other time stamps)
// are never mixed: the newest is kept. An undated copy joins the one
// version there is, and is passed over beside two.
TEST_F(PartCollectorTest, KeepsTheNewestVersion) {
  PartBuilder newer(randomBytes(790, 4), "TEST.ZIP", 5, kLaterTime);
  PartBuilder undated = parts_;
  undated.lines(2).back() = footerLine("TEST.P02/03", 0).substr(0, 30);
  parts_.dropLine(2, 1);

  std::vector<GatheredFile> files =
      gatherTexts({mail(1) + mail(2) + mail(3) + undated.partMessage(2)});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(decoded(files[0]), parts_.bytes());
  EXPECT_EQ(files[0].olderVersions, 0);

  files = gatherTexts({newer.partMessage(2) + mail(1) + mail(2) + mail(3) +
                       newer.partMessage(1) + undated.partMessage(2) +
                       newer.partMessage(3)});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].time, kLaterTime);
  EXPECT_EQ(decoded(files[0]), newer.bytes());
  EXPECT_EQ(files[0].olderVersions, 1);
  EXPECT_EQ(files[0].copiesPassedOver, 4);
}

// Parts of one name with another size are versions of one file too: one
// file of the name comes out, the newest by its time stamp, whichever came
// first or is larger, and the others are told with their size, time stamp
// and whether they came whole. Without any time stamp, the most complete.
TEST_F(PartCollectorTest, KeepsOneVersionOfEachName) {
  PartBuilder larger(randomBytes(2000, 5), "test.zip", 5, kLaterTime);
  PartBuilder smallest(randomBytes(100, 6), "TEST.ZIP", 5, kTime - 2);
  larger.dropLine(1, 1);
  std::string olderParts = mail(1) + mail(2) + mail(3);
  std::string largerParts;
  for (int part = 1; part <= larger.partCount(); ++part) {
    largerParts += larger.partMessage(part);
  }
  std::vector<GatheredFile> files = gatherTexts(
      {largerParts, olderParts, smallest.partMessage(1)});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].time, kLaterTime);
  EXPECT_EQ(files[0].header.fileSize, 2000);
  EXPECT_FALSE(files[0].complete());
  ASSERT_EQ(files[0].passedOver.size(), 2u);
  EXPECT_EQ(files[0].passedOver[0].fileSize, 100);
  EXPECT_EQ(files[0].passedOver[0].time, kTime - 2);
  EXPECT_EQ(files[0].passedOver[1].fileSize, 790);
  EXPECT_EQ(files[0].passedOver[1].time, kTime);
  EXPECT_TRUE(files[0].passedOver[1].complete);
  EXPECT_EQ(files[0].passedOver[1].copies, 3);

  PartBuilder undatedLarger = larger;
  PartBuilder undatedOlder = parts_;
  for (PartBuilder* parts : {&undatedLarger, &undatedOlder}) {
    for (int part = 1; part <= parts->partCount(); ++part) {
      parts->lines(part).pop_back();  // the footer
    }
  }
  std::string texts;
  for (int part = 1; part <= 3; ++part) {
    texts += undatedOlder.partMessage(part);
  }
  for (int part = 1; part <= undatedLarger.partCount(); ++part) {
    texts += undatedLarger.partMessage(part);
  }
  files = gatherTexts({texts});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].header.fileSize, 790);
  EXPECT_TRUE(files[0].complete());
  ASSERT_EQ(files[0].passedOver.size(), 1u);
  EXPECT_EQ(files[0].passedOver[0].fileSize, 2000);
}

TEST(PartCollector, KeepsEveryFileApart) {
  PartBuilder one(randomBytes(100, 1), "ONE.BIN", 512, kTime);
  PartBuilder two(randomBytes(4000, 2), "TWO.BIN", 20, kTime);
  std::string text = two.partMessage(3) + one.partMessage(1);
  for (int part = 1; part <= two.partCount(); ++part) {
    if (part != 3) text += two.partMessage(part);
  }
  const std::vector<GatheredFile> files = gatherTexts({text});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].header.fileName, "one.bin");
  EXPECT_EQ(decoded(files[0]), one.bytes());
  EXPECT_EQ(files[1].header.fileName, "two.bin");
  EXPECT_EQ(files[1].partCount(), 4);
  EXPECT_EQ(decoded(files[1]), two.bytes());
}

// Line 0x4A of part 2 strayed into part 3, before part 3's line 0x3B: it
// is not taken for part 3's line 0x4A. Where part 3's lines after it came,
// the file comes back whole; where they were lost, line 0x4A is missing
// with them, since the walk cannot tell which of the two is part 3's.
TEST(PartCollector, PassesOverALineThatStrayedFromAnotherPart) {
  const struct {
    const char* name;
    bool lostAfterIt;
    std::string missing;
  } cases[] = {
      {"part 3's lines after it came", false, ""},
      {"part 3's lines 3B-49 lost", true, "3:59-74"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PartBuilder parts(randomBytes(3 * 100 * 62 + 40 * 62 - 9, 8), "TEST.ZIP",
                      100, kTime);
    if (c.lostAfterIt) {
      for (int line = 0x3B; line <= 0x49; ++line) parts.dropLine(3, line + 1);
    }
    parts.insertLine(3, 0x3B + 1, parts.lines(2)[0x4A + 1]);
    std::string mailbox;
    for (int part = 1; part <= 4; ++part) mailbox += parts.partMessage(part);
    const GatheredFile file = gatherOne(mailbox);
    EXPECT_EQ(missing(file), c.missing);
    if (c.missing.empty()) {
      EXPECT_TRUE(decoded(file) == parts.bytes()) << "the file differs";
    }
  }
}

TEST(PartCollector, FindsNothingInOtherText) {
  GatherCounts counts;
  EXPECT_TRUE(gatherTexts({"", "just mail\n go_7+. not a header\n", "\xB0\xB1"},
                          &counts)
                  .empty());
  EXPECT_EQ(counts.partsFound, 0);
}

}  // namespace
}  // namespace kolvex::testing
