// What a gathered 7PLUS file gives: the decoded file when every line came,
// else the error report that asks for the missing lines.
#ifndef KOLVEX_SEVENPLUS_GATHERED_OUTPUT_H_
#define KOLVEX_SEVENPLUS_GATHERED_OUTPUT_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "sevenplus/part_collector.h"

namespace kolvex {

class File;

// Calls visit(bytes) with the bytes of each line of the file in order,
// the last line cut to the file's size, while it returns true; returns
// whether every call did. REQUIRES: file.complete().
template <typename Visit>
bool visitDecodedBytes(const GatheredFile& file, Visit&& visit) {
  const int lastLineBytes = file.header.fileSize % kLineDataBytes;
  for (int part = 1; part <= file.partCount(); ++part) {
    const GatheredPart& lines = file.parts[part - 1];
    const int count = linesInPart(file.header, part);
    for (int line = 0; line < count; ++line) {
      const bool last = part == file.partCount() && line == count - 1;
      const size_t size =
          last && lastLineBytes != 0 ? lastLineBytes : kLineDataBytes;
      if (!visit(std::string_view(
              reinterpret_cast<const char*>(lines.bytes(line).data()), size))) {
        return false;
      }
    }
  }
  return true;
}

// Writes the file's bytes in order, the last line cut to the file's size.
// REQUIRES: file.complete(). Write errors stay on the stream.
void writeDecodedFile(const GatheredFile& file, File& out);

// "name.err": the file's base name (before its first '.') and ".err".
std::string errorReportName(const GatheredFile& file);

// Writes the error report for the file's missing lines into `path` on
// `fileSystem` (created or emptied), as a receiving server's report holds
// it from its text start to its text end: " go_text. NAME.ERR", the report
// line, a part line and the missing line numbers of each part, the time
// stamp and "00" lines, the section's "CRC %04X" line and " stop_text.".
[[nodiscard]] IoStatus writeErrorReportFile(FileSystem& fileSystem,
                                            std::string_view path,
                                            const GatheredFile& file);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_GATHERED_OUTPUT_H_
