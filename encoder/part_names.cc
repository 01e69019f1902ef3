/*
 * Builds the names in a part message by string work alone. The result of fileNames serves the
 * whole file; for each part, partName feeds messageTitle, and both feed footerText.
 */
#include "encoder/part_names.h"

#include <cstdio>

#include "platform/dos_path.h"

namespace kolvex {

bool isDosFileName(std::string_view name) {
  const size_t dot = name.find('.');
  // Without a '.', dot is npos and the whole name is the stem.
  const std::string_view stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return extension.find('.') == std::string_view::npos &&
         extension.size() <= 3;
}

FileNames fileNames(std::string_view path,
                    const std::optional<std::string>& destination) {
  const std::string_view name = fileNamePart(path);
  FileNames names;
  names.base = upperCase(cutAtFirstDot(name));
  if (destination) {
    names.headerName = upperCase(cutAtFirstDot(fileNamePart(*destination)));
    // Taken from the first '.', so NEW.TAR.GZ keeps both endings, while messageTitle cuts at the
    // last.
    names.headerName += upperCase(fromFirstDot(*destination));
  } else {
    names.headerName = upperCase(name);
  }
  return names;
}

std::string partName(std::string_view base, int part, int partCount) {
  std::string name(base);
  if (partCount == 1) return name + ".7PL";
  char extension[16];
  // %02X pads but does not cut: part 10 gives .P0A, and part 256 would give .P100, too long for a
  // DOS extension.
  std::snprintf(extension, sizeof extension, ".P%02X", part);
  return name + extension;
}

std::string messageTitle(std::string_view partName,
                         const std::optional<std::string>& destination) {
  if (!destination) return std::string(partName);
  std::string title(cutAtLastDot(*destination));
  title += fromLastDot(partName);
  return title;
}

std::string footerText(std::string_view title, std::string_view partName,
                       int partCount, FileTime sourceTime) {
  const std::string footerName = upperCase(
      lastSeparator(title) == std::string_view::npos ? partName
                                                     : fileNamePart(title));
  char tail[32];
  if (partCount == 1) {
    std::snprintf(tail, sizeof tail, ") [%lX]",
                  static_cast<unsigned long>(sourceTime));
  } else {
    // At most 29 characters, with eight hex digits of count and sixteen of time stamp, so tail
    // holds it whole.
    std::snprintf(tail, sizeof tail, "/%02X) [%lX]", partCount,
                  static_cast<unsigned long>(sourceTime));
  }
  return " stop_7+. (" + footerName + tail;
}

}  // namespace kolvex
