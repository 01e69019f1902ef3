// Quendel takes no arguments but --help and --version, and prints nothing
// else on standard output; see runShifter.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "shifter/queue_log.h"
#include "shifter/shifter.h"

namespace {

// A build for tests may wait for the lock less long.
#ifdef QUENDEL_TEST_LOCK_WAIT_MS
constexpr std::chrono::milliseconds kWait{QUENDEL_TEST_LOCK_WAIT_MS};
#else
constexpr std::chrono::milliseconds kWait = quendel::kLockWait;
#endif

// The working directory in full, so that the log names whole paths.
std::string workingDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = quendel::informationFor(argc, argv)) {
    std::cout << text;
    return 0;
  }
  const char* logFile = std::getenv(quendel::kLogFileVariable);
  quendel::SystemQueueLog log(&std::cerr, logFile == nullptr ? "" : logFile);
  return quendel::runShifter("/", workingDirectory(), kWait, &log);
}
