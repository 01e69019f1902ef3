// Fixture pieces for the encoder's tests: a world with files of known
// content and time stamp.
#ifndef KOLVEX_ENCODER_ENCODER_TEST_UTIL_H_
#define KOLVEX_ENCODER_ENCODER_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/run_context.h"
#include "platform/dos_time.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "testing/test_run.h"

namespace kolvex::testing {

// 1995-03-05 12:00:00, the time stamp of every file the tests write.
inline constexpr FileTime kFixtureTime = 0x1E656000;

// `size` bytes that differ from line to line and part to part.
std::string patternBytes(size_t size, uint32_t seed = 1);

// Writes `content` to "\\files\\<name>" of `fileSystem` with the time stamp
// kFixtureTime; returns the content.
std::string writeSourceFile(FileSystem& fileSystem, std::string_view name,
                            std::string content);
inline std::string writeSourceFile(TestWorld& world, std::string_view name,
                                   std::string content) {
  return writeSourceFile(world.fileSystem(), name, std::move(content));
}

// Forwards to another file system; reads of files opened for reading fail
// once `bytes` bytes have been read from them, in all such files together.
class ReadFaultFileSystem : public FileSystem {
 public:
  ReadFaultFileSystem(FileSystem& target, int64_t bytes)
      : target_(target), budget_(bytes) {}

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override { return target_.exists(path); }
  IoStatus remove(std::string_view path) override {
    return target_.remove(path);
  }
  IoStatus rename(std::string_view from, std::string_view to) override {
    return target_.rename(from, to);
  }
  IoStatus replace(std::string_view from, std::string_view to) override {
    return target_.replace(from, to);
  }
  std::string hostPath(std::string_view path) override {
    return target_.hostPath(path);
  }

 private:
  FileSystem& target_;
  int64_t budget_;
};

// A run configured as TestWorld's runs are, on another file system (one
// that fails on request), with the spool stream open.
std::unique_ptr<RunContext> makeRunOn(FileSystem& fileSystem, Host& host,
                                      Console& console);

}  // namespace kolvex::testing

#endif  // KOLVEX_ENCODER_ENCODER_TEST_UTIL_H_
