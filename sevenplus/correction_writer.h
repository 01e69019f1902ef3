// Writing a correction file: the missing lines that an error report lists,
// encoded afresh from the source file, each marked with its part and line
// number, in one message or, past a size limit, in several.
#ifndef KOLVEX_SEVENPLUS_CORRECTION_WRITER_H_
#define KOLVEX_SEVENPLUS_CORRECTION_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_time.h"

namespace kolvex {

class File;
class FileSystem;

// Where a correction's text goes, message by message: the server writes
// its messages into the spool file, a user's tool each into a file.
class CorrectionSink {
 public:
  virtual ~CorrectionSink() = default;
  // The stream that the current message's text goes to. Only the two calls
  // below may change it, and after one of them failed it is not asked for.
  virtual File& text() = 0;
  // After the end marker: the section from the message's correction line
  // to its end marker gets its CRC line (appendCorrectionCrc). False stops
  // the correction.
  [[nodiscard]] virtual bool endSection() = 0;
  // After the text end line: the current message ends and continuation
  // `number` (1, 2 ...) begins, up to where its text starts. False stops
  // the correction.
  [[nodiscard]] virtual bool beginContinuation(int number) = 0;
};

// The extension of continuation `number` of a correction: ".c01", ".c02" ...
// (two hexadecimal digits).
std::string continuationExtension(int number);

// Appends "CRC %04X\n" to the file at `path` for the section from the first
// line at or after `startOffset` that begins with "7P" (the correction line)
// to the end marker " P00:". 0, or -7 with the reason in *errorText.
[[nodiscard]] int16_t appendCorrectionCrc(FileSystem& fileSystem,
                                          std::string_view path,
                                          int32_t startOffset,
                                          std::string* errorText);

// The two lines that begin the text of every message of a correction:
// " go_text. " with the correction name, and "7PLUS correction: %s %ld %03X"
// with the file name in upper case, the size and the lines per part, then
// " [%lX]" with the time stamp when it is not 0.
std::string correctionTextLines(std::string_view correctionName,
                                std::string_view fileName, int32_t fileSize,
                                uint16_t linesPerPart, FileTime sourceTime);

// Writes the correction for the missing lines that `report` lists from its
// position after the report line: `textLines`, a part marker " P%02x:" for
// each part, for each line a line marker " L%03X:" and the data line of its
// 62 bytes of `source` (of `sourceSize` bytes) with `linesPerPart` lines to
// a part, and the end marker " P00:". Once the text counted so far (each
// write's characters and 1) exceeds `sizeLimit` before a line, the message
// ends and a continuation begins with the text lines and the current part's
// marker. A line that lies wholly beyond the end of the source ends the
// list like its end, so the correction still closes with its end marker and
// CRC. Returns false when the sink failed.
[[nodiscard]] bool writeCorrectionText(File& report, File& source,
                                       int32_t sourceSize,
                                       uint16_t linesPerPart,
                                       std::string_view textLines,
                                       int32_t sizeLimit, CorrectionSink& sink);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_CORRECTION_WRITER_H_
