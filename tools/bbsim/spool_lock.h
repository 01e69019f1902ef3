// The BBS's side of the spool lock: the importer holds an exclusive flock
// on the lock file beside the spool file while it imports and removes the
// spool file, and never while a server runs.
#ifndef BBSIM_SPOOL_LOCK_H_
#define BBSIM_SPOOL_LOCK_H_

#include <string>

namespace bbsim {

// The lock file of a server whose spool file is spool/MAIL.IMP.
inline constexpr char kLockName[] = "MAIL.LCK";

// Held from a successful take() until the object is destroyed.
class SpoolLock {
 public:
  SpoolLock() = default;
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  ~SpoolLock();

  // Opens `path` (creating it when missing) and takes the lock, waiting at
  // most `timeoutSeconds`. False, with *error set, when it cannot.
  [[nodiscard]] bool take(const std::string& path, int timeoutSeconds,
                          std::string* error);

 private:
  int fd_ = -1;
};

}  // namespace bbsim

#endif  // BBSIM_SPOOL_LOCK_H_
