/*
 * Converts between host times and packed DOS times, and reads or sets them on open files. Both
 * directions go through DosDateTime and the process's local time zone, so one packed value can
 * mean different instants in different zones. Host times outside 1980 to 2107, the years that 7
 * bits can count, are clamped.
 */
#include "platform/dos_time.h"

#include "platform/console.h"
#include "platform/file.h"

namespace kolvex {

namespace {

constexpr DosDateTime kEarliest = {1980, 1, 1, 0, 0, 0};
constexpr DosDateTime kLatest = {2107, 12, 31, 23, 59, 58};

// Cuts a field to its width so that a large value cannot spill into the field above it: a month of
// 16 is stored as 0.
uint32_t bits(int value, int width) {
  return static_cast<uint32_t>(value) & ((1u << width) - 1);
}

std::time_t localHostTime(const DosDateTime& t) {
  std::tm fields = {};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  fields.tm_isdst = -1;  // let the zone's rules decide summer time
  return std::mktime(&fields);
}

}  // namespace

FileTime packFileTime(const DosDateTime& t) {
  // 1999-12-31 gives 19 << 9 | 12 << 5 | 31 = 0x279F.
  const uint32_t date =
      bits(t.year - 1980, 7) << 9 | bits(t.month, 4) << 5 | bits(t.day, 5);
  const uint32_t time =
      bits(t.hour, 5) << 11 | bits(t.minute, 6) << 5 | bits(t.second / 2, 5);
  return date << 16 | time;
}

DosDateTime unpackFileTime(FileTime fileTime) {
  const uint32_t date = fileTime >> 16;
  const uint32_t time = fileTime & 0xFFFF;
  DosDateTime t;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>(date >> 5 & 0xF);
  t.day = static_cast<int>(date & 0x1F);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>(time >> 5 & 0x3F);
  t.second = static_cast<int>(time & 0x1F) * 2;
  return t;
}

FileTime fileTimeFromHostTime(std::time_t time) {
  std::tm fields = {};
  if (localtime_r(&time, &fields) == nullptr) {
    // Only times far outside any calendar fail to convert.
    return packFileTime(time < 0 ? kEarliest : kLatest);
  }
  const int year = fields.tm_year + 1900;
  if (year < 1980) return packFileTime(kEarliest);
  if (year > 2107) return packFileTime(kLatest);
  return packFileTime({year, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                       fields.tm_min, fields.tm_sec});
}

std::time_t hostTimeFromFileTime(FileTime fileTime) {
  const DosDateTime t = unpackFileTime(fileTime);
  // mktime would take month 0 as the December before and day 0 as the last day of the month
  // before, so both are caught first.
  if (t.month == 0 || t.day == 0) return localHostTime(kEarliest);
  return localHostTime(t);
}

FileTime getFileTime(File& file, Console& console) {
  std::time_t time = 0;
  if (!file.handle().modificationTime(&time).ok()) {
    console.write("\a\nCan't get file's timestamp!\n");
    // No converted host time packs to 0, since its month and day are at least 1, so 0 marks the
    // failure.
    return 0;
  }
  return fileTimeFromHostTime(time);
}

bool setFileTime(File& file, FileTime fileTime) {
  // Buffered data written after the time was set would change it again.
  if (!file.flush()) return false;
  return file.handle().setModificationTime(hostTimeFromFileTime(fileTime)).ok();
}

}  // namespace kolvex
