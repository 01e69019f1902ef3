// The host's local time zone: a host time as calendar fields and back.
// The C library's zone on POSIX hosts and in a browser, the Win32 time
// zone API on Windows (whose C library reads only TZ).
#ifndef KOLVEX_PLATFORM_LOCAL_TIME_H_
#define KOLVEX_PLATFORM_LOCAL_TIME_H_

#include <ctime>

namespace kolvex {

struct LocalFields {
  int year = 1970;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local calendar time of `time`; false when it has none (far outside
// any calendar).
bool localFieldsOf(std::time_t time, LocalFields* fields);
// The host time of local calendar fields; fields out of range are
// normalised as mktime does, and the zone's rules decide summer time.
std::time_t hostTimeOfLocal(const LocalFields& fields);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_LOCAL_TIME_H_
