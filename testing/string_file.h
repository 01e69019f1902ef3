// Files held in memory, for tests of code that reads or writes a File.
#ifndef KOLVEX_TESTING_STRING_FILE_H_
#define KOLVEX_TESTING_STRING_FILE_H_

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace kolvex::testing {

// A FileHandle over a string that the test keeps (and may read afterwards).
class StringFileHandle : public FileHandle {
 public:
  // With `append`, every write goes to the end of the content.
  explicit StringFileHandle(std::shared_ptr<std::string> content,
                            bool append = false)
      : content_(std::move(content)), append_(append) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    const size_t left =
        position_ < content_->size() ? content_->size() - position_ : 0;
    *count = std::min(size, left);
    std::memcpy(data, content_->data() + position_, *count);
    position_ += *count;
    return IoStatus::success();
  }
  IoStatus write(const char* data, size_t size) override {
    if (append_) position_ = content_->size();
    if (content_->size() < position_) content_->resize(position_);
    content_->replace(position_, std::min(size, content_->size() - position_),
                      data, size);
    position_ += size;
    return IoStatus::success();
  }
  IoStatus seek(int64_t offset) override {
    position_ = static_cast<size_t>(offset);
    return IoStatus::success();
  }
  IoStatus size(int64_t* bytes) override {
    *bytes = static_cast<int64_t>(content_->size());
    return IoStatus::success();
  }
  IoStatus truncate(int64_t bytes) override {
    content_->resize(static_cast<size_t>(bytes));
    return IoStatus::success();
  }
  IoStatus sync() override { return IoStatus::success(); }
  IoStatus modificationTime(std::time_t* time) override {
    *time = 0;
    return IoStatus::failure(IoCode::kError, "no time in memory");
  }
  IoStatus setModificationTime(std::time_t) override {
    return IoStatus::failure(IoCode::kError, "no time in memory");
  }

 private:
  std::shared_ptr<std::string> content_;
  size_t position_ = 0;
  bool append_ = false;
};

// A File reading `text` (text mode unless told otherwise).
inline std::unique_ptr<File> fileReading(
    std::string_view text, Translation translation = Translation::kText,
    size_t bufferSize = kDefaultBufferSize) {
  auto handle =
      std::make_unique<StringFileHandle>(std::make_shared<std::string>(text));
  return std::make_unique<File>(std::move(handle), OpenMode::kRead, translation,
                                bufferSize);
}

// A File writing into *sink.
inline std::unique_ptr<File> fileWriting(
    std::shared_ptr<std::string> sink,
    Translation translation = Translation::kBinary,
    size_t bufferSize = kDefaultBufferSize) {
  auto handle = std::make_unique<StringFileHandle>(std::move(sink));
  return std::make_unique<File>(std::move(handle), OpenMode::kWrite,
                                translation, bufferSize);
}

// A flat FileSystem of named strings, for code that opens files by path.
// Paths are taken as they are: no directories, no case folding.
class StringFileSystem : public FileSystem {
 public:
  void setFile(std::string_view path, std::string_view content) {
    files_[std::string(path)] = std::make_shared<std::string>(content);
  }
  // The content of `path`; empty when there is none.
  std::string fileText(std::string_view path) const {
    auto it = files_.find(std::string(path));
    return it == files_.end() ? std::string() : *it->second;
  }
  // Opening `path` for writing or appending fails from now on.
  void refuseWrites(std::string_view path) {
    readOnly_.insert(std::string(path));
  }

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override {
    const std::string name(path);
    auto it = files_.find(name);
    if (mode != OpenMode::kRead && readOnly_.count(name) > 0) {
      return IoStatus::failure(IoCode::kError, name + ": refused");
    }
    if (mode == OpenMode::kRead && it == files_.end()) {
      return IoStatus::failure(IoCode::kNotFound, name + ": no such file");
    }
    if (it == files_.end() || mode == OpenMode::kWrite) {
      it = files_.insert_or_assign(name, std::make_shared<std::string>()).first;
    }
    *file = std::make_unique<StringFileHandle>(it->second,
                                               mode == OpenMode::kAppend);
    return IoStatus::success();
  }
  bool exists(std::string_view path) override {
    return files_.count(std::string(path)) > 0;
  }
  IoStatus remove(std::string_view path) override {
    if (files_.erase(std::string(path)) == 0) {
      return IoStatus::failure(IoCode::kNotFound, std::string(path));
    }
    return IoStatus::success();
  }
  IoStatus rename(std::string_view from, std::string_view to) override {
    if (exists(to)) return IoStatus::failure(IoCode::kExists, std::string(to));
    return replace(from, to);
  }
  IoStatus replace(std::string_view from, std::string_view to) override {
    auto it = files_.find(std::string(from));
    if (it == files_.end()) {
      return IoStatus::failure(IoCode::kNotFound, std::string(from));
    }
    auto content = it->second;
    files_.erase(it);
    files_[std::string(to)] = std::move(content);
    return IoStatus::success();
  }
  // Memory has nothing to make durable.
  IoStatus syncDirectory(std::string_view) override {
    return IoStatus::success();
  }
  std::string hostPath(std::string_view path) override {
    return std::string(path);
  }

 private:
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::set<std::string> readOnly_;
};

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_STRING_FILE_H_
