/*
 * Follows a correction from text to mended file: lines with a prefix are found, sections are read
 * and checked, matched to a gathered file and applied to it. One PartBuilder makes both the parts
 * and the corrections, so their names, sizes and times agree unless a test changes them.
 */
#include "sevenplus/section_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "sevenplus/gather_test_util.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

constexpr FileTime kTime = 0x1E656000;

// The CR counts in the offsets: 9 bytes for the first line and 6 for "other\n" put the second
// match at 15. The line at 23 starts with a space and is no match; the last one needs no line end.
TEST(FindLineStarts, GivesTheOffsetOfEachLineWithThePrefix) {
  auto in = fileReading("7PLUS a\r\nother\n7PLUS b\n 7PLUS c\n7PLUS");
  EXPECT_EQ(findLineStarts(*in, "7PLUS"), (std::vector<int64_t>{0, 15, 32}));
}

class SectionScanTest : public ::testing::Test {
 protected:
  // Three parts of 5, 5 and 3 lines.
  SectionScanTest() : parts_(randomBytes(790, 3), "TEST.ZIP", 5, kTime) {}

  PartBuilder parts_;
};

// A saved mailbox with two correction messages, a damaged third one and
// other mail: the two sound ones are read, each with its lines.
TEST_F(SectionScanTest, ReadsEveryCheckedCorrectionOfAText) {
  std::string damaged = parts_.correctionText({{1, 0}});
  // The bit is flipped without renewing the CRC, so the whole section fails and is only counted.
  damaged[damaged.find(" L000:") + 40] ^= 1;
  std::string badLine = parts_.correctionText({{3, 1}, {3, 2}});
  badLine[badLine.find(" L001:") + 20] = ' ';
  badLine[badLine.find(" L001:") + 21] = ' ';
  // The CRC is over the damaged text, so the section passes its check.
  const std::string section = badLine.substr(badLine.find("7PLUS"));
  const std::string body = section.substr(0, section.find("CRC "));
  badLine = " go_text. TEST.COR\n" + body;
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", sectionCrcOf(body));
  badLine += crc;

  StringFileSystem fs;
  fs.setFile("mail.txt", "SP DL1ABC @ MYBBS < KOLVEX\n7+ File: TEST.COR\n\n" +
                             parts_.correctionText({{1, 3}, {2, 0}, {2, 4}}) +
                             "/EX\nSP DL1ABC @ MYBBS < DL2XYZ\nHi\n/EX\n" +
                             damaged + "/EX\n" + badLine + "/EX\n");
  const CorrectionScan scan = scanCorrections(fs, "mail.txt");
  EXPECT_EQ(scan.damagedSections, 1);
  ASSERT_EQ(scan.sections.size(), 2u);
  const CorrectionSection& first = scan.sections[0];
  EXPECT_EQ(first.head.name, "TEST.ZIP");
  EXPECT_EQ(first.head.fileSize, 790);
  EXPECT_EQ(first.head.linesPerPart, 5);
  EXPECT_EQ(first.head.sourceTime, kTime);
  std::string places;
  for (const CorrectionLine& line : first.lines) {
    places += std::to_string(line.part) + ":" + std::to_string(line.line) + " ";
  }
  EXPECT_EQ(places, "1:3 2:0 2:4 ");
  EXPECT_EQ(first.damagedLines, 0);
  // The section that failed is left out, so index 1 is the one with the renewed CRC: 3:2 is kept
  // and 3:1 only counted.
  EXPECT_EQ(scan.sections[1].lines.size(), 1u);
  EXPECT_EQ(scan.sections[1].damagedLines, 1);
}

// Lines lost on the way come back from the correction; what the file has
// stays as it is.
TEST_F(SectionScanTest, AppliesACorrectionToTheLinesAFileLacks) {
  parts_.dropLine(1, 4);
  std::string text;
  for (int part = 1; part <= 3; part += 2) text += parts_.partText(part);
  GatheredFile file = gatherOne(text);
  // One line of part 1 and all five of part 2 are gone: 1 + 5 = 6.
  ASSERT_EQ(file.missingCount(), 6);

  StringFileSystem fs;
  fs.setFile(
      "test.cor",
      parts_.correctionText(
          {{1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {4, 0}}));
  const CorrectionScan scan = scanCorrections(fs, "test.cor");
  ASSERT_EQ(scan.sections.size(), 1u);
  ASSERT_TRUE(correctsFile(scan.sections[0], file));
  // Eight lines are offered and six taken: 4:0 lies beyond the three parts, and one of the two
  // from part 1 is still in the file.
  EXPECT_EQ(applyCorrection(scan.sections[0], &file), 6);
  EXPECT_TRUE(file.complete());
}

TEST_F(SectionScanTest, TakesOnlyACorrectionForTheSameFile) {
  const GatheredFile file = gatherOne(parts_.partText(1));
  // Each refused case differs from the file in one field. The second accepted one shows that 0
  // agrees with any value and that the case of the name does not count.
  const struct {
    const char* name;
    int32_t size;
    uint16_t linesPerPart;
    FileTime time;
    bool corrects;
  } cases[] = {
      {"TEST.ZIP", 790, 5, kTime, true},
      {"test.zip", 0, 0, 0, true},
      {"TEST.ARJ", 790, 5, kTime, false},
      {"TEST.ZIP", 791, 5, kTime, false},
      {"TEST.ZIP", 790, 6, kTime, false},
      {"TEST.ZIP", 790, 5, kTime + 2, false},
  };
  for (const auto& c : cases) {
    CorrectionSection section;
    section.head.name = c.name;
    section.head.fileSize = c.size;
    section.head.linesPerPart = c.linesPerPart;
    section.head.sourceTime = c.time;
    EXPECT_EQ(correctsFile(section, file), c.corrects)
        << c.name << " " << c.size << " " << c.linesPerPart << " " << c.time;
  }
}

}  // namespace
}  // namespace kolvex::testing
