// repairLine on lines that came without a line end: a repaired header or
// footer line passes its checks as it is returned, with its LF.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codec/line_format.h"
#include "codec/line_repair.h"

namespace kolvex {
namespace {

// Repairs `text` in header mode and holds the result to the contract.
void expectSoundRepair(const std::string& text) {
  LineBuffer line{};
  std::memcpy(line.data(), text.data(), text.size());
  const LineBuffer before = line;
  if (repairLine(line.data(), 1) == 0) {
    EXPECT_EQ(line, before);
    return;
  }
  EXPECT_EQ(std::strlen(line.data()), 70u);
  EXPECT_EQ(line[69], '\n');
  EXPECT_EQ(lineCheck(line.data()), storedLineCheck(line.data()));
  EXPECT_EQ(headerCheck(line.data(), 0), 1);
}

// Found by fuzzing: 69 characters, no LF, the check marker at 64. The lost
// character that the line check asks for at position 7 moves the marker to
// 65, so the header check reads position 69, which held the line's last
// character before the LF took its place.
TEST(RepairLineFault, HeaderCheckReadsTheReturnedLineEnd) {
  const unsigned char bytes[] = {
      0x20, 0x67, 0xf8, 0xb0, 0xe9, 0x89, 0x34, 0x5f, 0xcd, 0x56, 0x57, 0xbc,
      0x39, 0xad, 0xb0, 0x89, 0xb6, 0xe7, 0xe9, 0x40, 0x8b, 0x42, 0x32, 0x2a,
      0xbc, 0x62, 0x37, 0x50, 0x4c, 0x55, 0x6e, 0xc6, 0x49, 0x37, 0xb0, 0xe9,
      0x89, 0x34, 0x5f, 0xcd, 0x56, 0x57, 0xbc, 0x39, 0xad, 0xb0, 0x89, 0xb6,
      0xe7, 0xe9, 0xc6, 0x49, 0x37, 0xb0, 0xe9, 0x89, 0x35, 0x5f, 0xbc, 0x39,
      0xad, 0xb0, 0x89, 0x20, 0xb0, 0xb1, 0xbc, 0x42, 0xbc};
  static_assert(sizeof bytes == 69);
  expectSoundRepair(std::string(reinterpret_cast<const char*>(bytes), 69));
}

// Lines of 69 to 71 characters without LF, their marker late in the line.
TEST(RepairLineFault, LinesWithoutLineEndRepairSoundly) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const int length = 69 + round % 3;
    std::string text(static_cast<size_t>(length), ' ');
    for (char& c : text) c = static_cast<char>(0x21 + random() % 0xDB);
    const size_t marker = 62 + random() % 5;
    text[marker] = '\xB0';
    text[marker + 1] = '\xB1';
    expectSoundRepair(text);
  }
}

}  // namespace
}  // namespace kolvex
