#include "encoder/encoder_test_util.h"

#include <gtest/gtest.h>

#include "driver/spool.h"
#include "platform/file.h"

namespace kolvex::testing {

std::string patternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

std::string writeSourceFile(FileSystem& fileSystem, std::string_view name,
                            std::string content) {
  const std::string path = "\\files\\" + std::string(name);
  writeFile(fileSystem.hostPath(path), content);
  std::unique_ptr<File> file;
  IoStatus status = openFile(fileSystem, path, OpenMode::kAppend,
                             Translation::kBinary, 16, &file);
  EXPECT_TRUE(status.ok()) << status.detail;
  if (file) {
    EXPECT_TRUE(setFileTime(*file, kFixtureTime));
    EXPECT_TRUE(file->close().ok());
  }
  return content;
}

namespace {

class ReadFaultHandle : public FileHandle {
 public:
  ReadFaultHandle(std::unique_ptr<FileHandle> target, int64_t& budget)
      : target_(std::move(target)), budget_(budget) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    if (static_cast<int64_t>(size) > budget_) {
      *count = 0;
      return IoStatus::failure(IoCode::kError, "read fails (test)");
    }
    IoStatus status = target_->read(data, size, count);
    budget_ -= static_cast<int64_t>(*count);
    return status;
  }
  IoStatus write(const char* data, size_t size) override {
    return target_->write(data, size);
  }
  IoStatus seek(int64_t offset) override { return target_->seek(offset); }
  IoStatus size(int64_t* bytes) override { return target_->size(bytes); }
  IoStatus sync() override { return target_->sync(); }
  IoStatus modificationTime(std::time_t* time) override {
    return target_->modificationTime(time);
  }
  IoStatus setModificationTime(std::time_t time) override {
    return target_->setModificationTime(time);
  }

 private:
  std::unique_ptr<FileHandle> target_;
  int64_t& budget_;
};

}  // namespace

IoStatus ReadFaultFileSystem::open(std::string_view path, OpenMode mode,
                                   std::unique_ptr<FileHandle>* file) {
  IoStatus status = target_.open(path, mode, file);
  if (status.ok() && mode == OpenMode::kRead) {
    *file = std::make_unique<ReadFaultHandle>(std::move(*file), budget_);
  }
  return status;
}

std::unique_ptr<RunContext> makeRunOn(FileSystem& fileSystem, Host& host,
                                      Console& console) {
  auto run = std::make_unique<RunContext>(fileSystem, host, console);
  run->spoolPath = "\\spool\\MAIL.IMP";
  run->fileDirectory = "\\files";
  run->storageDirectory = "\\store\\";
  run->ownBbs = "HOMEBBS";
  run->sysopCall = "SYSOP";
  run->serverName = "KOLVEX";
  run->senderCall = "USER1";
  run->replyTo = "USER1";
  run->replyAt = "HOMEBBS";
  run->ioBufferSize = 8192;
  IoStatus status = openSpool(*run);
  EXPECT_TRUE(status.ok()) << status.detail;
  return run;
}

}  // namespace kolvex::testing
