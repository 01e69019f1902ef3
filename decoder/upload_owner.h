// Who owns an upload's stored files: the sender of the first message kept
// for it. A run may read, replace, rewrite, join or delete only the stored
// files of its own sender, whatever name led it there.
#ifndef KOLVEX_DECODER_UPLOAD_OWNER_H_
#define KOLVEX_DECODER_UPLOAD_OWNER_H_

#include <optional>
#include <string>
#include <string_view>

#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// The sender call of the first record of the upload of `stem` (a name or
// path cut at its first '.'); none for files stored before owners were
// kept, or none at all.
std::optional<std::string> uploadOwner(RunContext& run, std::string_view stem);

// 0 when the run's sender may touch the stored files of `stem`; otherwise
// -15 with errorText "%s is being uploaded by another station\n" naming
// the title's base name, and the log told whose files they are.
[[nodiscard]] StatusCode checkUploadOwner(RunContext& run,
                                          std::string_view stem);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_UPLOAD_OWNER_H_
