/*
 * Checks how the lock file is named and how RunLock takes, holds, hands over and loses its lock,
 * on files in temporary directories. Rival runs can mostly be played by two RunLock objects in one
 * process, because flock ties a lock to the opening of the file and each take() opens it anew.
 * Only the test of a killed holder needs a real second process. The last test puts other things in
 * the lock file's place and expects a quick refusal that changes nothing.
 */
#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "testing/test_util.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The cut is at the first dot of the file name, not the last: "mail.tar.gz" gives "mail.LCK".
TEST(LockPathFor, BesideTheSpoolFileCutAtItsFirstDot) {
  const struct {
    const char* spoolPath;
    const char* lockPath;
  } cases[] = {
      {"\\SPOOL\\MAIL.IMP", "\\SPOOL\\MAIL.LCK"},
      {"D:\\IN\\MAILBOX", "D:\\IN\\MAILBOX.LCK"},
      {"/var/spool/kolvex/kolvex.imp", "/var/spool/kolvex/kolvex.LCK"},
      {"spool/mail.tar.gz", "spool/mail.LCK"},
      {"MAIL.IMP", "MAIL.LCK"},
      // A dot in a directory stays: the lock never leaves the spool
      // file's directory.
      {"\\IN.D\\MAIL.IMP", "\\IN.D\\MAIL.LCK"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lockPathFor(c.spoolPath), c.lockPath) << c.spoolPath;
  }
}

class RunLockTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.at("MAIL.LCK"); }

  testing::TempDir dir_;
};

TEST_F(RunLockTest, CreatesTheFileWithTheModeTheUmaskGives) {
  // The umask belongs to the whole process, so it is put back before an ASSERT can leave the test.
  // The file is asked for with 0666, and 0666 without the bits of 027 is 0640.
  const mode_t old = umask(027);
  RunLock lock;
  const LockStatus status = lock.take(path(), milliseconds(0));
  umask(old);
  ASSERT_TRUE(status.ok()) << status.detail;
  EXPECT_TRUE(lock.held());
  struct stat info;
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(info.st_size, 0);
}

TEST_F(RunLockTest, WithoutCreationAMissingFileIsNotMade) {
  RunLock lock;
  const LockStatus status =
      lock.take(path(), milliseconds(0), LockFileCreation::kNever);
  EXPECT_EQ(status.code, LockCode::kCannotOpen);
  EXPECT_EQ(status.detail, path() + ": No such file or directory");
  EXPECT_FALSE(testing::fileExists(path()));
}

TEST_F(RunLockTest, AnotherHolderKeepsItForTheWholeWait) {
  RunLock first;
  ASSERT_TRUE(first.take(path(), milliseconds(0)).ok());
  RunLock second;
  const Clock::time_point start = Clock::now();
  const LockStatus status = second.take(path(), milliseconds(200));
  // The clock starts before take() sets its deadline, so the full 200 ms must have passed. As 200
  // is no multiple of 1000, the message gives milliseconds, not seconds.
  EXPECT_GE(Clock::now() - start, milliseconds(200));
  EXPECT_EQ(status.code, LockCode::kBusy);
  EXPECT_EQ(status.detail, path() + ": held by another run for 200 ms");
  EXPECT_FALSE(second.held());

  first.release();
  EXPECT_TRUE(second.take(path(), milliseconds(0)).ok());
}

TEST_F(RunLockTest, AWaitingRunTakesItOnceReleased) {
  RunLock first;
  ASSERT_TRUE(first.take(path(), milliseconds(0)).ok());
  std::thread release([&first] {
    std::this_thread::sleep_for(milliseconds(100));
    first.release();
  });
  RunLock second;
  // The wait is far longer than the 100 ms of the holder, to allow for a slow machine. Tries are
  // at most about 10 ms apart, so the lock is found soon after its release.
  const LockStatus status = second.take(path(), milliseconds(30'000));
  // Joined before the result is checked: the thread uses `first`, and destroying a thread that is
  // still joinable would end the program.
  release.join();
  EXPECT_TRUE(status.ok()) << status.detail;
}

TEST_F(RunLockTest, AMovedLockStaysHeldUntilItsLastOwnerGoes) {
  auto owner = std::make_unique<RunLock>();
  ASSERT_TRUE(owner->take(path(), milliseconds(0)).ok());
  // The move leaves -1 in the old owner, so its destructor closes nothing and the lock stays.
  RunLock moved = std::move(*owner);
  owner.reset();
  RunLock other;
  EXPECT_EQ(other.take(path(), milliseconds(0)).code, LockCode::kBusy);
  // Assigning an empty lock releases the one held before.
  moved = RunLock();
  EXPECT_TRUE(other.take(path(), milliseconds(0)).ok());
}

// The kernel drops the lock of a process that is killed while holding it.
TEST_F(RunLockTest, AKilledHolderLeavesItFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunLock lock;
    if (!lock.take(path(), milliseconds(0)).ok()) _exit(1);
    (void)!write(ready[1], "x", 1);
    // Keeps the child alive with the lock until it is killed.
    pause();
    _exit(0);
  }
  char signal = 0;
  // The byte is sent only after the child has the lock; without this wait the next take() could
  // come first and succeed.
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  RunLock lock;
  EXPECT_EQ(lock.take(path(), milliseconds(0)).code, LockCode::kBusy);
  kill(child, SIGKILL);
  int status = 0;
  // The child must be gone before the next try, which with a wait of 0 is made only once: its
  // descriptors are closed by the time it can be waited for.
  waitpid(child, &status, 0);
  const LockStatus taken = lock.take(path(), milliseconds(0));
  EXPECT_TRUE(taken.ok()) << taken.detail;
  close(ready[0]);
  close(ready[1]);
}

// Anything but a regular file in the lock file's place ends the wait at
// once: a FIFO is never waited on, a link never followed.
TEST(RunLock, SomethingElseInItsPlaceIsASetupFault) {
  using Make = std::function<void(const testing::TempDir&)>;
  const struct {
    const char* what;
    Make make;
    const char* lockPath;  // below the directory
    LockCode code;
    const char* why;
  } cases[] = {
      {"a directory",
       [](const testing::TempDir& d) { fs::create_directory(d.at("MAIL.LCK")); },
       "MAIL.LCK", LockCode::kNotRegularFile, "not a regular file"},
      {"a FIFO",
       [](const testing::TempDir& d) {
         ASSERT_EQ(mkfifo(d.at("MAIL.LCK").c_str(), 0600), 0);
       },
       "MAIL.LCK", LockCode::kNotRegularFile, "not a regular file"},
      {"a link to a file",
       [](const testing::TempDir& d) {
         testing::writeFile(d.at("TARGET"), "x");
         fs::create_symlink(d.at("TARGET"), d.at("MAIL.LCK"));
       },
       "MAIL.LCK", LockCode::kNotRegularFile, "not a regular file"},
      {"a link to nothing",
       [](const testing::TempDir& d) {
         // Opening with O_CREAT would create TARGET through such a link if the link were followed.
         fs::create_symlink(d.at("TARGET"), d.at("MAIL.LCK"));
       },
       "MAIL.LCK", LockCode::kNotRegularFile, "not a regular file"},
      {"a link to a device",
       [](const testing::TempDir& d) {
         fs::create_symlink("/dev/null", d.at("MAIL.LCK"));
       },
       "MAIL.LCK", LockCode::kNotRegularFile, "not a regular file"},
      {"a missing directory", [](const testing::TempDir&) {},
       "missing/MAIL.LCK", LockCode::kCannotOpen, "No such file or directory"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    c.make(dir);
    const std::string path = dir.at(c.lockPath);
    const std::string before = testing::listNames(dir.path());
    RunLock lock;
    const Clock::time_point start = Clock::now();
    // A minute is allowed but under five seconds expected: these faults end take() at the opening,
    // before it starts to wait for the lock.
    const LockStatus status = lock.take(path, milliseconds(60'000));
    EXPECT_LT(Clock::now() - start, milliseconds(5000)) << c.what;
    EXPECT_EQ(status.code, c.code) << c.what;
    EXPECT_EQ(status.detail, path + ": " + c.why) << c.what;
    EXPECT_FALSE(lock.held()) << c.what;
    EXPECT_EQ(testing::listNames(dir.path()), before) << c.what;
    // The linked file holds "x", so an empty TARGET can only have been made, or emptied, by
    // take().
    EXPECT_FALSE(fs::exists(dir.at("TARGET")) &&
                 testing::readFile(dir.at("TARGET")).empty())
        << c.what << ": created through the link";
  }
}

}  // namespace
}  // namespace kolvex
