// What kolvex-7p asks of the machine it runs on: the user's files read
// whole, their identities, directories, a file system to write the outputs
// into, and how the host spells a path. One implementation for each host
// (posix_host, windows_host); a page in a browser gives its own, over
// memory. Everything else of the tool is the same on every host.
#ifndef KOLVEX_TOOLS_KOLVEX7P_TOOL_HOST_H_
#define KOLVEX_TOOLS_KOLVEX7P_TOOL_HOST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace kolvex::tool {

// A file as the host knows it: the same identity means the same file
// whatever path leads to it (device and inode; volume and file index).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct HostFile {
  std::string bytes;
  FileTime time = 0;  // its modification time as a fileTime
  FileIdentity identity;
};

// How the host writes paths: POSIX ('/' only, absolute from '/') or
// Windows ('\' and '/', drive letters, absolute from "C:\" or "\\server").
enum class PathStyle { kPosix, kWindows };

// Work that a host runs beside the command; destroying it waits until the
// work has returned.
class BesideTask {
 public:
  virtual ~BesideTask() = default;
};

class ToolHost {
 public:
  virtual ~ToolHost() = default;

  // Reads the regular file at host path `path` whole, when it holds at most
  // `maxBytes` bytes. A directory, FIFO or device is refused without
  // waiting on it. On failure *error says why, without the path: "No such
  // file or directory", "not a regular file", "larger than 8094720 bytes".
  virtual bool readFile(const std::string& path, int64_t maxBytes,
                        HostFile* file, std::string* error) = 0;
  // Opens the regular file at host path `path` for reading through a File
  // of kStreamBufferSize, when it holds at most `maxBytes` bytes: for a
  // large input read once in order. *file gets its time and identity, and
  // *size its size; *error as readFile says it.
  virtual bool openFile(const std::string& path, int64_t maxBytes,
                        HostFile* file, int64_t* size,
                        std::unique_ptr<File>* stream, std::string* error) = 0;
  // Reads standard input whole, as readFile reads a file; a file
  // redirected to it keeps its time stamp and identity, anything else is
  // dated now.
  virtual bool readStandardInput(int64_t maxBytes, HostFile* file,
                                 std::string* error) = 0;
  // The identity of what `path` names (a link not followed); none when
  // nothing is there.
  virtual std::optional<FileIdentity> identityOf(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  virtual bool isRegularFile(const std::string& path) = 0;
  // Sets *names to the names of the entries of the directory `path`
  // (without "." and ".."), in byte order. On failure *names is empty and
  // the status says why.
  [[nodiscard]] virtual IoStatus listDirectory(
      const std::string& path, std::vector<std::string>* names) = 0;
  // A file system whose root and current directory are the host directory
  // `directory`, so that every plain name lands in it.
  virtual std::unique_ptr<FileSystem> openDirectory(
      const std::string& directory) = 0;
  // Starts `work` on a thread of its own, which the signals that stop a
  // run never reach. Null where the host runs no threads (or cannot start
  // one now): the command then does the work itself.
  virtual std::unique_ptr<BesideTask> runBeside(std::function<void()> work) {
    (void)work;
    return nullptr;
  }
  // A number that tells this run's work files from another's.
  virtual int processId() = 0;
  virtual PathStyle pathStyle() const = 0;
  // The rule the names of the files it writes follow: its path style's,
  // or Windows' on a host whose files may end up on Windows (the page in
  // a browser).
  virtual PathStyle nameStyle() const { return pathStyle(); }
};

// Paths in the host's style.
bool isHostSeparator(PathStyle style, char c);
// The separator messages put between a directory and a name.
char hostSeparator(PathStyle style);
// True for a path that does not start at the current directory.
bool isAbsoluteHostPath(PathStyle style, std::string_view path);
// `path` as given on the command line, as a host path from `current`.
std::string joinHostPath(PathStyle style, const std::string& current,
                         const std::string& path);
// The file name of a host path: the text after its last separator (and,
// on Windows, after a drive's ':').
std::string hostFileName(PathStyle style, const std::string& path);
// The directory of a host path as given, without its last separator; ""
// when it has none. The root keeps its separator: "/" or "C:\".
std::string hostDirectoryOf(PathStyle style, const std::string& path);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_TOOL_HOST_H_
