// The guessing state: for each call whose answers lately fitted none of its
// user lines, when the first of them came, how many came, and until when
// the call's answers are not checked. A small file of the server's own
// beside kolvex.cfg, read and written only under the run lock.
#ifndef KOLVEX_SERVER_GUESS_STATE_H_
#define KOLVEX_SERVER_GUESS_STATE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kolvex {

// So many unfitting answers within the window lock the call until the
// window, counted from the first of them, has passed.
inline constexpr int kUnfittingAnswerLimit = 10;
inline constexpr int64_t kGuessWindowSeconds = 24 * 60 * 60;

// One line of the file: "<CALL> <first> <count> <lockedUntil>\n", times in
// seconds since 1970-01-01 00:00 UTC, lockedUntil 0 while not locked.
struct GuessEntry {
  std::string call;  // upper case
  int64_t first = 0;
  int count = 0;
  int64_t lockedUntil = 0;
};

std::vector<GuessEntry> parseGuessState(std::string_view text);
std::string formatGuessState(const std::vector<GuessEntry>& entries);

// The entries of `path`; none, and success, when there is no file.
[[nodiscard]] IoStatus readGuessState(FileSystem& fileSystem,
                                      std::string_view path,
                                      std::vector<GuessEntry>* entries);
// Writes the entries whose window or lock has not passed by `now`; an
// empty state removes the file.
[[nodiscard]] IoStatus writeGuessState(FileSystem& fileSystem,
                                       std::string_view path,
                                       std::vector<GuessEntry> entries,
                                       int64_t now);

// The time until which `call` is locked at `now`; 0 when it is not.
int64_t lockedUntil(const std::vector<GuessEntry>& entries,
                    std::string_view call, int64_t now);
// Counts one unfitting answer of `call` at `now`; returns its entry after
// it (lockedUntil set when this answer reached the limit).
GuessEntry noteUnfittingAnswer(std::vector<GuessEntry>* entries,
                               std::string_view call, int64_t now);
// Forgets `call`; false when it was not there.
bool forgetCall(std::vector<GuessEntry>* entries, std::string_view call);

// "2027-01-02 14:05 UTC".
std::string utcMinuteText(int64_t seconds);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_GUESS_STATE_H_
