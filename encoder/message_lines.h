// What part messages and correction messages share: the lines that open a
// message, the frame of a message in the spool file, and the source file.
#ifndef KOLVEX_ENCODER_MESSAGE_LINES_H_
#define KOLVEX_ENCODER_MESSAGE_LINES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/file.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "server/status_codes.h"

namespace kolvex {

// Writes the lines that open every message: the envelope line,
// "7+ File: %s\n\n" with `title`, "Destination: %s%s\n" with titleDir and
// `fileName`, "7PFrom: %s@%s\n" with serverName and ownBbs, and
// "Pass: %s\n" when passText is not empty.
void writeMessageHead(RunContext& run, std::string_view title,
                      std::string_view fileName);

// A destination names the title and header name of what is sent, which
// every receiver reads up to its first blank or tab: one holding either
// before its last other character is refused with -5 and "Destination %s
// holds a blank\n". Blanks and tabs at its end stay as they are.
[[nodiscard]] StatusCode checkDestinationIsOneWord(RunContext& run);

// Ends a message with its "/EX" line and counts it in spoolMessageCount.
// The stream is flushed here, so that a failing write is caught with this
// message and not only when the driver closes it: -4 then, else 0.
[[nodiscard]] StatusCode endMessage(RunContext& run);

// Appends a message to the spool stream with `write()`, which returns its
// status, after moving on to the next spool file where the count of
// messages asks for it. A message that a write error (-4) cuts short is
// taken back whole.
template <typename Write>
[[nodiscard]] StatusCode appendMessage(RunContext& run, Write write) {
  const IoStatus moved = nextSpoolFile(run);
  if (!moved.ok() || !run.spool) {
    run.spoolWriteFailed = true;
    run.facts.addWhy("the next spool file cannot be opened: " + moved.detail);
    return kWriteError;
  }
  const SpoolMark mark = markSpool(run);
  const StatusCode status = write();
  if (status == kWriteError) {
    noteSpoolWriteError(run);
    (void)rewindSpool(run, mark);
  }
  return status;
}

// The file a message is made from, open for reading in byte mode.
struct SourceFile {
  std::unique_ptr<File> file;
  int32_t size = 0;
  FileTime time = 0;
};

// Opens `path` with a stream buffer of `bufferSize` bytes and notes its
// size and time stamp. Fails with -2 and "%s Does not exist\n" when it cannot
// be opened (a directory, FIFO or device included), and with -3 when its
// size does not fit 32 bits.
[[nodiscard]] StatusCode openSource(RunContext& run, std::string_view path,
                                    size_t bufferSize, SourceFile* source);

}  // namespace kolvex

#endif  // KOLVEX_ENCODER_MESSAGE_LINES_H_
