// Reading a stored correction file: its check, its correction line, and the
// corrected lines in the order of its part and line markers.
#ifndef KOLVEX_DECODER_CORRECTION_FILE_H_
#define KOLVEX_DECODER_CORRECTION_FILE_H_

#include <cstdint>
#include <string>

#include "platform/dos_time.h"
#include "server/status_codes.h"

namespace kolvex {

class File;
struct RunContext;

struct CorrectionFile {
  std::string name;  // file name of the corrected file, at most 12 characters
  int32_t fileSize = 0;  // 0 when the correction line gives none
  FileTime sourceTime = 0;  // the corrected file's time stamp; 0 when none
  // The current marker: line corrLine of part corrPart is the next line of
  // the file. corrPart 0 ends the corrections.
  int32_t corrPart = 0;
  int32_t corrLine = 0;
  bool correctionIncomplete = false;
};

// Closes the input stream, verifies the section CRC of the file at
// run.inputPath, opens it again as the input stream and reads it up to its
// first corrected line. Returns 0, or -7 with errorText set.
[[nodiscard]] StatusCode openCorrection(RunContext& run,
                                        CorrectionFile* correction);

enum class CorrectionLookup {
  kAbsent,     // the file holds no text for the line
  kCorrected,  // the text passed its checks, or was repaired
  kUnchecked,  // the text is damaged beyond repair; written all the same
};

// Moves through the correction file (run.input) to the text of line `line`
// of part `part` and, when it is there, writes it to `out` with its line
// end. Parts and lines must be asked for in increasing order.
CorrectionLookup lookUpCorrection(File& in, CorrectionFile& correction,
                                  int part, int line, File& out);

// Writes a line as read, with a line end when the read gave none.
void writeTextLine(File& out, const char* line);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_CORRECTION_FILE_H_
