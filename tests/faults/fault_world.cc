/*
 * Runs the kolvex and quendel programs as child processes inside a scratch directory, so that
 * tests can kill or limit them and then look at the files left behind. Runs that are waited for go
 * through runProgram, which forks, lets execProgram prepare the child, and either waits for it or
 * hands it to traceAndKill. Spawn and reap split the same work in two for runs that overlap with
 * the test. All runs share one message file and one standard error file, which is read into
 * errors_ once the child has ended.
 */
#include "tests/faults/fault_world.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace kolvex::faults {

namespace {

namespace fs = std::filesystem;

// Runs `program` under the name `name` (argv[0], which gives the server's
// name).
[[noreturn]] void execProgram(const char* program, const char* name,
                              const char* argument, const std::string& root,
                              int64_t fileSizeLimit, bool traced,
                              const std::string& errorsPath) {
  // The copy made by dup2 does not inherit O_CLOEXEC, so standard error survives the exec while
  // this descriptor closes. Failures leave through _exit, which keeps the child from flushing
  // stdio buffers inherited from the test.
  const int errors =
      open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(126);
  if (chdir(root.c_str()) != 0) _exit(126);
  // Zero is a real limit; only a negative value means none.
  if (fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                       static_cast<rlim_t>(fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (traced) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kCannotTrace);
    // Stops the child until the parent has set its trace options. The exec comes after this stop,
    // so it is itself among the counted system calls.
    raise(SIGSTOP);
  }
  // A null argument ends the list early, which is how quendel gets argv[0] alone.
  execl(program, name, argument, static_cast<char*>(nullptr));
  _exit(127);
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// Lets the traced child run to the entry of its killAtSyscall-th system
// call, counted over all its threads, calls `beforeKill` and kills it
// there.
int traceAndKill(pid_t child, int64_t killAtSyscall, bool* finished,
                 const std::function<void()>& beforeKill) {
  int status = 0;
  waitpid(child, &status, 0);  // the SIGSTOP before exec
  // TRACESYSGOOD marks system call stops with bit 0x80, EXITKILL ends the child if the test dies,
  // and TRACECLONE attaches new threads so that their calls count too.
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
  // Each call stops its thread twice, at entry and at exit, and threads interleave, so the phase
  // is kept for each thread. With killAtSyscall 2 in a single thread, the stops are entry 1, exit
  // 1, entry 2, and the third ends the loop.
  std::map<pid_t, bool> inSyscall;  // by thread
  int64_t entries = 0;
  pid_t resume = child;
  int signal = 0;
  for (;;) {
    // A thread may be gone by now; then there is nothing to resume.
    if (resume > 0) (void)ptrace(PTRACE_SYSCALL, resume, nullptr, signal);
    resume = 0;
    signal = 0;
    // This takes any child of the test process, so no child from spawn() may be outstanding during
    // a traced run.
    const pid_t stopped = waitpid(-1, &status, __WALL);
    if (stopped < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (stopped != child) {
        inSyscall.erase(stopped);
        continue;
      }
      if (finished != nullptr) *finished = true;
      return exitCodeOf(status);
    }
    if (!WIFSTOPPED(status)) continue;
    resume = stopped;
    const int stop = WSTOPSIG(status);
    if (stop == (SIGTRAP | 0x80)) {
      bool& in = inSyscall[stopped];
      in = !in;
      if (in && ++entries == killAtSyscall) break;
    } else if (stop == SIGSTOP && stopped != child &&
               inSyscall.count(stopped) == 0) {
      // Swallowed, because passing this SIGSTOP on would stop the program. The map entry lets a
      // later SIGSTOP through as an ordinary signal.
      inSyscall[stopped] = false;  // a new thread's first stop
    } else if (stop != SIGTRAP) {
      signal = stop;  // the program's own signals go on to it
    }
  }
  if (beforeKill) beforeKill();
  kill(child, SIGKILL);
  // Reaps the child and its threads, so nothing of the run still writes when the caller takes a
  // snapshot.
  while (waitpid(-1, &status, __WALL) > 0) {
  }
  if (finished != nullptr) *finished = false;
  return -1;
}

}  // namespace

std::string seed(std::string_view target, std::string_view name) {
  return fuzz::readHostFile(fuzz::seedPath(target, name));
}

std::string fixture(std::string_view name) {
  return fuzz::readHostFile(fuzz::fixturePath(name));
}

// The world is a subdirectory of the scratch directory, which keeps the standard error file out of
// snapshots. Since root_ is built from scratch_, scratch_ must stay declared first.
ProgramWorld::ProgramWorld() : root_(scratch_.at("world")) {
  for (const char* sub : {"files", "store", "spool", "msg"}) {
    std::error_code error;
    fs::create_directories(at(sub), error);
  }
  fuzz::writeHostFile(at("kolvex.cfg"), kProgramSettings);
  // The lock file beside the spool file, as the first run leaves it.
  fuzz::writeHostFile(at("spool/MAIL.LCK"), "");
}

std::string ProgramWorld::at(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void ProgramWorld::restore(const fuzz::Snapshot& entries) {
  std::error_code error;
  fs::remove_all(root_, error);
  fs::create_directories(root_, error);
  for (const auto& [path, content] : entries) {
    // This text marks a directory in a snapshot, so a file with exactly this content would come
    // back as a directory.
    if (content == "<dir>") {
      fs::create_directories(at(path), error);
    } else {
      fuzz::writeHostFile(at(path), content);
      // One time stamp for every file, so that runs write the same footers.
      const struct timespec times[2] = {{fuzz::kFixtureTime, 0},
                                        {fuzz::kFixtureTime, 0}};
      utimensat(AT_FDCWD, at(path).c_str(), times, 0);
    }
  }
}

int ProgramWorld::run(std::string_view message, int64_t killAtSyscall,
                      int64_t fileSizeLimit, bool* finished) {
  fuzz::writeHostFile(at("msg/IN.MSG"), message);
  return runProgram(KOLVEX_PROGRAM, KOLVEX_PROGRAM, "msg/IN.MSG", killAtSyscall,
                    fileSizeLimit, finished);
}

int ProgramWorld::runQuendel(int64_t killAtSyscall, bool* finished) {
  return runProgram(QUENDEL_PROGRAM, QUENDEL_PROGRAM, nullptr, killAtSyscall,
                    -1, finished);
}

// Every spawn rewrites the same message file and truncates the same standard error file, so
// overlapping children share both.
pid_t ProgramWorld::spawn(std::string_view message) {
  fuzz::writeHostFile(at("msg/IN.MSG"), message);
  const std::string errorsPath = scratch_.at("stderr");
  const pid_t child = fork();
  if (child == 0) {
    execProgram(KOLVEX_PROGRAM, KOLVEX_PROGRAM, "msg/IN.MSG", root_, -1, false,
                errorsPath);
  }
  return child;
}

int ProgramWorld::reap(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  errors_ = fuzz::readHostFile(scratch_.at("stderr"));
  return exitCodeOf(status);
}

int ProgramWorld::runShortWait(std::string_view message) {
  fuzz::writeHostFile(at("msg/IN.MSG"), message);
  return runProgram(KOLVEX_SHORT_WAIT_PROGRAM, "kolvex", "msg/IN.MSG", 0, -1,
                    nullptr);
}

int ProgramWorld::runQuendelShortWait() {
  return runProgram(QUENDEL_SHORT_WAIT_PROGRAM, "quendel", nullptr, 0, -1,
                    nullptr);
}

int ProgramWorld::runProgram(const char* program, const char* name,
                             const char* argument, int64_t killAtSyscall,
                             int64_t fileSizeLimit, bool* finished) {
  // Standard error goes to a file beside the world, read back at the end.
  const std::string errorsPath = scratch_.at("stderr");
  const pid_t child = fork();
  if (child == 0) {
    execProgram(program, name, argument, root_, fileSizeLimit,
                killAtSyscall > 0, errorsPath);
  }
  int exitCode = -1;
  if (killAtSyscall > 0) {
    exitCode = traceAndKill(child, killAtSyscall, finished, beforeKill_);
  } else {
    int status = 0;
    waitpid(child, &status, 0);
    // An untraced run counts as finished even when a signal ended it; only the -1 exit code tells.
    if (finished != nullptr) *finished = true;
    exitCode = exitCodeOf(status);
  }
  errors_ = fuzz::readHostFile(errorsPath);
  std::fputs(errors_.c_str(), stderr);  // a sanitizer's report, above all
  return exitCode;
}

}  // namespace kolvex::faults
