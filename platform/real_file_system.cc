#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_directory.h"

namespace kolvex {

namespace {

// The one place where a host error becomes an IoStatus.
IoStatus hostError(const std::string& path, int error) {
  IoCode code = IoCode::kError;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      code = IoCode::kNotFound;
      break;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      code = IoCode::kNoSpace;
      break;
    case EEXIST:
      code = IoCode::kExists;
      break;
    case EISDIR:  // a directory opened for writing or removed
    case ENXIO:   // a FIFO without a reader opened for writing
      code = IoCode::kNotRegularFile;
      break;
  }
  return IoStatus::failure(code, path + ": " + std::strerror(error));
}

IoStatus notRegularFile(const std::string& path) {
  return IoStatus::failure(IoCode::kNotRegularFile,
                           path + ": not a regular file");
}

std::string moveDetail(const std::string& from, const std::string& to) {
  return from + " -> " + to;
}

// Writes all of `data`; 0 or the errno of the failure.
int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Reads up to `size` bytes; the count, or -1 with errno set.
ssize_t readSome(int fd, char* data, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

class ClosingFd {
 public:
  explicit ClosingFd(int fd) : fd_(fd) {}
  ClosingFd(const ClosingFd&) = delete;
  ClosingFd& operator=(const ClosingFd&) = delete;
  ~ClosingFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; 0 or the errno of the failure.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

class PosixFileHandle : public FileHandle {
 public:
  PosixFileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    *count = 0;
    const ssize_t n = readSome(fd_.get(), data, size);
    if (n < 0) return failure();
    *count = static_cast<size_t>(n);
    return IoStatus::success();
  }
  IoStatus write(const char* data, size_t size) override {
    const int error = writeAll(fd_.get(), data, size);
    return error == 0 ? IoStatus::success() : hostError(path_, error);
  }
  IoStatus seek(int64_t offset) override {
    if (::lseek(fd_.get(), offset, SEEK_SET) < 0) return failure();
    return IoStatus::success();
  }
  IoStatus size(int64_t* bytes) override {
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) return failure();
    *bytes = info.st_size;
    return IoStatus::success();
  }
  IoStatus truncate(int64_t bytes) override {
    if (::ftruncate(fd_.get(), bytes) != 0) return failure();
    return IoStatus::success();
  }
  IoStatus sync() override {
    if (::fsync(fd_.get()) != 0) return failure();
    return IoStatus::success();
  }
  IoStatus modificationTime(std::time_t* time) override {
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) return failure();
    *time = info.st_mtime;
    return IoStatus::success();
  }
  IoStatus setModificationTime(std::time_t time) override {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
    if (::futimens(fd_.get(), times) != 0) return failure();
    return IoStatus::success();
  }

  // Refuses anything but a regular file. The file was opened without
  // blocking so that a FIFO cannot hang the open; on a regular file that
  // flag changes nothing, so it stays.
  IoStatus requireRegularFile() {
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) return failure();
    if (!S_ISREG(info.st_mode)) return notRegularFile(path_);
    return IoStatus::success();
  }

  IoStatus startWriteBack(int64_t offset, int64_t length) override {
#ifdef SYNC_FILE_RANGE_WRITE
    if (::sync_file_range(fd_.get(), offset, length, SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != ENOSYS && errno != EINVAL && errno != ESPIPE) {
      return failure();
    }
#else
    (void)offset;
    (void)length;
#endif
    return IoStatus::success();
  }

 private:
  IoStatus failure() const { return hostError(path_, errno); }

  ClosingFd fd_;
  std::string path_;
};

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kWrite:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

std::string joinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool entryExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that `name` stands for: the name itself when such
// an entry exists, else the first case-insensitive match in byte order of
// names, else the name as given (a file yet to be created).
std::string matchEntry(const std::string& directory, const std::string& name) {
  if (name == "." || name == ".." || entryExists(joinPath(directory, name))) {
    return name;
  }
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return name;
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view candidate = entry->d_name;
    if (equalsIgnoringCase(candidate, name) &&
        (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  ::closedir(listing);
  return best.empty() ? name : best;
}

// The entry of a sorted listing that `name` stands for, by the rules of
// matchEntry.
std::string matchListed(const std::vector<std::string>& names,
                        const std::string& name) {
  if (name == "." || name == ".." ||
      std::binary_search(names.begin(), names.end(), name)) {
    return name;
  }
  for (const std::string& candidate : names) {
    if (equalsIgnoringCase(candidate, name)) return candidate;
  }
  return name;
}

// Same-disk rename that never replaces; 0 or the errno of the failure.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Without the flag: a new link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

// Copies the open `source` into the new file `out` with the source's mode
// and times, and makes it durable.
IoStatus copyContent(int source, const std::string& sourcePath,
                     const struct stat& info, ClosingFd& out,
                     const std::string& outPath) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = readSome(source, buffer.data(), buffer.size());
    if (n < 0) return hostError(sourcePath, errno);
    if (n == 0) break;
    const int error =
        writeAll(out.get(), buffer.data(), static_cast<size_t>(n));
    if (error != 0) return hostError(outPath, error);
  }
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::fchmod(out.get(), info.st_mode & 07777) != 0 ||
      ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0) {
    return hostError(outPath, errno);
  }
  const int error = out.close();
  return error == 0 ? IoStatus::success() : hostError(outPath, error);
}

// A move between file systems: the source is copied into a temporary file
// beside the target, synced, and renamed into place (replacing the target
// or not); only then is the source removed. On failure the copy goes and
// both files stay as they were.
IoStatus moveByCopy(const std::string& from, const std::string& to,
                    bool replaceTarget) {
  ClosingFd source(
      ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (source.get() < 0) return hostError(from, errno);
  struct stat info;
  if (::fstat(source.get(), &info) != 0) return hostError(from, errno);
  if (!S_ISREG(info.st_mode)) return notRegularFile(from);
  struct stat targetInfo;
  if (::stat(to.c_str(), &targetInfo) == 0 &&
      targetInfo.st_dev == info.st_dev && targetInfo.st_ino == info.st_ino) {
    // Moving a file onto itself changes nothing, as rename(2) does.
    return replaceTarget ? IoStatus::success() : hostError(to, EEXIST);
  }
  std::string copyPath = joinPath(directoryOf(to), "kolvex-XXXXXX");
  ClosingFd copy(::mkostemp(copyPath.data(), O_CLOEXEC));
  if (copy.get() < 0) return hostError(copyPath, errno);
  IoStatus status = copyContent(source.get(), from, info, copy, copyPath);
  if (status.ok()) {
    const int error =
        replaceTarget
            ? (::rename(copyPath.c_str(), to.c_str()) == 0 ? 0 : errno)
            : renameNoReplace(copyPath, to);
    if (error != 0) status = hostError(moveDetail(from, to), error);
  }
  if (!status.ok()) {
    ::unlink(copyPath.c_str());
    return status;
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    // A rename must not leave two files; a replace has lost nothing.
    if (!replaceTarget) ::unlink(to.c_str());
    return hostError(from, error);
  }
  return IoStatus::success();
}

}  // namespace

RealFileSystem::RealFileSystem(std::string root, std::string currentDirectory)
    : root_(root.empty() ? "/" : std::move(root)),
      currentDirectory_(
          currentDirectory.empty() ? "." : std::move(currentDirectory)) {}

IoStatus RealFileSystem::resolve(std::string_view path, std::string* host) {
  // A NUL byte would silently cut the host path.
  if (path.find('\0') != std::string_view::npos) {
    return IoStatus::failure(IoCode::kNotFound, "path holds a NUL byte");
  }
  const SplitPath split = splitDosPath(path);
  const std::string& start = split.absolute ? root_ : currentDirectory_;
  const std::vector<std::string>& components = split.components;
  // Mostly every component is there as given (or all but a file yet to be
  // created): then one lstat of the whole path, or of its directory, stands
  // for the search component by component, since a lookup that succeeds has
  // found every prefix under its exact name.
  std::string exact = start;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    exact = joinPath(exact, components[i]);
  }
  if (!components.empty()) {
    const std::string directory = exact;
    if (const auto held = held_.find(directory); held != held_.end()) {
      *host = joinPath(directory,
                       matchListed(held->second.names, components.back()));
      return IoStatus::success();
    }
    exact = joinPath(exact, components.back());
    if (entryExists(exact)) {
      *host = std::move(exact);
      return IoStatus::success();
    }
    if (components.size() > 1 && entryExists(directory)) {
      *host = joinPath(directory, matchEntry(directory, components.back()));
      return IoStatus::success();
    }
  }
  *host = start;
  for (const std::string& component : components) {
    *host = joinPath(*host, matchEntry(*host, component));
  }
  return IoStatus::success();
}

IoStatus RealFileSystem::open(std::string_view path, OpenMode mode,
                              std::unique_ptr<FileHandle>* file) {
  return openWithMode(path, mode, 0666, file);
}

IoStatus RealFileSystem::openPrivate(std::string_view path, OpenMode mode,
                                     std::unique_ptr<FileHandle>* file) {
  return openWithMode(path, mode, 0600, file);
}

IoStatus RealFileSystem::openWithMode(std::string_view path, OpenMode mode,
                                      mode_t createMode,
                                      std::unique_ptr<FileHandle>* file) {
  file->reset();
  std::string host;
  IoStatus status = resolve(path, &host);
  if (!status.ok()) return status;
  const int fd = ::open(
      host.c_str(), openFlags(mode) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, createMode);
  if (fd < 0) return hostError(host, errno);
  auto handle = std::make_unique<PosixFileHandle>(fd, host);
  if (mode != OpenMode::kRead) noteCreated(host);
  status = handle->requireRegularFile();
  if (!status.ok()) return status;
  *file = std::move(handle);
  return IoStatus::success();
}

bool RealFileSystem::exists(std::string_view path) {
  std::string host;
  if (!resolve(path, &host).ok()) return false;
  if (const Listing* listing = heldListingOf(host)) {
    return std::binary_search(listing->names.begin(), listing->names.end(),
                              nameOf(host));
  }
  return entryExists(host);
}

IoStatus RealFileSystem::remove(std::string_view path) {
  std::string host;
  IoStatus status = resolve(path, &host);
  if (!status.ok()) return status;
  if (::unlink(host.c_str()) != 0) return hostError(host, errno);
  noteRemoved(host);
  return IoStatus::success();
}

int RealFileSystem::removeFiles(const std::vector<std::string>& paths) {
  constexpr size_t kFilesPerThread = 16;
  constexpr size_t kMaxThreads = 4;
  std::vector<std::string> hosts;
  for (const std::string& path : paths) {
    std::string host;
    if (resolve(path, &host).ok()) hosts.push_back(std::move(host));
  }
  std::vector<char> removed(hosts.size(), 0);
  std::atomic<size_t> next{0};
  auto unlinkSome = [&] {
    for (size_t i; (i = next++) < hosts.size();) {
      removed[i] = ::unlink(hosts[i].c_str()) == 0;
    }
  };
  const size_t threadCount =
      std::min(kMaxThreads, hosts.size() / kFilesPerThread);
  std::vector<std::thread> threads;
  for (size_t t = 1; t < threadCount; ++t) threads.emplace_back(unlinkSome);
  unlinkSome();
  for (std::thread& thread : threads) thread.join();
  int count = 0;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (!removed[i]) continue;
    noteRemoved(hosts[i]);
    ++count;
  }
  return count;
}

IoStatus RealFileSystem::rename(std::string_view from, std::string_view to) {
  std::string source, target;
  IoStatus status = resolve(from, &source);
  if (status.ok()) status = resolve(to, &target);
  if (!status.ok()) return status;
  // The target resolved to an entry of any case: DOS refused that too. The
  // same-disk call finds it itself; a lookup of our own before it would
  // cost as much again in a large directory.
  const int error = copyEveryMove_ ? EXDEV : renameNoReplace(source, target);
  if (error == EEXIST || (error == EXDEV && entryExists(target))) {
    return hostError(target, EEXIST);
  }
  return finishMove(error, source, target, false);
}

IoStatus RealFileSystem::replace(std::string_view from, std::string_view to) {
  std::string source, target;
  IoStatus status = resolve(from, &source);
  if (status.ok()) status = resolve(to, &target);
  if (!status.ok()) return status;
  int error = EXDEV;
  if (!copyEveryMove_) {
    error = ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  return finishMove(error, source, target, true);
}

IoStatus RealFileSystem::finishMove(int error, const std::string& source,
                                    const std::string& target,
                                    bool replaceTarget) {
  IoStatus status;
  if (error == EXDEV) {
    status = moveByCopy(source, target, replaceTarget);
  } else if (error != 0) {
    status = hostError(moveDetail(source, target), error);
  }
  if (status.ok()) {
    noteRemoved(source);
    noteCreated(target);
  }
  return status;
}

IoStatus RealFileSystem::syncDirectory(std::string_view path) {
  std::string host;
  IoStatus status = resolve(path, &host);
  if (!status.ok()) return status;
  const std::string directory = directoryOf(host);
  ClosingFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return hostError(directory, errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) {
    return hostError(directory, errno);
  }
  return IoStatus::success();
}

std::string RealFileSystem::hostPath(std::string_view path) {
  std::string host;
  return resolve(path, &host).ok() ? host : std::string();
}

// Ends one hold of a listing.
class HeldListing : public DirectoryHold {
 public:
  HeldListing(RealFileSystem* fileSystem, std::string directory)
      : fileSystem_(fileSystem), directory_(std::move(directory)) {}
  ~HeldListing() override { fileSystem_->release(directory_); }

 private:
  RealFileSystem* fileSystem_;
  std::string directory_;
};

std::unique_ptr<DirectoryHold> RealFileSystem::holdDirectory(
    std::string_view directory) {
  // The directory's host path as resolve() forms the directory of a name in
  // it: the path of a file in it, less the file's name.
  std::string host;
  std::string inside = std::string(directory);
  if (inside.empty() || (inside.back() != '/' && inside.back() != '\\')) {
    inside.push_back('/');
  }
  if (!resolve(inside + "x", &host).ok()) {
    return std::make_unique<DirectoryHold>();
  }
  const std::string key = directoryOf(host);
  auto held = held_.find(key);
  if (held == held_.end()) {
    Listing entries;
    if (!listHostDirectory(key, &entries.names).ok()) {
      return std::make_unique<DirectoryHold>();
    }
    held = held_.emplace(key, std::move(entries)).first;
  }
  ++held->second.holds;
  return std::make_unique<HeldListing>(this, key);
}

void RealFileSystem::release(const std::string& directory) {
  const auto held = held_.find(directory);
  if (held != held_.end() && --held->second.holds == 0) held_.erase(held);
}

RealFileSystem::Listing* RealFileSystem::heldListingOf(const std::string& host) {
  if (held_.empty()) return nullptr;
  const auto held = held_.find(directoryOf(host));
  return held == held_.end() ? nullptr : &held->second;
}

void RealFileSystem::noteCreated(const std::string& host) {
  if (Listing* listing = heldListingOf(host)) {
    const std::string name = nameOf(host);
    const auto at =
        std::lower_bound(listing->names.begin(), listing->names.end(), name);
    if (at == listing->names.end() || *at != name) {
      listing->names.insert(at, name);
    }
  }
}

void RealFileSystem::noteRemoved(const std::string& host) {
  if (Listing* listing = heldListingOf(host)) {
    const std::string name = nameOf(host);
    const auto at =
        std::lower_bound(listing->names.begin(), listing->names.end(), name);
    if (at != listing->names.end() && *at == name) listing->names.erase(at);
  }
}

}  // namespace kolvex
