/*
 * Runs one table of paths through the join, file-name and directory helpers and compares all three
 * results for each row. The path style and the current directory are both passed in, so neither is
 * taken from the host that runs the test.
 */
#include "tools/kolvex7p/tool_host.h"

#include <gtest/gtest.h>

#include <string>

namespace kolvex::tool {
namespace {

constexpr PathStyle kPosix = PathStyle::kPosix;
constexpr PathStyle kWindows = PathStyle::kWindows;

TEST(HostPaths, JoinNameAndSplitAsTheHostWritesThem) {
  const struct {
    PathStyle style;
    std::string path;
    std::string joined;  // from the current directory
    std::string name;
    std::string directory;
  } cases[] = {
      {kPosix, "a.txt", "/home/u/a.txt", "a.txt", ""},
      {kPosix, "d/a.txt", "/home/u/d/a.txt", "a.txt", "d"},
      {kPosix, "/a.txt", "/a.txt", "a.txt", "/"},
      {kPosix, "/d/e/a.txt", "/d/e/a.txt", "a.txt", "/d/e"},
      // A backslash is part of a POSIX name.
      {kPosix, "d\\a.txt", "/home/u/d\\a.txt", "d\\a.txt", ""},
      {kPosix, "C:a.txt", "/home/u/C:a.txt", "C:a.txt", ""},
      {kWindows, "a.txt", "C:\\Users\\u\\a.txt", "a.txt", ""},
      {kWindows, "d\\a.txt", "C:\\Users\\u\\d\\a.txt", "a.txt", "d"},
      {kWindows, "d/e\\a.txt", "C:\\Users\\u\\d/e\\a.txt", "a.txt", "d/e"},
      {kWindows, "C:\\a.txt", "C:\\a.txt", "a.txt", "C:\\"},
      {kWindows, "D:\\mail\\a.txt", "D:\\mail\\a.txt", "a.txt", "D:\\mail"},
      {kWindows, "C:a.txt", "C:a.txt", "a.txt", "C:"},
      {kWindows, "\\a.txt", "\\a.txt", "a.txt", "\\"},
      {kWindows, "\\\\server\\share\\a.txt", "\\\\server\\share\\a.txt",
       "a.txt", "\\\\server\\share"},
  };
  // The current directory counts only for relative paths: the rows "C:a.txt" and "\a.txt" under
  // kWindows expect it to be left out, while under kPosix "C:a.txt" is a plain name and gets it.
  for (const auto& c : cases) {
    const std::string current =
        c.style == kPosix ? "/home/u" : "C:\\Users\\u";
    EXPECT_EQ(joinHostPath(c.style, current, c.path), c.joined) << c.path;
    EXPECT_EQ(hostFileName(c.style, c.path), c.name) << c.path;
    EXPECT_EQ(hostDirectoryOf(c.style, c.path), c.directory) << c.path;
  }
  // A root already ends in its separator, so the join must not add a second one.
  EXPECT_EQ(joinHostPath(kWindows, "C:\\", "a.txt"), "C:\\a.txt");
  EXPECT_EQ(joinHostPath(kPosix, "/", "a.txt"), "/a.txt");
}

}  // namespace
}  // namespace kolvex::tool
