// Host files as bbsim sees them: sample contents, whole-file reads and
// writes, DOS time stamps, directory listings.
#ifndef BBSIM_FILES_H_
#define BBSIM_FILES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bbsim {

// `size` bytes of binary data, all byte values, the same for every `seed`.
std::string sampleBytes(size_t size, uint64_t seed);

[[nodiscard]] bool writeWholeFile(const std::string& path,
                                  std::string_view bytes);
// The bytes of a file, or none when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
bool fileExists(const std::string& path);

// A local date and time as DOS keeps it: the date in the high 16 bits, the
// time in the low 16, seconds counted in steps of two.
struct DosTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
uint32_t packDosTime(const DosTime& time);
std::string formatDosTime(uint32_t packed);  // "2024-05-17 12:34:56"

// Sets the modification time of `path` to the local time `time`.
[[nodiscard]] bool setFileTime(const std::string& path, const DosTime& time);
// The modification time of `path` as a DOS time, or none.
std::optional<uint32_t> fileDosTime(const std::string& path);

// Regular files of a directory by name with their sizes; empty when the
// directory is missing.
std::map<std::string, uintmax_t> listFiles(const std::string& directory);

// The entry of `directory` whose name equals `name` without regard to
// case (exact match first), as a host path; none when there is none.
std::optional<std::string> findIgnoringCase(const std::string& directory,
                                            std::string_view name);

}  // namespace bbsim

#endif  // BBSIM_FILES_H_
