// Files held in memory, for tests of code that reads or writes a File.
#ifndef KOLVEX_TESTING_STRING_FILE_H_
#define KOLVEX_TESTING_STRING_FILE_H_

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace kolvex::testing {

// A FileHandle over a string that the test keeps (and may read afterwards).
class StringFileHandle : public FileHandle {
 public:
  explicit StringFileHandle(std::shared_ptr<std::string> content)
      : content_(std::move(content)) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    const size_t left = position_ < content_->size() ? content_->size() - position_ : 0;
    *count = std::min(size, left);
    std::memcpy(data, content_->data() + position_, *count);
    position_ += *count;
    return IoStatus::success();
  }
  IoStatus write(const char* data, size_t size) override {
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
};

// A File reading `text` (text mode unless told otherwise).
inline std::unique_ptr<File> fileReading(
    std::string_view text, Translation translation = Translation::kText,
    size_t bufferSize = kDefaultBufferSize) {
  auto handle = std::make_unique<StringFileHandle>(
      std::make_shared<std::string>(text));
  return std::make_unique<File>(std::move(handle), OpenMode::kRead,
                                translation, bufferSize);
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

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_STRING_FILE_H_
