// One run of the server: the request message from the command line to the
// error reply and the clean-up of the spool file.
#ifndef KOLVEX_DRIVER_RUN_H_
#define KOLVEX_DRIVER_RUN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

inline constexpr char kUsageBanner[] =
    "Kolvex V3.1 7PLUS file server\nUsage: kolvex <message file>\n";
inline constexpr char kHelpText[] =
    "Kolvex V3.1 7PLUS file server\n"
    "Usage: kolvex <message file>\n"
    "       kolvex --help | --version\n"
    "\n"
    "The BBS starts kolvex once for every message addressed to the server,\n"
    "with the path of the message file, in the directory that holds\n"
    "kolvex.cfg; the answers go to the spool file that kolvex.cfg names.\n"
    "Every run logs one line to syslog (facility daemon) and, when\n"
    "KOLVEX_LOG names a file, to that file; failures also to standard error.\n"
    "Check the setup with \"kolvexctl check\". See kolvex(8), kolvex.cfg(5).\n";
inline constexpr char kVersionText[] =
    "kolvex (Kolvex) " KOLVEX_VERSION "\n"
    "Copyright (c) 2026 the Kolvex authors; MIT License\n";
// Stream buffers never exceed this, and never fall below the floor even
// when the host reports (almost) no free memory. The cap is sized for
// throughput; no byte written depends on it.
inline constexpr uint32_t kMaxIoBufferSize = kStreamBufferSize;
inline constexpr uint32_t kMinIoBufferSize = 512;
inline constexpr int64_t kMemoryReserve = 5000;

// The handlers a run dispatches to; tests put their own in place.
using Handler = std::function<StatusCode(RunContext&, std::string_view)>;
struct Handlers {
  Handler storeUpload;
  Handler checkComplete;
  Handler joinUpload;
  Handler encodeFile;
};
// The encoder's and decoder's handlers.
const Handlers& realHandlers();

// Handles the request message named by argv[1] and returns the exit code:
// 0 when the run went through (whatever was answered) or dropped a message
// that no run could answer; 1 when a later run may succeed: the argument
// count is wrong, the request message, the lock or the spool file cannot be
// opened or taken, or an answer could not be written to the spool file.
// `run` is fresh; its file system, host and console are the run's world.
[[nodiscard]] int runServer(int argc, const char* const* argv, RunContext& run,
                            const Handlers& handlers = realHandlers());

// True when `extension` (a text from a '.') begins like a 7PLUS part or
// correction file: ".P" or ".C" and two hex digits, ".7PL" or ".COR".
bool isUploadExtension(std::string_view extension);

// The server's own name: the file name of its path, cut at its first '.'.
std::string serverNameFrom(std::string_view programPath);

// Half of the free memory above a reserve, within the buffer bounds.
uint32_t ioBufferSizeFor(int64_t freeMemory);

// True when a run that ends with `status` sends an error reply: every
// negative status but -8, which waits for the missing parts in silence.
bool sendsErrorReply(StatusCode status);

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_RUN_H_
