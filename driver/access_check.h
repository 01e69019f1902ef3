// The access check: listed senders, their challenge and the password line.
#ifndef KOLVEX_DRIVER_ACCESS_CHECK_H_
#define KOLVEX_DRIVER_ACCESS_CHECK_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

class File;
struct RunContext;

// A user line of kolvex.cfg: its first three words. Missing fields are
// empty; the directory is upper case without one separator at its end.
struct UserLine {
  std::string callSign;
  std::string keyLetters;
  std::string userDirectory;
};
UserLine parseUserLine(std::string_view line);

// Up to five key letters, one for each capital letter A to Z of the file
// name (after the last separator of `requestedName`): keyLetters at
// (letter - 'A') mod its length.
std::string challengeFor(std::string_view requestedName,
                         std::string_view keyLetters);

// What the password line carries: the answer after "pass:" (blanks and tabs
// at its start passed over, cut where "newpass:" begins) and the text after
// "newpass:" as written, line end included.
struct PasswordLine {
  std::string passAnswer;
  std::string passText;
};
// Reads the request message from the stream's position on for the first
// line holding "pass:" (compared in lower case); none when the message or
// its keyword lines (a line beginning " go_7+.") end first.
std::optional<PasswordLine> findPasswordLine(File& in);

// The access check over the user lines of kolvex.cfg for senderCall and
// requestedName. Returns the user directory of the first of the sender's
// lines whose challenge the password answers, or none. accessLevel counts
// only with a fitting answer (else 0); passText is set from the password
// line whenever one is read. The input stream is set back to where it was.
// *unfitting (when given) tells whether the message carried a password
// line that fits none of the sender's user lines under a non-empty
// challenge: an answer that may be a guess.
std::optional<std::string> checkAccess(RunContext& run,
                                       const std::vector<std::string>& users,
                                       bool* unfitting = nullptr);

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_ACCESS_CHECK_H_
