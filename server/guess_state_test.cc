/*
 * Follows a lock from the first answer through its end, the file format and forgetting, then
 * checks that widely spaced answers do not add up to one.
 */
#include "server/guess_state.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(GuessState, TenUnfittingAnswersWithinADayLockTheCallUntilItsEnd) {
  std::vector<GuessEntry> entries;
  const int64_t start = 1798804800;  // 2027-01-01 12:00 UTC
  GuessEntry entry;
  for (int n = 1; n <= kUnfittingAnswerLimit; ++n) {
    // Asked before the answer is counted, so even the tenth pass still finds the call unlocked.
    EXPECT_EQ(lockedUntil(entries, "DL9XX", start + n), 0) << n;
    entry = noteUnfittingAnswer(&entries, "DL9XX", start + n * 60);
  }
  EXPECT_EQ(entry.count, kUnfittingAnswerLimit);
  // The first answer came at start + 60, hence an end at 12:01 the next day.
  EXPECT_EQ(entry.lockedUntil, start + 60 + kGuessWindowSeconds);
  EXPECT_EQ(lockedUntil(entries, "DL9XX", start + 3600), entry.lockedUntil);
  EXPECT_EQ(lockedUntil(entries, "DL1ABC", start + 3600), 0);
  EXPECT_EQ(lockedUntil(entries, "DL9XX", entry.lockedUntil), 0);
  EXPECT_EQ(utcMinuteText(entry.lockedUntil), "2027-01-02 12:01 UTC");

  // Read back as written; torn and foreign lines are passed over.
  const std::string text = formatGuessState(entries) + "BAD LINE\nDL2 1 2";
  // "BAD LINE" has two fields instead of four, and "DL2 1 2" has no line end.
  const std::vector<GuessEntry> read = parseGuessState(text);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].call, "DL9XX");
  EXPECT_EQ(read[0].lockedUntil, entry.lockedUntil);
  EXPECT_TRUE(forgetCall(&entries, "DL9XX"));
  EXPECT_FALSE(forgetCall(&entries, "DL9XX"));
}

TEST(GuessState, AnswersSpreadOverMoreThanADayNeverLock) {
  std::vector<GuessEntry> entries;
  const int64_t start = 1798804800;
  GuessEntry entry;
  for (int n = 0; n < 3 * kUnfittingAnswerLimit; ++n) {
    // At three-hour steps eight answers fit a window; the ninth, 24 hours after the first, starts
    // again at count 1.
    entry = noteUnfittingAnswer(&entries, "DL9XX", start + n * 3 * 3600);
  }
  EXPECT_EQ(entry.lockedUntil, 0);
  EXPECT_LT(entry.count, kUnfittingAnswerLimit);
}

}  // namespace
}  // namespace kolvex
