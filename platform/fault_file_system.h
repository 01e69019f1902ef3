// A FileSystem that forwards to another and fails on request, for tests.
#ifndef KOLVEX_PLATFORM_FAULT_FILE_SYSTEM_H_
#define KOLVEX_PLATFORM_FAULT_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kolvex {

// Handles it opens refer to it: it must outlive them.
class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& target) : target_(target) {}

  // After `bytes` more bytes have been written, in all files together,
  // every write fails with kNoSpace (the disk is full). A write that does
  // not fit whole into what is left writes nothing, and from then on every
  // write fails. -1: never.
  void failWritesAfter(int64_t bytes) { writeBudget_ = bytes; }
  // Puts only the files whose host path `onDisk` accepts on the disk that
  // failWritesAfter fills; writes to the others never fail. Files opened
  // before the call keep where they were.
  void limitWritesToDisk(std::function<bool(const std::string&)> onDisk) {
    onDisk_ = std::move(onDisk);
  }
  // The bytes written so far to files on the disk.
  int64_t bytesWritten() const { return bytesWritten_; }
  // After `bytes` more bytes have been read, in all files together, a read
  // that asks for more than is left fails with kError. -1: never.
  void failReadsAfter(int64_t bytes) { readBudget_ = bytes; }
  // Opening a path whose host path ends with `suffix` (compared without
  // regard to case, '\' taken as '/') fails with kError.
  void failOpen(std::string suffix) { failOpenSuffixes_.push_back(suffix); }
  // Renames and replaces onto such a path fail with kError, changing nothing.
  void failMoveTo(std::string suffix) { failMoveSuffixes_.push_back(suffix); }
  // Syncing the directory of such a path fails with kError.
  void failSyncDirectory(std::string suffix) {
    failSyncSuffixes_.push_back(suffix);
  }
  // The removes, renames, replaces and directory syncs that succeeded, in
  // order ("remove X", "rename X Y", "replace X Y", "syncdir X"), with the
  // paths as given.
  const std::vector<std::string>& log() const { return log_; }

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  IoStatus openPrivate(std::string_view path, OpenMode mode,
                       std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override;
  IoStatus remove(std::string_view path) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  IoStatus syncDirectory(std::string_view path) override;
  std::string hostPath(std::string_view path) override;
  std::unique_ptr<DirectoryHold> holdDirectory(
      std::string_view directory) override;

  // Used by the wrapped handles: takes `size` bytes of the budget, false when
  // the disk counts as full.
  bool takeWriteBudget(size_t size);
  // Used by the wrapped handles: false when a read of `size` bytes fails.
  bool allowRead(size_t size) const;
  void takeReadBudget(size_t count);

 private:
  IoStatus openWith(bool privately, std::string_view path, OpenMode mode,
                    std::unique_ptr<FileHandle>* file);
  // A rename or (when `replacing`) a replace, failed or forwarded and logged.
  IoStatus move(bool replacing, std::string_view from, std::string_view to);
  bool matches(const std::vector<std::string>& suffixes, std::string_view path);

  FileSystem& target_;
  std::function<bool(const std::string&)> onDisk_;
  int64_t writeBudget_ = -1;
  int64_t bytesWritten_ = 0;
  int64_t readBudget_ = -1;
  std::vector<std::string> failOpenSuffixes_;
  std::vector<std::string> failMoveSuffixes_;
  std::vector<std::string> failSyncSuffixes_;
  std::vector<std::string> log_;
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_FAULT_FILE_SYSTEM_H_
