/*
 * Checks the transcript texts on small messages built in memory. A helper supplies fixed envelope
 * fields and a title, so each test varies just the body, and the import size of a message can be
 * counted by hand. The summaries are compared as whole strings, which also fixes their
 * punctuation.
 */
#include "tools/bbsim/transcript.h"

#include <gtest/gtest.h>

namespace bbsim {
namespace {

ImportMessage withBody(std::vector<std::string> body) {
  ImportMessage message;
  message.recipient = "USER1";
  message.bbs = "BBSA";
  message.sender = "BBSA";
  message.title = "T";
  message.body = std::move(body);
  return message;
}

// The cases are a part, an error report, a correction and plain text, whose summary is empty. In
// the report, the "00" and "CRC 1234" after the bracketed line must not show up as a part.
TEST(Summarize, ReadsWhatAMessageCarries) {
  struct Case {
    std::vector<std::string> body;
    const char* summary;
  } cases[] = {
      {{"", "7PFrom: KOLVEX@BBSA",
        " go_7+. 002 of 004 SAMPLE.BIN 0030000 21C0 087 (7PLUS v2.0) xx",
        "line1", "line2", " stop_7+. (SAMPLE.P02/04) [58B1647C]"},
       "7PLUS part 2 of 4 of SAMPLE.BIN (30000 bytes), 2 data lines"},
      {{"", "7PFrom: KOLVEX@BBSB", " go_text. SAMPLE.BIN",
        "7PLUS error report: SAMPLE.BIN 087 30000", "02", "00C 01A FFF", "04",
        "003 FFF", "[58B1647C]", "00", "CRC 1234", " stop_text.", ""},
       "7PLUS error report for SAMPLE.BIN: part 02 lines 00C 01A; part 04 "
       "lines 003"},
      {{"", " go_text. SAMPLE.COR",
        "7PLUS correction: SAMPLE.BIN 30000 087 [58B1647C]", " P02:",
        " L00C:", "data", " L01A:", "data", " P04:", " L003:", "data",
        " P00:", "CRC 1234"},
       "7PLUS correction for SAMPLE.BIN: 3 lines, part 02 lines 00C 01A; "
       "part 04 lines 003"},
      {{"", "", "An Error when processing X has been detected"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summarize(withBody(c.body)), c.summary) << c.summary;
  }
}

TEST(QuoteBody, QuotesTextMessagesWithoutBlankEnds) {
  // Two blank lines lead and one trails, so three lines are left to quote.
  ImportMessage reply =
      withBody({"", "", "An Error when processing FILES\\X.ZIP has been detected",
                "File not found", "FILES\\X.ZIP Does not exist", ""});
  EXPECT_EQ(quoteBody(reply, 12),
            (std::vector<std::string>{
                "An Error when processing FILES\\X.ZIP has been detected",
                "File not found", "FILES\\X.ZIP Does not exist"}));
  // With a limit of 1 the same reply is cut to its first line that is not blank.
  EXPECT_EQ(quoteBody(reply, 1).size(), 1u);
  // A header line without a footer is already enough to keep a body from being quoted.
  EXPECT_TRUE(
      quoteBody(withBody({" go_7+. 001 of 001 X.BIN 0000001 0040 001"}), 12)
          .empty());
}

TEST(DescribeMessage, GivesTitleAndImportSize) {
  ImportMessage message = withBody({"hello"});
  // "SP USER1@BBSA < BBSA\n" 21, "T\n" 2, "hello\n" 6, "/EX\n" 4
  EXPECT_EQ(describeMessage(message), "\"T\", 33 bytes");
  EXPECT_EQ(address(" USER2 ", "BBSB"), "USER2@BBSB");
}

}  // namespace
}  // namespace bbsim
