// Whole runs and the lock beside the spool file: taken once kolvex.cfg is
// read, held to the end, and a run that cannot get it writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "driver/run.h"
#include "platform/run_lock.h"
#include "server/run_context.h"
#include "testing/server_world.h"

namespace kolvex {
namespace {

using std::chrono::milliseconds;
using testing::FakeHandlers;
using testing::requestMessage;
using testing::ServerWorld;

// The lock is tried from inside the encodeFile handler, because that handler runs in the middle of
// runServer; a check before or after the run could not show that the run holds the lock while it
// works.
TEST(RunUnderLock, HeldFromTheConfigurationToTheEndOfTheRun) {
  ServerWorld world;
  world.writeRequest(requestMessage("X.ZIP"));
  std::string during;
  Handlers handlers = FakeHandlers().handlers();
  handlers.encodeFile = [&](RunContext&, std::string_view) {
    RunLock other;
    // With a wait of 0 ms the attempt fails at once instead of waiting for a run that cannot end
    // before this handler returns.
    during = other.take(world.at("spool/MAIL.LCK"), milliseconds(0)).detail;
    // A negative status other than -8 makes the run write an error reply, which the check on the
    // spool text needs; the exit code stays 0.
    return kFileNotFound;
  };
  EXPECT_EQ(world.run(handlers), 0);
  EXPECT_EQ(during, world.at("spool/MAIL.LCK") + ": held by another run");
  // The reply was written under the lock; the lock file stays, empty.
  EXPECT_NE(world.spoolText(), "");
  EXPECT_EQ(testing::readFile(world.at("spool/MAIL.LCK")), "");
  // The file still exists after the run, so only a new take() can show that the lock itself was
  // given up.
  RunLock after;
  EXPECT_TRUE(after.take(world.at("spool/MAIL.LCK"), milliseconds(0)).ok());
}

// The run must compete for the existing mail.lck. If it made its own MAIL.LCK it would get a lock
// of its own, and two runs could write to the spool file at once; the final listing would then
// hold a second name.
TEST(RunUnderLock, TheLockFileIsFoundInAnyCaseBesideTheSpoolFile) {
  ServerWorld world;
  world.writeRequest(requestMessage("X.ZIP"));
  testing::writeFile(world.at("spool/mail.lck"), "");
  RunLock other;
  ASSERT_TRUE(other.take(world.at("spool/mail.lck"), milliseconds(0)).ok());
  FakeHandlers fake;
  EXPECT_EQ(world.run(fake.handlers()), 1);
  EXPECT_EQ(testing::listNames(world.at("spool")), "mail.lck");
}

// Whatever the message and the settings, a run that cannot get the lock
// changes nothing: the BBS keeps the message for a later run.
TEST(RunUnderLock, WithoutTheLockNothingIsWritten) {
  // The cases would part ways later in a run: serving, storing, a refused setting, a full queue.
  // The lock has to stop them all before that point.
  const struct {
    const char* what;
    std::string title;
    std::string settings;
  } cases[] = {
      {"a request", "X.ZIP", testing::kStandardSettings},
      {"an upload", "X.P01", testing::kStandardSettings},
      {"a setting holding a dot", "X.ZIP",
       "0\n9424\n4092\n\\spool\\MAIL.IMP\n\\files.d\\\nHOMEBBS\n\\store\\\n"
       "255\nSYSOP\n"},
      {"a full queue", "X.ZIP @ OTHERBBS",
       "1\n9424\n4092\n\\spool\\MAIL.IMP\n\\files\\\nHOMEBBS\n\\store\\\n"
       "1\nSYSOP\n"},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    world.writeConfiguration(c.settings);
    world.writeRequest(requestMessage(c.title, " go_7+. ...\n"));
    testing::writeFile(world.at("spool/MAIL.001"), "waiting\n");
    RunLock other;
    ASSERT_TRUE(other.take(world.at("spool/MAIL.LCK"), milliseconds(0)).ok());
    // The short wait keeps the test quick, and its length comes back in the expected text as "for
    // 100 ms".
    world.host().setLockWait(milliseconds(100));
    // Taken after `other` has the lock, so that the lock file it made belongs to both trees.
    const std::string before = world.tree();
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 1) << c.what;
    EXPECT_EQ(fake.callNames(), "") << c.what;
    EXPECT_EQ(world.tree(), before) << c.what;
    EXPECT_EQ(world.console().text(), "") << c.what;
    EXPECT_EQ(world.lastRun().input, nullptr) << c.what;
    EXPECT_EQ(world.lastRun().facts.why,
              "the lock cannot be taken: " + world.at("spool/MAIL.LCK") +
                  ": held by another run for 100 ms; the message is left for "
                  "a later run")
        << c.what;
  }
}

// The lock file cannot be made: a setup fault that ends the run at once.
TEST(RunUnderLock, ALockFileThatCannotBeMadeEndsTheRun) {
  const struct {
    const char* what;
    void (*setUp)(ServerWorld&);
    // Kept per case because the lock follows the spool path of setting 4: \none\MAIL.IMP gives
    // none/MAIL.LCK.
    const char* lockPath;  // below the world
    const char* why;
  } cases[] = {
      {"a directory in its place",
       [](ServerWorld& w) { testing::makeDirectory(w.at("spool/MAIL.LCK")); },
       "spool/MAIL.LCK", "not a regular file"},
      {"a spool path without a directory",
       [](ServerWorld& w) {
         w.writeConfiguration(
             "0\n9424\n4092\n\\none\\MAIL.IMP\n\\files\\\nHOMEBBS\n"
             "\\store\\\n255\nSYSOP\n");
       },
       "none/MAIL.LCK", "No such file or directory"},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    world.writeRequest(requestMessage("X.ZIP"));
    c.setUp(world);
    // A run that mistook this fault for a held lock would wait out the 60 s and fail the 5 s limit
    // below.
    world.host().setLockWait(milliseconds(60'000));
    const std::string before = world.tree();
    FakeHandlers fake;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(world.run(fake.handlers()), 1) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000))
        << c.what;
    EXPECT_EQ(fake.callNames(), "") << c.what;
    EXPECT_EQ(world.tree(), before) << c.what;
    // The wording differs from "cannot be taken", which is kept for a lock that another run holds.
    EXPECT_EQ(world.lastRun().facts.why, "the lock file cannot be opened: " +
                                             world.at(c.lockPath) + ": " +
                                             c.why)
        << c.what;
  }
}

}  // namespace
}  // namespace kolvex
