/*
 * Checks which strings pass as DOS 8.3 names, then how a source path, an optional destination and
 * a part number turn into part name, header name, message title and footer. Each table row goes
 * through fileNames once, and its result feeds the other calls, so a row shows how the four texts
 * differ for one input.
 */
#include "sevenplus/part_names.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(IsDosFileName, TakesEightDotThreeNamesOnly) {
  const char* good[] = {"NAME.ZIP", "A", "ABCDEFGH.ABC", "X.", "README"};
  // In order: nine characters before the dot, two dots, a four-character extension, nothing before
  // the dot, nothing at all, and nine characters without a dot.
  const char* bad[] = {"ABCDEFGHI.ZIP", "A.B.C", "NAME.ZIPX",
                       ".ZIP",          "",      "ABCDEFGHI"};
  for (const char* name : good) EXPECT_TRUE(isDosFileName(name)) << name;
  for (const char* name : bad) EXPECT_FALSE(isDosFileName(name)) << name;
}

TEST(PartNames, FollowTheDestination) {
  const struct {
    const char* path;
    // The part name keeps the source's name whatever stands here. A destination without a
    // directory, NEW.ZIP, leaves the source's name in the footer too, while \PUB\NEW.ZIP changes
    // both title and footer.
    std::optional<std::string> destination;
    // Names and footers show the numbers in hex: part 10 of 12 gives P0A/0C.
    int part;
    int partCount;
    const char* partName;
    const char* headerName;
    const char* title;
    const char* footer;
  } cases[] = {
      {"\\FILES\\FILE.ARC", std::nullopt, 2, 3, "FILE.P02", "FILE.ARC",
       "FILE.P02", " stop_7+. (FILE.P02/03) [1E656000]"},
      {"\\FILES\\SUB/readme", std::nullopt, 1, 1, "README.7PL", "README",
       "README.7PL", " stop_7+. (README.7PL) [1E656000]"},
      {"\\FILES\\FILE.ARC", std::nullopt, 255, 255, "FILE.PFF", "FILE.ARC",
       "FILE.PFF", " stop_7+. (FILE.PFF/FF) [1E656000]"},
      {"\\FILES\\FILE.ARC", "\\PUB\\NEW.ZIP", 10, 12, "FILE.P0A", "NEW.ZIP",
       "\\PUB\\NEW.P0A", " stop_7+. (NEW.P0A/0C) [1E656000]"},
      {"\\FILES\\FILE.ARC", "NEW.ZIP", 1, 3, "FILE.P01", "NEW.ZIP", "NEW.P01",
       " stop_7+. (FILE.P01/03) [1E656000]"},
      {"\\FILES\\FILE.ARC", "\\PUB\\NEW", 1, 1, "FILE.7PL", "NEW",
       "\\PUB\\NEW.7PL", " stop_7+. (NEW.7PL) [1E656000]"},
      {"\\FILES\\FILE.ARC", "pub/new.tar.gz", 1, 2, "FILE.P01", "NEW.TAR.GZ",
       "pub/new.tar.P01", " stop_7+. (NEW.TAR.P01/02) [1E656000]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const FileNames names = fileNames(c.path, c.destination);
    EXPECT_EQ(names.headerName, c.headerName);
    EXPECT_EQ(partName(names, c.part, c.partCount).view(), c.partName);
    EXPECT_EQ(messageTitle(names, c.part, c.partCount).view(), c.title);
    EXPECT_EQ(footerText(names, c.part, c.partCount, 0x1E656000).view(),
              c.footer);
  }
}

}  // namespace
}  // namespace kolvex
