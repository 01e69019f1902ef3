/*
 * Grants a user directory and an access level to a sender whose message answers the challenge of
 * one of his user lines. checkAccess takes the sender's lines in order, works out a challenge from
 * the requested name and the line's key letters, and compares it with the one password line read
 * from the message. The outcome is left in the run as well as returned.
 */
#include "driver/access_check.h"

#include "driver/header_fields.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

constexpr size_t kChallengeLength = 5;
constexpr std::string_view kPassKeyword = "pass:";
constexpr std::string_view kNewPassKeyword = "newpass:";

// Positions found in `lower` are used to cut `line`, so both must have the same length. From
// "pass:ABCDE newpass:xyz" the answer is "ABCDE " and the pass text "xyz".
PasswordLine parsePasswordLine(std::string_view line, size_t passAt,
                               std::string_view lower) {
  PasswordLine password;
  const size_t newPassAt = lower.find(kNewPassKeyword, passAt);
  if (newPassAt != std::string_view::npos) {
    password.passText =
        std::string(line.substr(newPassAt + kNewPassKeyword.size()));
    line = line.substr(0, newPassAt);
  }
  std::string_view answer = line.substr(passAt + kPassKeyword.size());
  while (!answer.empty() && (answer[0] == ' ' || answer[0] == '\t')) {
    answer.remove_prefix(1);
  }
  password.passAnswer = std::string(answer);
  return password;
}

// An empty challenge would be the start of any answer, so it never fits. Comparing only the start
// lets a blank or line end follow the answer.
bool answerFits(std::string_view challenge, std::string_view answer) {
  return !challenge.empty() && answer.starts_with(challenge);
}

}  // namespace

UserLine parseUserLine(std::string_view line) {
  const std::vector<std::string_view> words = splitWords(line);
  const auto word = [&words](size_t i) {
    return i < words.size() ? std::string(words[i]) : std::string();
  };
  UserLine user;
  user.callSign = word(0);
  user.keyLetters = word(1);
  user.userDirectory = upperCase(word(2));
  if (!user.userDirectory.empty() && isSeparator(user.userDirectory.back())) {
    user.userDirectory.pop_back();
  }
  return user;
}

std::string challengeFor(std::string_view requestedName,
                         std::string_view keyLetters) {
  std::string challenge;
  if (keyLetters.empty()) return challenge;
  for (const char c : fileNamePart(requestedName)) {
    if (challenge.size() == kChallengeLength) break;
    // Digits, dots and lower-case letters give nothing. With key letters "ABCD", TEST.P01 gives
    // "DACDD": T is 19, and 19 mod 4 picks D.
    if (c < 'A' || c > 'Z') continue;
    challenge.push_back(
        keyLetters[static_cast<size_t>(c - 'A') % keyLetters.size()]);
  }
  return challenge;
}

std::optional<PasswordLine> findPasswordLine(File& in) {
  std::string line;
  while (readTextLine(in, &line)) {
    const std::string lower = lowerCase(line);
    const size_t passAt = lower.find(kPassKeyword);
    if (passAt != std::string::npos) {
      return parsePasswordLine(line, passAt, lower);
    }
    if (lower.starts_with(kSevenPlusStart)) break;
  }
  return std::nullopt;
}

std::optional<std::string> checkAccess(RunContext& run,
                                       const std::vector<std::string>& users,
                                       bool* unfitting) {
  const int64_t noted = run.input ? run.input->tell() : -1;
  std::optional<std::string> result;
  std::optional<PasswordLine> password;
  bool passwordSought = false;
  bool challenged = false;  // an answer was held against a challenge
  int16_t level = 0;
  for (const std::string& line : users) {
    const UserLine user = parseUserLine(line);
    if (upperCase(user.callSign) != run.senderCall) continue;
    // A line without a directory gives 1, and a 1 stays for later lines.
    level = (user.userDirectory.empty() || level == 1) ? 1 : 2;
    // Without key letters there is nothing to answer, and the sender's later lines are not tried.
    if (user.keyLetters.empty()) break;
    const std::string challenge =
        challengeFor(run.requestedName, user.keyLetters);
    // Read once for all lines: the search moves the stream on, so a second one would start behind
    // the password line.
    if (!passwordSought) {
      passwordSought = true;
      if (run.input) password = findPasswordLine(*run.input);
      if (!password) break;
      run.passText = password->passText;
    }
    challenged = challenged || !challenge.empty();
    if (answerFits(challenge, password->passAnswer)) {
      // This may be an empty string, for a line without a directory; that still means access,
      // unlike no value.
      result = user.userDirectory;
      break;
    }
  }
  // A call sign proves nothing; only a fitting answer gives a level.
  run.accessLevel = result ? level : 0;
  if (unfitting) *unfitting = !result && challenged;
  if (run.input && noted >= 0) run.input->seek(noted);
  return result;
}

}  // namespace kolvex
