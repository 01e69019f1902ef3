// When a data line of 7PLUS text counts as good.
#ifndef KOLVEX_SEVENPLUS_DATA_LINE_H_
#define KOLVEX_SEVENPLUS_DATA_LINE_H_

#include <cstdint>

#include "codec/line_format.h"

namespace kolvex {

// True when `line` is a good data line: at least 67 characters whose data
// CRC and line check match, or that repairLine makes match. A line whose
// data CRC matches but whose line check differs in both of its digits is
// damaged beyond what the data CRC sees (it misses some changes of the
// characters before its end) and is repaired or refused; a line check that
// differs in one digit only means a damaged check character, and the line
// is good. On true, *lineNumber is the number the line carries.
bool acceptDataLine(LineBuffer& line, uint16_t* lineNumber);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_DATA_LINE_H_
