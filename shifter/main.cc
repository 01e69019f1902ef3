// Quendel takes no arguments and prints nothing on standard output; see
// runShifter.
#include <chrono>
#include <iostream>

#include "shifter/shifter.h"

namespace {

// A build for tests may wait for the lock less long.
#ifdef QUENDEL_TEST_LOCK_WAIT_MS
constexpr std::chrono::milliseconds kWait{QUENDEL_TEST_LOCK_WAIT_MS};
#else
constexpr std::chrono::milliseconds kWait = quendel::kLockWait;
#endif

}  // namespace

int main() { return quendel::runShifter("/", ".", kWait, &std::cerr); }
