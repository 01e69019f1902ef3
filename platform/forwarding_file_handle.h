// A FileHandle that passes every call to the handle it wraps, for test file
// systems that change only some calls (a write budget, a full disk).
#ifndef KOLVEX_PLATFORM_FORWARDING_FILE_HANDLE_H_
#define KOLVEX_PLATFORM_FORWARDING_FILE_HANDLE_H_

#include <memory>
#include <utility>

#include "platform/file_system.h"

namespace kolvex {

class ForwardingFileHandle : public FileHandle {
 public:
  explicit ForwardingFileHandle(std::unique_ptr<FileHandle> target)
      : target_(std::move(target)) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    return target_->read(data, size, count);
  }
  IoStatus write(const char* data, size_t size) override {
    return target_->write(data, size);
  }
  IoStatus seek(int64_t offset) override { return target_->seek(offset); }
  IoStatus size(int64_t* bytes) override { return target_->size(bytes); }
  IoStatus truncate(int64_t bytes) override { return target_->truncate(bytes); }
  IoStatus sync() override { return target_->sync(); }
  IoStatus modificationTime(std::time_t* time) override {
    return target_->modificationTime(time);
  }
  IoStatus setModificationTime(std::time_t time) override {
    return target_->setModificationTime(time);
  }

 protected:
  FileHandle& target() { return *target_; }

 private:
  std::unique_ptr<FileHandle> target_;
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_FORWARDING_FILE_HANDLE_H_
