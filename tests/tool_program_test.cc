// The built kolvex-7p as a user meets it at a shell: standard input as an
// input, and the stop signals of a terminal, a hang-up and a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/part_builder.h"
#include "testing/test_util.h"

namespace {

using kolvex::testing::listNames;
using kolvex::testing::PartBuilder;
using kolvex::testing::randomBytes;
using kolvex::testing::readFile;
using kolvex::testing::TempDir;
using kolvex::testing::writeFile;

// In a child: becomes kolvex-7p with `arguments` in `directory`, standard
// input from `input` (none when -1), its output thrown away; traced when
// asked, stopped before the program starts.
[[noreturn]] void becomeTool(const std::vector<std::string>& arguments,
                             const std::string& directory, int input,
                             bool traced) {
  std::vector<char*> argv{const_cast<char*>(KOLVEX7P_PROGRAM)};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const int out = ::open("/dev/null", O_WRONLY);
  if (out < 0 || ::chdir(directory.c_str()) != 0 ||
      (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ||
      ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (traced) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
  }
  ::execv(KOLVEX7P_PROGRAM, argv.data());
  ::_exit(127);
}

// kolvex-7p with `arguments`, started in `directory` with standard input
// from `input` (a descriptor).
pid_t startTool(const std::vector<std::string>& arguments,
                const std::string& directory, int input) {
  const pid_t child = ::fork();
  if (child == 0) becomeTool(arguments, directory, input, false);
  return child;
}

// The exit code, or -1 when a signal ended it.
int waitForExit(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// True once the process catches the three stop signals (its SigCgt line
// in /proc has their bits), within a few seconds.
bool catchesStopSignals(pid_t child) {
  const unsigned long wanted =
      (1UL << (SIGINT - 1)) | (1UL << (SIGTERM - 1)) | (1UL << (SIGHUP - 1));
  for (int tries = 0; tries < 500; ++tries) {
    const std::string status =
        readFile("/proc/" + std::to_string(child) + "/status");
    const size_t at = status.find("SigCgt:\t");
    if (at != std::string::npos &&
        (std::stoul(status.substr(at + 8, 16), nullptr, 16) & wanted) ==
            wanted) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs kolvex-7p with `arguments` in `directory`, traced, and sends it
// `signal` when it is about to rename its `renames`-th file into place,
// then lets it go on untraced. Returns the exit code (-1 when a signal
// ended it), or -2 when it cannot be traced here.
int runSignalledAtRename(const std::vector<std::string>& arguments,
                         const std::string& directory, int renames,
                         int signal) {
#if defined(__x86_64__)
  const pid_t child = ::fork();
  if (child == 0) becomeTool(arguments, directory, -1, true);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return WIFEXITED(status) ? -2 : -1;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool inSyscall = false;
  int seen = 0;
  int pass = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, pass);
    pass = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -1;
    const int stop = WSTOPSIG(status);
    if (stop != (SIGTRAP | 0x80)) {
      if (stop != SIGTRAP) pass = stop;
      continue;
    }
    inSyscall = !inSyscall;
    if (!inSyscall) continue;
    const long number = ::ptrace(
        PTRACE_PEEKUSER, child, offsetof(struct user_regs_struct, orig_rax),
        nullptr);
    if (number == SYS_renameat2 && ++seen == renames) break;
  }
  ::kill(child, signal);
  ::ptrace(PTRACE_DETACH, child, nullptr, 0);
  return waitForExit(child);
#else
  (void)arguments;
  (void)directory;
  (void)renames;
  (void)signal;
  return -2;
#endif
}

TEST(Kolvex7pProgram, DecodesStandardInput) {
  TempDir dir;
  PartBuilder parts(randomBytes(20000, 1), "TEST.ZIP", 135, 0x1E656000);
  writeFile(dir.at("mail.txt"),
            parts.partText(1) + parts.partText(2) + parts.partText(3));
  const int input = ::open(dir.at("mail.txt").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  EXPECT_EQ(waitForExit(startTool({"decode", "-"}, dir.path(), input)), 0);
  ::close(input);
  EXPECT_TRUE(readFile(dir.at("test.zip")) == parts.bytes());
}

// The file sent, given on standard input (which has no name), answers its
// report as the file given by name does.
TEST(Kolvex7pProgram, CorrectsFromTheFileOnStandardInput) {
  TempDir dir;
  writeFile(dir.at("test.zip"), randomBytes(20000, 3));
  ASSERT_EQ(waitForExit(startTool({"encode", "test.zip"}, dir.path(), -1)), 0);
  std::string second = readFile(dir.at("TEST.P02"));
  const size_t lineStart = second.find('\n', second.find('\n') + 1) + 1;
  second.erase(lineStart, second.find('\n', lineStart) + 1 - lineStart);
  writeFile(dir.at("mail.txt"), readFile(dir.at("TEST.P01")) + second +
                                    readFile(dir.at("TEST.P03")));
  ASSERT_EQ(waitForExit(startTool({"decode", "mail.txt"}, dir.path(), -1)), 2);
  ASSERT_NE(readFile(dir.at("test.err")), "");

  const int input = ::open(dir.at("test.zip").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  EXPECT_EQ(
      waitForExit(startTool({"correct", "-", "test.err"}, dir.path(), input)),
      0);
  ::close(input);
  EXPECT_NE(readFile(dir.at("test.cor")), "");
}

// A run that waits for its input is ended by each stop signal with 128 +
// the signal, and leaves nothing behind.
TEST(Kolvex7pProgram, AStopSignalEndsTheRunWithItsExitCode) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    TempDir dir;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = startTool({"decode", "-"}, dir.path(), pipeEnds[0]);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(catchesStopSignals(child));
    ::kill(child, number);
    EXPECT_EQ(waitForExit(child), 128 + number);
    ::close(pipeEnds[1]);
    EXPECT_EQ(listNames(dir.path()), "");
  }
}

// An encode stopped with Ctrl-C while it puts its parts in place removes
// the parts it placed and its work file, and exits 130.
TEST(Kolvex7pProgram, AnInterruptedEncodeLeavesNoParts) {
  TempDir dir;
  writeFile(dir.at("big.bin"), randomBytes(100000, 2));
  const int exitCode =
      runSignalledAtRename({"encode", "big.bin"}, dir.path(), 5, SIGINT);
  if (exitCode == -2) GTEST_SKIP() << "cannot trace a process here";
  EXPECT_EQ(exitCode, 128 + SIGINT);
  EXPECT_EQ(listNames(dir.path()), "big.bin");
}

}  // namespace
