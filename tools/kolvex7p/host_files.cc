/*
 * Turns text into the form the tool works with or shows: line ends become LF, file times become
 * fixed-width dates, and control bytes in names become visible escapes.
 */
#include "tools/kolvex7p/host_files.h"

#include <cstdio>
#include <cstring>

namespace kolvex::tool {

void normaliseLineEnds(std::string* text) {
  const size_t size = text->size();
  char* data = text->data();
  // Most texts have no CR at all: nothing moves before the first.
  const char* firstCr = static_cast<char*>(std::memchr(data, '\r', size));
  if (!firstCr) return;
  // Rewrites in place: out never passes in, since a pair shrinks to one byte. "a\r\r\nb" becomes
  // "a\n\nb", the first CR standing alone.
  size_t out = static_cast<size_t>(firstCr - data);
  for (size_t in = out; in < size; ++in) {
    if (data[in] != '\r') {
      data[out++] = data[in];
      continue;
    }
    data[out++] = '\n';
    if (in + 1 < size && data[in + 1] == '\n') ++in;
  }
  text->resize(out);
}

std::string formatFileTime(FileTime time) {
  if (time == 0) return "undated";
  const DosDateTime t = unpackFileTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string printableName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Tested as unsigned, because a plain char may be negative from 0x80 up.
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace kolvex::tool
