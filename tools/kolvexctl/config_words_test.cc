/*
 * Pins down the edges of reading a setting's text: signs, line ends, overflow and text that only
 * begins with a number.
 */
#include "tools/kolvexctl/config_words.h"

#include <gtest/gtest.h>

namespace kolvex::ctl {
namespace {

TEST(ExactNumber, WholeNumbersOnly) {
  // The 23-digit rows expect clamping to the int64_t limits, not a refusal; "2 0" is refused
  // because white space may stand only around the digits.
  const struct {
    std::string text;
    std::optional<int64_t> number;
  } cases[] = {
      {"0\n", 0},
      {"  9424 \r\n", 9424},
      {"-1", -1},
      {"+20", 20},
      {"99999999999", 99999999999},
      {"99999999999999999999999", INT64_MAX},
      {"-99999999999999999999999", INT64_MIN},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"20x", std::nullopt},
      {"2 0", std::nullopt},
      {"/var/spool", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exactNumber(c.text), c.number) << c.text;
  }
}

TEST(ConfigWords, ShapesAndContent) {
  EXPECT_EQ(lineContent("  a b \t\r\n"), "a b");
  EXPECT_EQ(lineContent("\n"), "");
  EXPECT_EQ(shapeOf("255"), Shape::kNumber);
  EXPECT_EQ(shapeOf(" /var/spool/kolvex/kolvex.imp x"), Shape::kPath);
  EXPECT_EQ(shapeOf("C:\\FILES"), Shape::kPath);
  EXPECT_EQ(shapeOf("SYSOP"), Shape::kWord);
  EXPECT_EQ(shapeOf(""), Shape::kWord);
  // A leading number is enough here, where exactNumber refuses "20x".
  EXPECT_TRUE(startsWithNumber(" -20x"));
  EXPECT_FALSE(startsWithNumber("x20"));
  EXPECT_EQ(quoted("a\"b\x01"), "\"a\\x22b\\x01\"");
}

}  // namespace
}  // namespace kolvex::ctl
