// Guessing the key letters, seen and slowed: each answer that fits none of
// its call's user lines is counted, and a call with too many within a day
// has its answers refused until the day is over.
#ifndef KOLVEX_DRIVER_GUESS_GUARD_H_
#define KOLVEX_DRIVER_GUESS_GUARD_H_

#include <optional>
#include <vector>

#include "server/guess_state.h"

namespace kolvex {

struct RunContext;

// The state of one run, read under the run lock before the access check.
struct GuessGuard {
  std::vector<GuessEntry> entries;
  int64_t now = 0;
  std::optional<GuessEntry> newLock;  // set by this run: the sysop is told
};

GuessGuard readGuessGuard(RunContext& run);

// True when the sender's call is locked and the message carries a password
// line: the run is refused with -15 and errorText says until when, so that
// nothing is stored or joined under a lock-out. The input stream is set
// back to where it was.
bool refusesLockedAnswer(RunContext& run, const GuessGuard& guard);

// After the access check: an unfitting answer is counted (and may lock the
// call), a fitting one clears the call's count.
void noteAnswer(RunContext& run, GuessGuard& guard, bool unfitting,
                bool fitted);

// The one message to the sysop when this run locked a call.
void sendLockNotice(RunContext& run, const GuessGuard& guard);

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_GUESS_GUARD_H_
