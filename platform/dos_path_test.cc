/*
 * Checks the path cutters and splitDosPath against tables of literal paths, without touching a
 * file system. Each row's input is streamed into the failure message, so a failing row can be told
 * from its neighbours. Ordinary paths stand beside edge cases such as empty text, a trailing
 * separator and a bare drive.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolvex {
namespace {

// The row "C:NAME" pins that a colon is no separator: the drive stays in the file name here, while
// splitDosPath drops it.
TEST(DosPath, CutsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    std::string path;
    std::string directory;
    std::string name;
  } cases[] = {
      {"NAME.P01", "", "NAME.P01"},
      {"\\SUB/X.P0A", "\\SUB/", "X.P0A"},
      {"UP\\TEST.P01", "UP\\", "TEST.P01"},
      {"UP/TEST.P01", "UP/", "TEST.P01"},
      {"/a\\b/c\\d", "/a\\b/c\\", "d"},
      {"dir/", "dir/", ""},
      {"C:NAME", "", "C:NAME"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
  }
  EXPECT_EQ(lastSeparator("abc"), std::string_view::npos);
}

// In each row the two halves of a cut join to the whole text again. The last row shows that these
// cutters know no directories: the first dot found is the one in "st.d".
TEST(DosPath, Dots) {
  struct Case {
    std::string text;
    std::string beforeFirst, fromFirst, beforeLast, fromLast;
  } cases[] = {
      {"NAME.P01", "NAME", ".P01", "NAME", ".P01"},
      {"a.tar.gz", "a", ".tar.gz", "a.tar", ".gz"},
      {"NAME", "NAME", "", "NAME", ""},
      {".cfg", "", ".cfg", "", ".cfg"},
      {"name.", "name", ".", "name", "."},
      {"/x/st.d/NAME.P01", "/x/st", ".d/NAME.P01", "/x/st.d/NAME", ".P01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutAtFirstDot(c.text), c.beforeFirst) << c.text;
    EXPECT_EQ(fromFirstDot(c.text), c.fromFirst) << c.text;
    EXPECT_EQ(cutAtLastDot(c.text), c.beforeLast) << c.text;
    EXPECT_EQ(fromLastDot(c.text), c.fromLast) << c.text;
  }
  // Only the file name is cut, never a directory with a '.'.
  EXPECT_EQ(withoutExtension("\\x\\st.d/NAME.P01"), "\\x\\st.d/NAME");
  EXPECT_EQ(withoutExtension("C:\\a.b\\NAME"), "C:\\a.b\\NAME");
  EXPECT_EQ(withoutExtension("a.tar.gz"), "a");
}

TEST(DosPath, CaseChangesOnlyAsciiLetters) {
  // '@', '[', '`' and '{' are the direct neighbours of the letter ranges, where a bound wrong by
  // one would show.
  const std::string mixed = "Ab.z9@[`{\xe4\xc4";
  EXPECT_EQ(upperCase(mixed), "AB.Z9@[`{\xe4\xc4");
  EXPECT_EQ(lowerCase(mixed), "ab.z9@[`{\xe4\xc4");
  EXPECT_TRUE(equalsIgnoringCase("File1.P0a", "FILE1.p0A"));
  EXPECT_FALSE(equalsIgnoringCase("file1", "file12"));
  EXPECT_FALSE(equalsIgnoringCase("a@", "a`"));  // 0x40 and 0x60 differ by 32
  // These two also differ by 32, but neither is an ASCII letter.
  EXPECT_FALSE(equalsIgnoringCase("\xe4", "\xc4"));
}

// In "1:x" the digit is no drive letter, so the text stays whole. In "a:b:c" only the first colon
// ends a drive, and "b:c" is one component.
TEST(DosPath, SplitsDrivesAndBothSeparators) {
  using Parts = std::vector<std::string>;
  struct Case {
    std::string path;
    bool absolute;
    Parts components;
  } cases[] = {
      {"file1", false, {"file1"}},
      {"sUbdir\\suBFile1", false, {"sUbdir", "suBFile1"}},
      {"C:\\SUBDIR/subfile1", true, {"SUBDIR", "subfile1"}},
      {"c:/x", true, {"x"}},
      {"C:file", true, {"file"}},
      {"\\", true, {}},
      {"", false, {}},
      {"C:", true, {}},
      {"a\\\\b//c\\/", false, {"a", "b", "c"}},
      {"//a", true, {"a"}},
      {".\\a/../b", false, {".", "a", "..", "b"}},
      {"1:x", false, {"1:x"}},
      {"a:b:c", true, {"b:c"}},
  };
  for (const Case& c : cases) {
    const SplitPath split = splitDosPath(c.path);
    EXPECT_EQ(split.absolute, c.absolute) << c.path;
    EXPECT_EQ(split.components, c.components) << c.path;
  }
}

}  // namespace
}  // namespace kolvex
