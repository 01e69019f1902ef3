/*
 * Wraps host files for the simulator: contents go in and out as whole strings, and time stamps
 * travel as packed DOS values. setFileTime turns a DosTime into a host modification time, and
 * fileDosTime reads it back through packDosTime, both in local time. Directory lookups build on
 * listFiles, which findIgnoringCase searches in name order. Failures come back as false, none or
 * an empty map.
 */
#include "tools/bbsim/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/bbsim/damage.h"
#include "tools/bbsim/message.h"

namespace bbsim {

namespace fs = std::filesystem;

std::string sampleBytes(size_t size, uint64_t seed) {
  Random random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(random.next() >> 56);
  }
  return bytes;
}

// Replaces whatever the file held. It is closed before the check because buffered bytes may reach
// the disk only then, and a late write error must still count.
bool writeWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// An empty file gives an empty string, not none.
std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Seconds are halved, so an odd second is lost. 2024-05-17 12:34:56 gives the date 44<<9 | 5<<5 |
// 17 = 0x58B1 and the time 12<<11 | 34<<5 | 28 = 0x645C, together 0x58B1645C.
uint32_t packDosTime(const DosTime& t) {
  uint32_t date = static_cast<uint32_t>(((t.year - 1980) << 9) |
                                        (t.month << 5) | t.day);
  uint32_t clock =
      static_cast<uint32_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return date << 16 | clock;
}

std::string formatDosTime(uint32_t packed) {
  uint32_t date = packed >> 16, clock = packed & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u",
                1980 + (date >> 9), (date >> 5) & 15, date & 31, clock >> 11,
                (clock >> 5) & 63, (clock & 31) * 2);
  return text;
}

bool setFileTime(const std::string& path, const DosTime& time) {
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // A negative value lets mktime work out whether summer time holds on that date.
  local.tm_isdst = -1;
  std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return false;
  timespec times[2] = {{when, 0}, {when, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<uint32_t> fileDosTime(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  std::tm local{};
  std::time_t when = info.st_mtime;
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  DosTime time{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour,        local.tm_min,     local.tm_sec};
  // DOS dates begin in 1980; an earlier year would make the year field negative, so the earliest
  // stamp stands in.
  if (time.year < 1980) return packDosTime(DosTime{});
  return packDosTime(time);
}

std::map<std::string, uintmax_t> listFiles(const std::string& directory) {
  std::map<std::string, uintmax_t> files;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code sizeError;
    if (!it->is_regular_file(sizeError)) continue;
    uintmax_t size = it->file_size(sizeError);
    // A file whose size cannot be read is still listed, with size 0.
    files[it->path().filename().string()] = sizeError ? 0 : size;
  }
  return files;
}

std::optional<std::string> findIgnoringCase(const std::string& directory,
                                            std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [entry, size] : listFiles(directory)) {
    if (entry == name) return directory + "/" + entry;
    // Keeps the first match in name order but goes on, since an exact match may follow:
    // "SAMPLE.BIN" sorts before "sample.bin".
    if (!found && equalsIgnoringCase(entry, name)) {
      found = directory + "/" + entry;
    }
  }
  return found;
}

}  // namespace bbsim
