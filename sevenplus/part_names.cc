/*
 * Forms the names and the footer text that the parts of one file carry. fileNames works out the
 * stems once from the path and the optional destination; partName, messageTitle and footerText
 * then add the extension of each part. Their results live in a PartText, whose fixed buffer cuts
 * text that is too long.
 */
#include "sevenplus/part_names.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/dos_path.h"

namespace kolvex {

namespace {

// The part's extension: ".7PL" for one part, else ".P" and two hex digits.
struct Extension {
  char text[8];
};

// Part 10 of 12 gives ".P0A"; a file of one part gives ".7PL" whatever the part number.
Extension extensionOf(int part, int partCount) {
  Extension extension{};
  if (partCount == 1) {
    std::snprintf(extension.text, sizeof extension.text, ".7PL");
  } else {
    std::snprintf(extension.text, sizeof extension.text, ".P%02X",
                  static_cast<unsigned>(part));
  }
  return extension;
}

}  // namespace

bool isDosFileName(std::string_view name) {
  const size_t dot = name.find('.');
  // Without a dot, find gives npos and the stem is the whole name.
  const std::string_view stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  // A trailing dot passes, as an empty extension is within the limit.
  return extension.find('.') == std::string_view::npos && extension.size() <= 3;
}

FileNames fileNames(std::string_view path,
                    const std::optional<std::string>& destination) {
  const std::string_view name = fileNamePart(path);
  FileNames names;
  names.base = upperCase(cutAtFirstDot(name));
  if (!destination) {
    names.headerName = upperCase(name);
    names.titleStem = names.base;
    names.footerStem = names.base;
    return names;
  }
  names.headerName = upperCase(cutAtFirstDot(fileNamePart(*destination)));
  names.headerName += upperCase(fromFirstDot(*destination));
  // The title keeps the destination's directory and letter case, unlike the header and footer
  // names, which are put in upper case.
  names.titleStem = cutAtLastDot(*destination);
  // The extension holds no separator, so the title has one exactly when
  // its stem has.
  names.footerStem = lastSeparator(names.titleStem) == std::string::npos
                         ? names.base
                         : upperCase(fileNamePart(names.titleStem));
  return names;
}

void PartText::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text_.data(), text_.size(), format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, so a result of 200 is held to the
  // 159 characters stored. A negative result means failure and gives an empty view.
  size_ =
      length < 0 ? 0 : std::min(static_cast<size_t>(length), text_.size() - 1);
}

PartText partName(const FileNames& names, int part, int partCount) {
  PartText text;
  text.format("%s%s", names.base.c_str(), extensionOf(part, partCount).text);
  return text;
}

PartText messageTitle(const FileNames& names, int part, int partCount) {
  PartText text;
  text.format("%s%s", names.titleStem.c_str(),
              extensionOf(part, partCount).text);
  return text;
}

PartText footerText(const FileNames& names, int part, int partCount,
                    FileTime sourceTime) {
  const Extension extension = extensionOf(part, partCount);
  // The %lX conversion needs an unsigned long argument.
  const unsigned long time = sourceTime;
  PartText text;
  if (partCount == 1) {
    text.format(" stop_7+. (%s%s) [%lX]", names.footerStem.c_str(),
                extension.text, time);
  } else {
    // Part 2 of 3 of TEST gives " stop_7+. (TEST.P02/03) [1E656000]" for that time stamp.
    text.format(" stop_7+. (%s%s/%02X) [%lX]", names.footerStem.c_str(),
                extension.text, static_cast<unsigned>(partCount), time);
  }
  return text;
}

}  // namespace kolvex
