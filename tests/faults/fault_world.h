// Seams for the fault tests: a disk that fills up under some directories,
// and runs of the real kolvex program that are killed at a chosen moment or
// limited in file size.
#ifndef KOLVEX_TESTS_FAULTS_FAULT_WORLD_H_
#define KOLVEX_TESTS_FAULTS_FAULT_WORLD_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_world.h"
#include "platform/fault_file_system.h"
#include "platform/file_system.h"

namespace kolvex::faults {

// A file system whose files for which `onFullDisk` accepts the host path
// lie on a disk with `budget` bytes free: once a write does not fit, it
// writes nothing and every later write there fails with kNoSpace. Renames
// cost nothing.
class FullDiskFileSystem : public FaultFileSystem {
 public:
  FullDiskFileSystem(FileSystem& target,
                     std::function<bool(const std::string&)> onFullDisk,
                     int64_t budget)
      : FaultFileSystem(target) {
    limitWritesToDisk(std::move(onFullDisk));
    failWritesAfter(budget);
  }

  // Bytes written to the disk so far.
  int64_t used() const { return bytesWritten(); }
};

// The bytes of a seed or fixture file of the fuzz targets.
std::string seed(std::string_view target, std::string_view name);
std::string fixture(std::string_view name);

// The kill tests kill a run before every kKillStride-th of its system
// calls. Under the sanitizers a run makes hundreds more of its runtime's
// own at start and exit, and every kill starts a sanitized process twice:
// there they take every fourth call, the plain build every one.
#ifndef KOLVEX_KILL_STRIDE
#define KOLVEX_KILL_STRIDE 1
#endif
inline constexpr int64_t kKillStride = KOLVEX_KILL_STRIDE;

// A world for the kolvex program itself: a scratch directory that is the
// program's current directory, with files/, store/, spool/ (holding the
// lock file MAIL.LCK) and msg/ and a kolvex.cfg whose paths are relative
// to it.
class ProgramWorld {
 public:
  ProgramWorld();

  std::string at(std::string_view relative) const;
  const std::string& root() const { return root_; }
  fuzz::Snapshot snapshot() const { return fuzz::snapshot(root_); }
  // Puts the world's files back to `entries` exactly, every file dated
  // kFixtureTime.
  void restore(const fuzz::Snapshot& entries);

  // Runs kolvex on msg/IN.MSG holding `message`. With killAtSyscall > 0 the
  // program is traced and killed with SIGKILL when it is about to make its
  // killAtSyscall-th system call; *finished then tells whether it ended
  // before that. With fileSizeLimit >= 0 it runs under that RLIMIT_FSIZE.
  // Returns the exit code, or -1 when it was killed (kCannotTrace when the
  // machine forbids tracing).
  int run(std::string_view message, int64_t killAtSyscall = 0,
          int64_t fileSizeLimit = -1, bool* finished = nullptr);
  // The same for the quendel program, without arguments.
  int runQuendel(int64_t killAtSyscall = 0, bool* finished = nullptr);
  // Starts kolvex on msg/IN.MSG holding `message` without waiting for it;
  // reap() waits for it and returns its exit code (-1 when it was killed).
  pid_t spawn(std::string_view message);
  int reap(pid_t child);
  // Runs of the builds that give up on a held lock after kShortLockWaitMs.
  int runShortWait(std::string_view message);
  int runQuendelShortWait();
  // What the last run wrote to standard error.
  const std::string& errors() const { return errors_; }
  // Called with the traced program stopped at the system call where it is
  // about to be killed, still holding what it holds.
  void setBeforeKill(std::function<void()> beforeKill) {
    beforeKill_ = std::move(beforeKill);
  }

 private:
  int runProgram(const char* program, const char* name, const char* argument,
                 int64_t killAtSyscall, int64_t fileSizeLimit, bool* finished);

  fuzz::ScratchDir scratch_;
  std::string root_;
  std::string errors_;
  std::function<void()> beforeKill_;
};

// The wait of the short-wait builds (their CMake definition).
inline constexpr int64_t kShortLockWaitMs = 1500;

// The exit code of a traced run when the machine forbids tracing.
inline constexpr int kCannotTrace = 125;

// The settings of ProgramWorld's kolvex.cfg.
inline constexpr char kProgramSettings[] =
    "0\n1000\n300\nspool\\MAIL.IMP\nfiles\\\nSERVB\nstore\\\n255\nSYSOP\n";

}  // namespace kolvex::faults

#endif  // KOLVEX_TESTS_FAULTS_FAULT_WORLD_H_
