// kolvex: answers one request message of the BBS and ends.
#include <filesystem>
#include <string>
#include <system_error>

#include "driver/run_log.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "platform/system_log.h"
#include "server/run_context.h"

namespace {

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
  kolvex::SystemHost host;
  kolvex::StdoutConsole console;
  kolvex::RunContext run(fileSystem, host, console);
  kolvex::Syslog syslog;
  kolvex::StderrConsole errors;
  kolvex::Log log(syslog, errors, kolvex::logFileFromEnvironment());
  return kolvex::runAndLog(argc, argv, run, log);
}
