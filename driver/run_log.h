// The log line of a server run: who sent what, what was done, the status
// and reply, the sizes and the time taken, one line at the end of the run.
#ifndef KOLVEX_DRIVER_RUN_LOG_H_
#define KOLVEX_DRIVER_RUN_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "platform/system_log.h"

namespace kolvex {

struct RunContext;

// The line for a run that ended with `exitCode`, from run.facts and the
// reply address. Its fields, in this order, those in brackets only when
// they apply:
//   sender= title= done= status= exit= [to=] [reply=] [detail=] [why=]
//   [passed=] [file=] bytes= parts= repaired= missing= time=
// Texts are quoted; bytes outside printable ASCII, and '"', are written
// as \xHH, so that a line stays one line whatever a message holds. Never
// holds the password line, the pass text or key letters.
std::string formatRunLine(const RunContext& run, int exitCode,
                          int64_t elapsedMicroseconds);

// Error for an exit code 1 and a -7 reply, warning for a dropped message,
// any other negative status but -8 and an address passed over, else info.
LogPriority runLogPriority(const RunContext& run, int exitCode);

// The name a run logs under: the server's name, "kolvex" when it has none.
std::string logIdent(int argc, const char* const* argv);

// runServer, then the run's line to `log`; a run that only printed its
// help or version logs nothing. Returns runServer's exit code.
[[nodiscard]] int runAndLog(int argc, const char* const* argv, RunContext& run,
                            Log& log,
                            const Handlers& handlers = realHandlers());

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_RUN_LOG_H_
