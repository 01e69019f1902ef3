// The user's files as the tool meets them on the host: read whole, with
// their time stamps, and known again when an output would land on one.
#ifndef KOLVEX_TOOLS_KOLVEX7P_HOST_FILES_H_
#define KOLVEX_TOOLS_KOLVEX7P_HOST_FILES_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/file.h"
#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

// A file as the host knows it: the same identity means the same file
// whatever path leads to it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct HostFile {
  std::string bytes;
  FileTime time = 0;  // its modification time as a fileTime
  FileIdentity identity;
};

// Reads the regular file at host path `path` whole, when it holds at most
// `maxBytes` bytes. A directory, FIFO or device is refused without waiting
// on it. On failure *error says why, without the path: "No such file or
// directory", "not a regular file", "larger than 8094720 bytes".
bool readHostFile(const std::string& path, int64_t maxBytes, HostFile* file,
                  std::string* error);

// Opens the regular file at host path `path` for reading through a File
// of kStreamBufferSize, when it holds at most `maxBytes` bytes: for a
// large input read once in order. *file gets its time and identity, and
// *size its size; *error as readHostFile says it.
bool openHostFile(const std::string& path, int64_t maxBytes, HostFile* file,
                  int64_t* size, std::unique_ptr<File>* stream,
                  std::string* error);

// Reads standard input whole, as readHostFile reads a file; a file
// redirected to it keeps its time stamp and identity, anything else is
// dated now.
bool readStandardInput(int64_t maxBytes, HostFile* file, std::string* error);

// The identity of what `path` names (a link not followed); none when
// nothing is there.
std::optional<FileIdentity> identityOf(const std::string& path);

bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

// Every CR LF pair, and every CR alone, read as one LF: text saved on any
// system, or captured from a terminal, reads like text with LF line ends.
void normaliseLineEnds(std::string* text);

// "1995-03-05 12:00:00", or "undated" for 0.
std::string formatFileTime(FileTime time);

// The name with every control byte (below 0x20, and 0x7F to 0x9F) shown as
// \xNN, so that a name from outside cannot steer the terminal.
std::string printableName(std::string_view name);

// SIGINT, SIGTERM and SIGHUP as an Interruption: while the run holds no
// unfinished file a signal ends it at once (exit 128 + the signal);
// while it holds one the signal is kept, and the run stops at its next
// step after removing those files. One per process: the handlers are the
// process's own.
class StopSignals : public Interruption {
 public:
  // Installs the handlers.
  StopSignals();
  int signal() const override;
  void holdUnfinished(bool holding) override;
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_HOST_FILES_H_
