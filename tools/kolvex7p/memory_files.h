// Files held in memory: the tool's inputs and the files it builds before
// they go to the output directory, so that nothing on disk is touched while
// it works.
#ifndef KOLVEX_TOOLS_KOLVEX7P_MEMORY_FILES_H_
#define KOLVEX_TOOLS_KOLVEX7P_MEMORY_FILES_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace kolvex::tool {

// A flat FileSystem of named texts. Names are taken as they are: no
// directories, no case folding. Files have no time stamps.
class MemoryFileSystem : public FileSystem {
 public:
  void put(std::string_view name, std::string text);
  // The text of `name`; empty when there is none.
  std::string text(std::string_view name) const;
  void clear() { files_.clear(); }

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override;
  IoStatus remove(std::string_view path) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  IoStatus syncDirectory(std::string_view) override {
    return IoStatus::success();
  }
  std::string hostPath(std::string_view path) override {
    return std::string(path);
  }

 private:
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> files_;
};

// Opens `name` of `fileSystem` as a File, with the default buffer. Null
// when it cannot be opened.
std::unique_ptr<File> openMemoryFile(MemoryFileSystem& fileSystem,
                                     std::string_view name, OpenMode mode,
                                     Translation translation);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_MEMORY_FILES_H_
