#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/dos_path.h"

namespace kolvex {

namespace {

using Clock = std::chrono::steady_clock;

// A waiting run tries again after 1 ms, then ever less often up to this:
// flock has no timeout, and a free lock should be found soon without many
// waiting runs polling hard.
constexpr std::chrono::milliseconds kLongestPause{10};

LockStatus failure(LockCode code, const std::string& path,
                   std::string_view why) {
  return {code, path + ": " + std::string(why)};
}

LockStatus notRegular(const std::string& path) {
  return failure(LockCode::kNotRegularFile, path, "not a regular file");
}

// "held by another run for 120 s".
std::string heldText(std::chrono::milliseconds wait) {
  std::string text = "held by another run";
  if (wait.count() == 0) return text;
  if (wait.count() % 1000 == 0) {
    return text + " for " + std::to_string(wait.count() / 1000) + " s";
  }
  return text + " for " + std::to_string(wait.count()) + " ms";
}

// Opens the lock file for reading, which is all flock needs and lets a
// lock file of another user serve. The first look keeps devices unopened;
// O_NONBLOCK keeps a FIFO that appears meanwhile from blocking the open.
LockStatus openLockFile(const std::string& path, LockFileCreation creation,
                        int* fd) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return notRegular(path);
  }
  const int create = creation == LockFileCreation::kIfMissing ? O_CREAT : 0;
  *fd = open(path.c_str(),
             O_RDONLY | create | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
             0666);
  if (*fd < 0) {
    if (errno == ELOOP) return notRegular(path);
    return failure(LockCode::kCannotOpen, path, std::strerror(errno));
  }
  if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(*fd);
    *fd = -1;
    return notRegular(path);
  }
  return {};
}

}  // namespace

std::string lockPathFor(std::string_view spoolPath) {
  return withoutExtension(spoolPath) + ".LCK";
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void RunLock::release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

LockStatus RunLock::take(const std::string& hostPath,
                         std::chrono::milliseconds wait,
                         LockFileCreation creation) {
  release();
  int fd = -1;
  if (LockStatus opened = openLockFile(hostPath, creation, &fd);
      !opened.ok()) {
    return opened;
  }
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::milliseconds pause{1};
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EINTR) continue;
    const Clock::time_point now = Clock::now();
    if (reason != EWOULDBLOCK || now >= deadline) {
      close(fd);
      if (reason != EWOULDBLOCK) {
        return failure(LockCode::kCannotOpen, hostPath, std::strerror(reason));
      }
      return failure(LockCode::kBusy, hostPath, heldText(wait));
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  fd_ = fd;
  return {};
}

}  // namespace kolvex
