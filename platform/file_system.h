// The host's file system as Kolvex sees it: DOS paths, case-blind names, raw open files.
#ifndef KOLVEX_PLATFORM_FILE_SYSTEM_H_
#define KOLVEX_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

enum class IoCode {
  kOk,
  kNotFound,        // no such file, or a directory on the way is missing
  kNotRegularFile,  // a directory, FIFO or device where a file was asked for
  kExists,          // the target of a no-replace rename exists
  kNoSpace,         // the disk is full or the file size limit was reached
  kError,           // anything else
};

// Result of a host operation. `detail` names the path and the host's reason.
struct IoStatus {
  IoCode code = IoCode::kOk;
  std::string detail;

  bool ok() const { return code == IoCode::kOk; }
  static IoStatus success() { return {}; }
  static IoStatus failure(IoCode code, std::string detail) {
    return {code, std::move(detail)};
  }
};

enum class OpenMode {
  kRead,    // a regular file only; anything else is kNotRegularFile
  kWrite,   // created, or emptied when it exists
  kAppend,  // created when missing; every write goes to the end
};

// An open file of the host, unbuffered and without line-end translation.
// File (file.h) buffers it. Positions are byte offsets from the start.
class FileHandle {
 public:
  virtual ~FileHandle() = default;

  // Reads up to `size` bytes at the current position; *count is 0 at the end.
  [[nodiscard]] virtual IoStatus read(char* data, size_t size,
                                      size_t* count) = 0;
  // Writes all `size` bytes at the current position (at the end when the
  // file was opened for appending), or fails.
  [[nodiscard]] virtual IoStatus write(const char* data, size_t size) = 0;
  [[nodiscard]] virtual IoStatus seek(int64_t offset) = 0;
  [[nodiscard]] virtual IoStatus size(int64_t* bytes) = 0;
  // Cuts the file to `bytes` bytes (taking back what was written after).
  [[nodiscard]] virtual IoStatus truncate(int64_t bytes) = 0;
  // Makes what was written durable (fsync).
  [[nodiscard]] virtual IoStatus sync() = 0;
  // Starts writing bytes [offset, offset + length) back to the disk and
  // returns without waiting, so that a later sync() has less left to do. A
  // hint only: nothing is durable before sync(). Where the host has no such
  // call it does nothing.
  [[nodiscard]] virtual IoStatus startWriteBack(int64_t offset,
                                                int64_t length) {
    (void)offset;
    (void)length;
    return IoStatus::success();
  }
  // Modification time of the open file, in host time.
  [[nodiscard]] virtual IoStatus modificationTime(std::time_t* time) = 0;
  [[nodiscard]] virtual IoStatus setModificationTime(std::time_t time) = 0;
};

// A listing of one directory kept for lookups while it lives; see
// FileSystem::holdDirectory.
class DirectoryHold {
 public:
  virtual ~DirectoryHold() = default;
};

// The file system of the BBS machine. Paths are DOS paths: '\' and '/' both
// separate directories, a leading drive ("C:") is dropped, a path that begins
// with a separator starts at the root, any other at the current directory.
// Each component of an existing path is matched without regard to case
// (exact match first, else the first case-insensitive match in sorted
// order); a file that is created new gets its name as given.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path`. On failure *file is null and the status says why.
  [[nodiscard]] virtual IoStatus open(std::string_view path, OpenMode mode,
                                      std::unique_ptr<FileHandle>* file) = 0;
  // As open(), but a file it creates may be read and written by its owner
  // alone (mode 0600): for the server's files that hold what only it may
  // read. The default creates it as open() does.
  [[nodiscard]] virtual IoStatus openPrivate(
      std::string_view path, OpenMode mode, std::unique_ptr<FileHandle>* file) {
    return open(path, mode, file);
  }
  // True when any entry (file, directory or other) has this name.
  virtual bool exists(std::string_view path) = 0;
  // Deletes a file (never a directory); kNotFound when there is none.
  [[nodiscard]] virtual IoStatus remove(std::string_view path) = 0;
  // Deletes every file of `paths` as remove() does, in any order, and
  // returns how many were deleted. A host may delete them from a few
  // threads at once; all of it has ended when this returns.
  virtual int removeFiles(const std::vector<std::string>& paths) {
    int removed = 0;
    for (const std::string& path : paths) removed += remove(path).ok() ? 1 : 0;
    return removed;
  }
  // Renames a file; fails with kExists, and changes nothing, when `to`
  // names an existing entry. Across file systems: copy, sync, then rename.
  [[nodiscard]] virtual IoStatus rename(std::string_view from,
                                        std::string_view to) = 0;
  // Moves a file onto `to` in one atomic step, replacing what is there;
  // when it fails, both files keep their data. Across file systems the copy
  // is written and synced beside `to` first.
  [[nodiscard]] virtual IoStatus replace(std::string_view from,
                                         std::string_view to) = 0;
  // Makes the entries of the directory that holds `path` durable: after a
  // file was renamed into it, and before the only other copy of its data
  // is removed.
  [[nodiscard]] virtual IoStatus syncDirectory(std::string_view path) = 0;
  // The host path that `path` resolves to now (for messages and tests).
  virtual std::string hostPath(std::string_view path) = 0;

  // While the returned hold lives, names in `directory` are looked up in one
  // listing of it taken now instead of one by one: for the many files of
  // one upload. What this file system creates, renames or removes there is
  // kept in the listing; what other programs change there meanwhile may not
  // be seen, so only a directory that the run has to itself is held. The
  // default holds nothing and looks every name up.
  virtual std::unique_ptr<DirectoryHold> holdDirectory(
      std::string_view directory) {
    (void)directory;
    return std::make_unique<DirectoryHold>();
  }
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_FILE_SYSTEM_H_
