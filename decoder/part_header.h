// The header line of a stored 7PLUS part as the joiner reads it.
#ifndef KOLVEX_DECODER_PART_HEADER_H_
#define KOLVEX_DECODER_PART_HEADER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kolvex {

inline constexpr std::string_view kHeaderPrefix = " go_7+.";
inline constexpr std::string_view kFooterPrefix = " stop_7+";
inline constexpr int kHeaderFieldCount = 10;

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

// True for a header file name that could lead a path out of the storage or
// file directory, or that names nothing: empty, an empty base name, '\',
// '/', ':' or "..", and the names of the server's work files, which a later
// run would overwrite.
bool isUnsafeFileName(std::string_view name);

// Name under which a join writes the decoded file in its target directory
// until the join succeeds.
inline constexpr char kJoinWorkFile[] = "7pjoin.$$$";
// The part file a correction walk writes anew, in the current directory; the
// driver's path test uses the same name in the target directory.
inline constexpr char kCorrectionWorkFile[] = "kolvex.$$$";
// The copy of an upload being stored, in the current directory.
inline constexpr char kStoreWorkFile[] = "7psave.$$$";

}  // namespace kolvex

#endif  // KOLVEX_DECODER_PART_HEADER_H_
