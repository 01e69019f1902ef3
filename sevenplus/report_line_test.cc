/*
 * Feeds whole report lines to parseReportLine and a small text to readToken, and compares the
 * fields and tokens that come back, cut-off and malformed input included.
 */
#include "sevenplus/report_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/string_file.h"

namespace kolvex {
namespace {

TEST(ParseReportLine, ReadsTheFieldsWithAndWithoutALongName) {
  // A field that cannot be read keeps its default of "" or 0. The 70 x's pass the limit of 66, so
  // no closing slash is found where it must stand; the second scan then meets "/xxx" as its third
  // field, which is no number, and the size stays 0.
  const struct {
    std::string line;
    const char* name;
    uint16_t linesPerPart;
    int32_t size;
  } cases[] = {
      {"7PLUS error report: TEST.ZIP 087 12345\n", "TEST.ZIP", 0x87, 12345},
      {"7PLUS error report: TEST.ZIP 087 /Long name.zip/ 99\n", "TEST.ZIP",
       0x87, 99},
      {"7PLUS error report: TEST.ZIP 087 /Long name/\n", "TEST.ZIP", 0x87, 0},
      {"7PLUS error report: TEST.ZIP 087\n", "TEST.ZIP", 0x87, 0},
      {"7PLUS error report: TEST.ZIP 1FF -5\n", "TEST.ZIP", 0x1FF, -5},
      {"7PLUS error report: ABCDEFGHIJKLM.ZIP 087 1\n", "ABCDEFGHIJKL", 0, 1},
      {"7PLUS error report: TEST.ZIP 087 // 7\n", "TEST.ZIP", 0x87, 0},
      {"7PLUS error report: TEST.ZIP\n", "TEST.ZIP", 0, 0},
      {"7PLUS error\n", "", 0, 0},
      {"7PLUS error report: TEST.ZIP 087 /" + std::string(70, 'x') + "/ 5\n",
       "TEST.ZIP", 0x87, 0},
  };
  for (const auto& c : cases) {
    const ReportLine report = parseReportLine(c.line);
    EXPECT_EQ(report.name, c.name) << c.line;
    EXPECT_EQ(report.linesPerPart, c.linesPerPart) << c.line;
    EXPECT_EQ(report.size, c.size) << c.line;
  }
}

// The run of 26 characters comes back as 19 and 7, with nothing lost between them.
TEST(ReadToken, SplitsAtWhiteSpaceIntoTokensOfAtMost19) {
  auto in = testing::fileReading("02\r\n01A  01B\tFFF\n\n" +
                                 std::string(25, '0') + "7\n[1E656000]\n00");
  std::vector<std::string> tokens;
  while (auto token = readToken(*in)) tokens.push_back(*token);
  const std::vector<std::string> expected = {
      "02",      "01A",        "01B", "FFF", std::string(19, '0'),
      "0000007", "[1E656000]", "00"};
  EXPECT_EQ(tokens, expected);
}

}  // namespace
}  // namespace kolvex
