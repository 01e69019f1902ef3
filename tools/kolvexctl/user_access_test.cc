/*
 * Tests the user lookups and the access messages against real files in a temporary directory. The
 * fixture looks up "nobody" and opens the directory to others; its helper sets a mode, asks
 * accessProblem and strips the parts of the answer that vary between runs. Tests therefore compare
 * whole sentences. Lookups and root's rights are tested without the fixture.
 */
#include "tools/kolvexctl/user_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/test_util.h"

namespace kolvex::ctl {
namespace {

using testing::makeDirectory;
using testing::TempDir;
using testing::writeFile;

TEST(FindUser, ByNameAndById) {
  std::string error;
  const std::optional<UserIdentity> root = findUserByName("root", &error);
  ASSERT_TRUE(root) << error;
  EXPECT_EQ(root->uid, 0u);
  EXPECT_EQ(findUserById(0).name, "root");
  EXPECT_FALSE(findUserByName("no-such-user-here", &error));
  // The lookup itself succeeds and finds nothing, so no system error text follows the name.
  EXPECT_EQ(error, "no user no-such-user-here");
  // An id without an entry is named by its number.
  EXPECT_EQ(findUserById(4000000000u).name, "4000000000");
}

// Mode bits decide for a user who owns nothing here: "nobody".
class UserAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::optional<UserIdentity> user = findUserByName("nobody", &error);
    if (!user) GTEST_SKIP() << error;
    nobody_ = *user;
    // Others need x on the temporary directory, or each case would stop there instead of at the
    // path under test.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  }
  std::string problem(const std::string& relative, mode_t mode, Need need) {
    EXPECT_EQ(::chmod(dir_.at(relative).c_str(), mode), 0) << relative;
    std::string text = accessProblem(nobody_, dir_.at(relative), need);
    const size_t at = text.find(dir_.path());
    // The directory's name differs from run to run, so a fixed mark takes its place in the
    // expected texts.
    if (at != std::string::npos) text.replace(at, dir_.path().size(), "<dir>");
    // The owner is whoever runs the test: keep the mode only.
    const size_t owner = text.find(" (owner ");
    const size_t mode = text.find("mode ");
    if (owner != std::string::npos && mode != std::string::npos) {
      text.replace(owner + 2, mode - owner - 2, "");
    }
    return text;
  }

  TempDir dir_;
  UserIdentity nobody_;
};

TEST_F(UserAccessTest, ModeBitsOfTheOtherClassDecide) {
  makeDirectory(dir_.at("spool"));
  writeFile(dir_.at("spool/MAIL.IMP"), "");
  const struct {
    const char* path;
    mode_t mode;
    Need need;
    std::string problem;
  } cases[] = {
      {"spool", 0777, Need::kWriteDirectory, ""},
      {"spool", 0755, Need::kWriteDirectory,
       "the user nobody cannot write in <dir>/spool (mode 0755)"},
      {"spool", 0755, Need::kUseDirectory, ""},
      {"spool", 0753, Need::kUseDirectory,
       "the user nobody cannot list <dir>/spool (mode 0753)"},
      {"spool/MAIL.IMP", 0644, Need::kReadFile, ""},
      {"spool/MAIL.IMP", 0640, Need::kReadFile,
       "the user nobody cannot read <dir>/spool/MAIL.IMP (mode 0640)"},
      {"spool/MAIL.IMP", 0646, Need::kWriteFile, ""},
      {"spool/MAIL.IMP", 0644, Need::kWriteFile,
       "the user nobody cannot write <dir>/spool/MAIL.IMP (mode 0644)"},
  };
  for (const auto& c : cases) {
    // The previous case may have left spool at a mode such as 0753. Resetting it keeps the file
    // cases dependent on the file's own bits; the helper then sets the mode under test.
    ASSERT_EQ(::chmod(dir_.at("spool").c_str(), 0777), 0);
    EXPECT_EQ(problem(c.path, c.mode, c.need), c.problem)
        << c.path << " " << std::oct << c.mode;
  }
}

TEST_F(UserAccessTest, EveryDirectoryOnTheWayMustBeSearchable) {
  makeDirectory(dir_.at("a/b"));
  // The last digit 4 gives others r without x: they may list a but not pass through it, so b's
  // 0777 doesn't help.
  ASSERT_EQ(::chmod(dir_.at("a").c_str(), 0754), 0);
  EXPECT_EQ(problem("a/b", 0777, Need::kWriteDirectory),
            "the user nobody cannot enter <dir>/a (mode 0754)");
}

TEST_F(UserAccessTest, AMissingPathIsSaid) {
  // The parents can be searched, so the answer comes from the failed stat and carries the system's
  // error text.
  EXPECT_EQ(accessProblem(nobody_, dir_.at("none"), Need::kWriteDirectory),
            dir_.at("none") + ": No such file or directory");
}

TEST_F(UserAccessTest, TheGroupClassCountsForAMember) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a group needs root";
  makeDirectory(dir_.at("store"));
  // With root as owner and nobody's primary group on the directory, the group digit decides. In
  // 0770 the other digit is 0, so success can come only from membership; 0750 takes w from the
  // group and must fail.
  ASSERT_EQ(::chown(dir_.at("store").c_str(), 0, nobody_.gid), 0);
  EXPECT_EQ(problem("store", 0770, Need::kWriteDirectory), "");
  EXPECT_NE(problem("store", 0750, Need::kWriteDirectory), "");
}

TEST(UserAccess, RootMayWriteAnything) {
  TempDir dir;
  writeFile(dir.at("file"), "");
  // Mode 0 denies all three classes, so an empty answer shows that root's write check doesn't
  // consult them. The identity is looked up by id, so the result doesn't depend on who runs the
  // test.
  ASSERT_EQ(::chmod(dir.at("file").c_str(), 0), 0);
  EXPECT_EQ(accessProblem(findUserById(0), dir.at("file"), Need::kWriteFile),
            "");
}

}  // namespace
}  // namespace kolvex::ctl
