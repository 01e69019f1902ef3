// Guessing the key letters through whole runs: each unfitting answer is
// counted, the tenth within a day locks the call, and while it is locked
// a message with a password line is refused and changes nothing.
#include "driver/guess_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "encoder/encoder_test_util.h"
#include "server/own_files.h"
#include "testing/part_builder.h"
#include "testing/server_world.h"

namespace kolvex::testing {
namespace {

// The part messages of a spool text: one header line each.
size_t partCount(const std::string& spool) {
  size_t count = 0;
  for (size_t at = spool.find(" go_7+."); at != std::string::npos;
       at = spool.find(" go_7+.", at + 1)) {
    ++count;
  }
  return count;
}

// USER1's key letters give each letter itself: NAME.ZIP asks "NAMEZ".
constexpr char kUsers[] = "USER1 ABCDEFGHIJKLMNOPQRSTUVWXYZ \\files\\priv\n";

class GuessingTest : public ::testing::Test {
 protected:
  GuessingTest() {
    world_.writeConfiguration(std::string(kStandardSettings) + kUsers);
    makeDirectory(world_.at("files/priv"));
    (void)writeSourceFile(world_.fileSystem(), "NAME.ZIP",
                          patternBytes(500, 3));
    (void)writeSourceFile(world_.fileSystem(), "PRIV/NAME.ZIP",
                          patternBytes(700, 4));
  }

  // One run of a message from USER1; returns its spool text.
  std::string send(const std::string& title, const std::string& body) {
    (void)std::remove(world_.at("spool/MAIL.IMP").c_str());
    world_.writeRequest(requestMessage(title, body));
    EXPECT_EQ(world_.run(realHandlers()), 0);
    return world_.spoolText();
  }

  ServerWorld world_;
};

TEST_F(GuessingTest, TheTenthUnfittingAnswerLocksTheCallForTheDay) {
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const std::string spool = send("NAME.ZIP", "pass: WRONG\n");
    // Served as anyone is: from the file directory, at level 0.
    EXPECT_EQ(world_.lastRun().accessLevel, 0);
    EXPECT_EQ(world_.lastRun().facts.status, kSuccess);
    EXPECT_TRUE(world_.lastRun().facts.guessSeen);
    EXPECT_NE(world_.lastRun().facts.why.find(
                  "fits none of its user lines (" + std::to_string(n) +
                  " of 10 within 24 hours)"),
              std::string::npos);
    EXPECT_EQ(world_.lastRun().facts.why.find("WRONG"), std::string::npos);
    EXPECT_EQ(partCount(spool), 1u);
    const bool toldSysop =
        spool.find("SP SYSOP@HOMEBBS < HOMEBBS\nAnswers from USER1 locked "
                   "until 1995-03-06 12:00 UTC\n") != std::string::npos;
    EXPECT_EQ(toldSysop, n == 10) << spool;
  }
  EXPECT_TRUE(fileExists(world_.at("kolvex.gst")));

  // The eleventh, even with the fitting answer, is refused; nothing of it
  // is served, stored or joined.
  std::string spool = send("NAME.ZIP", "pass: NAMEZ\n");
  EXPECT_EQ(world_.lastRun().facts.status, kRefusedForSafety);
  EXPECT_EQ(world_.lastRun().accessLevel, 0);
  EXPECT_NE(spool.find("SP USER1@HOMEBBS < HOMEBBS\n"), std::string::npos);
  EXPECT_NE(spool.find("Answers from USER1 are not checked until "
                       "1995-03-06 12:00 UTC\n"),
            std::string::npos)
      << spool;
  EXPECT_EQ(spool.find("go_7+."), std::string::npos);
  EXPECT_EQ(spool.find("Answers from USER1 locked"), std::string::npos);

  PartBuilder upload(patternBytes(300, 5), "SECRET.ZIP", 8, 0x1E656000);
  spool = send("SECRET.7PL", "pass: SECRE\n" + upload.partText(1));
  EXPECT_EQ(world_.lastRun().facts.status, kRefusedForSafety);
  EXPECT_EQ(listNames(world_.at("store")), "");
  EXPECT_EQ(listNames(world_.at("files/priv")), "NAME.ZIP");

  // A message without a password line is served as before.
  spool = send("NAME.ZIP", "");
  EXPECT_EQ(world_.lastRun().facts.status, kSuccess);
  EXPECT_EQ(partCount(spool), 1u);

  // Once the day is over, the fitting answer fits again and clears it all.
  world_.host().setUnixTime(noonUtc({1995, 3, 6}));
  spool = send("NAME.ZIP", "pass: NAMEZ\n");
  EXPECT_EQ(world_.lastRun().accessLevel, 2);
  EXPECT_FALSE(world_.lastRun().facts.guessSeen);
  EXPECT_FALSE(fileExists(world_.at("kolvex.gst")));
}

// Honest users, whose answers fit, see no change: no state, no warning,
// the same answer as before.
TEST_F(GuessingTest, FittingAnswersLeaveNoTrace) {
  for (int n = 0; n < 12; ++n) {
    const std::string spool = send("NAME.ZIP", "pass: NAMEZ\n");
    EXPECT_EQ(world_.lastRun().accessLevel, 2);
    EXPECT_FALSE(world_.lastRun().facts.guessSeen);
    EXPECT_EQ(partCount(spool), 1u);
    EXPECT_TRUE(spool.starts_with("SP USER1@HOMEBBS < HOMEBBS\n")) << spool;
  }
  EXPECT_FALSE(fileExists(world_.at("kolvex.gst")));
  // A fitting answer clears what unfitting ones counted.
  (void)send("NAME.ZIP", "pass: WRONG\n");
  EXPECT_TRUE(fileExists(world_.at("kolvex.gst")));
  (void)send("NAME.ZIP", "pass: NAMEZ\n");
  EXPECT_FALSE(fileExists(world_.at("kolvex.gst")));
}

}  // namespace
}  // namespace kolvex::testing
