/*
 * Checks the name rules with fixed inputs and literal results, without files or a run. Part names
 * and titles are passed in as text, so a wrong result of partName does not disturb the title and
 * footer cases.
 */
#include "encoder/part_names.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(IsDosFileName, TakesEightDotThreeNamesOnly) {
  // "X." passes because an extension may be empty; ".ZIP" and the empty string fail because the
  // stem may not.
  const char* good[] = {"NAME.ZIP", "A", "ABCDEFGH.ABC", "X.", "README"};
  const char* bad[] = {"ABCDEFGHI.ZIP", "A.B.C", "NAME.ZIPX", ".ZIP", "",
                       "ABCDEFGHI"};
  for (const char* name : good) EXPECT_TRUE(isDosFileName(name)) << name;
  for (const char* name : bad) EXPECT_FALSE(isDosFileName(name)) << name;
}

TEST(FileNames, TakeTheHeaderNameFromTheDestination) {
  const struct {
    const char* path;
    std::optional<std::string> destination;
    const char* base;
    const char* headerName;
  } cases[] = {
      {"\\FILES\\FILE.ARC", std::nullopt, "FILE", "FILE.ARC"},
      {"\\FILES\\SUB/README", std::nullopt, "README", "README"},
      {"\\FILES\\FILE.ARC", "\\PUB\\NEW.ZIP", "FILE", "NEW.ZIP"},
      {"\\FILES\\FILE.ARC", "NEW", "FILE", "NEW"},
      {"\\FILES\\FILE.ARC", "PUB/NEW.TAR.GZ", "FILE", "NEW.TAR.GZ"},
  };
  for (const auto& c : cases) {
    const FileNames names = fileNames(c.path, c.destination);
    EXPECT_EQ(names.base, c.base) << c.path;
    EXPECT_EQ(names.headerName, c.headerName) << c.path;
  }
}

TEST(PartNames, FormTitlesAndFooterTexts) {
  EXPECT_EQ(partName("NAME", 1, 1), "NAME.7PL");
  EXPECT_EQ(partName("NAME", 10, 12), "NAME.P0A");
  EXPECT_EQ(partName("NAME", 255, 255), "NAME.PFF");
  EXPECT_EQ(messageTitle("FILE.P01", std::nullopt), "FILE.P01");
  EXPECT_EQ(messageTitle("FILE.P01", "\\PUB\\NEW.ZIP"), "\\PUB\\NEW.P01");
  EXPECT_EQ(messageTitle("FILE.7PL", "\\PUB\\NEW"), "\\PUB\\NEW.7PL");
  EXPECT_EQ(footerText("\\PUB\\NEW.P02", "FILE.P02", 3, 0x1E656000),
            " stop_7+. (NEW.P02/03) [1E656000]");
  // This title has no separator, so the part name is used, and a time stamp of 0 prints as one
  // digit.
  EXPECT_EQ(footerText("NEW.P02", "FILE.P02", 3, 0),
            " stop_7+. (FILE.P02/03) [0]");
  // '/' separates like '\', lower case is raised, and a single part drops the count.
  EXPECT_EQ(footerText("pub/new.7pl", "FILE.7PL", 1, 0xAB),
            " stop_7+. (NEW.7PL) [AB]");
}

}  // namespace
}  // namespace kolvex
