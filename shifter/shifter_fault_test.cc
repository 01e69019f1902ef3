// Quendel with something other than a file in QUENDEL.CFG's place: it ends
// at once with exit code 1 and moves nothing, and never waits on a FIFO.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "shifter/shifter.h"

namespace quendel {
namespace {

namespace fs = std::filesystem;

class ShifterFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/quendelfaultXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/spool");
    std::ofstream(root_ + "/spool/MAIL.001") << "waiting messages\n";
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(root_, error);
  }

  std::string root_;
};

TEST_F(ShifterFaultTest, FifoInPlaceOfTheConfigurationIsNotWaitedOn) {
  ASSERT_EQ(mkfifo((root_ + "/QUENDEL.CFG").c_str(), 0600), 0);
  EXPECT_EQ(runShifter(root_, root_), kExitNoSpoolPath);
  EXPECT_TRUE(fs::exists(root_ + "/spool/MAIL.001"));
}

TEST_F(ShifterFaultTest, DirectoryInPlaceOfTheConfigurationCannotBeOpened) {
  fs::create_directories(root_ + "/QUENDEL.CFG");
  std::string spoolPath;
  EXPECT_EQ(readConfig({root_, root_}, &spoolPath), ConfigStatus::kCannotOpen);
  EXPECT_EQ(runShifter(root_, root_), kExitNoSpoolPath);
  EXPECT_TRUE(fs::exists(root_ + "/spool/MAIL.001"));
}

}  // namespace
}  // namespace quendel
