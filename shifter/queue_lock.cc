#include "shifter/queue_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace quendel {

namespace {

using Clock = std::chrono::steady_clock;

// A waiting run tries again after 1 ms, then ever less often up to this, so
// that a free lock is found soon without many runs polling hard.
constexpr std::chrono::milliseconds kLongestPause{10};

std::string systemReason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

std::string waitText(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

// Opens the lock file without waiting on a FIFO or following a link, and
// keeps only a regular file.
LockStatus openLockFile(const std::string& path, int* fd,
                        std::string* reason) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    *reason = path + ": not a regular file";
    return LockStatus::kNotRegularFile;
  }
  // Read only is enough for flock, and lets a file of another user serve.
  *fd = open(path.c_str(),
             O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                 O_CLOEXEC,
             0666);
  if (*fd < 0) {
    const bool link = errno == ELOOP;
    *reason = link ? path + ": not a regular file" : systemReason(path);
    return link ? LockStatus::kNotRegularFile : LockStatus::kCannotOpen;
  }
  // Something else may have taken its place between the two looks.
  if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(*fd);
    *fd = -1;
    *reason = path + ": not a regular file";
    return LockStatus::kNotRegularFile;
  }
  return LockStatus::kLocked;
}

}  // namespace

std::string lockName(std::string_view spoolPath) {
  const size_t last = spoolPath.find_last_of("\\/");
  const size_t nameStart = last == std::string_view::npos ? 0 : last + 1;
  const size_t dot = spoolPath.find('.', nameStart);
  std::string name(spoolPath.substr(0, dot));
  name += ".LCK";
  return name;
}

QueueLock::~QueueLock() {
  if (fd_ >= 0) close(fd_);
}

LockStatus QueueLock::take(const std::string& hostPath,
                           std::chrono::milliseconds wait,
                           std::string* reason) {
  int fd = -1;
  const LockStatus opened = openLockFile(hostPath, &fd, reason);
  if (opened != LockStatus::kLocked) return opened;
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      *reason = systemReason(hostPath);
      close(fd);
      return LockStatus::kCannotOpen;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      *reason = hostPath + ": held by another program for " + waitText(wait);
      close(fd);
      return LockStatus::kBusy;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return LockStatus::kLocked;
}

}  // namespace quendel
