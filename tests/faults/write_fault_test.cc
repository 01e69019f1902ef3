// Whole server runs on a disk that fills up after every possible number of
// bytes: the storage directory, the file directory, the spool file, or all
// of them at once. A store that cannot be written whole is a "Write Error";
// no stored part or decoded file is ever left cut short but looking whole;
// and once there is room again, the same message completes the work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "platform/fault_file_system.h"
#include "tests/faults/fault_world.h"

namespace kolvex::faults {
namespace {

using fuzz::ScratchWorld;
using fuzz::Snapshot;

constexpr char kParts[][9] = {"TEST.P01", "TEST.P02", "TEST.P03"};

bool holds(const Snapshot& entries, const std::string& path) {
  return entries.count(path) == 1;
}

bool inDirectory(const std::string& hostPath, const ScratchWorld& world,
                 const char* directory) {
  return hostPath.starts_with(world.at(directory));
}

// The disk of everything but the spool directory, or of one directory.
auto allButSpool(const ScratchWorld& world) {
  return [&world](const std::string& path) {
    return !inDirectory(path, world, "spool/");
  };
}
auto only(const ScratchWorld& world, const char* directory) {
  return [&world, directory](const std::string& path) {
    return inDirectory(path, world, directory);
  };
}

// A part that is there holds what a whole run stores, or what was there.
void expectWholeParts(const Snapshot& before, const Snapshot& after,
                      const Snapshot& stored, int64_t budget) {
  for (const char* part : kParts) {
    const std::string path = std::string("store/") + part;
    if (!holds(after, path)) continue;
    const std::string& now = after.at(path);
    const bool old = holds(before, path) && now == before.at(path);
    const bool whole = holds(stored, path) && now == stored.at(path);
    EXPECT_TRUE(old || whole) << path << " after a full disk at " << budget;
  }
}

// The decoded file is whole when it is there, and whenever a part that was
// stored is gone.
void expectNothingLost(const Snapshot& before, const Snapshot& after,
                       int64_t budget) {
  const bool joined = holds(after, "files/test.zip");
  if (joined) {
    EXPECT_EQ(after.at("files/test.zip"), fixture("TEST.ZIP")) << budget;
  }
  for (const char* part : kParts) {
    const std::string path = std::string("store/") + part;
    if (holds(before, path) && !holds(after, path)) {
      EXPECT_TRUE(joined) << path << " gone at " << budget;
    }
  }
  EXPECT_FALSE(fuzz::holdsWorkFile(after)) << budget;
}

class WriteFaultTest : public ::testing::Test {
 protected:
  // The number of full disks tried, for the test report.
  void TearDown() override { RecordProperty("cases", cases_); }

  // A fresh world with these uploads stored, run by run.
  std::unique_ptr<ScratchWorld> worldWith(
      const std::vector<std::string>& uploads) {
    auto world = std::make_unique<ScratchWorld>();
    for (const std::string& upload : uploads) {
      EXPECT_EQ(world->runOn(seed("request", upload)), 0) << upload;
    }
    std::remove(world->at("spool/MAIL.IMP").c_str());
    return world;
  }

  int cases_ = 0;
};

TEST_F(WriteFaultTest, UploadOnAFullStorageDiskIsAWriteError) {
  const std::string message = seed("request", "upload_p01");
  const Snapshot stored = worldWith({"upload_p01"})->worldSnapshot();
  const int64_t size = static_cast<int64_t>(stored.at("store/TEST.P01").size());
  for (const bool older : {false, true}) {
    for (int64_t budget = 0; budget <= size + 8; ++budget, ++cases_) {
      auto world = worldWith({});
      if (older) {
        fuzz::writeHostFile(world->at("store/TEST.P01"), "an older upload\n");
      }
      const Snapshot before = world->worldSnapshot();
      FullDiskFileSystem disk(world->fileSystem(), allButSpool(*world), budget);
      ASSERT_EQ(world->runOn(message, disk), 0);
      const Snapshot after = world->worldSnapshot();
      expectWholeParts(before, after, stored, budget);
      EXPECT_FALSE(fuzz::holdsWorkFile(after)) << budget;
      const std::string spool = fuzz::readHostFile(world->at("spool/MAIL.IMP"));
      if (budget >= size) {
        EXPECT_EQ(after.at("store/TEST.P01"), stored.at("store/TEST.P01"));
        EXPECT_EQ(spool, "") << budget;
      } else {
        EXPECT_NE(spool.find("\nWrite Error\n"), std::string::npos) << budget;
        EXPECT_EQ(holds(after, "store/TEST.P01"), older) << budget;
      }
    }
  }
}

TEST_F(WriteFaultTest, JoinOnAFullFileDiskKeepsTheParts) {
  const std::string message = seed("request", "upload_p03");
  const std::string decoded = fixture("TEST.ZIP");
  const int64_t size = static_cast<int64_t>(decoded.size());
  for (int64_t budget = 0; budget <= size + 8; ++budget, ++cases_) {
    auto world = worldWith({"upload_p01", "upload_p02"});
    FullDiskFileSystem disk(world->fileSystem(), only(*world, "files/"),
                            budget);
    ASSERT_EQ(world->runOn(message, disk), 0);
    const Snapshot after = world->worldSnapshot();
    EXPECT_FALSE(fuzz::holdsWorkFile(after)) << budget;
    if (budget >= size) {
      EXPECT_EQ(after.at("files/test.zip"), decoded);
      EXPECT_FALSE(holds(after, "store/TEST.P01")) << budget;
      continue;
    }
    EXPECT_FALSE(holds(after, "files/test.zip")) << budget;
    for (const char* part : kParts) {
      EXPECT_TRUE(holds(after, std::string("store/") + part)) << budget;
    }
    const std::string spool = fuzz::readHostFile(world->at("spool/MAIL.IMP"));
    EXPECT_NE(spool.find("\nWrite Error\n"), std::string::npos) << budget;
    ASSERT_EQ(world->runOn(message), 0);
    EXPECT_EQ(fuzz::readHostFile(world->at("files/test.zip")), decoded)
        << "the join again, with room, from " << budget;
  }
}

TEST_F(WriteFaultTest, CorrectionOnAFullStorageDiskKeepsEveryPartWhole) {
  const std::string message = seed("request", "correction_upload");
  auto damagedWorld = [] {
    auto world = std::make_unique<ScratchWorld>();
    for (const char* part : kParts) {
      world->copyFixture(std::string("correction/") + part,
                         std::string("store/") + part);
    }
    return world;
  };
  int64_t written = 0;
  {
    auto world = damagedWorld();
    FullDiskFileSystem disk(world->fileSystem(), allButSpool(*world), 1 << 30);
    ASSERT_EQ(world->runOn(message, disk), 0);
    ASSERT_EQ(fuzz::readHostFile(world->at("files/test.zip")),
              fixture("TEST.ZIP"));
    written = disk.used();
  }
  for (int64_t budget = 0; budget <= written; ++budget, ++cases_) {
    auto world = damagedWorld();
    const Snapshot before = world->worldSnapshot();
    FullDiskFileSystem disk(world->fileSystem(), allButSpool(*world), budget);
    ASSERT_EQ(world->runOn(message, disk), 0);
    const Snapshot after = world->worldSnapshot();
    expectNothingLost(before, after, budget);
    for (const char* part : kParts) {
      const std::string path = std::string("store/") + part;
      if (!holds(after, path) || after.at(path) == before.at(path)) continue;
      const std::string& now = after.at(path);
      const size_t last = now.rfind('\n', now.size() - 2);
      EXPECT_TRUE(now.starts_with(" go_7+. ") && now.ends_with("\n") &&
                  now.compare(last + 1, 9, " stop_7+.") == 0)
          << path << " written anew, cut at " << budget;
    }
    ASSERT_EQ(world->runOn(message), 0);
    EXPECT_EQ(fuzz::readHostFile(world->at("files/test.zip")),
              fixture("TEST.ZIP"))
        << "the correction again, with room, from " << budget;
  }
}

// The encoder's messages on a spool disk that fills up: what reaches the
// spool file is always the start of what a whole run writes, in whole
// messages (a message cut short is taken back, or the BBS would read the
// next run's messages as its rest), nothing else changes, and the run ends
// with exit code 1, which leaves the message for a later run.
TEST_F(WriteFaultTest, RequestOnAFullSpoolDiskWritesOnlyWholeParts) {
  const std::string message = seed("request", "request_parts");
  auto sender = [] {
    auto world = std::make_unique<ScratchWorld>();
    world->copyFixture("TEST.ZIP", "files/TEST.ZIP");
    return world;
  };
  std::string whole;
  {
    auto world = sender();
    ASSERT_EQ(world->runOn(message), 0);
    whole = fuzz::readHostFile(world->at("spool/MAIL.IMP"));
    ASSERT_NE(whole.find("TEST.P03"), std::string::npos);
  }
  const int64_t size = static_cast<int64_t>(whole.size());
  for (int64_t budget = 0; budget < size; ++budget, ++cases_) {
    auto world = sender();
    const Snapshot before = world->worldSnapshot();
    FullDiskFileSystem disk(world->fileSystem(), only(*world, "spool/"),
                            budget);
    ASSERT_EQ(world->runOn(message, disk), 1);
    Snapshot after = world->worldSnapshot();
    const std::string spool = fuzz::readHostFile(world->at("spool/MAIL.IMP"));
    EXPECT_TRUE(whole.starts_with(spool)) << budget;
    EXPECT_TRUE(spool.empty() || spool.ends_with("\n/EX\n")) << budget;
    EXPECT_LE(static_cast<int64_t>(spool.size()), budget);
    after.erase("spool/MAIL.IMP");
    after.erase("msg/IN.MSG");
    EXPECT_EQ(fuzz::snapshotChanges(before, after), "") << budget;
  }
}

// One disk for everything, full after every number of bytes that the three
// runs of a whole upload write.
TEST_F(WriteFaultTest, WholeUploadOnOneFullDiskLosesNothing) {
  const std::vector<std::string> uploads = {"upload_p01", "upload_p02",
                                            "upload_p03"};
  // Each part as a whole run stores it.
  Snapshot stored = worldWith({"upload_p01", "upload_p02"})->worldSnapshot();
  stored["store/TEST.P03"] =
      worldWith({"upload_p03"})->worldSnapshot().at("store/TEST.P03");
  for (size_t step = 0; step < uploads.size(); ++step) {
    const std::string message = seed("request", uploads[step]);
    const std::vector<std::string> earlier(uploads.begin(),
                                           uploads.begin() + step);
    int64_t written = 0;
    {
      auto world = worldWith(earlier);
      FullDiskFileSystem disk(
          world->fileSystem(), [](const std::string&) { return true; },
          1 << 30);
      ASSERT_EQ(world->runOn(message, disk), 0);
      written = disk.used();
    }
    for (int64_t budget = 0; budget <= written; ++budget, ++cases_) {
      auto world = worldWith(earlier);
      const Snapshot before = world->worldSnapshot();
      FaultFileSystem disk(world->fileSystem());
      disk.failWritesAfter(budget);
      // 1 when the spool file took no "Write Error" either.
      const int exitCode = world->runOn(message, disk);
      ASSERT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
      const Snapshot after = world->worldSnapshot();
      expectWholeParts(before, after, stored, budget);
      expectNothingLost(before, after, budget);
      ASSERT_EQ(world->runOn(message), 0);
      if (step + 1 == uploads.size()) {
        EXPECT_EQ(fuzz::readHostFile(world->at("files/test.zip")),
                  fixture("TEST.ZIP"))
            << "the last part again, with room, from " << budget;
      }
    }
  }
}

}  // namespace
}  // namespace kolvex::faults

namespace kolvex::faults {
namespace {

// The kolvex program under every file size limit (RLIMIT_FSIZE) up to the
// size of the part it stores: the part is stored whole or not at all, and
// a reply that fits under the limit says "Write Error".
TEST(ProgramFileSizeLimit, UploadIsStoredWholeOrAnsweredWithWriteError) {
  const std::string message = seed("request", "upload_p01");
  ProgramWorld world;
  const Snapshot empty = world.snapshot();
  ASSERT_EQ(world.run(message), 0);
  const std::string stored = world.snapshot().at("store/TEST.P01");
  const int64_t size = static_cast<int64_t>(stored.size());
  std::string reply;
  for (int64_t limit = size + 8; limit >= 0; --limit) {
    world.restore(empty);
    const int exitCode = world.run(message, 0, limit);
    const Snapshot after = world.snapshot();
    EXPECT_FALSE(fuzz::holdsWorkFile(after)) << limit;
    const std::string spool = fuzz::readHostFile(world.at("spool/MAIL.IMP"));
    if (limit >= size) {
      EXPECT_EQ(exitCode, 0) << limit;
      EXPECT_EQ(after.at("store/TEST.P01"), stored) << limit;
      EXPECT_EQ(spool, "") << limit;
      continue;
    }
    EXPECT_FALSE(holds(after, "store/TEST.P01")) << limit;
    if (reply.empty()) reply = spool;
    EXPECT_NE(reply.find("\nWrite Error\n"), std::string::npos);
    // Under a smaller limit the reply itself is cut: only its start is there.
    EXPECT_TRUE(reply.starts_with(spool)) << limit;
    if (limit >= static_cast<int64_t>(reply.size())) {
      EXPECT_EQ(spool, reply) << limit;
    }
    // A reply the spool file cannot take leaves the message for a later run.
    EXPECT_EQ(exitCode, limit >= static_cast<int64_t>(reply.size()) ? 0 : 1)
        << limit;
  }
}

}  // namespace
}  // namespace kolvex::faults
