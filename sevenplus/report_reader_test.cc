/*
 * Runs the report reader over short texts held in memory: single report lines, a token stream,
 * whole part lists and a text with a line before the report line. walkText turns a MissingLineWalk
 * into one string, so that a case can state parts, lines and part changes together.
 */
#include "sevenplus/report_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/string_file.h"

namespace kolvex {
namespace {

TEST(ParseReportLine, ReadsTheFieldsWithAndWithoutALongName) {
  // In the row with the 17-character name, the first 12 characters become the name and "M.ZIP" is
  // read as the hex field, giving 0; the size 1 comes from the second scan, which has no limit on
  // the name. "1FF -5" shows that a sign is accepted.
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

TEST(ReadToken, SplitsAtWhiteSpaceIntoTokensOfAtMost19) {
  // CR LF, a double blank, a tab and an empty line each separate tokens without yielding an empty
  // one.
  auto in = testing::fileReading("02\r\n01A  01B\tFFF\n\n" +
                                 std::string(25, '0') + "7\n[1E656000]\n00");
  std::vector<std::string> tokens;
  while (auto token = readToken(*in)) tokens.push_back(*token);
  const std::vector<std::string> expected = {
      "02",      "01A",        "01B", "FFF", std::string(19, '0'),
      "0000007", "[1E656000]", "00"};
  EXPECT_EQ(tokens, expected);
}

// The missing lines a walk takes, "part:line" with a '+' where a part
// begins.
std::string walkText(const std::string& lists) {
  auto in = testing::fileReading(lists);
  MissingLineWalk walk(*in);
  if (!walk.start()) return "none";
  // The first part is given by start(), so it stands alone at the front; next() marks only later
  // parts as new.
  std::string text = std::to_string(walk.part());
  bool newPart = false;
  while (walk.next(&newPart)) {
    text += (newPart ? " +" : " ") + std::to_string(walk.part()) + ":" +
            std::to_string(walk.line());
  }
  return text;
}

TEST(MissingLineWalk, TakesPartsAndLinesUpToThePartNumberZero) {
  const struct {
    std::string lists;
    std::string expected;
  } cases[] = {
      {"02\n01A 01B FFF\n0A\n000 FFF\n[1E656000]\n00\n", "2 2:26 2:27 +10:0"},
      {"01\n001 FFF\n00\n", "1 1:1"},
      {"[0]\n00\n", "none"},  // no part: the time stamp's value is 0
      {"", "none"},
      {"01\n001 002", "1 1:1 1:2"},    // ends early
      {"01\n001 FFF\n02\n", "1 1:1"},  // a part without lines
  };
  for (const auto& c : cases)
    EXPECT_EQ(walkText(c.lists), c.expected) << c.lists;
}

TEST(FindReportLine, TakesTheFirstLineThatBeginsWith7Plus) {
  auto in = testing::fileReading(
      " go_text. TEST.ERR\r\n7PLUS error report: TEST.ZIP 087 12345\r\n02\n");
  ReportLine report;
  ASSERT_TRUE(findReportLine(*in, &report));
  EXPECT_EQ(report.name, "TEST.ZIP");
  EXPECT_EQ(report.size, 12345);
  // The stream stands right behind the report line, where a walk would begin with the part number.
  EXPECT_EQ(readToken(*in), "02");
  // "7PLUSerror" lacks the blank that the prefix "7PLUS " asks for.
  auto none = testing::fileReading("Hello\n7PLUSerror\n");
  EXPECT_FALSE(findReportLine(*none, &report));
}

}  // namespace
}  // namespace kolvex
