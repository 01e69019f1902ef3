#include "server/work_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/host.h"
#include "testing/test_run.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

TEST(WorkFileName, CarriesTheProcessId) {
  EXPECT_EQ(workFileName(WorkFile::kJoin, 4242), "7pjoin-4242.$$$");
  EXPECT_EQ(workFileName(WorkFile::kCorrection, 7), "kolvex-7.$$$");
  EXPECT_EQ(workFileName(WorkFile::kStore, INT_MAX), "7psave-2147483647.$$$");
  EXPECT_EQ(workFileName(WorkFile::kPathTest, 12), "kolvex-12.$$$");
}

TEST(WorkFileProcess, ReadsTheIdFromAnyWorkFileName) {
  const struct {
    const char* name;
    int pid;
  } cases[] = {
      {"7pjoin-4242.$$$", 4242}, {"KOLVEX-7.$$$", 7},
      {"7PSave-2147483647.$$$", INT_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workFileProcess(c.name), c.pid) << c.name;
    EXPECT_TRUE(isWorkFileName(c.name)) << c.name;
  }
  // The fixed names of earlier versions are work files, of no process.
  for (const char* name : {"7pjoin.$$$", "KOLVEX.$$$", "7psave.$$$"}) {
    EXPECT_EQ(workFileProcess(name), std::nullopt) << name;
    EXPECT_TRUE(isWorkFileName(name)) << name;
  }
  for (const char* name :
       {"kolvex-.$$$", "kolvex-0.$$$", "kolvex-2147483648.$$$",
        "kolvex-12345678901.$$$", "kolvex-1x.$$$", "kolvex-+1.$$$",
        "kolvex-12.$$", "kolvex12.$$$", "other-12.$$$", "kolvex-12.$$$x",
        "kolvex-12"}) {
    EXPECT_EQ(workFileProcess(name), std::nullopt) << name;
    EXPECT_FALSE(isWorkFileName(name)) << name;
  }
}

// Under the lock, a work file of a process that no longer runs is the
// leftover of a killed run: the run that finds it in the current directory
// or in its request's directory removes it. Everything else stays.
TEST(RemoveLeftoverWorkFiles, RemovesOnlyThoseOfProcessesThatAreGone) {
  testing::TestWorld world;
  FixedHost& host = world.host();
  host.setOtherRunningProcess(80);
  const std::string own =
      workFileName(WorkFile::kPathTest, FixedHost::kFixedProcessId);
  for (const char* path :
       {"7psave-77.$$$", "KOLVEX-78.$$$", "7psave-80.$$$", "7psave.$$$",
        "README", "files/sub/7pjoin-79.$$$", "files/sub/test.zip",
        "files/other/7pjoin-81.$$$", "store/7PSAVE-82.$$$"}) {
    testing::writeFile(world.at(path), "");
  }
  testing::writeFile(world.at(own), "");
  testing::makeDirectory(world.at("7pjoin-83.$$$"));
  auto run = world.makeRun();
  run->titleDir = "\\SUB\\";
  removeLeftoverWorkFiles(*run);
  EXPECT_EQ(testing::workFilesIn(world.root()),
            "7pjoin-83.$$$ 7psave-80.$$$ 7psave.$$$ " + own);
  EXPECT_EQ(testing::listNames(world.at("files/sub")), "test.zip");
  EXPECT_EQ(testing::workFilesIn(world.at("files/other")), "7pjoin-81.$$$");
  EXPECT_EQ(testing::workFilesIn(world.at("store")), "7PSAVE-82.$$$");
}

}  // namespace
}  // namespace kolvex
