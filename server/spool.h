// The spool queue: the BBS import frame, overflow files and error replies.
#ifndef KOLVEX_SERVER_SPOOL_H_
#define KOLVEX_SERVER_SPOOL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// Name of overflow file n: spoolPath cut before its first '.', then ".%.3ld".
std::string overflowName(std::string_view spoolPath, int32_t number);

// Writes "S%c %s@%s < %s\n" with replyType, replyTo, replyAt and ownBbs.
void writeEnvelope(RunContext& run);
// The same line with another recipient and BBS (the error reply's).
void writeEnvelopeTo(RunContext& run, std::string_view recipient,
                     std::string_view bbs);

// Opens spoolPath for appending in text mode as the spool stream, with a
// buffer of ioBufferSize (or a default when 0).
[[nodiscard]] IoStatus openSpool(RunContext& run);
// Closes the spool stream, notes the size of spoolPath in *size, and opens it
// again for appending; the new stream is the spool stream. The size lets a
// writer compute a section CRC from that offset.
[[nodiscard]] IoStatus reopenSpool(RunContext& run, int32_t* size);
// Closes the spool stream (flushing it) so that spoolPath can be read.
[[nodiscard]] IoStatus closeSpool(RunContext& run);

// Where the next message begins: the spool file and its size, everything
// before it flushed. `size` is -1 when the spool stream has failed already.
struct SpoolMark {
  std::string path;
  int64_t size = -1;
};
SpoolMark markSpool(RunContext& run);
// For a message that a write error cut short: cuts the spool file back to
// `mark`, so that the BBS never reads a message without its end line (it
// would take the next run's messages for the rest of it), and opens the
// spool stream again. False when the spool file could not be cut back.
bool rewindSpool(RunContext& run, const SpoolMark& mark);
// Flushes the spool stream after a message; when a write failed, rewinds
// to `mark` and returns false.
bool completeMessage(RunContext& run, const SpoolMark& mark);
// Notes that a message could not be written to the spool file: sets
// spoolWriteFailed, and adds the host's reason to the run's facts (the path
// alone when the stream knows none and no reason was noted yet). Call
// before rewinding; rewindSpool calls it too.
void noteSpoolWriteError(RunContext& run);

// When messagesPerSpool is not 0 and spoolMessageCount equals it: closes the
// spool stream, moves spoolPath to overflow file spoolNumber (then raising
// spoolNumber), opens it for appending and sets spoolMessageCount to 0.
[[nodiscard]] IoStatus nextSpoolFile(RunContext& run);

// Overflow search: the first free overflow number, or queueLimit + 1 when
// the files 1 to queueLimit all exist (queueLimit 0: no limit).
int32_t findFreeOverflowNumber(RunContext& run);
// The queue is full when queueLimit is not 0 and spoolNumber >= queueLimit.
bool isQueueFull(const RunContext& run);

// Appends the error reply for `status` (negative, not -8) to the spool
// stream: to senderCall at replyAt, for -7 to sysopCall at ownBbs.
void sendErrorReply(RunContext& run, StatusCode status);
// True when the error reply of `status` goes to the sysop at his own BBS
// (-7), not to the sender.
inline bool errorReplyGoesToSysop(StatusCode status) {
  return status == kInternalFailure;
}
// The detail text of a status; empty for statuses without one.
std::string detailText(StatusCode status);

// End of the run: closes the spool stream and deletes the current spool
// file when it is empty on disk.
void finishSpool(RunContext& run);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_SPOOL_H_
