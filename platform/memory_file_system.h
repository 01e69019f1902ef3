// Files held in memory: a flat FileSystem of named texts, for a program that
// must not touch the disk while it works, and for tests.
#ifndef KOLVEX_PLATFORM_MEMORY_FILE_SYSTEM_H_
#define KOLVEX_PLATFORM_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_system.h"

namespace kolvex {

// An open file over a text that others may share (and read afterwards); the
// text outlives the removal of its name. With `append`, every write goes to
// the end of the text. Files in memory have no time stamps.
class MemoryFileHandle : public FileHandle {
 public:
  explicit MemoryFileHandle(std::shared_ptr<std::string> text,
                            bool append = false)
      : text_(std::move(text)), append_(append) {}

  IoStatus read(char* data, size_t size, size_t* count) override;
  IoStatus write(const char* data, size_t size) override;
  IoStatus seek(int64_t offset) override;
  IoStatus size(int64_t* bytes) override;
  IoStatus truncate(int64_t bytes) override;
  IoStatus sync() override { return IoStatus::success(); }
  IoStatus modificationTime(std::time_t* time) override;
  IoStatus setModificationTime(std::time_t time) override;

 private:
  std::shared_ptr<std::string> text_;
  bool append_;
  size_t position_ = 0;
};

// Names are taken as they are: no directories, no case folding.
class MemoryFileSystem : public FileSystem {
 public:
  void setFile(std::string_view path, std::string text);
  // The text of `path`; empty when there is none.
  std::string fileText(std::string_view path) const;
  void clear() { files_.clear(); }

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override;
  IoStatus remove(std::string_view path) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  // Memory has nothing to make durable.
  IoStatus syncDirectory(std::string_view) override {
    return IoStatus::success();
  }
  std::string hostPath(std::string_view path) override {
    return std::string(path);
  }

 private:
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> files_;
};

// Opens `path` of `fileSystem` as a File with the default buffer; null when
// it cannot be opened.
std::unique_ptr<File> openMemoryFile(MemoryFileSystem& fileSystem,
                                     std::string_view path, OpenMode mode,
                                     Translation translation);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_MEMORY_FILE_SYSTEM_H_
