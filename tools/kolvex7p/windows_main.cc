// kolvex-7p on Windows: the users' 7PLUS tool; see tool.h. The arguments
// come as UTF-8 from the wide command line.
#include <windows.h>

#include <string>
#include <vector>

#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/windows_host.h"

int main() {
  using namespace kolvex::tool;
  const std::vector<std::string> arguments = windowsArguments();
  WindowsConsole out(STD_OUTPUT_HANDLE);
  WindowsConsole err(STD_ERROR_HANDLE);
  std::string directory;
  if (!windowsCurrentDirectory(&directory)) {
    err.write("kolvex-7p: cannot tell the current directory\n");
    return kExitBadUse;
  }
  WindowsHost host;
  StopSignals stopSignals;
  ToolIo io{host, out, err, isConsole(STD_ERROR_HANDLE), directory};
  io.interruption = &stopSignals;
  return runTool(arguments, io);
}
