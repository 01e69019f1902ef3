#include "tools/kolvex7p/posix_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/real_file_system.h"

namespace kolvex::tool {

namespace {

// Closes the descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

FileIdentity identityFrom(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev),
          static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

bool PosixHost::readFile(const std::string& path, int64_t maxBytes,
                         HostFile* file, std::string* error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  if (info.st_size > maxBytes) {
    *error = "larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  file->time = fileTimeFromHostTime(info.st_mtime);
  file->identity = identityFrom(info);
  file->bytes.clear();
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (count == 0) break;
    if (static_cast<int64_t>(file->bytes.size()) + count > maxBytes) {
      *error = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    file->bytes.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

std::optional<FileIdentity> PosixHost::identityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return identityFrom(info);
}

bool PosixHost::isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<FileSystem> PosixHost::openDirectory(
    const std::string& directory) {
  return std::make_unique<RealFileSystem>(directory, directory);
}

int PosixHost::processId() { return static_cast<int>(::getpid()); }

bool posixCurrentDirectory(std::string* directory) {
  char path[PATH_MAX];
  if (::getcwd(path, sizeof path) == nullptr) return false;
  *directory = path;
  return true;
}

}  // namespace kolvex::tool
