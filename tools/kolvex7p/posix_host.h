// The tool's host on Linux and other POSIX systems.
#ifndef KOLVEX_TOOLS_KOLVEX7P_POSIX_HOST_H_
#define KOLVEX_TOOLS_KOLVEX7P_POSIX_HOST_H_

#include <string>

#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

class PosixHost : public ToolHost {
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
  // A RealFileSystem rooted at the directory.
  std::unique_ptr<FileSystem> openDirectory(
      const std::string& directory) override;
  // A POSIX thread, with SIGINT, SIGTERM and SIGHUP blocked in it, so
  // that StopSignals' handler runs on the command's thread.
  std::unique_ptr<BesideTask> runBeside(std::function<void()> work) override;
  int processId() override;
  PathStyle pathStyle() const override { return PathStyle::kPosix; }
};

// SIGINT, SIGTERM and SIGHUP as an Interruption: while the run holds no
// unfinished file a signal ends it at once (exit 128 + the signal);
// while it holds one the signal is kept, and the run stops at its next
// step after removing those files. One per process: the handlers are the
// process's own.
class StopSignals : public Interruption {
 public:
  // Installs the handlers.
  StopSignals();
  int signal() const override;
  void holdUnfinished(bool holding) override;
};

// The current directory; false when the host cannot tell it.
bool posixCurrentDirectory(std::string* directory);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_POSIX_HOST_H_
