// Opening a stored correction file for a correction walk.
#ifndef KOLVEX_DECODER_CORRECTION_FILE_H_
#define KOLVEX_DECODER_CORRECTION_FILE_H_

#include "server/status_codes.h"
#include "sevenplus/correction_reader.h"

namespace kolvex {

struct RunContext;

// Closes the input stream, verifies the section CRC of the file at
// run.inputPath, opens it again as the input stream and reads it up to its
// first corrected line. Returns 0, or -7 with errorText set.
[[nodiscard]] StatusCode openCorrection(RunContext& run,
                                        CorrectionFile* correction);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_CORRECTION_FILE_H_
