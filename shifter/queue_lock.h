// The lock that keeps Quendel apart from runs of the server and from the
// BBS's import: an exclusive flock on the lock file beside the spool file.
#ifndef QUENDEL_SHIFTER_QUEUE_LOCK_H_
#define QUENDEL_SHIFTER_QUEUE_LOCK_H_

#include <chrono>
#include <string>
#include <string_view>

namespace quendel {

// How long a run waits for the lock before it gives up, moving nothing.
inline constexpr std::chrono::milliseconds kLockWait{120'000};

// The lock file of a spool file: beside it, named as the spool file cut at
// its first '.', with ".LCK" ("D:\IN\MAIL.IMP" gives "D:\IN\MAIL.LCK").
std::string lockName(std::string_view spoolPath);

enum class LockStatus {
  kLocked,
  kBusy,            // another process held it for the whole wait
  kNotRegularFile,  // a directory, FIFO, device or link in its place
  kCannotOpen,      // it could not be opened or created
};

// An exclusive lock on a lock file, held until the object is destroyed. The
// kernel releases it when the process ends, however it ends.
class QueueLock {
 public:
  QueueLock() = default;
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  ~QueueLock();

  // Opens the file at host path `hostPath`, creating it with the mode the
  // umask gives when it is missing, and takes the lock, trying again for at
  // most `wait`. Never waits on a FIFO and never follows a link in the
  // file's place. On failure nothing is held and *reason says why, naming
  // the path.
  [[nodiscard]] LockStatus take(const std::string& hostPath,
                                std::chrono::milliseconds wait,
                                std::string* reason);
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace quendel

#endif  // QUENDEL_SHIFTER_QUEUE_LOCK_H_
