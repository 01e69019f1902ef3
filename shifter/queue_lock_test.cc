/*
 * Tests how lock files are named and how real flock locks are taken, in a fresh directory under
 * /tmp. flock ties a lock to the open file and not to the process, so two QueueLock objects in one
 * process shut each other out as two programs would.
 */
#include "shifter/queue_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace quendel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The search for the dot starts after the last separator of either kind, so the dot in "IN.D" is
// passed over, while "mail.tar.gz" is cut to "mail".
TEST(LockName, BesideTheSpoolFileCutAtItsFirstDot) {
  const struct {
    const char* spoolPath;
    const char* lockName;
  } cases[] = {
      {"D:\\IN\\MAIL.IMP", "D:\\IN\\MAIL.LCK"},
      {"\\IN\\MAILBOX", "\\IN\\MAILBOX.LCK"},
      {"/in/mail.tar.gz", "/in/mail.LCK"},
      {"MAIL.IMP", "MAIL.LCK"},
      {"C:\\IN.D/MAIL.IMP", "C:\\IN.D/MAIL.LCK"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lockName(c.spoolPath), c.lockName) << c.spoolPath;
  }
}

class QueueLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern is copied only afterwards. The
    // lock file is not made here: take() has to create it.
    std::string pattern = "/tmp/quendellockXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    path_ = root_ + "/MAIL.LCK";
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(root_, error);
  }

  std::string root_;
  std::string path_;
  std::string reason_;
};

TEST_F(QueueLockTest, CreatesTheFileWithTheModeTheUmaskGives) {
  // The file is opened with mode 0666, and 0666 & ~027 gives 0640. The umask belongs to the whole
  // process, so it is put back before a failed check can leave the test.
  const mode_t old = umask(027);
  QueueLock lock;
  const LockStatus status = lock.take(path_, milliseconds(0), &reason_);
  umask(old);
  ASSERT_EQ(status, LockStatus::kLocked) << reason_;
  EXPECT_TRUE(lock.held());
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(QueueLockTest, AnotherHolderKeepsItForTheWholeWait) {
  QueueLock first;
  ASSERT_EQ(first.take(path_, milliseconds(0), &reason_), LockStatus::kLocked);
  QueueLock second;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(second.take(path_, milliseconds(200), &reason_), LockStatus::kBusy);
  // take() reports kBusy only once the deadline is reached, its last pause being cut to the time
  // left. 200 is no multiple of 1000, so the reason gives ms.
  EXPECT_GE(Clock::now() - start, milliseconds(200));
  EXPECT_FALSE(second.held());
  EXPECT_EQ(reason_, path_ + ": held by another program for 200 ms");
}

TEST_F(QueueLockTest, AWaitingRunTakesItOnceReleased) {
  auto first = std::make_unique<QueueLock>();
  ASSERT_EQ(first->take(path_, milliseconds(0), &reason_), LockStatus::kLocked);
  std::thread release([&first] {
    std::this_thread::sleep_for(milliseconds(100));
    first.reset();
  });
  QueueLock second;
  EXPECT_EQ(second.take(path_, milliseconds(30'000), &reason_),
            LockStatus::kLocked)
      << reason_;
  // The check above is an EXPECT, so a failed take still gets here; destroying a thread that is
  // not joined would end the program.
  release.join();
}

// The kernel drops the lock of a process that is killed while it holds it.
TEST_F(QueueLockTest, AKilledHolderLeavesItFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The fork comes before the parent opens the lock file, so the two share no open file and the
  // lock is the child's alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QueueLock lock;
    std::string reason;
    if (lock.take(path_, milliseconds(0), &reason) != LockStatus::kLocked) {
      _exit(1);
    }
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  QueueLock lock;
  EXPECT_EQ(lock.take(path_, milliseconds(0), &reason_), LockStatus::kBusy);
  kill(child, SIGKILL);
  int status = 0;
  // Once the child is reaped its files are closed and the lock is gone, so a wait of 0 is enough.
  // The failed take left `lock` holding nothing, so it can be used again.
  waitpid(child, &status, 0);
  EXPECT_EQ(lock.take(path_, milliseconds(0), &reason_), LockStatus::kLocked)
      << reason_;
  close(ready[0]);
  close(ready[1]);
}

// Anything but a regular file in the lock file's place ends the run at
// once: a FIFO is never waited on, a link never followed.
TEST_F(QueueLockTest, SomethingElseInItsPlaceIsASetupFault) {
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& root)> make;
    LockStatus status;
    std::string reason;  // after the path
  } cases[] = {
      {"a directory",
       [](const std::string& p, const std::string&) { fs::create_directory(p); },
       LockStatus::kNotRegularFile, ": not a regular file"},
      {"a FIFO",
       [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); },
       LockStatus::kNotRegularFile, ": not a regular file"},
      {"a link to a file",
       [](const std::string& p, const std::string& root) {
         std::ofstream(root + "/target") << "x";
         fs::create_symlink(root + "/target", p);
       },
       LockStatus::kNotRegularFile, ": not a regular file"},
      {"a link to nothing",
       [](const std::string& p, const std::string& root) {
         fs::create_symlink(root + "/target", p);
       },
       LockStatus::kNotRegularFile, ": not a regular file"},
      {"a missing directory", [](const std::string&, const std::string&) {},
       LockStatus::kCannotOpen, ": No such file or directory"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    std::string path = path_;
    if (c.status == LockStatus::kCannotOpen) path = root_ + "/missing/MAIL.LCK";
    c.make(path, root_);
    QueueLock lock;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(lock.take(path, milliseconds(60'000), &reason_), c.status)
        << c.what;
    // The 60 s wait must not be used up: these faults return before the polling starts.
    EXPECT_LT(Clock::now() - start, milliseconds(5000)) << c.what;
    EXPECT_EQ(reason_, path + c.reason) << c.what;
    EXPECT_FALSE(lock.held()) << c.what;
    // An open that followed the dangling link would leave an empty target. The link to a file has
    // a target of 1 byte, so the size tells the two apart.
    EXPECT_FALSE(fs::exists(root_ + "/target") &&
                 fs::file_size(root_ + "/target") == 0)
        << c.what << ": created through the link";
  }
}

}  // namespace
}  // namespace quendel
