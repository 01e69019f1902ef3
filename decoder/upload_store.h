// Storing uploaded 7PLUS text and telling whether an upload is complete.
#ifndef KOLVEX_DECODER_UPLOAD_STORE_H_
#define KOLVEX_DECODER_UPLOAD_STORE_H_

#include <string_view>

#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// Copies the body of the request message (from the input stream's position,
// which it keeps) to the storage directory under the title's base name,
// through the work file "7psave-<pid>.$$$" in the current directory, which then
// replaces an older stored file of that name in one step. Returns 0, -4 when
// it cannot be stored whole (the work file is removed and an older stored
// file stays as it was), -14 when it holds no 7PLUS text.
[[nodiscard]] StatusCode storeUpload(RunContext& run, std::string_view title);
// 1 when the storage directory holds a file of the name's base name, else 0.
int existsInStorage(RunContext& run, std::string_view name);
// 0 when every part of the upload is stored, -8 when one is missing (or the
// first part's header gives no number of parts), -9 when the first part
// holds no header line (errorText says which).
[[nodiscard]] StatusCode checkComplete(RunContext& run, std::string_view title);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_UPLOAD_STORE_H_
