// Repair of a 7PLUS line with one changed, lost or extra character.
#ifndef KOLVEX_CODEC_LINE_REPAIR_H_
#define KOLVEX_CODEC_LINE_REPAIR_H_

#include "codec/line_format.h"

namespace kolvex {

// Tries every single-character fix of `line` (as readLine returns it, in a
// LineBuffer) by its length with the LF: 70 a changed character, 69 a lost
// one, 71 an extra one; other lengths return 0 at once. Positions nearer the
// end are tried first, and at one position the lowest code index. A fix wins
// when the line check matches and, in mode 0 (data line), the data CRC, in
// other modes (header 1, footer 2) the header check. Returns 1 with the
// repaired line (69 characters, LF, NUL) in the buffer, or 0 with the buffer
// unchanged.
int repairLine(char* line, int mode);
// The same for a data line (mode 0) whose checks lineChecks has just given:
// a changed character is solved from them, without a pass over the line.
int repairDataLine(char* line, const LineChecks& checks);

}  // namespace kolvex

#endif  // KOLVEX_CODEC_LINE_REPAIR_H_
