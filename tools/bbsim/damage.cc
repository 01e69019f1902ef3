#include "tools/bbsim/damage.h"

#include <algorithm>
#include <cstdio>

namespace bbsim {

namespace {

// A single damaged character is repairable within these positions; the two
// line check characters after them are taken as intact by the repair.
constexpr size_t kRepairablePositions = 67;

bool titleMatches(const DamageRule& rule, const ImportMessage& message) {
  if (rule.titleContains.empty()) return true;
  return upperCase(message.title).find(upperCase(rule.titleContains)) !=
         std::string::npos;
}

// A printable character other than '*', as the 7PLUS alphabet has them,
// never `old`, and never a '/' at the start of a line: a line that begins
// with "/EX" would end the message where a server stores it.
char otherCharacter(Random& random, char old, bool atStart) {
  while (true) {
    char c = static_cast<char>('!' + random.below('~' - '!' + 1));
    if (c != '*' && c != old && !(atStart && c == '/')) return c;
  }
}

// Picks `count` different lines out of `indexes`, in increasing order.
std::vector<size_t> pickLines(Random& random, std::vector<size_t> indexes,
                              int count) {
  std::vector<size_t> picked;
  while (count-- > 0 && !indexes.empty()) {
    size_t k = random.below(indexes.size());
    picked.push_back(indexes[k]);
    indexes.erase(indexes.begin() + static_cast<long>(k));
  }
  std::sort(picked.begin(), picked.end());
  return picked;
}

// The number of a data line within its part, in three hex digits as error
// reports and corrections write it.
std::string lineNumberOf(const std::vector<size_t>& dataLines, size_t index) {
  auto position = std::find(dataLines.begin(), dataLines.end(), index);
  char number[16];
  std::snprintf(number, sizeof number, "%03zX",
                static_cast<size_t>(position - dataLines.begin()));
  return number;
}

std::string damageCharacter(DamageKind kind, Random& random,
                            std::string* line) {
  size_t limit = std::min(line->size(), kRepairablePositions);
  if (kind == DamageKind::kAddChar) {
    size_t position = random.below(limit + 1);  // in front of 0 to 67
    line->insert(position, 1, otherCharacter(random, '\0', position == 0));
    return "char added at " + std::to_string(position);
  }
  if (limit < 2) return "";
  size_t position = random.below(limit);
  if (kind == DamageKind::kLoseChar) {
    if (position == 0 && (*line)[1] == '/') position = 1;
    line->erase(position, 1);
    return "char lost at " + std::to_string(position);
  }
  (*line)[position] =
      otherCharacter(random, (*line)[position], position == 0);
  return "char changed at " + std::to_string(position);
}

}  // namespace

uint64_t Random::next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

const char* damageKindName(DamageKind kind) {
  switch (kind) {
    case DamageKind::kDropLines:
      return "lines dropped";
    case DamageKind::kChangeChar:
      return "a character changed";
    case DamageKind::kLoseChar:
      return "a character lost";
    case DamageKind::kAddChar:
      return "a character added";
    case DamageKind::kDropPart:
      return "part lost";
    case DamageKind::kDropMessage:
      return "message lost";
  }
  return "";
}

bool applyDamage(const DamageRule& rule, Random& random, ImportMessage* message,
                 DamageReport* report) {
  if (!titleMatches(rule, *message)) return false;
  if (rule.kind != DamageKind::kDropMessage && !isPartMessage(*message)) {
    return false;
  }
  *report = DamageReport{};
  if (rule.kind == DamageKind::kDropPart ||
      rule.kind == DamageKind::kDropMessage) {
    report->dropped = true;
    report->description = "the whole message was lost";
    return true;
  }
  std::vector<size_t> dataLines = dataLineIndexes(*message);
  std::vector<size_t> picked = pickLines(random, dataLines, rule.count);
  if (picked.empty()) return false;
  std::string description;
  if (rule.kind == DamageKind::kDropLines) {
    description = picked.size() == 1 ? "lost line" : "lost lines";
    for (size_t index : picked) description += " " + lineNumberOf(dataLines, index);
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
      message->body.erase(message->body.begin() + static_cast<long>(*it));
    }
  } else {
    for (size_t index : picked) {
      if (!description.empty()) description += ", ";
      description += "line " + lineNumberOf(dataLines, index) + " " +
                     damageCharacter(rule.kind, random, &message->body[index]);
    }
  }
  report->description = description;
  return true;
}

}  // namespace bbsim
