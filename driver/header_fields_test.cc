/*
 * Checks how the sender, the requested name and the reply address are read out of a request
 * message, mostly by tables of input and expected result. The helpers for a single line are tested
 * on plain strings; the searches run on an in-memory file whose title line has been read first,
 * since they start at the stream's position, and that position is checked afterwards too. The
 * fixture at the end repeats the order of a real run: header line, title line, requested name,
 * then settleReplyAddress on the body.
 */
#include "driver/header_fields.h"

#include <gtest/gtest.h>

#include "server/run_context.h"
#include "testing/string_file.h"
#include "testing/test_run.h"

namespace kolvex {
namespace {

using testing::fileReading;

// A lone CR is a line end as well, so "A\rB\n" gives "A"; text after the first line end is
// dropped, not kept as a second line.
TEST(CutLineEnd, EndsAtFirstCrOrLf) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {{"ABC\n", "ABC"},  {"ABC\r\n", "ABC"}, {"A\rB\n", "A"},
               {"ABC", "ABC"},    {"\n", ""},         {"", ""},
               {"AB\nCD\n", "AB"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    cutLineEnd(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(ReadTextLine, NulEndsTheTextAndLongLinesComeInPieces) {
  // The explicit length 6 keeps the bytes behind the NUL in the input. The first read takes that
  // whole line but returns only "AB", so "CD" does not turn up in the next one.
  auto in = fileReading(std::string("AB\0CD\n", 6) + std::string(100, 'x') +
                        "\nlast");
  std::string line;
  ASSERT_TRUE(readTextLine(*in, &line));
  EXPECT_EQ(line, "AB");
  ASSERT_TRUE(readTextLine(*in, &line));
  // The 100 x's exceed the limit of 79, so they come as 79 and then 21 with the line end.
  EXPECT_EQ(line, std::string(79, 'x'));
  ASSERT_TRUE(readTextLine(*in, &line));
  EXPECT_EQ(line, std::string(21, 'x') + "\n");
  ASSERT_TRUE(readTextLine(*in, &line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(readTextLine(*in, &line));
}

// Words are counted by position, so six words without an '@' give the last one, "EXTRA". "SP
// KOLVEX @ MYBBS <" has five words and would yield MYBBS as its fourth; the check for text after
// the '<' makes it empty instead.
TEST(SenderCall, SixthWordElseFourth) {
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"SP KOLVEX @ HOMEBBS < USER1\n", "USER1"},
      {"SP KOLVEX < USER1\n", "USER1"},
      {"SP KOLVEX < USER1 $BID123 EXTRA\n", "EXTRA"},
      {"SP KOLVEX < USER1 $BID123\n", "USER1"},
      {"sp kolvex @ homebbs < user1 $bid\n", "USER1"},
      {"SP\tKOLVEX @\tHOMEBBS  <   USER1\r\n", "USER1"},
      {"SP KOLVEX <\n", ""},
      {"SP KOLVEX @ MYBBS <\n", ""},
      {"SP KOLVEX @ MYBBS <  \t\r\n", ""},
      {"SP KOLVEX @ MY<BBS < USER1\n", "USER1"},
      {"", ""},
      {"SP K @ B < " + std::string(40, 'A') + "\n", std::string(29, 'A')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(senderCallFromHeader(c.line), c.expected) << c.line;
  }
}

// The six characters count from the 'F' of "FILE:", so the one after the colon is skipped unseen:
// "FILE:XY" gives "\Y" and "FILE:X" only "\". A separator further inside, as in "SUB/X.P0A", does
// not save the leading '\'.
TEST(RequestedName, FromTitleLine) {
  const struct {
    std::string title;
    std::string expected;
  } cases[] = {
      {"FILE: ABC.ZIP\n", "\\ABC.ZIP"},
      {"abc.zip\n", "\\ABC.ZIP"},
      {"Re: file: abc.zip\n", "\\ABC.ZIP"},
      {"SUB/X.P0A\n", "\\SUB/X.P0A"},
      {"\\PUB\\X.ZIP\n", "\\PUB\\X.ZIP"},
      {"/pub/x.zip\n", "/PUB/X.ZIP"},
      {"C:\\X.ZIP\n", "C:\\X.ZIP"},
      {"X:Y\n", "X:Y"},
      {"FILE:\n", "\\"},
      {"FILE:X\n", "\\"},
      {"FILE:XY\n", "\\Y"},
      {"NEW.ZIP @ HUB\n", "\\NEW.ZIP @ HUB"},
      {"A.ZIP\rtail\n", "\\A.ZIP"},
      {"", "\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requestedNameFromTitle(c.title), c.expected) << c.title;
  }
}

// The keyword is looked for before the line is tested as the 7PLUS start, so " go_7+. Destination:
// y" still gives "Y". Blanks at the end of a value stay.
TEST(FindKeyword, FirstKeywordLineBeforeTheSevenPlusData) {
  const struct {
    std::string body;
    std::optional<std::string> expected;
  } cases[] = {
      {"destination: \\pub\\new.zip\n", "\\PUB\\NEW.ZIP"},
      {"DESTINATION:\t  x.zip  \n", "X.ZIP  "},
      {"text\nMy Destination:a\nDestination: b\n", "A"},
      {"Destination:", ""},
      {"Destination:\n", ""},
      {"no keyword here\n", std::nullopt},
      {"", std::nullopt},
      {" go_7+. 001 of 001\nDestination: x\n", std::nullopt},
      {" go_7+. Destination: y\n", "Y"},
      {" GO_7+. x\nDestination: x\n", std::nullopt},
      {"Desti\nnation: x\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto in = fileReading("Title line\n" + c.body);
    std::string title;
    ASSERT_TRUE(readTextLine(*in, &title));
    EXPECT_EQ(findKeyword(*in, "Destination:"), c.expected) << c.body;
    // "Title line\n" is 11 bytes; the search must return there after a hit, a miss or an empty
    // body, so that the next keyword is searched from the same place.
    EXPECT_EQ(in->tell(), 11) << c.body;
  }
}

// "FOR: ALL" counts as a route line because it holds "R:", while "for: all" does not. A last '@'
// with no name after it gives none, even though an earlier line named HUB1.
TEST(FindRouteBbs, LastBbsOfTheLeadingRouteLines) {
  const struct {
    std::string body;
    std::optional<std::string> expected;
    std::string rest;  // what the stream is left at
  } cases[] = {
      {"R:1 @HUB1\nR:2 @HUB2\nR:3 @:homebbs.region x\ntext\n", "HOMEBBS.REGION",
       "text\n"},
      {"R:1 @HUB1\nR:2 no bbs\ntext\n", "HUB1", "text\n"},
      {"R:1 @ :@ HUB1\tx\ntext\n", "HUB1", "text\n"},
      {"text\nR:1 @HUB1\n", std::nullopt, "text\nR:1 @HUB1\n"},
      {"R:1 @HUB1\nR:2 @HUB2\n", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"FOR: ALL\nR:1 @HUB1\ntext\n", "HUB1", "text\n"},
      {"for: all\nR:1 @HUB1\n", std::nullopt, "for: all\nR:1 @HUB1\n"},
      {"R:1 @HUB1\nR:2 @\ntext\n", std::nullopt, "text\n"},
      {"R:1 @HUB1\r\ntext\n", "HUB1", "text\n"},
  };
  for (const auto& c : cases) {
    auto in = fileReading("T\n" + c.body);
    std::string title;
    ASSERT_TRUE(readTextLine(*in, &title));
    EXPECT_EQ(findRouteBbs(*in), c.expected) << c.body;
    // 2 is the length of "T\n". With the body "R:1 @HUB1\nR:2 no bbs\ntext\n" of 26 bytes and 5
    // left over, the stream must stand at 23.
    EXPECT_EQ(in->tell(),
              static_cast<int64_t>(2 + c.body.size() - c.rest.size()))
        << c.body;
  }
}

// The reply address of a message from USER1 whose title and body are given.
class ReplyAddressTest : public ::testing::Test {
 protected:
  // Reads the header and then the title into the same string, so `line` ends as the title and the
  // stream stands at the body, where settleReplyAddress expects it. The sender is preset as
  // replyTo, the value kept when no other call is accepted.
  ReplyBbs settle(const std::string& title, const std::string& body) {
    run_ = world_.makeRun();
    world_.setRequest(*run_,
                      "SP KOLVEX @ HOMEBBS < USER1\n" + title + "\n" + body);
    std::string line;
    readTextLine(*run_->input, &line);
    readTextLine(*run_->input, &line);
    run_->senderCall = "USER1";
    run_->replyTo = "USER1";
    run_->replyAt.clear();
    run_->requestedName = requestedNameFromTitle(line);
    return settleReplyAddress(*run_);
  }

  // Declared before run_, so that the run is destroyed first, while the world it was made from
  // still exists.
  testing::TestWorld world_;
  std::unique_ptr<RunContext> run_;
};

// A BBS in the 7PFrom value outranks the one in the title, but the name is cut at its '@' either
// way. A 7PFrom call without any BBS to go with it is dropped for the sender. An '@' with nothing
// after it settles an empty replyAt and also keeps the sender.
TEST_F(ReplyAddressTest, Cases) {
  const struct {
    std::string title;
    std::string body;
    std::string replyTo;
    std::string replyAt;  // "<own>" for the fall-back to the own BBS
    std::string requestedName;
  } cases[] = {
      {"X.ZIP", "7PFrom: USER2@OTHERBBS\n", "USER2", "OTHERBBS", "\\X.ZIP"},
      {"X.ZIP", "7PFrom: USER2@HOMEBBS\n", "USER2", "HOMEBBS", "\\X.ZIP"},
      {"X.ZIP", "7PFrom: USER2 @ OTHERBBS\n", "USER2 ", "OTHERBBS", "\\X.ZIP"},
      {"X.ZIP", "7PFrom: USER2@\n", "USER1", "", "\\X.ZIP"},
      {"X.ZIP", "R:1 @HUB\nR:2 @:OTHERBBS\n7pfrom: user2\n", "USER2",
       "OTHERBBS", "\\X.ZIP"},
      {"X.ZIP", "7PFrom: USER2\n", "USER1", "<own>", "\\X.ZIP"},
      {"NEW.ZIP @ OTHERBBS", "text\n", "USER1", "OTHERBBS", "\\NEW.ZIP "},
      {"NEW.ZIP@OTHERBBS", "7PFrom: USER2\n", "USER2", "OTHERBBS", "\\NEW.ZIP"},
      {"NEW.ZIP@HUB", "7PFrom: USER2@OTHERBBS\n", "USER2", "OTHERBBS",
       "\\NEW.ZIP"},
      {"NEW.ZIP@", "7PFrom: USER2\n", "USER1", "", "\\NEW.ZIP"},
      {"NEW.ZIP@ ", "7PFrom: USER2\n", "USER2", "", "\\NEW.ZIP"},
      {"X.ZIP", "R:1 @HUB1\nR:2 @HUB2\nR:3 @:HOMEBBS.REGION\ntext\n", "USER1",
       "HOMEBBS.REGION", "\\X.ZIP"},
      {"X.ZIP", "R:1 @HUB1\nR:2 @HUB2\n", "USER1", "<own>", "\\X.ZIP"},
      {"X.ZIP", "FOR: ALL\nR:1 @HUB1\ntext\n", "USER1", "HUB1", "\\X.ZIP"},
      {"X.ZIP", "for: all\nR:1 @HUB1\ntext\n", "USER1", "<own>", "\\X.ZIP"},
      {"X.ZIP", "7PFrom: " + std::string(40, 'B') + "@X\n",
       std::string(29, 'B'), "X", "\\X.ZIP"},
  };
  for (const auto& c : cases) {
    const ReplyBbs source = settle(c.title, c.body);
    const std::string where = c.title + " | " + c.body;
    EXPECT_EQ(run_->replyTo, c.replyTo) << where;
    // Only the returned source is compared here, because replyAt gets the own BBS at a later step.
    if (c.replyAt == "<own>") {
      EXPECT_EQ(source, ReplyBbs::kOwnBbs) << where;
    } else {
      EXPECT_EQ(source, ReplyBbs::kSettled) << where;
      EXPECT_EQ(run_->replyAt, c.replyAt) << where;
    }
    EXPECT_EQ(run_->requestedName, c.requestedName) << where;
  }
}

// The type is the first letter of the value in upper case, "bulletin" giving 'B', and 'P' stands
// when there is none. Keywords behind the 7PLUS start belong to the data and change nothing.
TEST_F(ReplyAddressTest, DestinationAndType) {
  settle("X.ZIP", "destination: \\pub\\new.zip\nType: bulletin\n");
  EXPECT_EQ(run_->destination, "\\PUB\\NEW.ZIP");
  EXPECT_EQ(run_->replyType, 'B');

  settle("X.ZIP", "text\n");
  EXPECT_EQ(run_->destination, std::nullopt);
  EXPECT_EQ(run_->replyType, 'P');

  // An empty value leaves no letter: the envelope keeps 'P'.
  settle("X.ZIP", "Type:\n");
  EXPECT_EQ(run_->replyType, 'P');

  settle("X.ZIP", " go_7+. 001 of 001\nDestination: x\nType: b\n");
  EXPECT_EQ(run_->destination, std::nullopt);
  EXPECT_EQ(run_->replyType, 'P');
}

// The header line is 28 bytes, "X.ZIP\n" is 6 and "R:1 @HUB\n" is 9. Keyword searches restore the
// position, but the route search moves past the R: lines it has read.
TEST_F(ReplyAddressTest, SearchesLeaveTheStreamAfterTheTitleOrTheRouteLines) {
  settle("X.ZIP", "7PFrom: A@B\nR:1 @HUB\n");
  EXPECT_EQ(run_->input->tell(), 28 + 6);
  settle("X.ZIP", "R:1 @HUB\ntext\n");
  EXPECT_EQ(run_->input->tell(), 28 + 6 + 9);
}

}  // namespace
}  // namespace kolvex
