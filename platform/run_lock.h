// The lock that keeps whole runs apart: an exclusive advisory lock (flock)
// on a lock file beside the spool file. Runs of the server, the queue
// shifter, the sysop's storage clean-up and the BBS's import all take it.
#ifndef KOLVEX_PLATFORM_RUN_LOCK_H_
#define KOLVEX_PLATFORM_RUN_LOCK_H_

#include <chrono>
#include <string>
#include <string_view>

namespace kolvex {

// How long a run waits for the lock before it gives up; fixed at build
// time. Tests wait less through Host::lockWait.
inline constexpr std::chrono::milliseconds kDefaultLockWait{120'000};

// The lock file of a spool file, as a DOS path like the spool path: beside
// it, named as the spool file cut at its first '.', with ".LCK"
// ("\SPOOL\MAIL.IMP" gives "\SPOOL\MAIL.LCK", "MAILBOX" gives
// "MAILBOX.LCK").
std::string lockPathFor(std::string_view spoolPath);

enum class LockCode {
  kHeld,
  kBusy,            // another process held it for the whole wait
  kNotRegularFile,  // a directory, FIFO, device or symbolic link in its place
  kCannotOpen,      // it could not be opened or created
};

struct LockStatus {
  LockCode code = LockCode::kHeld;
  std::string detail;  // the lock file's host path and why, for messages
  bool ok() const { return code == LockCode::kHeld; }
};

// Whether take() creates a missing lock file.
enum class LockFileCreation { kIfMissing, kNever };

// An exclusive lock on a lock file, held from a successful take() until the
// object is destroyed or release() is called. The kernel releases it when
// the process ends, however it ends, so a killed run never leaves it held.
class RunLock {
 public:
  RunLock() = default;
  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() { release(); }

  // Opens the file at host path `hostPath`, creating it with the mode the
  // umask gives when it is missing (unless `creation` is kNever), and takes
  // the lock, trying again for at most `wait` (0: once). Never waits on a
  // FIFO, never follows a symbolic link in the file's place, never opens a
  // device. On failure nothing is held and the status says why.
  [[nodiscard]] LockStatus take(
      const std::string& hostPath, std::chrono::milliseconds wait,
      LockFileCreation creation = LockFileCreation::kIfMissing);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_RUN_LOCK_H_
