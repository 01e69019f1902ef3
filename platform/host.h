// What the programs ask of the machine besides files: today's date, the free
// memory, a clock for the time a run takes, how long a run waits for the
// lock, and the processes that run.
#ifndef KOLVEX_PLATFORM_HOST_H_
#define KOLVEX_PLATFORM_HOST_H_

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/run_lock.h"

namespace kolvex {

struct CalendarDate {
  int year = 1980;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
};

// Seconds since 1970-01-01 00:00 UTC at noon UTC of `date`.
constexpr int64_t noonUtc(CalendarDate date) {
  // Days from the civil date (proleptic Gregorian calendar).
  const int year = date.year - (date.month <= 2 ? 1 : 0);
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear =
      (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
  return days * 86400 + 12 * 3600;
}
static_assert(noonUtc({1970, 1, 1}) == 12 * 3600);
static_assert(noonUtc({2027, 1, 1}) == 1798804800);

class Host {
 public:
  virtual ~Host() = default;
  // Bytes of memory available to the process now.
  virtual int64_t freeMemory() = 0;
  // Today's date in local time.
  virtual CalendarDate today() = 0;
  // Microseconds on a clock that never goes back (the steady clock).
  virtual int64_t monotonicMicroseconds();
  // Now, in seconds since 1970-01-01 00:00 UTC (the wall clock): when an
  // upload's message was stored, or a file joined.
  virtual int64_t unixTime() { return static_cast<int64_t>(std::time(nullptr)); }
  // Now on the clock that dates the files, in seconds since 1970-01-01
  // 00:00 UTC: what a file's time stamp is held against.
  virtual int64_t fileClockTime() { return unixTime(); }
  // How long a run waits for the lock beside the spool file (run_lock.h).
  virtual std::chrono::milliseconds lockWait() = 0;
  // The id of this process, which names the run's work files.
  virtual int processId();
  // True while a process of that id exists, of whatever user.
  virtual bool processRuns(int pid);
};

// The real machine: memory from the system, the date from the clock, the
// wait fixed when the program is built.
class SystemHost : public Host {
 public:
  explicit SystemHost(std::chrono::milliseconds lockWait = kDefaultLockWait)
      : lockWait_(lockWait) {}
  int64_t freeMemory() override;
  CalendarDate today() override;
  std::chrono::milliseconds lockWait() override { return lockWait_; }

 private:
  std::chrono::milliseconds lockWait_;
};

// Fixed answers, for tests. A held lock is given up on at once unless a
// test sets a wait.
class FixedHost : public Host {
 public:
  FixedHost(int64_t freeMemory, CalendarDate today)
      : freeMemory_(freeMemory), today_(today) {}
  int64_t freeMemory() override { return freeMemory_; }
  CalendarDate today() override { return today_; }
  // The clock stands still: every run takes no time.
  int64_t monotonicMicroseconds() override { return 0; }
  // The wall clock stands at noon UTC of the fixed date unless a test sets
  // it.
  int64_t unixTime() override {
    return unixTime_ ? *unixTime_ : noonUtc(today_);
  }
  void setUnixTime(int64_t seconds) { unixTime_ = seconds; }
  std::chrono::milliseconds lockWait() override { return lockWait_; }
  void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
  // The process is kFixedProcessId, and no other process runs unless a
  // test says so.
  int processId() override { return kFixedProcessId; }
  bool processRuns(int pid) override {
    return pid == kFixedProcessId || pid == otherRunningProcess_;
  }
  void setOtherRunningProcess(int pid) { otherRunningProcess_ = pid; }
  // The files a test writes are dated by the machine's clock, so the clock
  // they are held against is the machine's too, unless a test sets it.
  int64_t fileClockTime() override {
    return fileClockTime_ ? *fileClockTime_
                          : static_cast<int64_t>(std::time(nullptr));
  }
  void setFileClockTime(int64_t seconds) { fileClockTime_ = seconds; }

  static constexpr int kFixedProcessId = 4242;

 private:
  int64_t freeMemory_;
  CalendarDate today_;
  std::optional<int64_t> unixTime_;
  std::chrono::milliseconds lockWait_{0};
  int otherRunningProcess_ = 0;
  std::optional<int64_t> fileClockTime_;
};

// Makes a write beyond the file size limit (RLIMIT_FSIZE) fail with EFBIG,
// which the file system reports as kNoSpace, instead of ending the process
// with SIGXFSZ. The programs' main calls it first.
void ignoreFileSizeSignal();

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_HOST_H_
