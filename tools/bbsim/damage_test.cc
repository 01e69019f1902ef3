/*
 * Checks applyDamage and the Random generator on messages built in memory, with no server or file
 * involved. partMessage supplies a message of known layout, applyDamage alters it, and compare
 * measures the change by lining up the data lines from before and after. Seeds are fixed, so a
 * repeated run damages the same places. The tests cover what line damage may touch, which messages
 * a rule fits, and repeatability.
 */
#include "tools/bbsim/damage.h"

#include <gtest/gtest.h>

namespace bbsim {
namespace {

constexpr size_t kDataLines = 20;

ImportMessage partMessage(const std::string& title) {
  ImportMessage message;
  message.recipient = "KOLVEX";
  message.bbs = "BBSB";
  message.sender = "BBSA";
  message.title = title;
  // The header must stay at index 3, since a test reads body[3]; the 20 data lines follow at 4 to
  // 23 and the footer comes last at 24.
  message.body = {"", "Destination: X.P01", "7PFrom: KOLVEX@BBSA",
                  " go_7+. 001 of 002 X.BIN 0002000 0500 014 (7PLUS v2.0) "};
  for (size_t i = 0; i < kDataLines; ++i) {
    // One letter repeated, 'A' for the first line and 'T' for the twentieth, so the undamaged text
    // can be rebuilt from a single intact character.
    std::string line(69, static_cast<char>('A' + i));
    message.body.push_back(line);
  }
  message.body.push_back(" stop_7+. (X.P01/02) [58B1647C]");
  return message;
}

// How the damaged data lines differ from the original ones.
struct Difference {
  size_t linesLost = 0;
  std::vector<size_t> changedLengths;
  size_t changedCharacters = 0;
};

// Pairs data lines by position, which works only while none is lost: after a loss the pairs would
// be shifted, so it returns with just linesLost set. With 20 lines before and 17 after, that is 3.
Difference compare(const ImportMessage& before, const ImportMessage& after) {
  Difference d;
  std::vector<size_t> a = dataLineIndexes(before), b = dataLineIndexes(after);
  d.linesLost = a.size() - b.size();
  if (d.linesLost != 0) return d;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string &x = before.body[a[i]], &y = after.body[b[i]];
    if (x == y) continue;
    d.changedLengths.push_back(y.size());
    // Characters are compared only at equal length; one lost or added character would shift the
    // rest of the line.
    if (x.size() == y.size()) {
      for (size_t k = 0; k < x.size(); ++k) d.changedCharacters += x[k] != y[k];
    }
  }
  return d;
}

TEST(ApplyDamage, EachKindTouchesOnlyDataLines) {
  struct Case {
    DamageKind kind;
    int count;
    size_t linesLost;
    std::vector<size_t> lengths;  // of the damaged lines
  } cases[] = {
      {DamageKind::kDropLines, 3, 3, {}},
      {DamageKind::kChangeChar, 2, 0, {69, 69}},
      {DamageKind::kLoseChar, 1, 0, {68}},
      {DamageKind::kAddChar, 1, 0, {70}},
  };
  for (const Case& c : cases) {
    ImportMessage original = partMessage("7+ File: X.P01");
    ImportMessage message = original;
    Random random(7);
    DamageReport report;
    ASSERT_TRUE(applyDamage(DamageRule{c.kind, "", c.count, 1}, random,
                            &message, &report))
        << damageKindName(c.kind);
    EXPECT_FALSE(report.dropped);
    EXPECT_FALSE(report.description.empty());
    Difference d = compare(original, message);
    EXPECT_EQ(d.linesLost, c.linesLost) << damageKindName(c.kind);
    EXPECT_EQ(d.changedLengths, c.lengths) << damageKindName(c.kind);
    if (c.kind == DamageKind::kChangeChar) {
      // One character in each of two lines: the replacement is never the old character, so the sum
      // cannot fall below 2.
      EXPECT_EQ(d.changedCharacters, 2u);
    }
    // Header, footer and the lines before them stay as they were.
    EXPECT_EQ(message.body.front(), original.body.front());
    EXPECT_EQ(message.body[3], original.body[3]);
    EXPECT_EQ(message.body.back(), original.body.back());
  }
}

TEST(ApplyDamage, CharacterDamageStaysWhereRepairCanReach) {
  for (uint64_t seed = 0; seed < 200; ++seed) {
    for (DamageKind kind : {DamageKind::kChangeChar, DamageKind::kLoseChar,
                            DamageKind::kAddChar}) {
      ImportMessage message = partMessage("7+ File: X.P01");
      Random random(seed);
      DamageReport report;
      ASSERT_TRUE(
          applyDamage(DamageRule{kind, "", 1, 1}, random, &message, &report));
      for (size_t index : dataLineIndexes(message)) {
        const std::string& line = message.body[index];
        // The last character is beyond the reach of the damage, so it still gives the line's
        // letter. The damaged line has 68, 69 or 70 characters, hence the count back from its end
        // below.
        std::string clean(69, line.back());
        // The two check characters at the end are never touched.
        EXPECT_EQ(line.substr(line.size() - 2), clean.substr(67)) << seed;
        EXPECT_NE(line.rfind("/EX", 0), 0u) << seed;
        EXPECT_EQ(line.find_first_of(" *\n\r"), std::string::npos) << seed;
      }
    }
  }
}

TEST(ApplyDamage, IsTheSameForTheSameSeed) {
  ImportMessage first = partMessage("7+ File: X.P01"), second = first;
  Random a(42), b(42);
  DamageReport ra, rb;
  DamageRule rule{DamageKind::kDropLines, "", 4, 1};
  // Each call has its own generator started at 42; with a shared one the second call would draw
  // later numbers and could pick other lines.
  ASSERT_TRUE(applyDamage(rule, a, &first, &ra));
  ASSERT_TRUE(applyDamage(rule, b, &second, &rb));
  EXPECT_EQ(formatImport(first), formatImport(second));
  EXPECT_EQ(ra.description, rb.description);
}

TEST(ApplyDamage, HitsOnlyMatchingPartMessages) {
  Random random(1);
  DamageReport report;
  ImportMessage part = partMessage("7+ File: X.P01");
  EXPECT_FALSE(applyDamage(DamageRule{DamageKind::kDropLines, ".p02", 1, 1},
                           random, &part, &report));
  EXPECT_TRUE(applyDamage(DamageRule{DamageKind::kDropLines, ".p01", 1, 1},
                          random, &part, &report));
  ImportMessage text;
  text.title = "X.P01";
  text.body = {"no 7PLUS here"};
  // The empty title filter matches, but without a 7PLUS header line this is no part message, so
  // kDropPart does not fit.
  EXPECT_FALSE(applyDamage(DamageRule{DamageKind::kDropPart, "", 1, 1}, random,
                           &text, &report));
  ImportMessage lost = partMessage("7+ File: X.P02");
  ASSERT_TRUE(applyDamage(DamageRule{DamageKind::kDropPart, "P02", 1, 1},
                          random, &lost, &report));
  EXPECT_TRUE(report.dropped);
  // A whole message of any kind, a report say, is lost by its title.
  text.title = "sample.err";
  EXPECT_FALSE(applyDamage(DamageRule{DamageKind::kDropMessage, ".cor", 1, 1},
                           random, &text, &report));
  ASSERT_TRUE(applyDamage(DamageRule{DamageKind::kDropMessage, ".ERR", 1, 1},
                          random, &text, &report));
  EXPECT_TRUE(report.dropped);
}

TEST(Random, GivesTheSameNumbersOnEveryPlatform) {
  // splitmix64 from the seed 0.
  Random random(0);
  EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(random.next(), 0x6E789E6AA1B965F4ULL);
}

}  // namespace
}  // namespace bbsim
