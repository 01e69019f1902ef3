/*
 * Checks line-end folding and name escaping on small literals, including a lone CR, an empty text
 * and bytes on both sides of the control ranges.
 */
#include "tools/kolvex7p/host_files.h"

#include <gtest/gtest.h>

#include <string>

namespace kolvex::tool {
namespace {

TEST(NormaliseLineEnds, ReadsEveryLineEndAsOneLf) {
  const struct {
    std::string text;
    std::string normalised;
  } cases[] = {
      {"a\nb\n", "a\nb\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\nb\n"},
      {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},
      {"\r", "\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    normaliseLineEnds(&text);
    EXPECT_EQ(text, c.normalised);
  }
}

TEST(PrintableName, ShowsControlBytesAsEscapes) {
  EXPECT_EQ(printableName("test.zip"), "test.zip");
  // 0x9B is a one-byte form of ESC [, so it is escaped as well.
  EXPECT_EQ(printableName("a\x1B[2J\x9B.zip"), "a\\x1B[2J\\x9B.zip");
  // 0xE4 lies above 0x9F and passes unchanged.
  EXPECT_EQ(printableName("\xE4.zip"), "\xE4.zip");
}

}  // namespace
}  // namespace kolvex::tool
