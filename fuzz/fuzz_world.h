// Temporary worlds for the fuzz targets and the fault tests: a server's
// directories in a scratch directory, a file system that refuses (and
// reports) any path that leaves them, and views of the disk to compare.
#ifndef KOLVEX_FUZZ_FUZZ_WORLD_H_
#define KOLVEX_FUZZ_FUZZ_WORLD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "server/run_context.h"

namespace kolvex::fuzz {

// A fresh directory under $TMPDIR (or /tmp) whose path holds no '.',
// removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(std::string_view relative) const;

 private:
  std::string path_;
};

// Host files as strings. writeHostFile creates the directories on the way
// and returns false when it cannot write, at once for anything but a
// regular file in the way (a FIFO is never waited on); readHostFile gives
// "" for what is not a regular file.
bool writeHostFile(const std::string& path, std::string_view content);
std::string readHostFile(const std::string& path);

// Every entry below `directory` by its relative path: a file's bytes, or
// "<dir>" and "<other>" for directories and anything else.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& directory);
// The entries that differ between two snapshots, one "+path", "-path" or
// "~path" each, joined by blanks; empty when they are equal.
std::string snapshotChanges(const Snapshot& before, const Snapshot& after);
// True when any entry has the name of a work file ("7psave-<pid>.$$$" and
// the like, in any case, or a copy's "kolvex-XXXXXX"),
// which only exist while a run works.
bool holdsWorkFile(const Snapshot& entries);
// The entries without the work files.
Snapshot withoutWorkFiles(Snapshot entries);

// Stored files packed into one input: each begins with a line "@@NAME";
// bytes before the first such line are dropped. A name is at most 12
// characters of letters, digits and '.'; other names are passed over.
struct NamedFile {
  std::string name;
  std::string content;
};
std::vector<NamedFile> splitNamedFiles(std::string_view data);

// Forwards to another file system, but refuses every path whose host path
// leaves `root` and records it; with `abortOnEscape` it aborts at once,
// naming the path.
class JailFileSystem : public FileSystem {
 public:
  JailFileSystem(FileSystem& target, std::string root, bool abortOnEscape);

  const std::vector<std::string>& escapes() const { return escapes_; }
  // Every path opened, with "r", "w" or "a" before it.
  const std::vector<std::string>& opened() const { return opened_; }

  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override;
  IoStatus remove(std::string_view path) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  IoStatus syncDirectory(std::string_view path) override;
  std::string hostPath(std::string_view path) override;
  std::unique_ptr<DirectoryHold> holdDirectory(
      std::string_view directory) override;

 private:
  bool inside(std::string_view path);

  FileSystem& target_;
  std::string root_;
  bool abortOnEscape_;
  std::vector<std::string> escapes_;
  std::vector<std::string> opened_;
};

// kolvex.cfg of the fuzz worlds: small parts, so that a file of 2000 bytes
// goes as three parts of 13 lines, and a listed user with his own directory.
inline constexpr char kWorldSettings[] =
    "0\n"
    "1000\n"
    "300\n"
    "\\spool\\MAIL.IMP\n"
    "\\files\\\n"
    "SERVA\n"
    "\\store\\\n"
    "255\n"
    "SYSOP\n"
    "USER7 Kq3xZ \\files\\user7\\\n";

// 1995-03-05 12:00:00 UTC.
inline constexpr long kFixtureTime = 794404800;

// A server's world: <scratch>/world with files/, store/, spool/ (holding
// the lock file MAIL.LCK), msg/ and kolvex.cfg, beside <scratch>/outside,
// which the server must never touch.
// The world is root and current directory of its file system, and every
// path that leaves it is refused by the jail.
class ScratchWorld {
 public:
  explicit ScratchWorld(bool abortOnEscape = true);

  std::string at(std::string_view relative) const;
  const std::string& root() const { return root_; }
  void writeConfiguration(std::string_view text);
  // Copies the fixture file `name` (fuzz/fixtures/<name>) to `relative`,
  // dated kFixtureTime.
  bool copyFixture(std::string_view name, std::string_view relative);

  // A fresh run context on the jailed file system.
  RunContext& newRun();
  RunContext& lastRun() { return *run_; }
  // Writes the message to msg/IN.MSG and runs the server on it, on the
  // world's file system or on one that wraps it.
  int runOn(std::string_view message);
  int runOn(std::string_view message, FileSystem& fileSystem,
            const Handlers& handlers = realHandlers());

  JailFileSystem& fileSystem() { return jail_; }
  RealFileSystem& realFileSystem() { return real_; }
  // Changes outside the world since it was made; empty when none.
  std::string outsideChanges() const;
  Snapshot worldSnapshot() const { return snapshot(root_); }

 private:
  ScratchDir scratch_;
  std::string root_;
  Snapshot outsideBefore_;
  RealFileSystem real_;
  JailFileSystem jail_;
  FixedHost host_;
  CapturingConsole console_;
  std::unique_ptr<RunContext> run_;
};

// A fixture file (fuzz/fixtures/<name>) and a seed of a fuzz target
// (fuzz/corpus/<target>/<name>).
std::string fixturePath(std::string_view name);
std::string seedPath(std::string_view target, std::string_view name);

}  // namespace kolvex::fuzz

#endif  // KOLVEX_FUZZ_FUZZ_WORLD_H_
