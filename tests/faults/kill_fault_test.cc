// The kolvex program killed (SIGKILL) before each of its system calls in
// turn while it stores an upload, joins the parts and applies a correction:
// every stored file keeps its old or its new content, no decoded file lies
// half written under its name, nothing is lost, and the next run completes
// the work and removes the killed run's work files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/upload_record.h"
#include "tests/faults/fault_world.h"

namespace kolvex::faults {
namespace {

using fuzz::Snapshot;

// The server's records of arrivals and joins carry when they happened, and
// a killed run may have added its own before the rerun added another: the
// newest record must say what the unkilled run's says, but for the time.
std::string withoutTimes(const std::string& path, const std::string& text) {
  if (path.ends_with(kJoinJournalName)) {
    std::string entries;
    for (JoinedFile joined : parseJoinJournal(text)) {
      joined.when = 0;
      entries = formatJoinedFile(joined);  // the newest
    }
    return entries;
  }
  std::vector<UploaderRecord> records = parseUploaderRecords(text);
  if (records.empty()) return {};
  records.back().time = 0;
  return formatUploaderRecord(records.back());
}

bool sameStoredFile(const std::string& path, const std::string& done,
                    const Snapshot& again) {
  if (again.count(path) != 1) return false;
  if (isUploadRecordName(path)) {
    return withoutTimes(path, again.at(path)) == withoutTimes(path, done);
  }
  return again.at(path) == done;
}

constexpr char kParts[][9] = {"TEST.P01", "TEST.P02", "TEST.P03"};

class KillTest : public ::testing::Test {
 protected:
  // Stores the uploads, as a server run each, and keeps the world.
  Snapshot storeUploads(const std::vector<std::string>& uploads) {
    for (const std::string& upload : uploads) {
      EXPECT_EQ(world_.run(seed("request", upload)), 0) << upload;
    }
    fuzz::writeHostFile(world_.at("spool/MAIL.IMP"), "");
    std::remove(world_.at("spool/MAIL.IMP").c_str());
    return world_.snapshot();
  }

  // The world after an unkilled run on `message` from `start`.
  Snapshot finalState(const Snapshot& start, const std::string& message) {
    world_.restore(start);
    EXPECT_EQ(world_.run(message), 0);
    return world_.snapshot();
  }

  // Kills a run on `message` before each of its system calls in turn,
  // checks the world with `check`, then runs again unkilled and expects
  // the world the unkilled run leaves.
  template <typename Check>
  void killAtEverySyscall(const Snapshot& start, const std::string& message,
                          Check check) {
    const Snapshot done = finalState(start, message);
    int killed = 0;
    for (int64_t k = 1;; k += kKillStride) {
      world_.restore(start);
      bool finished = false;
      const int exitCode = world_.run(message, k, -1, &finished);
      if (k == 1 && exitCode == kCannotTrace) {
        GTEST_SKIP() << "this machine does not allow tracing a child";
      }
      if (finished) break;
      ++killed;
      const Snapshot after = world_.snapshot();
      check(after, k);
      EXPECT_EQ(world_.run(message), 0) << k;
      const Snapshot again = world_.snapshot();
      // The rerun removed the killed run's work files with its own.
      EXPECT_FALSE(fuzz::holdsWorkFile(again)) << k;
      for (const auto& [path, content] : done) {
        if (path.starts_with("files/") || path.starts_with("store/")) {
          EXPECT_TRUE(sameStoredFile(path, content, again))
              << "after a rerun from the kill at system call " << k << ": "
              << path;
        }
      }
    }
    EXPECT_GT(killed * kKillStride, 20);
    kills_ += killed;
  }

  // The number of kills, for the test report.
  void TearDown() override { RecordProperty("kills", kills_); }

  ProgramWorld world_;
  int kills_ = 0;
};

bool holds(const Snapshot& entries, const std::string& path) {
  return entries.count(path) == 1;
}

TEST_F(KillTest, StoringAnUploadKeepsTheOldOrTheNewPart) {
  const std::string message = seed("request", "upload_p01");
  const Snapshot empty = world_.snapshot();
  const std::string stored = finalState(empty, message).at("store/TEST.P01");

  killAtEverySyscall(empty, message, [&](const Snapshot& after, int64_t k) {
    if (holds(after, "store/TEST.P01")) {
      EXPECT_EQ(after.at("store/TEST.P01"), stored) << k;
    }
  });

  Snapshot older = empty;
  older["store/TEST.P01"] = "an older upload of the same name\n";
  killAtEverySyscall(older, message, [&](const Snapshot& after, int64_t k) {
    ASSERT_TRUE(holds(after, "store/TEST.P01")) << k;
    const std::string& now = after.at("store/TEST.P01");
    EXPECT_TRUE(now == stored || now == older.at("store/TEST.P01")) << k;
  });
}

// The decoded file is whole whenever it is there, and whenever a part is
// gone.
void expectNothingLost(const Snapshot& start, const Snapshot& after,
                       const std::string& decoded, int64_t k) {
  const bool joined = holds(after, "files/test.zip");
  if (joined) {
    EXPECT_EQ(after.at("files/test.zip"), decoded) << k;
  }
  for (const char* part : kParts) {
    const std::string path = std::string("store/") + part;
    if (holds(start, path) && !holds(after, path)) {
      EXPECT_TRUE(joined) << "part " << part << " gone without the file, " << k;
    }
  }
  for (const auto& [path, content] : after) {
    if (path.starts_with("files/") && path != "files/test.zip") {
      EXPECT_TRUE(path.ends_with(".$$$")) << path << " " << k;
    }
  }
}

TEST_F(KillTest, JoiningLeavesTheFileWholeOrThePartsInPlace) {
  const Snapshot start = storeUploads({"upload_p01", "upload_p02"});
  const std::string message = seed("request", "upload_p03");
  const std::string decoded = fixture("TEST.ZIP");
  ASSERT_EQ(finalState(start, message).at("files/test.zip"), decoded);
  killAtEverySyscall(start, message, [&](const Snapshot& after, int64_t k) {
    expectNothingLost(start, after, decoded, k);
    for (const char* part : kParts) {
      const std::string path = std::string("store/") + part;
      if (holds(after, path) && holds(start, path)) {
        EXPECT_EQ(after.at(path), start.at(path)) << path << " " << k;
      }
    }
  });
}

// An older file of the decoded file's name is replaced in one step: it is
// the old or the new file at every moment.
TEST_F(KillTest, JoiningOverAnOlderFileKeepsOneOfThemWhole) {
  Snapshot start = storeUploads({"upload_p01", "upload_p02"});
  start["files/test.zip"] = "an older test.zip\n";  // dated 1995, older
  const std::string message = seed("request", "upload_p03");
  const std::string decoded = fixture("TEST.ZIP");
  ASSERT_EQ(finalState(start, message).at("files/test.zip"), decoded);
  killAtEverySyscall(start, message, [&](const Snapshot& after, int64_t k) {
    ASSERT_TRUE(holds(after, "files/test.zip")) << k;
    const std::string& now = after.at("files/test.zip");
    EXPECT_TRUE(now == decoded || now == start.at("files/test.zip")) << k;
    for (const char* part : kParts) {
      const std::string path = std::string("store/") + part;
      if (holds(start, path) && !holds(after, path)) {
        EXPECT_EQ(now, decoded) << path << " gone, " << k;
      }
    }
  });
}

TEST_F(KillTest, CorrectionRewriteKeepsEveryPartWhole) {
  Snapshot start = world_.snapshot();
  for (const char* part : kParts) {
    start[std::string("store/") + part] =
        fixture(std::string("correction/") + part);
  }
  const std::string message = seed("request", "correction_upload");
  const std::string decoded = fixture("TEST.ZIP");
  ASSERT_EQ(finalState(start, message).at("files/test.zip"), decoded);
  killAtEverySyscall(start, message, [&](const Snapshot& after, int64_t k) {
    expectNothingLost(start, after, decoded, k);
    for (const char* part : kParts) {
      const std::string path = std::string("store/") + part;
      if (!holds(after, path) || after.at(path) == start.at(path)) continue;
      // Written anew: the header first, the footer last, nothing cut.
      const std::string& now = after.at(path);
      EXPECT_TRUE(now.starts_with(" go_7+. ")) << path << " " << k;
      const size_t lastLine = now.rfind('\n', now.size() - 2);
      EXPECT_TRUE(now.ends_with("\n") &&
                  now.compare(lastLine + 1, 9, " stop_7+.") == 0)
          << path << " " << k;
    }
  });
}

// A request killed while the encoder writes its three parts: the spool
// file holds the start of what a whole run writes, and nothing else
// changes.
TEST_F(KillTest, RequestLeavesOnlyTheStartOfItsMessages) {
  Snapshot start = world_.snapshot();
  start["files/TEST.ZIP"] = fixture("TEST.ZIP");
  const std::string message = seed("request", "request_parts");
  const std::string whole = finalState(start, message).at("spool/MAIL.IMP");
  ASSERT_NE(whole.find("TEST.P03"), std::string::npos);
  killAtEverySyscall(start, message, [&](const Snapshot& after, int64_t k) {
    // A kill during the path test leaves its empty test file.
    Snapshot rest = fuzz::withoutWorkFiles(after);
    if (holds(after, "spool/MAIL.IMP")) {
      EXPECT_TRUE(whole.starts_with(after.at("spool/MAIL.IMP"))) << k;
      rest.erase("spool/MAIL.IMP");
    }
    Snapshot expected = start;
    expected["msg/IN.MSG"] = message;
    EXPECT_EQ(fuzz::snapshotChanges(expected, rest), "") << k;
  });
}

// Quendel killed before each of its system calls while it shifts three
// overflow files: every file is still there exactly once, under one name.
TEST_F(KillTest, ShiftingNeverLosesOrDoublesAFile) {
  Snapshot start = world_.snapshot();
  start["QUENDEL.CFG"] = "spool\\MAIL.IMP\n";
  for (const char* name : {"MAIL.001", "MAIL.002", "MAIL.003"}) {
    start[std::string("spool/") + name] = std::string("messages of ") + name;
  }
  // The empty lock file that a run creates beside the spool file is no
  // message.
  auto contents = [](const Snapshot& entries) {
    std::vector<std::string> all;
    for (const auto& [path, content] : entries) {
      if (content == "<dir>") continue;
      if (path == "spool/MAIL.LCK" && content.empty()) continue;
      all.push_back(content);
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  world_.restore(start);
  ASSERT_EQ(world_.runQuendel(), 0);
  ASSERT_EQ(world_.snapshot().at("spool/MAIL.IMP"), "messages of MAIL.001");
  for (int64_t k = 1;; k += kKillStride) {
    world_.restore(start);
    bool finished = false;
    const int exitCode = world_.runQuendel(k, &finished);
    if (k == 1 && exitCode == kCannotTrace) {
      GTEST_SKIP() << "this machine does not allow tracing a child";
    }
    if (finished) break;
    ++kills_;
    EXPECT_EQ(contents(world_.snapshot()), contents(start)) << k;
  }
  EXPECT_GT(kills_ * kKillStride, 20);
}

}  // namespace
}  // namespace kolvex::faults
