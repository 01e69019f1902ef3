// The names a part message carries: part name, title, header and footer
// names, formed from the requested path and the destination.
#ifndef KOLVEX_ENCODER_PART_NAMES_H_
#define KOLVEX_ENCODER_PART_NAMES_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_time.h"

namespace kolvex {

inline constexpr size_t kHeaderNameWidth = 12;  // field 4 of the header line
inline constexpr size_t kFooterTextWidth = 62;  // text before the check marker

// True for a DOS 8.3 file name: a name part of 1 to 8 characters and at most
// one '.', followed by at most 3 characters.
bool isDosFileName(std::string_view name);

// The names of one requested file, the same in all its parts.
struct FileNames {
  std::string base;        // NAME: file name without directory and extension
  std::string headerName;  // field 4 of every header line
};

// NAME and the header name of `path` (upper case): NAME followed by its
// extension, or, with a destination, the destination's file name without
// directory and extension followed by the destination from its first '.'.
FileNames fileNames(std::string_view path,
                    const std::optional<std::string>& destination);

// "NAME.7PL" for a file of one part, else "NAME.Pnn" with nn in hex.
std::string partName(std::string_view base, int part, int partCount);

// The title of a part message: the part name, or with a destination the
// destination cut before its last '.' followed by the part name's extension.
std::string messageTitle(std::string_view partName,
                         const std::optional<std::string>& destination);

// The footer text: " stop_7+. (%s/%02X) [%lX]" with the footer name (the
// title after its last separator, else the part name, upper case), the part
// count and the time stamp; " stop_7+. (%s) [%lX]" for one part.
std::string footerText(std::string_view title, std::string_view partName,
                       int partCount, FileTime sourceTime);

}  // namespace kolvex

#endif  // KOLVEX_ENCODER_PART_NAMES_H_
