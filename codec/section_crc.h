// The "CRC %04X" trailer of error report and correction sections.
#ifndef KOLVEX_CODEC_SECTION_CRC_H_
#define KOLVEX_CODEC_SECTION_CRC_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kolvex {

class FileSystem;

inline constexpr int kSectionAppend = 0;
inline constexpr int kSectionVerify = 1;

// Finds the section of the text file `path` that begins with the first line
// at or after `startOffset` starting with `startPrefix` and ends with the
// first line from there starting with `endPrefix` (prefixes compared over
// their full length, an LF included), and computes the CRC of its lines as
// readLine delivers them. Mode 0 appends "CRC %04X\n" to the file; other
// modes verify the line after the section against it. Returns 0, or -7 with
// the reason in *errorText.
[[nodiscard]] int16_t sectionCrc(FileSystem& fileSystem, std::string_view path,
                                 std::string_view startPrefix,
                                 std::string_view endPrefix, int mode,
                                 int32_t startOffset, std::string* errorText);

}  // namespace kolvex

#endif  // KOLVEX_CODEC_SECTION_CRC_H_
