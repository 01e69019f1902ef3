// Joining stored 7PLUS parts back into the file, corrections first.
#ifndef KOLVEX_DECODER_JOINER_H_
#define KOLVEX_DECODER_JOINER_H_

#include <string_view>

#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// Applies the upload's stored correction files, then joins its parts into
// the file directory. Returns the status of the join (or of the last
// correction walk when no join follows); never 1.
[[nodiscard]] StatusCode joinUpload(RunContext& run,
                                    std::string_view requestPath);
// One walk over the stored parts named by `path`: a join, or with an
// extension beginning ".C" a correction walk (0 complete, 1 lines still
// missing).
[[nodiscard]] StatusCode joinParts(RunContext& run, std::string_view path);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_JOINER_H_
