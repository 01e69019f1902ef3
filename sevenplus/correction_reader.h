// Reading a correction file: its check, its correction line, and the
// corrected lines in the order of its part and line markers.
#ifndef KOLVEX_SEVENPLUS_CORRECTION_READER_H_
#define KOLVEX_SEVENPLUS_CORRECTION_READER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "platform/dos_time.h"

namespace kolvex {

class File;
class FileSystem;

// The line that begins a correction's section: "7PLUS correction: ...".
inline constexpr std::string_view kCorrectionStartPrefix = "7PLUS corr";

struct CorrectionFile {
  std::string name;  // file name of the corrected file, at most 12 characters
  int32_t fileSize = 0;       // 0 when the correction line gives none
  uint16_t linesPerPart = 0;  // of the parts it corrects; 0 when none
  FileTime sourceTime = 0;    // the corrected file's time stamp; 0 when none
  // The current marker: line corrLine of part corrPart is the next line of
  // the file. corrPart 0 ends the corrections.
  int32_t corrPart = 0;
  int32_t corrLine = 0;
};

// Checks the section CRC of the correction file at `path`, from its
// correction line to its end marker: 0, or -7 with the reason in
// *errorText.
[[nodiscard]] int16_t verifyCorrectionCrc(FileSystem& fileSystem,
                                          std::string_view path,
                                          std::string* errorText);
// The same for the first correction line at or after `startOffset`: for a
// text that holds several corrections, or mail around one.
[[nodiscard]] int16_t verifyCorrectionCrc(FileSystem& fileSystem,
                                          std::string_view path,
                                          int32_t startOffset,
                                          std::string* errorText);

// Reads `in` (with the plain 79-character reader) up to its correction line,
// takes its fields, and reads on to the first marker. False when there is no
// correction line.
bool readCorrectionStart(File& in, CorrectionFile* correction);

enum class CorrectionLookup {
  kAbsent,     // the file holds no text for the line
  kCorrected,  // the text passed its checks, or was repaired
  kUnchecked,  // the text is damaged beyond repair; written all the same
};

// Moves through the correction file `in` to the text of line `line` of part
// `part` and, when it is there, writes it to `out` with its line end. Parts
// and lines must be asked for in increasing order.
CorrectionLookup lookUpCorrection(File& in, CorrectionFile& correction,
                                  int part, int line, File& out);

// A corrected line, in the order the file holds them.
struct CorrectedLine {
  int32_t part = 0;
  int32_t line = 0;
  LineBuffer text{};  // as read, repaired where it could be
  bool good = false;  // it passed its checks, or was repaired
};

// Reads the text of the current marker into *corrected and moves to the
// next marker. False when the corrections are done.
bool readCorrectedLine(File& in, CorrectionFile& correction,
                       CorrectedLine* corrected);

// Writes a line as read, with a line end when the read gave none.
void writeTextLine(File& out, const char* line);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_CORRECTION_READER_H_
