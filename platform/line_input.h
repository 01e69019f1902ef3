// The plain line reader: lines of at most 79 characters, as a C program reads
// them with an 80-byte buffer.
#ifndef KOLVEX_PLATFORM_LINE_INPUT_H_
#define KOLVEX_PLATFORM_LINE_INPUT_H_

#include <string>

#include "platform/file.h"

namespace kolvex {

inline constexpr int kMaxPlainLineLength = 79;

// Reads the next line into *line: characters up to and including the next
// LF, but at most 79 of them, so the rest of a longer line comes as the next
// line. A last line without a line end comes without LF. Returns false, with
// *line empty, when the input ends (or fails) before the first character.
bool readPlainLine(File& in, std::string* line);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_LINE_INPUT_H_
