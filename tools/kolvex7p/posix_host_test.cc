#include "tools/kolvex7p/posix_host.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "testing/test_util.h"

namespace kolvex::tool {
namespace {

// The exit status of a child process that runs `body` with the stop
// signals caught; -1 when it did not exit.
int exitOfChild(void (*body)(StopSignals&)) {
  const pid_t child = ::fork();
  if (child == 0) {
    StopSignals signals;
    body(signals);
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child ||
      !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// A stop signal ends a run that holds no unfinished file at once, with
// 128 + the signal; one that holds such files is told at its next step.
TEST(StopSignals, EndAFreeRunAtOnceAndTellAHoldingOne) {
  EXPECT_EQ(exitOfChild([](StopSignals&) { ::raise(SIGHUP); }), 128 + SIGHUP);
  EXPECT_EQ(exitOfChild([](StopSignals&) { ::raise(SIGTERM); }),
            128 + SIGTERM);
  EXPECT_EQ(exitOfChild([](StopSignals& signals) {
              signals.holdUnfinished(true);
              ::raise(SIGINT);
              if (signals.signal() != SIGINT) ::_exit(3);
              signals.holdUnfinished(false);
              ::_exit(7);
            }),
            7);
}

// Work beside the command runs with the stop signals blocked, so that a
// signal always reaches the command's thread; the command's own mask is
// left as it was.
TEST(RunBeside, KeepsTheStopSignalsFromTheWork) {
  PosixHost host;
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  sigset_t inWork;
  sigemptyset(&inWork);
  {
    std::unique_ptr<BesideTask> task = host.runBeside(
        [&inWork] { ::pthread_sigmask(SIG_SETMASK, nullptr, &inWork); });
    ASSERT_NE(task, nullptr);
  }  // joined here
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(sigismember(&inWork, number), 1) << number;
  }
  sigset_t after;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(sigismember(&after, number), sigismember(&before, number));
  }
}

// Only regular files are read, and a FIFO without waiting for a writer.
TEST(ReadHostFile, ReadsRegularFilesOnly) {
  testing::TempDir directory;
  PosixHost host;
  testing::writeFile(directory.at("file"), "content");
  ASSERT_EQ(::mkfifo(directory.at("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    int64_t maxBytes;
    std::string error;
  } cases[] = {
      {"file", 7, ""},
      {"file", 6, "larger than 6 bytes"},
      {"fifo", 100, "not a regular file"},
      {"", 100, "not a regular file"},
      {"missing", 100, "No such file or directory"},
  };
  for (const auto& c : cases) {
    HostFile file;
    std::string error;
    EXPECT_EQ(host.readFile(directory.at(c.name), c.maxBytes, &file, &error),
              c.error.empty())
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(file.bytes, "content");
    }
  }
}

}  // namespace
}  // namespace kolvex::tool
