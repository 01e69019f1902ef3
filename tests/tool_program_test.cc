// The built kolvex-7p as a user meets it at a shell: standard input as an
// input, and the stop signals of a terminal, a hang-up and a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// kolvex-7p with `arguments`, started in `directory` with standard input
// from `input` (a descriptor) and its output to files there.
pid_t startTool(const std::vector<std::string>& arguments,
                const std::string& directory, int input) {
  std::vector<char*> argv{const_cast<char*>(KOLVEX7P_PROGRAM)};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open("/dev/null", O_WRONLY);
    if (out < 0 || ::chdir(directory.c_str()) != 0 ||
        ::dup2(input, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(out, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    ::execv(KOLVEX7P_PROGRAM, argv.data());
    ::_exit(127);
  }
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

}  // namespace
