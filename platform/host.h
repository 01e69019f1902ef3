// What the programs ask of the machine besides files: today's date, the free
// memory and a clock for the time a run takes.
#ifndef KOLVEX_PLATFORM_HOST_H_
#define KOLVEX_PLATFORM_HOST_H_

#include <cstdint>

namespace kolvex {

struct CalendarDate {
  int year = 1980;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
};

class Host {
 public:
  virtual ~Host() = default;
  // Bytes of memory available to the process now.
  virtual int64_t freeMemory() = 0;
  // Today's date in local time.
  virtual CalendarDate today() = 0;
  // Microseconds on a clock that never goes back (the steady clock).
  virtual int64_t monotonicMicroseconds();
};

// The real machine: memory from the system, the date from the clock.
class SystemHost : public Host {
 public:
  int64_t freeMemory() override;
  CalendarDate today() override;
};

// Fixed answers, for tests.
class FixedHost : public Host {
 public:
  FixedHost(int64_t freeMemory, CalendarDate today)
      : freeMemory_(freeMemory), today_(today) {}
  int64_t freeMemory() override { return freeMemory_; }
  CalendarDate today() override { return today_; }
  // The clock stands still: every run takes no time.
  int64_t monotonicMicroseconds() override { return 0; }

 private:
  int64_t freeMemory_;
  CalendarDate today_;
};

// Makes a write beyond the file size limit (RLIMIT_FSIZE) fail with EFBIG,
// which the file system reports as kNoSpace, instead of ending the process
// with SIGXFSZ. The programs' main calls it first.
void ignoreFileSizeSignal();

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_HOST_H_
