// Damage in transit: what a radio link does to 7PLUS data lines, chosen
// from a seed so that every run of a scenario damages the same places.
#ifndef BBSIM_DAMAGE_H_
#define BBSIM_DAMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bbsim/message.h"

namespace bbsim {

// A small generator whose numbers are the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // A number from 0 to bound - 1; bound must be above 0.
  uint64_t below(uint64_t bound) { return next() % bound; }

 private:
  uint64_t state_;
};

enum class DamageKind {
  kDropLines,   // whole data lines are lost: the join must report them
  kChangeChar,  // one character of a line is replaced by another
  kLoseChar,    // one character of a line is lost
  kAddChar,     // one character is added to a line
  kDropPart,    // the whole part message is lost on the way
  kDropMessage,  // any whole message (a report, a correction) is lost
};

const char* damageKindName(DamageKind kind);

// Damage that a scenario asks for. It hits part messages (those holding a
// 7PLUS header line) whose title contains `titleContains` (without regard
// to case; empty matches every part), at most `messages` of them, and
// touches only their data lines, `count` lines each; kDropMessage hits
// any message whose title matches. Character damage stays
// within the first 67 characters of a line, where a single fault can still
// be repaired; header, footer and every other line are never touched.
struct DamageRule {
  DamageKind kind = DamageKind::kDropLines;
  std::string titleContains;
  int count = 1;
  int messages = 1;
};

// What the damage did to one message, for the transcript.
struct DamageReport {
  bool dropped = false;  // the whole message is lost
  std::string description;
};

// Applies `rule` to `message` with numbers from `random`. Returns false,
// changing nothing, when the rule does not fit the message.
bool applyDamage(const DamageRule& rule, Random& random, ImportMessage* message,
                 DamageReport* report);

}  // namespace bbsim

#endif  // BBSIM_DAMAGE_H_
