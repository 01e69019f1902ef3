// The header line of a 7PLUS part.
#ifndef KOLVEX_SEVENPLUS_PART_HEADER_H_
#define KOLVEX_SEVENPLUS_PART_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvex {

inline constexpr std::string_view kHeaderPrefix = " go_7+.";
inline constexpr std::string_view kFooterPrefix = " stop_7+";
inline constexpr int kHeaderFieldCount = 10;
// A part's block length counts 64 for each of its data lines.
inline constexpr int kBlockLengthPerLine = 64;
// A header line of the short form, which a long-name line follows, has 67
// characters: it carries no line check.
inline constexpr size_t kShortHeaderCharacters = 67;

struct PartHeader {
  int16_t partNumber = 0;
  int16_t totalParts = 0;
  std::string fileName;  // lower case, at most 12 characters
  int32_t fileSize = 0;
  uint16_t blockLength = 0;  // 64 times the part's data lines
  uint16_t linesPerPart = 0;
  std::string marker;  // check marker with the check characters
};

// Scans the ten fields that follow the first eight characters of a header
// line, as "%d %s %d %s %ld %s %s %s %s %s" would, and returns how many were
// scanned. Decimal fields that lie beyond their type (16 bits for the part
// numbers, 32 for the size) read as the type's nearest limit. *fits becomes
// false when the file name field is over 12 characters or another text
// field over 19.
int scanHeaderFields(std::string_view line, PartHeader* header, bool* fits);

// True for a header file name that could lead a path out of the directory
// it is written to, or that names nothing: empty, an empty base name, '\',
// '/', ':' or "..".
bool isUnsafeHeaderName(std::string_view name);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_HEADER_H_
