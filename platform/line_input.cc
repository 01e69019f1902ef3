/*
 * Builds a line from single getChar calls, stopping at LF, at the length limit or at kEof.
 */
#include "platform/line_input.h"

namespace kolvex {

bool readPlainLine(File& in, std::string* line) {
  line->clear();
  while (line->size() < static_cast<size_t>(kMaxPlainLineLength)) {
    const int c = in.getChar();
    if (c == File::kEof) break;
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

}  // namespace kolvex
