#include "tools/bbsim/challenge.h"

#include <gtest/gtest.h>

namespace bbsim {
namespace {

TEST(ChallengeAnswer, DrawsFromCapitalLettersOfTheFileName) {
  struct Case {
    const char* name;
    const char* keys;
    const char* answer;
  } cases[] = {
      // Letters N, E, W, Z, I with 7 key letters: positions 6, 4, 1, 4, 1.
      {"\\SUB\\NEW.ZIP", "abcdefg", "gebeb"},
      {"NAME.ZIP", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "NAMEZ"},
      {"name.zip", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "NAMEZ"},
      {"X.P01", "Kx9Qm", "QK"},  // X: 23 mod 5 = 3, P: 15 mod 5 = 0
      {"SUB/X.P01", "Kx9Qm", "QK"},
      {"\\123.456", "Kx9Qm", ""},
      {"NAME.ZIP", "", ""},
      {"A", "Q", "Q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(challengeAnswer(c.name, c.keys), c.answer) << c.name;
  }
}

}  // namespace
}  // namespace bbsim
