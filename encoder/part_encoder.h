// Sending a requested file as 7PLUS part messages.
#ifndef KOLVEX_ENCODER_PART_ENCODER_H_
#define KOLVEX_ENCODER_PART_ENCODER_H_

#include <string_view>

#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// Appends the file at `path` to the spool stream as 7PLUS part messages, or,
// when its extension begins with ".err", answers the request message as an
// error report with a correction file. Returns 0, or a negative status with
// its detail in run.errorText.
[[nodiscard]] StatusCode encodeFile(RunContext& run, std::string_view path);

// True when the request at `path` asks for a correction file: its extension
// begins with ".err", in any case.
bool isErrorReportPath(std::string_view path);

}  // namespace kolvex

#endif  // KOLVEX_ENCODER_PART_ENCODER_H_
