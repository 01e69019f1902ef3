#include "sevenplus/gathered_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file.h"
#include "sevenplus/gather_test_util.h"
#include "sevenplus/report_reader.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

constexpr FileTime kTime = 0x1E656000;

std::string withCrc(const std::string& section) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", sectionCrcOf(section));
  return section + crc;
}

// The report lists each part with missing lines, 18 numbers a line, FFF at
// the end of each part, and carries its section CRC; the server's reader
// takes it back.
TEST(WriteErrorReportFile, ListsTheMissingLinesAsTheServerReadsThem) {
  PartBuilder parts(randomBytes(3 * 30 * 62 - 10, 7), "TEST.ZIP", 30, kTime);
  for (int line = 1; line <= 19; ++line) parts.dropLine(2, line);
  parts.dropLine(3, 30);
  std::string text;
  for (int part = 1; part <= 3; ++part) text += parts.partText(part);
  const GatheredFile file = gatherOne(text);
  ASSERT_EQ(errorReportName(file), "test.err");

  StringFileSystem fs;
  ASSERT_TRUE(writeErrorReportFile(fs, "test.err", file).ok());
  const std::string lines =
      "000 001 002 003 004 005 006 007 008 009 00A 00B 00C 00D 00E 00F 010 "
      "011 \n012 FFF\n";
  EXPECT_EQ(fs.fileText("test.err"),
            " go_text. TEST.ERR\n" +
                withCrc("7PLUS error report: TEST.ZIP 01E 5570\n02\n" + lines +
                        "03\n01D FFF\n[1E656000]\n00\n") +
                " stop_text.\n");

  std::string error;
  EXPECT_EQ(verifyReportCrc(fs, "test.err", 0, &error), 0) << error;
  auto in = fileReading(fs.fileText("test.err"));
  ReportLine report;
  ASSERT_TRUE(findReportLine(*in, &report));
  EXPECT_EQ(report.name, "TEST.ZIP");
  EXPECT_EQ(report.linesPerPart, 30);
  EXPECT_EQ(report.size, 5570);
}

// A part that never came is asked for whole; part 1's long name stands in
// the report line, and a file without time stamps reports [0].
TEST(WriteErrorReportFile, AsksForAMissingPartWhole) {
  PartBuilder parts(randomBytes(300, 8), "TEST.ZIP", 2, 0);
  parts.setLongName("A long name.zip");
  const GatheredFile file = gatherOne(parts.partText(1) + parts.partText(3));
  EXPECT_EQ(file.longName, "A long name.zip");
  EXPECT_EQ(file.missingCount(), 2);

  StringFileSystem fs;
  ASSERT_TRUE(writeErrorReportFile(fs, "test.err", file).ok());
  EXPECT_EQ(fs.fileText("test.err"),
            " go_text. TEST.ERR\n" +
                withCrc("7PLUS error report: TEST.ZIP 002 /A long name.zip/ "
                        "300\n02\n000 001 FFF\n[0]\n00\n") +
                " stop_text.\n");
}

TEST(WriteErrorReportFile, ReportsAFileItCannotWrite) {
  PartBuilder parts(randomBytes(100, 9), "TEST.ZIP", 1, kTime);
  const GatheredFile file = gatherOne(parts.partText(1));
  StringFileSystem fs;
  fs.refuseWrites("test.err");
  EXPECT_FALSE(writeErrorReportFile(fs, "test.err", file).ok());
}

}  // namespace
}  // namespace kolvex::testing
