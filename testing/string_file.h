// Files held in memory, for tests of code that reads or writes a File.
#ifndef KOLVEX_TESTING_STRING_FILE_H_
#define KOLVEX_TESTING_STRING_FILE_H_

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/memory_file_system.h"

namespace kolvex::testing {

// A File reading `text` (text mode unless told otherwise).
inline std::unique_ptr<File> fileReading(
    std::string_view text, Translation translation = Translation::kText,
    size_t bufferSize = kDefaultBufferSize) {
  auto handle =
      std::make_unique<MemoryFileHandle>(std::make_shared<std::string>(text));
  return std::make_unique<File>(std::move(handle), OpenMode::kRead, translation,
                                bufferSize);
}

// A File writing into *sink.
inline std::unique_ptr<File> fileWriting(
    std::shared_ptr<std::string> sink,
    Translation translation = Translation::kBinary,
    size_t bufferSize = kDefaultBufferSize) {
  auto handle = std::make_unique<MemoryFileHandle>(std::move(sink));
  return std::make_unique<File>(std::move(handle), OpenMode::kWrite,
                                translation, bufferSize);
}

// The memory file system, for code that opens files by path, with a fault.
class StringFileSystem : public MemoryFileSystem {
 public:
  // Opening `path` for writing or appending fails from now on.
  void refuseWrites(std::string_view path) {
    readOnly_.insert(std::string(path));
  }

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override {
    if (mode != OpenMode::kRead && readOnly_.count(path) > 0) {
      return IoStatus::failure(IoCode::kError, std::string(path) + ": refused");
    }
    return MemoryFileSystem::open(path, mode, file);
  }

 private:
  std::set<std::string, std::less<>> readOnly_;
};

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_STRING_FILE_H_
