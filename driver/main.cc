// kolvex: answers one request message of the BBS and ends.
#include <string>
#include <unistd.h>

#include "driver/run.h"
#include "driver/run_context.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"

namespace {

std::string workingDirectory() {
  std::string path(4096, '\0');
  if (getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(path.find('\0'));
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // A full disk or file size limit gives a write error, not a killed run.
  kolvex::ignoreFileSizeSignal();
  kolvex::RealFileSystem fileSystem("/", workingDirectory());
  kolvex::SystemHost host;
  kolvex::StdoutConsole console;
  kolvex::RunContext run(fileSystem, host, console);
  return kolvex::runServer(argc, argv, run);
}
