// The lock beside the spool file on the real programs: a run killed while
// it holds the lock leaves the next run free at once, and a lock held by
// another process for longer than the wait ends a run with exit code 1, a
// message on standard error and nothing written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "platform/run_lock.h"
#include "tests/faults/fault_world.h"

namespace kolvex::faults {
namespace {

using fuzz::Snapshot;
using std::chrono::milliseconds;

class LockFaultTest : public ::testing::Test {
 protected:
  std::string lockPath() const { return world_.at("spool/MAIL.LCK"); }

  // True when another process holds the lock now.
  bool lockIsHeld() const {
    RunLock probe;
    return probe.take(lockPath(), milliseconds(0)).code == LockCode::kBusy;
  }

  ProgramWorld world_;
};

// Killed before each of its system calls in turn while it serves a
// request; most of the kills fall while it holds the lock. After each of
// those the next run, on what the killed one left, gets the lock within
// the short wait and sends every part.
TEST_F(LockFaultTest, ARunKilledHoldingTheLockLeavesTheNextOneFree) {
  Snapshot start = world_.snapshot();
  start["files/TEST.ZIP"] = fixture("TEST.ZIP");
  const std::string message = seed("request", "request_parts");
  world_.restore(start);
  ASSERT_EQ(world_.run(message), 0);
  const std::string whole = world_.snapshot().at("spool/MAIL.IMP");

  bool heldAtKill = false;
  world_.setBeforeKill([&] { heldAtKill = lockIsHeld(); });
  int heldKills = 0;
  for (int64_t k = 1;; k += kKillStride) {
    world_.restore(start);
    heldAtKill = false;
    bool finished = false;
    const int exitCode = world_.run(message, k, -1, &finished);
    if (k == 1 && exitCode == kCannotTrace) {
      GTEST_SKIP() << "this machine does not allow tracing a child; "
                      "ALockHolderKilledAtAnyMomentLeavesItFree covers it";
    }
    if (finished) break;
    // Kills at other moments are the kill tests' matter.
    if (!heldAtKill) continue;
    ++heldKills;
    EXPECT_EQ(world_.runShortWait(message), 0) << k << ": " << world_.errors();
    EXPECT_TRUE(world_.snapshot()["spool/MAIL.IMP"].ends_with(whole)) << k;
  }
  EXPECT_GT(heldKills * kKillStride, 20);
}

// Without tracing: the run is killed once it is seen holding the lock.
TEST_F(LockFaultTest, ALockHolderKilledAtAnyMomentLeavesItFree) {
  // The 149 parts of a large file keep the run long enough to be caught.
  fuzz::writeHostFile(world_.at("kolvex.cfg"),
                      "0\n30000\n4092\nspool\\MAIL.IMP\nfiles\\\nSERVB\n"
                      "store\\\n255\nSYSOP\n");
  std::string big(4'000'000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  fuzz::writeHostFile(world_.at("files/BIG.ZIP"), big);
  const std::string message = "SP KOLVEX @ SERVB < USER1\nBIG.ZIP\n/EX\n";
  int caught = 0;
  for (int attempt = 0; attempt < 20 && caught < 3; ++attempt) {
    std::remove(world_.at("spool/MAIL.IMP").c_str());
    const pid_t child = world_.spawn(message);
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline) {
      held = lockIsHeld();
    }
    if (held) kill(child, SIGKILL);
    if (world_.reap(child) == -1) ++caught;
  }
  ASSERT_GT(caught, 0) << "the run was never seen holding the lock";
  std::remove(world_.at("spool/MAIL.IMP").c_str());
  EXPECT_EQ(world_.runShortWait(message), 0) << world_.errors();
  EXPECT_NE(fuzz::readHostFile(world_.at("spool/MAIL.IMP"))
                .find("7+ File: BIG.P95\n"),
            std::string::npos);
}

// Another process keeps the lock past the wait: the message is left as it
// was for the BBS to hand over again, and nothing else changes.
TEST_F(LockFaultTest, ALockHeldPastTheWaitLeavesEverythingUntouched) {
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"a request", seed("request", "request_parts")},
      {"an upload", seed("request", "upload_p01")},
  };
  for (const auto& c : cases) {
    Snapshot start = world_.snapshot();
    start["files/TEST.ZIP"] = fixture("TEST.ZIP");
    start["msg/IN.MSG"] = c.message;
    world_.restore(start);
    RunLock other;
    ASSERT_TRUE(other.take(lockPath(), milliseconds(0)).ok());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(world_.runShortWait(c.message), 1) << c.what;
    EXPECT_GE(std::chrono::steady_clock::now() - begin,
              milliseconds(kShortLockWaitMs))
        << c.what;
    EXPECT_EQ(fuzz::snapshotChanges(start, world_.snapshot()), "") << c.what;
    EXPECT_NE(world_.errors().find(lockPath() + ": held by another run for " +
                                   std::to_string(kShortLockWaitMs) + " ms"),
              std::string::npos)
        << c.what << ": " << world_.errors();
  }
}

TEST_F(LockFaultTest, QuendelMovesNothingWhileTheLockIsHeld) {
  Snapshot start = world_.snapshot();
  start["QUENDEL.CFG"] = "spool\\MAIL.IMP\n";
  start["spool/MAIL.001"] = "waiting messages\n";
  world_.restore(start);
  RunLock other;
  ASSERT_TRUE(other.take(lockPath(), milliseconds(0)).ok());
  EXPECT_EQ(world_.runQuendelShortWait(), 1);
  EXPECT_EQ(fuzz::snapshotChanges(start, world_.snapshot()), "");
  // Quendel's log line of the refusal, on standard error too.
  EXPECT_EQ(world_.errors(),
            "quendel: done=refused exit=1 why=\"cannot lock the spool queue: " +
                lockPath() +
                ": held by another program for 1500 ms; nothing moved\"\n");
  other.release();
  EXPECT_EQ(world_.runQuendelShortWait(), 0);
  EXPECT_EQ(fuzz::readHostFile(world_.at("spool/MAIL.IMP")),
            "waiting messages\n");
}

}  // namespace
}  // namespace kolvex::faults
