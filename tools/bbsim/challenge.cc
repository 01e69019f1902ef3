/*
 * Turns a requested name into a short answer in one pass; the path is cut first, so directory
 * letters take none of the five places.
 */
#include "tools/bbsim/challenge.h"

#include "tools/bbsim/message.h"

namespace bbsim {

std::string challengeAnswer(std::string_view requestedName,
                            std::string_view keyLetters) {
  std::string answer;
  // Also keeps the modulo below from dividing by zero.
  if (keyLetters.empty()) return answer;
  std::string name = upperCase(requestedName);
  size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  for (char c : name) {
    if (answer.size() == 5) break;
    if (c < 'A' || c > 'Z') continue;
    answer += keyLetters[static_cast<size_t>(c - 'A') % keyLetters.size()];
  }
  return answer;
}

}  // namespace bbsim
