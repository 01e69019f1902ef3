// The output directory on Windows: a FileSystem over one directory through
// the wide-character API. Windows matches names without regard to case
// itself; a rename never replaces, replace() does in one step.
#ifndef KOLVEX_TOOLS_KOLVEX7P_WINDOWS_FILE_SYSTEM_H_
#define KOLVEX_TOOLS_KOLVEX7P_WINDOWS_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kolvex::tool {

class WindowsFileSystem : public FileSystem {
 public:
  // `directory` is a host path in UTF-8; names are taken in it.
  explicit WindowsFileSystem(std::string directory);

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override;
  IoStatus remove(std::string_view path) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  // The entries of an NTFS directory are journaled; nothing to sync.
  IoStatus syncDirectory(std::string_view) override {
    return IoStatus::success();
  }
  // The directory, '\' and the name as UTF-8 ('/' in it as '\'); the
  // name of a file there as the disk has it.
  std::string hostPath(std::string_view path) override;

 private:
  IoStatus move(std::string_view from, std::string_view to, bool replace);

  std::string directory_;
};

// An open Win32 file handle (a HANDLE) as a FileHandle, which closes it;
// `path` names it in errors.
std::unique_ptr<FileHandle> windowsFileHandle(void* handle, std::string path);

// A Windows FILETIME (100 ns from 1601, in UTC) as a host time, and back.
std::time_t hostTimeOfFileTime(uint64_t fileTime);
uint64_t fileTimeOfHostTime(std::time_t time);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_WINDOWS_FILE_SYSTEM_H_
