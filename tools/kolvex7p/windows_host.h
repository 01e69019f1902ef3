// The tool's host on Windows: paths with drive letters and '\', names
// through the wide-character API (UTF-8, or code page 437 for a header's
// bytes that are no UTF-8), times through the Win32 API, a console that
// shows Unicode.
#ifndef KOLVEX_TOOLS_KOLVEX7P_WINDOWS_HOST_H_
#define KOLVEX_TOOLS_KOLVEX7P_WINDOWS_HOST_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

class WindowsHost : public ToolHost {
 public:
  bool readFile(const std::string& path, int64_t maxBytes, HostFile* file,
                std::string* error) override;
  bool openFile(const std::string& path, int64_t maxBytes, HostFile* file,
                int64_t* size, std::unique_ptr<File>* stream,
                std::string* error) override;
  bool readStandardInput(int64_t maxBytes, HostFile* file,
                         std::string* error) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool isRegularFile(const std::string& path) override;
  IoStatus listDirectory(const std::string& path,
                         std::vector<std::string>* names) override;
  // A WindowsFileSystem on the directory.
  std::unique_ptr<FileSystem> openDirectory(
      const std::string& directory) override;
  int processId() override;
  PathStyle pathStyle() const override { return PathStyle::kWindows; }
};

// A host path's bytes as the wide-character API takes them (nameAsUtf8,
// then UTF-16), and back.
std::wstring widePath(std::string_view path);
std::string utf8Of(std::wstring_view text);

// The text the host gives for a Win32 error, as the POSIX tool words the
// common ones ("No such file or directory", "Permission denied" ...).
std::string windowsErrorText(unsigned long error);

// Ctrl-C and Ctrl-Break (as SIGINT), and the console window closed or the
// session ended (as SIGHUP), as an Interruption, with the exit codes of
// the POSIX tool: while the run holds no unfinished file the event ends
// it at once (exit 128 + the signal); while it holds one the event is
// kept, and the run stops at its next step after removing those files.
// One per process: the console's handler is the process's own.
class StopSignals : public Interruption {
 public:
  // Installs the handler.
  StopSignals();
  int signal() const override;
  void holdUnfinished(bool holding) override;
};

// The program's arguments as UTF-8, from the wide command line.
std::vector<std::string> windowsArguments();
// The current directory; false when the host cannot tell it.
bool windowsCurrentDirectory(std::string* directory);
// True when the standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE) is a
// console, where a person watches.
bool isConsole(unsigned long standardHandle);

// Standard output or standard error: on a console its text shown as
// Unicode (WriteConsoleW), elsewhere (a file, a pipe) its bytes unchanged.
class WindowsConsole : public Console {
 public:
  explicit WindowsConsole(unsigned long standardHandle)
      : standardHandle_(standardHandle) {}
  void write(std::string_view text) override;

 private:
  unsigned long standardHandle_;
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_WINDOWS_HOST_H_
