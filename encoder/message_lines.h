// What part messages and correction messages share: the lines that open a
// message, and the source file.
#ifndef KOLVEX_ENCODER_MESSAGE_LINES_H_
#define KOLVEX_ENCODER_MESSAGE_LINES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/file.h"
#include "server/status_codes.h"

namespace kolvex {

struct RunContext;

// Writes the lines that open every message: the envelope line,
// "7+ File: %s\n\n" with `title`, "Destination: %s%s\n" with titleDir and
// `fileName`, "7PFrom: %s@%s\n" with serverName and ownBbs, and
// "Pass: %s\n" when passText is not empty.
void writeMessageHead(RunContext& run, std::string_view title,
                      std::string_view fileName);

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
