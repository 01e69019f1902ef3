/*
 * Pins the compile-time tables and crcStep to fixed values and checks that decoding inverts
 * encoding.
 */
#include "codec/tables.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(Tables, CodeTableEntries) {
  EXPECT_EQ(codeTable[0], 0x21);
  // 0x21 to 0x29 take digits 0 to 8; 0x2A is skipped, so digit 9 is 0x2B.
  EXPECT_EQ(codeTable[9], 0x2B);
  EXPECT_EQ(codeTable[110], 0x92);
  EXPECT_EQ(codeTable[111], 0x94);
  EXPECT_EQ(codeTable[215], 0xFC);
}

TEST(Tables, ForeignBytesDecodeToNoDigit) {
  for (int c : {0x2A, 0x91, 0x93, 0x20, 0xFD, 0x00, 0x7F, 0xFF}) {
    EXPECT_EQ(decodeTable[c], kNoDigit) << c;
  }
  for (int digit = 0; digit < kCodeCount; ++digit) {
    EXPECT_EQ(decodeTable[codeTable[digit]], digit);
  }
}

TEST(Tables, CrcKnownAnswers) {
  EXPECT_EQ(crcTable[0], 0);
  EXPECT_EQ(crcTable[1], 0x1021);
  EXPECT_EQ(crcTable[0x80], 0x9188);
  EXPECT_EQ(crcTable[0xFF], 0x1EF0);
  uint16_t crc = 0;
  // The first two bytes just shift in, giving 0x6162; the third yields 0x6263 ^ crcTable[0x61].
  for (uint8_t c : {0x61, 0x62, 0x63}) crc = crcStep(crc, c);
  EXPECT_EQ(crc, 0x1EE4);
}

}  // namespace
}  // namespace kolvex
