// fileTime: a modification time packed as a DOS date and time, local time.
#ifndef KOLVEX_PLATFORM_DOS_TIME_H_
#define KOLVEX_PLATFORM_DOS_TIME_H_

#include <cstdint>
#include <ctime>

namespace kolvex {

class Console;
class File;

// Date in the high 16 bits (bits 9-15 year - 1980, 5-8 month, 0-4 day), time
// in the low 16 bits (bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2).
using FileTime = uint32_t;

struct DosDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Packs the fields as they stand (seconds rounded down to even).
FileTime packFileTime(const DosDateTime& t);
DosDateTime unpackFileTime(FileTime fileTime);

// A host time as a fileTime in local time: before 1980 gives
// 1980-01-01 00:00:00, after 2107 gives 2107-12-31 23:59:58.
FileTime fileTimeFromHostTime(std::time_t time);
// The host time a fileTime stands for. A month or day of 0 (the value 0
// among them) gives 1980-01-01 00:00:00; other fields out of range are
// normalised as mktime does.
std::time_t hostTimeFromFileTime(FileTime fileTime);

// Modification time of an open file. When the host cannot tell it, writes
// "\a\nCan't get file's timestamp!\n" to the console and returns 0.
FileTime getFileTime(File& file, Console& console);
// Flushes the file, then sets its modification time. False on failure.
bool setFileTime(File& file, FileTime fileTime);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_DOS_TIME_H_
