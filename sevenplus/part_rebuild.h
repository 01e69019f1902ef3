// Building the text of a part that never came, from the fields of the
// parts that did and from data lines that corrections carried.
#ifndef KOLVEX_SEVENPLUS_PART_REBUILD_H_
#define KOLVEX_SEVENPLUS_PART_REBUILD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace kolvex {

struct HeaderLine;

// What every part of one file shares, as a stored part shows it.
struct PartFrame {
  std::string headerName;  // field 4 as the stored header carries it
  int partCount = 0;       // 2 to 255
  int32_t fileSize = 0;
  int linesPerPart = 0;    // 1 to 512
  FileTime time = 0;       // the stored parts' footer time stamp
  std::string footerStem;  // the footer name before ".Pnn"
  // The stored parts' headers announce a long-name line ('*').
  bool announcesLongName = false;
};

// The frame of the file that `header` (a stored part's, as read) belongs
// to, with the time stamp and the text of that part's footer (empty when
// it had none; `fallbackStem` then names the footers). None when the
// header is not sound (isSoundHeader) or the file has one part.
std::optional<PartFrame> frameOf(const HeaderLine& header,
                                 std::string_view footerLine,
                                 FileTime footerTime,
                                 std::string_view fallbackStem);

// True for a long name that a long-name line can carry whole: 1 to 64
// characters, none of them '/' or a control character (a CR or NUL would
// cut the line).
bool fitsLongNameLine(std::string_view longName);

// The data lines of part `part` (1 to partCount) of that file.
int linesOfPart(const PartFrame& frame, int part);

// The text of part `part` as the encoder writes it: the header line, in
// part 1 followed by the long-name line when the frame announces one and
// `longName` is not empty, `lines` (every line of the part, by number,
// each 69 characters), and the footer with the frame's time stamp. Every
// line ends with an LF. Empty when `lines` is not one whole line per
// line of the part, or the names do not fit their fields.
std::string rebuildPartText(const PartFrame& frame, int part,
                            const std::vector<std::string_view>& lines,
                            std::string_view longName);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_REBUILD_H_
