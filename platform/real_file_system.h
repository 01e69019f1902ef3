// The FileSystem of the host: POSIX calls under a root directory.
#ifndef KOLVEX_PLATFORM_REAL_FILE_SYSTEM_H_
#define KOLVEX_PLATFORM_REAL_FILE_SYSTEM_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kolvex {

// DOS paths that begin with a separator (after a dropped drive) resolve under
// `root`; others under `currentDirectory`. Both are host paths, taken as
// they are. The programs use "/" and the process's working directory; tests
// use a temporary directory for both. Opening in any mode refuses a
// directory, FIFO or device with kNotRegularFile, and never blocks on one.
class RealFileSystem : public FileSystem {
 public:
  RealFileSystem(std::string root, std::string currentDirectory);

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  IoStatus openPrivate(std::string_view path, OpenMode mode,
                       std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override;
  IoStatus remove(std::string_view path) override;
  // Names are resolved first, then unlinked from up to four threads: on a
  // disk that discards freed blocks an unlink can wait for milliseconds,
  // and the waits of several overlap.
  int removeFiles(const std::vector<std::string>& paths) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  // fsync of the directory; a file system that cannot sync directories
  // (EINVAL) has nothing more to do.
  IoStatus syncDirectory(std::string_view path) override;
  // Empty for a path that holds a NUL byte.
  std::string hostPath(std::string_view path) override;
  // One readdir of the directory; a directory that cannot be listed is not
  // held.
  std::unique_ptr<DirectoryHold> holdDirectory(
      std::string_view directory) override;

  // Tests only: treat every move as one between file systems, so the copy
  // path runs on a single disk.
  void setCopyEveryMove(bool copy) { copyEveryMove_ = copy; }

 private:
  friend class HeldListing;

  IoStatus openWithMode(std::string_view path, OpenMode mode,
                        mode_t createMode, std::unique_ptr<FileHandle>* file);

  // The entries of a held directory, sorted in byte order.
  struct Listing {
    std::vector<std::string> names;
    int holds = 0;
  };

  // The host path of a DOS path, each component matched against the
  // existing entries. Fails only for a path that holds a NUL byte.
  IoStatus resolve(std::string_view path, std::string* host);
  // The listing of the directory that holds host path `host`, if held.
  Listing* heldListingOf(const std::string& host);
  // The end of a rename (or replace) whose same-disk call gave `error`:
  // across disks it copies, and held listings learn of the move.
  IoStatus finishMove(int error, const std::string& source,
                      const std::string& target, bool replaceTarget);
  // Keeps held listings true after this file system changed `host`.
  void noteCreated(const std::string& host);
  void noteRemoved(const std::string& host);
  void release(const std::string& directory);

  std::string root_;
  std::string currentDirectory_;
  bool copyEveryMove_ = false;
  std::map<std::string, Listing> held_;  // by the directory's host path
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_REAL_FILE_SYSTEM_H_
