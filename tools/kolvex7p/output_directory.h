// Writing the tool's files into one directory: every file under a work
// name first and put in place whole, never over a file that is there
// unless forced, and never over one of the inputs.
#ifndef KOLVEX_TOOLS_KOLVEX7P_OUTPUT_DIRECTORY_H_
#define KOLVEX_TOOLS_KOLVEX7P_OUTPUT_DIRECTORY_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

// True for a file name from outside (a header, a report) that names a file
// of the output directory and nothing else, and that shows as it is: no
// separator, ':' or "..", a base name, no control character; on Windows
// also none that Windows cannot hold (isWindowsReservedName).
bool isSafeOutputName(std::string_view name,
                      PathStyle style = PathStyle::kPosix);
// What is wrong with a name that is not safe: "holds a '/'", "has no name
// before its first '.'", "Windows cannot hold as a file name" ...; empty
// for a safe one.
std::string whatIsUnsafe(std::string_view name,
                         PathStyle style = PathStyle::kPosix);

class OutputDirectory {
 public:
  // `fileSystem` has the directory as its root and its current directory,
  // so that plain names land in it; `shownPath` is how messages name the
  // directory ("" for the current directory).
  // `host` tells the inputs apart and how paths are written;
  // `interruption` (may be null) is asked at the steps where a command may
  // stop, and told while files are unfinished.
  OutputDirectory(ToolHost& host, FileSystem& fileSystem,
                  std::string shownPath, bool force,
                  Interruption* interruption = nullptr);

  // An input file, which no output may replace, not even when forced.
  void protect(const FileIdentity& identity) { inputs_.push_back(identity); }
  bool forced() const { return force_; }

  // The name a decoded file `name` goes under: `name` when it is free (or
  // forced), else the first free numbered name, its text from the first '.'
  // on replaced by .001, .002 ... .999. None when all are taken.
  std::optional<std::string> numberedName(const std::string& name);

  // The names for files that belong together (the parts of one file, a
  // correction and its continuations): the names themselves when all are
  // free (or forced), else each with "-N" after its base name, for the
  // first N from 1 that frees all of them; none after 999.
  std::optional<std::vector<std::string>> setNames(
      const std::vector<std::string>& names);

  // The files there that a decoded file `name` would have taken a name
  // from: `name` and its numbered names, as long as they are there.
  std::vector<std::string> numberedNamesThere(const std::string& name);
  // Likewise for a set: `names` and the numbered sets, as long as the first
  // name of each is there.
  std::vector<std::vector<std::string>> setNamesThere(
      const std::vector<std::string>& names);
  // Opens the regular file `name` of the directory for reading, when it is
  // there and holds `size` bytes.
  std::unique_ptr<File> openIfSized(const std::string& name, int64_t size);
  // Whether the regular file `name` holds exactly `bytes`.
  bool holds(const std::string& name, std::string_view bytes);

  // Opens a new work file for writing; *work gets its name.
  [[nodiscard]] IoStatus createWork(Translation translation,
                                    std::unique_ptr<File>* file,
                                    std::string* work);
  // How a placed file must survive a crash of the machine.
  enum class Durability {
    kSynced,      // on disk before its name is: what cannot be made again
    kRemakeable,  // left to the host: parts, which the file gives again
  };
  // Makes the work file durable (as `durability` says), closes it, and
  // moves it to `name` (over a file there only when forced). When that
  // fails the work file is gone.
  [[nodiscard]] IoStatus place(std::unique_ptr<File> file,
                               const std::string& work,
                               const std::string& name,
                               Durability durability = Durability::kSynced);
  // Writes `bytes` into a new work file and places it as `name`.
  [[nodiscard]] IoStatus placeBytes(std::string_view bytes,
                                    const std::string& name);
  // Mail text (parts, reports, corrections) as the host's texts end their
  // lines: LF, or CR LF on Windows. The work file's writes get the CR.
  [[nodiscard]] IoStatus createMailWork(std::unique_ptr<File>* file,
                                        std::string* work);
  [[nodiscard]] IoStatus placeMail(std::string_view text,
                                   const std::string& name);
  // The bytes that placeMail writes for `text`.
  std::string mailBytes(std::string_view text) const;
  // Makes the names of the files placed so far durable: once, after the
  // last of them.
  void syncPlaced();
  // While the hold lives, names are looked up in one listing of the
  // directory: for the many files of one command.
  std::unique_ptr<DirectoryHold> hold() {
    return fileSystem_.holdDirectory("");
  }
  void discard(const std::string& work);
  // Removes a file this run placed, when a later one failed.
  void remove(const std::string& name);

  // The files placed from now until finishSet belong together (the parts
  // of a file): none is finished until all are.
  void beginSet();
  void finishSet();
  // The signal that asked the run to stop, or 0: a command stops at the
  // next step when it is not 0.
  int interruptedBy() const;
  // Removes every work file and every file of an unfinished set; true when
  // there was any.
  bool removeUnfinished();

  // How messages name a file of the directory.
  std::string shown(const std::string& name) const;
  // The name a file placed as `name` has in the directory: the name of the
  // file it replaced, which may differ in case ("GIFT2.BIN").
  std::string nameOnDisk(const std::string& name);
  // Whether this run placed a file of that name (in any case).
  bool placedByThisRun(const std::string& name) const;

 private:
  // What an output may not be written over: any file unless forced, and an
  // input always.
  bool taken(const std::string& name);
  bool isInput(const std::string& name);
  // A free name for a work file: the process id and a count.
  std::string nextWorkName();

  ToolHost& host_;
  FileSystem& fileSystem_;
  std::string shownPath_;
  bool force_;
  std::vector<FileIdentity> inputs_;
  void holdUnfinished(const std::string& name);
  void releaseUnfinished(const std::string& name);

  Interruption* interruption_;
  int processId_ = -1;  // asked once, for the first work name
  int workCount_ = 0;
  std::string lastPlaced_;  // a file placed since the last syncPlaced
  std::vector<std::string> placed_;  // every file this run placed
  bool inSet_ = false;
  std::vector<std::string> setPlaced_;    // files placed of the open set
  std::vector<std::string> unfinished_;  // work files and setPlaced_
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_OUTPUT_DIRECTORY_H_
