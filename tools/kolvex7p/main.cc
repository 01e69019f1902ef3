// kolvex-7p: the users' 7PLUS tool; see tool.h.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/tool.h"

int main(int argc, char** argv) {
  kolvex::ignoreFileSizeSignal();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                           argv + argc);
  kolvex::StdoutConsole out;
  kolvex::StderrConsole err;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) {
    err.write("kolvex-7p: cannot tell the current directory\n");
    return kolvex::tool::kExitBadUse;
  }
  kolvex::tool::StopSignals stopSignals;
  kolvex::tool::ToolIo io{out, err, isatty(STDERR_FILENO) == 1, directory};
  io.interruption = &stopSignals;
  return kolvex::tool::runTool(arguments, io);
}
