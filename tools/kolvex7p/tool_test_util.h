// The tool as a user runs it at his machine, for tests: a temporary
// directory as the current directory, the output captured.
#ifndef KOLVEX_TOOLS_KOLVEX7P_TOOL_TEST_UTIL_H_
#define KOLVEX_TOOLS_KOLVEX7P_TOOL_TEST_UTIL_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/fault_file_system.h"
#include "testing/test_util.h"
#ifdef _WIN32
#include "tools/kolvex7p/windows_host.h"
#else
#include "tools/kolvex7p/posix_host.h"
#endif

namespace kolvex::tool {

// The host the tests run on.
#ifdef _WIN32
using NativeHost = WindowsHost;
#else
using NativeHost = PosixHost;
#endif

class Interruption;

// 1995-03-05 12:00:00 as the host's local time gives it back.
inline constexpr FileTime kSampleTime = 0x1E656000;

// A message's text with each '/' of its paths as the host prints it ('\'
// on Windows).
inline std::string shownPaths(std::string text) {
  if (NativeHost().pathStyle() == PathStyle::kWindows) {
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
  }
  return text;
}

class ToolWorld {
 public:
  // Runs kolvex-7p with these arguments in the world's directory; `terminal`
  // tells it standard error is a terminal.
  int run(const std::vector<std::string>& arguments, bool terminal = false);
  // Runs it with its outputs on a FaultFileSystem over the world's
  // directory (or the -o directory in it), which `setUp` arms.
  int runWithFaults(const std::vector<std::string>& arguments,
                    const std::function<void(FaultFileSystem&)>& setUp);
  // Asked and told by the runs, when set.
  Interruption* interruption = nullptr;

  // What the last run wrote.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  // The moves and syncs of the last runWithFaults (FaultFileSystem::log).
  const std::vector<std::string>& faultLog() const { return faultLog_; }

  std::string path(std::string_view relative) const {
    return directory_.at(relative);
  }
  // Writes a file of the world, dated `time` (a fileTime) unless 0.
  void write(std::string_view relative, std::string_view content,
             FileTime time = kSampleTime) const;
  std::string read(std::string_view relative) const;
  // A mail text the tool wrote (parts, reports, corrections), with LF line
  // ends; on a host whose texts end in CR LF, every line must so end.
  std::string readMail(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The modification time of a file as a fileTime.
  FileTime timeOf(std::string_view relative) const;
  // The names in a directory of the world ("" for its top), sorted.
  std::string names(std::string_view relative = "") const;

 private:
  testing::TempDir directory_;
  mutable NativeHost host_;  // stateless; the const helpers use it too
  std::string out_;
  std::string err_;
  std::vector<std::string> faultLog_;
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_TOOL_TEST_UTIL_H_
