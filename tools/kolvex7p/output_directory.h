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
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

// True for a file name from outside (a header, a report) that names a file
// of the output directory and nothing else, and that shows as it is: no
// separator, ':' or "..", a base name, no control character.
bool isSafeOutputName(std::string_view name);

class OutputDirectory {
 public:
  // `fileSystem` has the directory as its root and its current directory,
  // so that plain names land in it; `shownPath` is how messages name the
  // directory ("" for the current directory).
  // `host` tells the inputs apart and how paths are written.
  OutputDirectory(ToolHost& host, FileSystem& fileSystem,
                  std::string shownPath, bool force);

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

  // Opens a new work file for writing; *work gets its name.
  [[nodiscard]] IoStatus createWork(Translation translation,
                                    std::unique_ptr<File>* file,
                                    std::string* work);
  // Makes the work file durable, closes it, and moves it to `name` (over a
  // file there only when forced). When that fails the work file is gone.
  [[nodiscard]] IoStatus place(std::unique_ptr<File> file,
                               const std::string& work,
                               const std::string& name);
  // Writes `bytes` into a new work file and places it as `name`.
  [[nodiscard]] IoStatus placeBytes(std::string_view bytes,
                                    const std::string& name);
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

  // How messages name a file of the directory.
  std::string shown(const std::string& name) const;

 private:
  // What an output may not be written over: any file unless forced, and an
  // input always.
  bool taken(const std::string& name);
  bool isInput(const std::string& name);

  ToolHost& host_;
  FileSystem& fileSystem_;
  std::string shownPath_;
  bool force_;
  std::vector<FileIdentity> inputs_;
  int workCount_ = 0;
  std::string lastPlaced_;  // a file placed since the last syncPlaced
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_OUTPUT_DIRECTORY_H_
