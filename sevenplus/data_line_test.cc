#include "sevenplus/data_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/tables.h"

namespace kolvex {
namespace {

// A data line of 62 bytes counting up from `seed`, with its LF.
LineBuffer makeLine(int seed, int lineNumber) {
  uint8_t bytes[kLineDataBytes];
  for (int i = 0; i < kLineDataBytes; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  }
  LineBuffer line{};
  encodeLine(bytes, lineNumber, line.data());
  line[kLineLength] = '\n';
  return line;
}

// Another code character in place of the one at `pos`.
void changeTo(LineBuffer& line, int pos, uint8_t c) {
  ASSERT_NE(decodeTable[c], kNoDigit);
  line[pos] = static_cast<char>(c);
}

TEST(AcceptDataLine, TheLineCheckCatchesWhatTheDataCrcMisses) {
  const LineBuffer original = makeLine(3, 41);
  // At position 62 a change of the character's top two bits leaves the
  // 14-bit data CRC as it was.
  const uint8_t at62 = static_cast<uint8_t>(original[62]);
  const uint8_t blind = static_cast<uint8_t>(at62 ^ 0x40);
  ASSERT_NE(decodeTable[blind], kNoDigit) << "pick another line";
  const uint8_t otherCheck =
      codeTable[(decodeTable[static_cast<uint8_t>(original[67])] + 1) %
                kCodeCount];
  const uint8_t otherCheck2 =
      codeTable[(decodeTable[static_cast<uint8_t>(original[68])] + 1) % 152];
  const struct {
    const char* what;
    int pos1;
    uint8_t c1;
    int pos2;
    uint8_t c2;
    bool good;
    bool restored;  // the bytes are the original's
    bool repaired;  // repairLine changed the line
  } cases[] = {
      {"intact", -1, 0, -1, 0, true, true, false},
      {"blind change at 62, repaired", 62, blind, -1, 0, true, true, true},
      // Taken as it is: only a check character was hit.
      {"first check character", 67, otherCheck, -1, 0, true, true, false},
      {"second check character", 68, otherCheck2, -1, 0, true, true, false},
      {"blind change and a check character", 62, blind, 67, otherCheck, false,
       false, false},
  };
  for (const auto& c : cases) {
    LineBuffer line = original;
    if (c.pos1 >= 0) changeTo(line, c.pos1, c.c1);
    if (c.pos2 >= 0) changeTo(line, c.pos2, c.c2);
    if (c.pos1 == 62) {
      uint16_t storedCrc = 0, number = 0;
      lineValues(line.data(), &storedCrc, &number);
      ASSERT_EQ(dataCrc(line.data()), storedCrc) << "the CRC should miss it";
    }
    uint16_t number = 0;
    bool repaired = false;
    EXPECT_EQ(acceptDataLine(line, &number, &repaired), c.good) << c.what;
    EXPECT_EQ(repaired, c.repaired) << c.what;
    if (!c.restored) continue;
    EXPECT_EQ(number, 41) << c.what;
    uint8_t got[kLineDataBytes], want[kLineDataBytes];
    decodeLineBytes(line.data(), got);
    decodeLineBytes(original.data(), want);
    EXPECT_EQ(std::memcmp(got, want, kLineDataBytes), 0) << c.what;
  }
}

TEST(AcceptDataLine, ShortLinesAreDamaged) {
  LineBuffer line = makeLine(9, 0);
  line[66] = '\n';
  line[67] = '\0';
  line[68] = '\0';
  line[69] = '\0';
  uint16_t number = 0;
  EXPECT_FALSE(acceptDataLine(line, &number));
}

}  // namespace
}  // namespace kolvex
