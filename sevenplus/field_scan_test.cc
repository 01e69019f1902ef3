/*
 * Checks the scanner's calls on their own, then scanHeaderFields on whole header lines. The tables
 * pair an input with the result it must give, and each case gets a fresh scanner or header, so no
 * case depends on another.
 */
#include "sevenplus/field_scan.h"

#include <gtest/gtest.h>

#include "sevenplus/part_header.h"

namespace kolvex {
namespace {

TEST(FieldScanner, ReadsNumbersAsFormattedInputDoesWithinTheirType) {
  const struct {
    const char* text;
    bool read;
    int32_t value;
  } cases[] = {
      {"  042x", true, 42},
      {"+7", true, 7},
      {"-12", true, -12},
      {"99999999999999999999999", true, INT16_MAX},
      {"-99999999999999999999999", true, INT16_MIN},
      {"-", false, 0},
      {"x1", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    FieldScanner scan(c.text);
    // Starting from 0 lets the failing cases also show that a failed read leaves the value alone.
    int32_t value = 0;
    EXPECT_EQ(scan.readDecimal(INT16_MIN, INT16_MAX, &value), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(FieldScanner, ReadsHexAndWords) {
  // One scanner runs through the whole line, so each check starts where the one before it stopped.
  FieldScanner scan("[2A3B4c5D] FFFFFFFFFFFF word\tlong_word_here z");
  uint32_t value = 0;
  ASSERT_TRUE(scan.expect('['));
  ASSERT_TRUE(scan.readHex(UINT32_MAX, &value));
  EXPECT_EQ(value, 0x2A3B4C5Du);
  EXPECT_TRUE(scan.expect(']'));
  // Twelve F digits make 48 bits, more than the scanner's 2^40 cap, and still come out as the
  // maximum.
  ASSERT_TRUE(scan.readHex(UINT32_MAX, &value));
  EXPECT_EQ(value, UINT32_MAX);
  std::string word;
  bool fits = true;
  ASSERT_TRUE(scan.readWord(4, &word, &fits));
  EXPECT_EQ(word, "word");
  EXPECT_TRUE(fits);
  // The 14 characters exceed the limit of 4 but are passed over whole, which is why the next read
  // finds the z.
  ASSERT_TRUE(scan.readWord(4, &word, &fits));
  EXPECT_FALSE(fits);
  EXPECT_TRUE(scan.readWordUpTo(4, &word));
  EXPECT_EQ(word, "z");
  EXPECT_FALSE(scan.readWord(4, &word, &fits));
}

TEST(FieldScanner, TextEndsAtItsFirstNul) {
  // The explicit length 6 keeps the NUL and the " 34" after it in the view; built from the literal
  // alone, the view would end at the NUL by itself.
  FieldScanner scan(std::string_view("12\0 34", 6));
  int32_t value = 0;
  EXPECT_TRUE(scan.readDecimal(0, 100, &value));
  EXPECT_FALSE(scan.readDecimal(0, 100, &value));
}

TEST(ScanHeaderFields, ReadsTheTenFields) {
  PartHeader header;
  bool fits = true;
  // The size is decimal in spite of its leading zeros, while 21C0 and 087 are hexadecimal, so 087
  // means 135 lines.
  EXPECT_EQ(scanHeaderFields(" go_7+. 002 of 003 TEST.ZIP      0012345 21C0 "
                             "087 (7PLUS v2.0) \xB0\xB1\xB2\xDBxyz\n",
                             &header, &fits),
            10);
  EXPECT_TRUE(fits);
  EXPECT_EQ(header.partNumber, 2);
  EXPECT_EQ(header.totalParts, 3);
  EXPECT_EQ(header.fileName, "test.zip");
  EXPECT_EQ(header.fileSize, 12345);
  EXPECT_EQ(header.blockLength, 0x21C0);
  EXPECT_EQ(header.linesPerPart, 0x87);
  EXPECT_EQ(header.marker, "\xB0\xB1\xB2\xDBxyz");
}

// The word "of" counts as a field, so "001 of" gives 2. A 13-character name clears the flag yet
// all ten fields are counted, whereas numbers that are too large leave the flag true.
TEST(ScanHeaderFields, CountsWhatItCouldScanAndFlagsOversizedFields) {
  const struct {
    const char* line;
    int fields;
    bool fits;
  } cases[] = {
      {" go_7+. ", 0, true},
      {" go_7+.", 0, true},
      {" go_7+. 001 of", 2, true},
      {" go_7+. 001 of 002 ABCDEFGHIJKLM 5 40 1 (7PLUS v2.0) m", 10, false},
      {" go_7+. 001 of 002 A.B 5 40 1 (7PLUS v2.0) "
       "a_marker_field_of_twenty",
       10, false},
      {" go_7+. 001 of 99999999999999999999 A.B 99999999999999999999 40 1 x y "
       "m",
       10, true},
      {" go_7+. x01 of 002", 0, true},
  };
  for (const auto& c : cases) {
    PartHeader header;
    bool fits = true;
    EXPECT_EQ(scanHeaderFields(c.line, &header, &fits), c.fields) << c.line;
    EXPECT_EQ(fits, c.fits) << c.line;
  }
  // Numbers out of range end at the nearer limit of their field: 16 bits for the part total, 32
  // bits for the size.
  PartHeader header;
  bool fits = true;
  scanHeaderFields(" go_7+. 001 of 99999999 A.B -99999999999999 40 1 x y m",
                   &header, &fits);
  EXPECT_EQ(header.totalParts, INT16_MAX);
  EXPECT_EQ(header.fileSize, INT32_MIN);
}

}  // namespace
}  // namespace kolvex
