// kolvex: answers one request message of the BBS and ends.
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "driver/run_log.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "server/run_context.h"

namespace {

// A build for tests may give up on a held lock sooner.
#ifdef KOLVEX_TEST_LOCK_WAIT_MS
constexpr std::chrono::milliseconds kLockWait{KOLVEX_TEST_LOCK_WAIT_MS};
#else
constexpr std::chrono::milliseconds kLockWait = kolvex::kDefaultLockWait;
#endif

std::string workingDirectory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string(".") : path.string();
}

}  // namespace

int main(int argc, char** argv) {
  // A full disk or file size limit gives a write error, not a killed run.
  kolvex::ignoreFileSizeSignal();
  kolvex::RealFileSystem fileSystem("/", workingDirectory());
  kolvex::SystemHost host(kLockWait);
  kolvex::StdoutConsole console;
  kolvex::RunContext run(fileSystem, host, console);
  kolvex::Syslog syslog;
  kolvex::StderrConsole errors;
  kolvex::Log log(syslog, errors, kolvex::logFileFromEnvironment());
  return kolvex::runAndLog(argc, argv, run, log);
}
