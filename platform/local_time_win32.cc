// Local time through the Win32 time zone API: the zone and the summer time
// rules that Windows is set to, whatever TZ says.
#include "platform/local_time.h"

#include <windows.h>

#include <cstdint>

namespace kolvex {

namespace {

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000;
constexpr int64_t kTicksPerSecond = 10000000;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, the
// month already in 1 to 12.
int64_t daysFromCivil(int64_t year, int month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool toSystemTime(int64_t seconds, SYSTEMTIME* time) {
  const int64_t ticks = seconds * kTicksPerSecond + kEpochTicks;
  if (ticks < 0) return false;
  FILETIME file;
  file.dwLowDateTime = static_cast<DWORD>(ticks);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return FileTimeToSystemTime(&file, time) != 0;
}

int64_t secondsOf(const SYSTEMTIME& time, bool* ok) {
  FILETIME file;
  *ok = SystemTimeToFileTime(&time, &file) != 0;
  const int64_t ticks =
      static_cast<int64_t>(file.dwHighDateTime) << 32 | file.dwLowDateTime;
  return (ticks - kEpochTicks) / kTicksPerSecond;
}

}  // namespace

bool localFieldsOf(std::time_t time, LocalFields* fields) {
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!toSystemTime(static_cast<int64_t>(time), &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return false;
  }
  *fields = {local.wYear, local.wMonth,  local.wDay,
             local.wHour, local.wMinute, local.wSecond};
  return true;
}

std::time_t hostTimeOfLocal(const LocalFields& fields) {
  // Normalised as mktime does: the fields as seconds of a local clock.
  int64_t months = int64_t{fields.year} * 12 + (fields.month - 1);
  const int64_t year = (months >= 0 ? months : months - 11) / 12;
  const int month = static_cast<int>(months - year * 12) + 1;
  const int64_t localSeconds =
      (daysFromCivil(year, month, 1) + fields.day - 1) * 86400 +
      int64_t{fields.hour} * 3600 + int64_t{fields.minute} * 60 +
      fields.second;
  SYSTEMTIME local;
  SYSTEMTIME utc;
  if (!toSystemTime(localSeconds, &local) ||
      !TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) {
    return static_cast<std::time_t>(-1);
  }
  bool ok = false;
  const int64_t seconds = secondsOf(utc, &ok);
  return ok ? static_cast<std::time_t>(seconds) : static_cast<std::time_t>(-1);
}

}  // namespace kolvex
