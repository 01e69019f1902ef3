/*
 * Checks the listing against a real temporary directory, once for its sorted names and once for a
 * missing path.
 */
#include "platform/host_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_util.h"

namespace kolvex {
namespace {

TEST(ListHostDirectory, EveryEntryInByteOrder) {
  testing::TempDir dir;
  testing::writeFile(dir.at("b.txt"), "");
  testing::writeFile(dir.at("A.TXT"), "");
  testing::makeDirectory(dir.at("sub"));
  std::vector<std::string> names;
  ASSERT_TRUE(listHostDirectory(dir.path(), &names).ok());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "sub"}));

  // Passes the same vector, still holding three names, so that the empty check below shows the
  // failed call cleared it.
  const IoStatus missing = listHostDirectory(dir.at("none"), &names);
  EXPECT_EQ(missing.code, IoCode::kNotFound);
  EXPECT_EQ(missing.detail, dir.at("none") + ": No such file or directory");
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace kolvex
