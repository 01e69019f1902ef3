/*
 * Passes file operations on to another file system and makes chosen ones fail. Opens, moves and
 * directory syncs are refused by path suffix before the target sees them, so a refused call
 * changes nothing there. Each opened file is wrapped in a handle that asks its owner about the
 * budgets on every read and write, so the limits span all handles together and can change while
 * files are open. Removes, moves and directory syncs are logged only after the target reports
 * success.
 */
#include "platform/fault_file_system.h"

#include "platform/dos_path.h"

namespace kolvex {

namespace {

// Forwards to the handle it wraps. Reads draw on the file system's read
// budget, and writes to a file on its disk on the write budget.
class FaultFileHandle : public FileHandle {
 public:
  FaultFileHandle(std::unique_ptr<FileHandle> target, FaultFileSystem& owner,
                  std::string path, bool onDisk)
      : target_(std::move(target)),
        owner_(owner),
        path_(std::move(path)),
        onDisk_(onDisk) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    // The budget is checked against the size asked for but charged with the bytes delivered. With
    // 10 left, a read asking for 8 and getting 3 leaves 7, and the next read asking for 8 fails
    // even if the file holds less.
    if (!owner_.allowRead(size)) {
      *count = 0;
      return IoStatus::failure(IoCode::kError, path_ + ": read fails (test)");
    }
    IoStatus status = target_->read(data, size, count);
    owner_.takeReadBudget(*count);
    return status;
  }
  IoStatus write(const char* data, size_t size) override {
    // A file off the disk skips the budget call altogether, so its bytes are not counted as
    // written either. For the others the bytes are charged before the target writes, and stay
    // charged if that write fails.
    if (onDisk_ && !owner_.takeWriteBudget(size)) {
      return IoStatus::failure(IoCode::kNoSpace, path_ + ": disk full (test)");
    }
    return target_->write(data, size);
  }
  IoStatus seek(int64_t offset) override { return target_->seek(offset); }
  IoStatus size(int64_t* bytes) override { return target_->size(bytes); }
  // The space a cut gives back stays taken: a full disk stays full.
  IoStatus truncate(int64_t bytes) override { return target_->truncate(bytes); }
  IoStatus sync() override { return target_->sync(); }
  IoStatus startWriteBack(int64_t offset, int64_t length) override {
    return target_->startWriteBack(offset, length);
  }
  IoStatus modificationTime(std::time_t* time) override {
    return target_->modificationTime(time);
  }
  IoStatus setModificationTime(std::time_t time) override {
    return target_->setModificationTime(time);
  }

 private:
  std::unique_ptr<FileHandle> target_;
  FaultFileSystem& owner_;
  // Host path, kept for the failure messages.
  std::string path_;
  // Decided when the file is opened and fixed for the life of the handle.
  bool onDisk_;
};

// A suffix may be written with either separator; host paths use '/'.
bool endsWithIgnoringCase(std::string_view hostPath, std::string suffix) {
  for (char& c : suffix) {
    if (c == '\\') c = '/';
  }
  // The size test comes first because the subtraction would wrap for a suffix longer than the
  // path. The match is on plain text, not on whole components: "A.TXT" also matches "DATA.TXT",
  // and an empty suffix matches every path.
  return suffix.size() <= hostPath.size() &&
         equalsIgnoringCase(hostPath.substr(hostPath.size() - suffix.size()),
                            suffix);
}

IoStatus injectedFailure(std::string_view what, const std::string& path) {
  return IoStatus::failure(IoCode::kError,
                           path + ": " + std::string(what) + " fails (test)");
}

}  // namespace

bool FaultFileSystem::takeWriteBudget(size_t size) {
  // A negative budget means no limit, though the bytes are still counted. With 100 left, a write
  // of 60 leaves 40; a write of 50 is then refused and empties the budget, so a later write of 10
  // fails as well.
  if (writeBudget_ >= 0) {
    if (size > static_cast<uint64_t>(writeBudget_)) {
      writeBudget_ = 0;  // a full disk stays full
      return false;
    }
    writeBudget_ -= static_cast<int64_t>(size);
  }
  bytesWritten_ += static_cast<int64_t>(size);
  return true;
}

bool FaultFileSystem::allowRead(size_t size) const {
  return readBudget_ < 0 || size <= static_cast<uint64_t>(readBudget_);
}

void FaultFileSystem::takeReadBudget(size_t count) {
  // Relies on allowRead having passed for at least this many bytes: a budget pushed below zero
  // would read as no limit.
  if (readBudget_ >= 0) readBudget_ -= static_cast<int64_t>(count);
}

bool FaultFileSystem::matches(const std::vector<std::string>& suffixes,
                              std::string_view path) {
  // Compares the path as the target resolves it, so a suffix has to fit the host's form and not
  // the spelling the caller used.
  const std::string host = target_.hostPath(path);
  for (const std::string& suffix : suffixes) {
    if (endsWithIgnoringCase(host, suffix)) return true;
  }
  return false;
}

IoStatus FaultFileSystem::open(std::string_view path, OpenMode mode,
                               std::unique_ptr<FileHandle>* file) {
  return openWith(false, path, mode, file);
}

IoStatus FaultFileSystem::openPrivate(std::string_view path, OpenMode mode,
                                      std::unique_ptr<FileHandle>* file) {
  return openWith(true, path, mode, file);
}

IoStatus FaultFileSystem::openWith(bool privately, std::string_view path,
                                   OpenMode mode,
                                   std::unique_ptr<FileHandle>* file) {
  // Clears the caller's handle first, so it is empty after any failed open.
  file->reset();
  if (matches(failOpenSuffixes_, path)) {
    return injectedFailure("open", target_.hostPath(path));
  }
  std::unique_ptr<FileHandle> opened;
  IoStatus status = privately ? target_.openPrivate(path, mode, &opened)
                              : target_.open(path, mode, &opened);
  if (!status.ok()) return status;
  const std::string host = target_.hostPath(path);
  // With no predicate set, every file counts as on the disk.
  const bool onDisk = !onDisk_ || onDisk_(host);
  *file = std::make_unique<FaultFileHandle>(std::move(opened), *this, host,
                                            onDisk);
  return IoStatus::success();
}

bool FaultFileSystem::exists(std::string_view path) {
  return target_.exists(path);
}

IoStatus FaultFileSystem::remove(std::string_view path) {
  IoStatus status = target_.remove(path);
  if (status.ok()) log_.push_back("remove " + std::string(path));
  return status;
}

IoStatus FaultFileSystem::rename(std::string_view from, std::string_view to) {
  return move(false, from, to);
}

IoStatus FaultFileSystem::replace(std::string_view from, std::string_view to) {
  return move(true, from, to);
}

IoStatus FaultFileSystem::move(bool replacing, std::string_view from,
                               std::string_view to) {
  const std::string verb = replacing ? "replace" : "rename";
  // Only the destination is matched; a suffix that fits just the source does not stop the move.
  if (matches(failMoveSuffixes_, to)) {
    return injectedFailure(verb, target_.hostPath(to));
  }
  IoStatus status =
      replacing ? target_.replace(from, to) : target_.rename(from, to);
  if (status.ok()) {
    log_.push_back(verb + " " + std::string(from) + " " + std::string(to));
  }
  return status;
}

IoStatus FaultFileSystem::syncDirectory(std::string_view path) {
  if (matches(failSyncSuffixes_, path)) {
    return injectedFailure("directory sync", target_.hostPath(path));
  }
  IoStatus status = target_.syncDirectory(path);
  if (status.ok()) log_.push_back("syncdir " + std::string(path));
  return status;
}

std::string FaultFileSystem::hostPath(std::string_view path) {
  return target_.hostPath(path);
}

std::unique_ptr<DirectoryHold> FaultFileSystem::holdDirectory(
    std::string_view directory) {
  // Forwarded as it is: no injected failure covers holds, and they leave no log entry.
  return target_.holdDirectory(directory);
}

}  // namespace kolvex
