// Answering a 7PLUS error report with a correction file: the missing lines,
// encoded afresh from the source file and marked with part and line number.
#ifndef KOLVEX_ENCODER_CORRECTION_WRITER_H_
#define KOLVEX_ENCODER_CORRECTION_WRITER_H_

#include <string_view>

#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// Reads the request message on run.input as an error report (its section CRC
// checked first) and appends the correction for the file it names to the
// spool stream: one message, or more when it is larger than run.partSize,
// counted once in spoolMessageCount. `path` is the request path (NAME.ERR);
// the file sent from is that path with the extension of the report's file
// name. Replaces run.input with the request message opened anew, and the
// spool stream with every message. Returns 0; -2 when the file is missing;
// -4 on a write error; -7 for a report that fails its check, a size that
// differs from the file's, or a message that cannot be opened again.
[[nodiscard]] StatusCode writeCorrection(RunContext& run,
                                         std::string_view path);

}  // namespace kolvex

#endif  // KOLVEX_ENCODER_CORRECTION_WRITER_H_
