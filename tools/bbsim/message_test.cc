/*
 * Checks the text format of BBS messages from both sides: envelope lines and spool texts are
 * parsed, and messages are written back out as text. Smaller tests cover the routing line, the
 * call of an address, line splitting and the search for 7PLUS data lines. The tests pass literal
 * text to free functions, so they need no files and share no state. One test feeds formatted
 * output back to the splitter, which ties the writer to the reader.
 */
#include "tools/bbsim/message.h"

#include <gtest/gtest.h>

namespace bbsim {
namespace {

TEST(ParseEnvelope, ReadsTheImportFormat) {
  struct Case {
    const char* line;
    bool ok;
    char type;
    const char* recipient;
    const char* bbs;
    const char* sender;
  } cases[] = {
      {"SP KOLVEX@BBSB < BBSA", true, 'P', "KOLVEX", "BBSB", "BBSA"},
      {"SB ALL@EU < HOMEBBS", true, 'B', "ALL", "EU", "HOMEBBS"},
      {"SP USER2 @OTHERBBS < BBSA", true, 'P', "USER2", "OTHERBBS", "BBSA"},
      {"SP USER1@ < BBSA", true, 'P', "USER1", "", "BBSA"},
      {"SP USER1@HOMEBBS.REGION < BBSA", true, 'P', "USER1", "HOMEBBS.REGION",
       "BBSA"},
      {"SP USER1 BBSA < X", false, 0, "", "", ""},
      {"SP USER1@BBSA", false, 0, "", "", ""},
      {"XP USER1@BBSA < X", false, 0, "", "", ""},
      {"", false, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    ImportMessage message;
    // ASSERT leaves the test at once, so the fields of a message that was not parsed as expected
    // are not compared.
    ASSERT_EQ(parseEnvelope(c.line, &message), c.ok) << c.line;
    // A rejected line ends its case here: the zero and empty columns of its row are filler, and
    // nothing is asked of the message after a failure.
    if (!c.ok) continue;
    EXPECT_EQ(message.type, c.type) << c.line;
    EXPECT_EQ(message.recipient, c.recipient) << c.line;
    EXPECT_EQ(message.bbs, c.bbs) << c.line;
    EXPECT_EQ(message.sender, c.sender) << c.line;
  }
}

TEST(SplitSpool, SplitsAtEndLinesAndKeepsBodies) {
  // The first message uses CR LF and the second LF alone. Blank lines after a title belong to the
  // body, while the one between "/EX" and the next envelope does not.
  SpoolContents contents = splitSpool(
      "SP USER1@BBSA < BBSA\r\nKolvex V3.1 Error\r\n\r\n\r\nNot found\r\n"
      "/EX\r\n\nSP KOLVEX@BBSB < BBSA\n7+ File: X.7PL\n\n/EXTRA\n/EX\n");
  ASSERT_EQ(contents.messages.size(), 2u);
  EXPECT_TRUE(contents.problems.empty());
  EXPECT_EQ(contents.messages[0].title, "Kolvex V3.1 Error");
  EXPECT_EQ(contents.messages[0].body,
            (std::vector<std::string>{"", "", "Not found"}));
  EXPECT_EQ(contents.messages[1].recipient, "KOLVEX");
  // Only a line that is "/EX" alone ends a message.
  EXPECT_EQ(contents.messages[1].body,
            (std::vector<std::string>{"", "/EXTRA"}));
}

TEST(SplitSpool, NotesWhatIsNoWholeMessage) {
  // The text holds a group with a bad envelope, a whole message and one that is cut off. "more"
  // goes with the bad group up to its "/EX", so that group gives one note, not two.
  SpoolContents contents = splitSpool(
      "garbage line\nmore\n/EX\nSP A@B < C\nT\nbody\n/EX\nSP D@E < F\nT2\n");
  ASSERT_EQ(contents.messages.size(), 1u);
  EXPECT_EQ(contents.messages[0].recipient, "A");
  ASSERT_EQ(contents.problems.size(), 2u);
  EXPECT_NE(contents.problems[0].find("garbage line"), std::string::npos);
  EXPECT_NE(contents.problems[1].find("ends inside a message"),
            std::string::npos);
}

TEST(FormatMessages, ImportAndRequestForms) {
  ImportMessage message;
  message.type = 'P';
  message.recipient = "KOLVEX";
  message.bbs = "BBSB";
  message.sender = "BBSA";
  message.title = "7+ File: SAMPLE.P01";
  message.body = {"", "7PFrom: KOLVEX@BBSA"};
  EXPECT_EQ(formatImport(message),
            "SP KOLVEX@BBSB < BBSA\n7+ File: SAMPLE.P01\n\n"
            "7PFrom: KOLVEX@BBSA\n/EX\n");
  EXPECT_EQ(formatRequest(message),
            "SP KOLVEX @ BBSB < BBSA\n7+ File: SAMPLE.P01\n\n"
            "7PFrom: KOLVEX@BBSA\n");
  // The round trip compares formatted texts because ImportMessage has no comparison operator.
  SpoolContents again = splitSpool(formatImport(message));
  ASSERT_EQ(again.messages.size(), 1u);
  EXPECT_EQ(formatImport(again.messages[0]), formatImport(message));
}

TEST(RouteLine, NamesTheBbsAndTheTime) {
  // 2026-12-20 04:16 UTC
  EXPECT_EQ(routeLine("BBSA", 1797740160, 7), "R:261220/0416Z @:BBSA #7");
}

TEST(BbsCall, TakesTheCallOfAnAddress) {
  EXPECT_EQ(bbsCall("homebbs.region"), "HOMEBBS");
  EXPECT_EQ(bbsCall("BBSB"), "BBSB");
  EXPECT_EQ(bbsCall(""), "");
}

TEST(SplitLines, DropsCrBeforeLf) {
  // A CR that no LF follows is ordinary text, so "b\rc" stays one line.
  EXPECT_EQ(splitLines("a\r\nb\rc\n\nd"),
            (std::vector<std::string>{"a", "b\rc", "", "d"}));
  EXPECT_TRUE(splitLines("").empty());
}

TEST(DataLineIndexes, AreTheLinesBetweenHeaderAndFooter) {
  ImportMessage message;
  message.body = {"", "7PFrom: K@B", " go_7+. 001 of 001 X.BIN", "data1",
                  "data2", " stop_7+. (X.7PL) [0]", "after"};
  // The header is at index 2 and the footer at 5, which leaves 3 and 4; "after" at 6 is outside
  // the part.
  EXPECT_EQ(dataLineIndexes(message), (std::vector<size_t>{3, 4}));
  EXPECT_TRUE(isPartMessage(message));
  message.body = {"just text"};
  EXPECT_TRUE(dataLineIndexes(message).empty());
  EXPECT_FALSE(isPartMessage(message));
}

}  // namespace
}  // namespace bbsim
