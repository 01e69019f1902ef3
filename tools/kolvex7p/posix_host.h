// The tool's host on Linux and other POSIX systems.
#ifndef KOLVEX_TOOLS_KOLVEX7P_POSIX_HOST_H_
#define KOLVEX_TOOLS_KOLVEX7P_POSIX_HOST_H_

#include <string>

#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

class PosixHost : public ToolHost {
 public:
  bool readFile(const std::string& path, int64_t maxBytes, HostFile* file,
                std::string* error) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  // A RealFileSystem rooted at the directory.
  std::unique_ptr<FileSystem> openDirectory(
      const std::string& directory) override;
  int processId() override;
  PathStyle pathStyle() const override { return PathStyle::kPosix; }
};

// The current directory; false when the host cannot tell it.
bool posixCurrentDirectory(std::string* directory);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_POSIX_HOST_H_
