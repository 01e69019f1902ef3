// Whole runs in a world that is set up wrong: missing directories and
// kolvex.cfg, a directory or FIFO where a file should be, names that exist
// in two cases. Each ends with its exit code and the reply that says what
// went wrong, never blocks, and loses no stored or decoded file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "platform/host.h"
#include "server/work_files.h"
#include "tests/faults/fault_world.h"

namespace kolvex::faults {
namespace {

using fuzz::ScratchWorld;
using fuzz::Snapshot;
namespace fs = std::filesystem;

constexpr char kRequest[] = "SP KOLVEX @ SERVA < USER1\nTEST.ZIP\n/EX\n";

void removeAll(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

// The name of a work file of the world's runs (their host's process).
std::string workFile(WorkFile kind) {
  return workFileName(kind, FixedHost::kFixedProcessId);
}

// Puts a directory, or a FIFO, where the world has (or would have) a file.
void directoryAt(ScratchWorld& world, const std::string& relative) {
  removeAll(world.at(relative));
  fs::create_directories(world.at(relative));
}
void fifoAt(ScratchWorld& world, const std::string& relative) {
  removeAll(world.at(relative));
  ASSERT_EQ(mkfifo(world.at(relative).c_str(), 0600), 0);
}

void storeParts(ScratchWorld& world, std::initializer_list<const char*> seeds) {
  for (const char* name : seeds) {
    ASSERT_EQ(world.runOn(seed("request", name)), 0) << name;
  }
  std::remove(world.at("spool/MAIL.IMP").c_str());
}

struct SetupCase {
  const char* what;
  std::function<void(ScratchWorld&)> setUp;
  std::string message;
  int exitCode;
  // A text of the reply in the spool file; nullptr: no spool file at all.
  const char* reply;
};

std::vector<SetupCase> setupCases() {
  const std::string upload = seed("request", "upload_p01");
  const std::string lastPart = seed("request", "upload_p03");
  auto sender = [](ScratchWorld& world) {
    world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
  };
  auto parts12 = [](ScratchWorld& world) {
    storeParts(world, {"upload_p01", "upload_p02"});
  };
  return {
      {"no kolvex.cfg", [](ScratchWorld& w) { removeAll(w.at("kolvex.cfg")); },
       kRequest, 1, nullptr},
      {"kolvex.cfg is a directory",
       [](ScratchWorld& w) { directoryAt(w, "kolvex.cfg"); }, kRequest, 1,
       nullptr},
      {"kolvex.cfg is a FIFO", [](ScratchWorld& w) { fifoAt(w, "kolvex.cfg"); },
       kRequest, 1, nullptr},
      {"empty kolvex.cfg", [](ScratchWorld& w) { w.writeConfiguration(""); },
       kRequest, 1, nullptr},
      {"no spool directory", [](ScratchWorld& w) { removeAll(w.at("spool")); },
       upload, 1, nullptr},
      {"the spool file is a directory",
       [](ScratchWorld& w) { directoryAt(w, "spool/MAIL.IMP"); }, upload, 1,
       nullptr},
      {"the spool file is a FIFO",
       [](ScratchWorld& w) { fifoAt(w, "spool/MAIL.IMP"); }, upload, 1,
       nullptr},
      {"the lock file is a directory",
       [](ScratchWorld& w) { directoryAt(w, "spool/MAIL.LCK"); }, upload, 1,
       nullptr},
      {"the lock file is a FIFO",
       [](ScratchWorld& w) { fifoAt(w, "spool/MAIL.LCK"); }, upload, 1,
       nullptr},
      {"no file directory, a request",
       [](ScratchWorld& w) { removeAll(w.at("files")); }, kRequest, 0,
       "\nNot a valid path\n"},
      {"no file directory, an upload",
       [](ScratchWorld& w) { removeAll(w.at("files")); }, upload, 0,
       "\nNot a valid path\n"},
      {"no storage directory",
       [](ScratchWorld& w) { removeAll(w.at("store")); }, upload, 0,
       "\nWrite Error\n"},
      {"the requested file is a directory",
       [](ScratchWorld& w) { directoryAt(w, "files/TEST.ZIP"); }, kRequest, 0,
       "\nFile not found\n\\FILES\\TEST.ZIP Does not exist\n"},
      {"the requested file is a FIFO",
       [](ScratchWorld& w) { fifoAt(w, "files/TEST.ZIP"); }, kRequest, 0,
       "\nFile not found\n\\FILES\\TEST.ZIP Does not exist\n"},
      {"the stored part's name is a directory",
       [](ScratchWorld& w) { directoryAt(w, "store/TEST.P01"); }, upload, 0,
       "\nWrite Error\n"},
      {"the store's work file is a directory",
       [](ScratchWorld& w) { directoryAt(w, workFile(WorkFile::kStore)); },
       upload, 0,
       "\nWrite Error\n"},
      {"the path test file is a directory",
       [&](ScratchWorld& w) {
         sender(w);
         directoryAt(w, "files/" + workFile(WorkFile::kPathTest));
       },
       kRequest, 0, "\nNot a valid path\n"},
      {"a stored part is a FIFO",
       [](ScratchWorld& w) {
         storeParts(w, {"upload_p01"});
         fifoAt(w, "store/TEST.P02");
       },
       lastPart, 0, "Part test.P02 missing"},
      {"the join's work file is a directory",
       [&](ScratchWorld& w) {
         parts12(w);
         directoryAt(w, "files/" + workFile(WorkFile::kJoin));
       },
       lastPart, 0, "\nWrite Error\n"},
  };
}

TEST(SetupFault, EachEndsWithItsExitCodeAndReply) {
  for (const SetupCase& c : setupCases()) {
    SCOPED_TRACE(c.what);
    ScratchWorld world;
    c.setUp(world);
    const Snapshot before = world.worldSnapshot();
    EXPECT_EQ(world.runOn(c.message), c.exitCode);
    Snapshot after = world.worldSnapshot();
    const std::string spool = fuzz::readHostFile(world.at("spool/MAIL.IMP"));
    if (c.reply == nullptr) {
      after.erase("msg/IN.MSG");
      Snapshot expected = before;
      expected.erase("msg/IN.MSG");
      EXPECT_EQ(fuzz::snapshotChanges(expected, after), "");
    } else {
      EXPECT_NE(spool.find(c.reply), std::string::npos) << spool;
    }
    EXPECT_FALSE(fuzz::holdsWorkFile(after) && !fuzz::holdsWorkFile(before));
    // Whatever stood in a file's place is still there, and every stored
    // part that was there is still there.
    for (const auto& [path, content] : before) {
      if (content == "<dir>" || content == "<other>" ||
          path.starts_with("store/")) {
        EXPECT_EQ(after.count(path), 1u) << path;
      }
    }
    EXPECT_EQ(world.outsideChanges(), "");
  }
}

// The request message named on the command line is a directory, a FIFO or
// missing: the run cannot start, exit code 1, and nothing is written.
TEST(SetupFault, RequestMessageThatIsNoFileEndsTheRun) {
  ScratchWorld world;
  directoryAt(world, "msg/DIR.MSG");
  fifoAt(world, "msg/FIFO.MSG");
  const Snapshot before = world.worldSnapshot();
  for (const char* path : {"msg/DIR.MSG", "msg/FIFO.MSG", "msg/NONE.MSG"}) {
    const char* const argv[] = {"kolvex", path, nullptr};
    EXPECT_EQ(runServer(2, argv, world.newRun()), 1) << path;
  }
  EXPECT_EQ(fuzz::snapshotChanges(before, world.worldSnapshot()), "");
}

// A directory in the way of the correction walk's work file: the walk
// stops, no part is changed, and the join that follows still answers.
TEST(SetupFault, CorrectionWorkFileInTheWayChangesNoPart) {
  ScratchWorld world;
  for (const char* part : {"TEST.P01", "TEST.P02", "TEST.P03"}) {
    world.copyFixture(std::string("correction/") + part,
                      std::string("store/") + part);
  }
  directoryAt(world, workFile(WorkFile::kCorrection));
  const Snapshot before = world.worldSnapshot();
  EXPECT_EQ(world.runOn(seed("request", "correction_upload")), 0);
  const Snapshot after = world.worldSnapshot();
  for (const char* part :
       {"store/TEST.P01", "store/TEST.P02", "store/TEST.P03"}) {
    EXPECT_EQ(after.at(part), before.at(part)) << part;
  }
  EXPECT_EQ(after.count("files/test.zip"), 0u);
  EXPECT_NE(fuzz::readHostFile(world.at("spool/MAIL.IMP")), "");
}

// The decoded file's name is taken by a directory: the file is kept whole
// under the numbered name, and the directory stays.
TEST(SetupFault, DecodedNameTakenByADirectoryGivesTheNumberedName) {
  ScratchWorld world;
  storeParts(world, {"upload_p01", "upload_p02"});
  directoryAt(world, "files/test.zip");
  EXPECT_EQ(world.runOn(seed("request", "upload_p03")), 0);
  EXPECT_EQ(fuzz::readHostFile(world.at("files/test.001")),
            fixture("TEST.ZIP"));
  EXPECT_TRUE(fs::is_directory(world.at("files/test.zip")));
  EXPECT_NE(fuzz::readHostFile(world.at("spool/MAIL.IMP"))
                .find("File exist. Renamed it with extention .001\n"),
            std::string::npos);
}

// One message per spool file, and a directory where the third part's
// overflow file would go: parts 1 and 2 are sent whole, then "Write Error"
// to the sender in the file before, and the directory stays.
TEST(SetupFault, OverflowFileThatCannotBeOpenedIsAWriteError) {
  ScratchWorld world;
  std::string settings = fuzz::kWorldSettings;
  settings[0] = '1';  // messages per spool file
  world.writeConfiguration(settings);
  world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
  directoryAt(world, "spool/MAIL.002");
  // The parts after it are not sent: a later run is to try again.
  EXPECT_EQ(world.runOn("SP KOLVEX @ SERVA < USER1\nTEST.ZIP\n"
                        "7PFrom: USER1@OTHER\n/EX\n"),
            1);
  const std::string first = fuzz::readHostFile(world.at("spool/MAIL.IMP"));
  const std::string second = fuzz::readHostFile(world.at("spool/MAIL.001"));
  EXPECT_NE(first.find("7+ File: TEST.P01\n"), std::string::npos);
  EXPECT_TRUE(first.ends_with("/EX\n"));
  EXPECT_NE(second.find("7+ File: TEST.P02\n"), std::string::npos);
  EXPECT_NE(second.find("\nWrite Error\n"), std::string::npos) << second;
  EXPECT_TRUE(fs::is_directory(world.at("spool/MAIL.002")));
}

// Names that exist in two cases, or in another case than asked.
TEST(SetupFault, NamesInAnotherCaseAreTheSameFile) {
  {
    SCOPED_TRACE("an upload replaces its stored part of another case");
    ScratchWorld world;
    fuzz::writeHostFile(world.at("store/test.p01"), "an older upload\n");
    EXPECT_EQ(world.runOn(seed("request", "upload_p01")), 0);
    const Snapshot after = world.worldSnapshot();
    EXPECT_EQ(after.count("store/TEST.P01"), 0u);
    EXPECT_NE(after.at("store/test.p01").find(" go_7+. 001 of 003"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("a request takes the exact name of two");
    ScratchWorld world;
    world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
    fuzz::writeHostFile(world.at("files/test.zip"), "the other file\n");
    EXPECT_EQ(world.runOn(kRequest), 0);
    const std::string spool = fuzz::readHostFile(world.at("spool/MAIL.IMP"));
    EXPECT_NE(spool.find(" go_7+. 001 of 003 TEST.ZIP     0002000"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("a newer file of another case is never replaced");
    ScratchWorld world;
    storeParts(world, {"upload_p01", "upload_p02"});
    fuzz::writeHostFile(world.at("files/TEST.ZIP"), "a newer file\n");
    EXPECT_EQ(world.runOn(seed("request", "upload_p03")), 0);
    EXPECT_EQ(fuzz::readHostFile(world.at("files/TEST.ZIP")), "a newer file\n");
    EXPECT_EQ(fuzz::readHostFile(world.at("files/test.001")),
              fixture("TEST.ZIP"));
  }
}

}  // namespace
}  // namespace kolvex::faults
