// kolvex-7p on Linux: the users' 7PLUS tool; see tool.h.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "tools/kolvex7p/posix_host.h"
#include "tools/kolvex7p/tool.h"

// argc may be 0, in which case the argument list is empty rather than starting past the array.
int main(int argc, char** argv) {
  kolvex::ignoreFileSizeSignal();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                           argv + argc);
  kolvex::StdoutConsole out;
  kolvex::StderrConsole err;
  std::string directory;
  // Settled before the host and signal objects exist, so a failure here ends the run before any
  // file work.
  if (!kolvex::tool::posixCurrentDirectory(&directory)) {
    err.write("kolvex-7p: cannot tell the current directory\n");
    return kolvex::tool::kExitBadUse;
  }
  kolvex::tool::PosixHost host;
  kolvex::tool::StopSignals stopSignals;
  kolvex::tool::ToolIo io{host, out, err, isatty(STDERR_FILENO) == 1,
                          directory};
  // io keeps only a pointer, so stopSignals has to outlive runTool; both live until main returns.
  io.interruption = &stopSignals;
  return kolvex::tool::runTool(arguments, io);
}
