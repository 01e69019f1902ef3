/*
 * Takes an exclusive flock by trying without blocking every 2 ms until a deadline, and ties the
 * lock to one descriptor. Closing that descriptor releases it. A failed take closes only its own
 * new descriptor, so a lock the object already holds stays held.
 */
#include "tools/bbsim/spool_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace bbsim {

SpoolLock::~SpoolLock() {
  if (fd_ >= 0) close(fd_);
}

bool SpoolLock::take(const std::string& path, int timeoutSeconds,
                     std::string* error) {
  // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
  // hanging on a FIFO, which the S_ISREG test then rejects.
  int fd = open(path.c_str(),
                O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "cannot open the lock file " + path + ": " +
             (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return false;
  }
  // Polled, so that a server that never lets go cannot hang the BBS.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    // Saved at once, since later calls may change errno.
    const int reason = errno;
    if (reason == EINTR) continue;
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (reason != EWOULDBLOCK || late) {
      *error = "cannot lock " + path + ": " +
               (reason != EWOULDBLOCK
                    ? std::string(std::strerror(reason))
                    : "held for more than " + std::to_string(timeoutSeconds) +
                          " s");
      close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return true;
}

}  // namespace bbsim
