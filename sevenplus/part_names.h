// The names a part message carries: part name, title, header and footer
// names, formed from the requested path and the destination.
#ifndef KOLVEX_SEVENPLUS_PART_NAMES_H_
#define KOLVEX_SEVENPLUS_PART_NAMES_H_

#include <array>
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

// The names of one requested file, formed once for all its parts.
struct FileNames {
  std::string base;        // NAME: file name without directory and extension
  std::string headerName;  // field 4 of every header line
  std::string titleStem;   // the message title before the part's extension
  std::string footerStem;  // the footer name before the part's extension
};

// The names for `path` (upper case). Without a destination the title and the
// footer name are the part name. With one, the header name is the
// destination's file name without directory and extension followed by the
// destination from its first '.'; the title is the destination cut before
// its last '.' followed by the part's extension; the footer name is the
// title after its last separator (the part name when it has none).
FileNames fileNames(std::string_view path,
                    const std::optional<std::string>& destination);

// A name formed for one part, in a fixed buffer: nothing is allocated per
// part.
class PartText {
 public:
  std::string_view view() const { return {text_.data(), size_}; }
  size_t size() const { return size_; }
  void format(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::array<char, 160> text_{};
  size_t size_ = 0;
};

// "NAME.7PL" for a file of one part, else "NAME.Pnn" with nn in hex.
PartText partName(const FileNames& names, int part, int partCount);
PartText messageTitle(const FileNames& names, int part, int partCount);
// " stop_7+. (%s/%02X) [%lX]" with the footer name, the part count and the
// time stamp; " stop_7+. (%s) [%lX]" for a file of one part.
PartText footerText(const FileNames& names, int part, int partCount,
                    FileTime sourceTime);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_NAMES_H_
