/*
 * Rebuilds the text of a missing part from what a stored part shows and the data lines gathered
 * for it. frameOf reduces a stored header and footer to a PartFrame; linesOfPart then tells how
 * many lines the wanted part needs, and rebuildPartText takes exactly that many and frames them.
 * Header and footer come from the same line-forming code that writePartText uses, which keeps the
 * result equal to the encoder's. No state lives between calls, and a refusal shows as nullopt or
 * an empty string.
 */
#include "sevenplus/part_rebuild.h"

#include <cstring>

#include "codec/line_format.h"
#include "platform/dos_path.h"
#include "sevenplus/part_collector.h"
#include "sevenplus/part_names.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_reader.h"
#include "sevenplus/part_writer.h"

namespace kolvex {

namespace {

constexpr size_t kNameFieldStart = 8;  // after " go_7+. "
constexpr int kNameToken = 3;          // part, "of", count, name

// Token `index` of the header's fields, as the stored text spells it.
std::string_view headerToken(std::string_view text, int index) {
  // The min keeps remove_prefix within a text shorter than the fixed start; going past the end
  // would be undefined.
  text.remove_prefix(std::min(text.size(), kNameFieldStart));
  for (int token = 0;; ++token) {
    const size_t start = text.find_first_not_of(" \n");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(" \n"), text.size());
    if (token == index) return text.substr(0, end);
    text.remove_prefix(end);
  }
}

// The footer name before its part's extension: "NAME" of
// " stop_7+. (NAME.P02/03) [...]"; empty when the footer gives none.
std::string footerStemOf(std::string_view footer) {
  const size_t open = footer.find('(');
  if (open == std::string_view::npos) return {};
  // The slash ends the name where a part count follows, the bracket where none does. From
  // "(TEST.P02/03)" the name is TEST.P02, and its last dot at 4 leaves the stem TEST.
  const size_t close = footer.find_first_of("/)", open);
  if (close == std::string_view::npos) return {};
  const std::string_view name = footer.substr(open + 1, close - open - 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(name.substr(0, dot));
}

// Part 1's header of the short form, its marker announcing the long-name
// line: 67 characters, the header check character last, no line check.
void announceLongName(LineBuffer& line) {
  line[kMarkerPos + 3] = '*';
  line[kHeaderCheckPos] = ' ';
  line[kHeaderCheckPos + 1] = '\0';
  (void)headerCheck(line.data(), 1);
  line[kHeaderCheckPos + 1] = '\n';
  // rebuildPartText appends up to the first NUL, so this one drops the line check left over from
  // the full-length header.
  line[kHeaderCheckPos + 2] = '\0';
}

// "/name/" padded with blanks, and '/' at the place of the header check
// character, which tells a reader that the line carries a long name.
std::string longNameLine(std::string_view longName) {
  std::string line = "/" + std::string(longName) + "/";
  // resize also cuts, so the name must have passed fitsLongNameLine: 64 characters and two slashes
  // fill the 66 places exactly, while a name of 20 gets 44 blanks.
  line.resize(kHeaderCheckPos, ' ');
  line += "/\n";
  return line;
}

}  // namespace

std::optional<PartFrame> frameOf(const HeaderLine& header,
                                 std::string_view footerLine,
                                 FileTime footerTime,
                                 std::string_view fallbackStem) {
  if (!isSoundHeader(header) || header.fields.totalParts < 2) {
    return std::nullopt;
  }
  PartFrame frame;
  frame.headerName = std::string(headerToken(header.text, kNameToken));
  if (frame.headerName.empty() || frame.headerName.size() > kHeaderNameWidth) {
    return std::nullopt;
  }
  frame.partCount = header.fields.totalParts;
  frame.fileSize = header.fields.fileSize;
  frame.linesPerPart = header.fields.linesPerPart;
  frame.time = footerTime;
  frame.footerStem = footerStemOf(footerLine);
  if (frame.footerStem.empty()) frame.footerStem = upperCase(fallbackStem);
  frame.announcesLongName = header.announcesLongName();
  return frame;
}

bool fitsLongNameLine(std::string_view longName) {
  constexpr size_t kMaxLongName = 64;
  if (longName.empty() || longName.size() > kMaxLongName) return false;
  for (const char c : longName) {
    // Without the cast, characters from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/') return false;
  }
  return true;
}

// Example: 12300 bytes in 5 parts of 40 lines leave 12300 - 4 * 2480 = 2380 bytes for part 5,
// which need 39 lines of 62. The casts narrow, so rebuildPartText checks the frame's ranges before
// it calls this.
int linesOfPart(const PartFrame& frame, int part) {
  PartHeader header;
  header.totalParts = static_cast<int16_t>(frame.partCount);
  header.fileSize = frame.fileSize;
  header.linesPerPart = static_cast<uint16_t>(frame.linesPerPart);
  return linesInPart(header, part);
}

std::string rebuildPartText(const PartFrame& frame, int part,
                            const std::vector<std::string_view>& lines,
                            std::string_view longName) {
  if (frame.partCount < 2 || frame.partCount > kMaxPartCount || part < 1 ||
      part > frame.partCount || frame.linesPerPart < 1 ||
      frame.linesPerPart > kMaxLinesPerPart || frame.fileSize < 1 ||
      frame.headerName.size() > kHeaderNameWidth ||
      frame.headerName.find('\xB0') != std::string::npos) {
    return {};  // the check marker must be the header's first
  }
  const int count = linesOfPart(frame, part);
  if (count < 1 || count > frame.linesPerPart ||
      lines.size() != static_cast<size_t>(count)) {
    return {};
  }
  for (const std::string_view line : lines) {
    if (line.size() != static_cast<size_t>(kLineLength)) return {};
  }
  PartPlan plan;
  plan.fileSize = frame.fileSize;
  plan.partCount = frame.partCount;
  plan.linesPerPart = frame.linesPerPart;
  plan.partSize = frame.linesPerPart * kLineDataBytes;
  FileNames names;
  names.headerName = frame.headerName;
  names.footerStem = frame.footerStem;
  // Measured here because formFooterLine cuts a longer text without telling.
  const PartText footer = footerText(names, part, plan.partCount, frame.time);
  if (footer.size() > kFooterTextWidth) return {};

  const bool withLongName =
      part == 1 && frame.announcesLongName && fitsLongNameLine(longName);
  std::string text;
  text.reserve(static_cast<size_t>(count + 3) * (kLineLength + 1));
  // Zeroed so that a NUL follows the header's LF, where the append of line.data() stops.
  LineBuffer line{};
  formHeaderLine(plan, names, part, line);
  if (withLongName) announceLongName(line);
  text += line.data();
  if (withLongName) text += longNameLine(longName);
  for (const std::string_view data : lines) {
    text += data;
    text += '\n';
  }
  formFooterLine(footer.view(), line);
  text.append(line.data(), kLineLength + 1);
  return text;
}

}  // namespace kolvex
