/*
 * Converts between host times and DOS dates and times packed into 32 bits, and reads or sets an
 * open file's time in that form. Both directions pass through calendar fields in local time. Host
 * times are clamped to the range the packed form can hold before they are packed, since packing
 * itself checks nothing.
 */
#include "platform/dos_time.h"

#include "platform/console.h"
#include "platform/file.h"
#include "platform/local_time.h"

namespace kolvex {

namespace {

constexpr DosDateTime kEarliest = {1980, 1, 1, 0, 0, 0};
constexpr DosDateTime kLatest = {2107, 12, 31, 23, 59, 58};

// Masks a value to its field so that it cannot spill into the neighbouring one; out of range it
// wraps, as year 1979 gives -1, which becomes 127 and reads back as 2107.
uint32_t bits(int value, int width) {
  return static_cast<uint32_t>(value) & ((1u << width) - 1);
}

std::time_t localHostTime(const DosDateTime& t) {
  return hostTimeOfLocal({t.year, t.month, t.day, t.hour, t.minute, t.second});
}

}  // namespace

FileTime packFileTime(const DosDateTime& t) {
  // For 2024-03-05 10:20:31 the date is 44 << 9 | 3 << 5 | 5 = 0x5865 and the time 10 << 11 | 20
  // << 5 | 15 = 0x528F; the odd second is lost and unpacks as 30.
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
  LocalFields fields;
  if (!localFieldsOf(time, &fields)) {
    // Only times far outside any calendar fail to convert.
    return packFileTime(time < 0 ? kEarliest : kLatest);
  }
  if (fields.year < 1980) return packFileTime(kEarliest);
  if (fields.year > 2107) return packFileTime(kLatest);
  return packFileTime({fields.year, fields.month, fields.day, fields.hour,
                       fields.minute, fields.second});
}

std::time_t hostTimeFromFileTime(FileTime fileTime) {
  const DosDateTime t = unpackFileTime(fileTime);
  if (t.month == 0 || t.day == 0) return localHostTime(kEarliest);
  return localHostTime(t);
}

FileTime getFileTime(File& file, Console& console) {
  std::time_t time = 0;
  if (!file.handle().modificationTime(&time).ok()) {
    console.write("\a\nCan't get file's timestamp!\n");
    // Given to setFileTime later, this 0 becomes 1980-01-01, because its month and day are 0.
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
