// A data line of 7PLUS text: made from 62 bytes of a file, and when one
// read counts as good.
#ifndef KOLVEX_SEVENPLUS_DATA_LINE_H_
#define KOLVEX_SEVENPLUS_DATA_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/line_format.h"
#include "platform/file.h"

namespace kolvex {

// Reads the next 62 bytes of `file` and encodes them as data line
// `lineNumber` into `line`, with an LF after its 69 characters; bytes beyond
// the end of the file count as 0. Returns how many bytes of the file it
// read; 0 means the file was at its end and `line` is unchanged.
size_t encodeNextLine(File& file, int lineNumber, LineBuffer& line);

// Writes a 69-character line and the LF at its end, as the builders of
// data, header and footer lines leave it.
inline void writeLine(File& out, const LineBuffer& line) {
  out.write(std::string_view(line.data(), kLineLength + 1));
}

// True when `line` is a good data line: at least 67 characters whose data
// CRC and line check match, or that repairLine makes match. A line whose
// data CRC matches but whose line check differs in both of its digits is
// damaged beyond what the data CRC sees (it misses some changes of the
// characters before its end) and is repaired or refused; a line check that
// differs in one digit only means a damaged check character, and the line
// is good. On true, *lineNumber is the number the line carries, and
// *repaired (when given) tells whether repairLine changed the line.
bool acceptDataLine(LineBuffer& line, uint16_t* lineNumber,
                    bool* repaired = nullptr);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_DATA_LINE_H_
