// The 7PLUS alphabet, its inverse and the CRC table, built at compile time.
#ifndef KOLVEX_CODEC_TABLES_H_
#define KOLVEX_CODEC_TABLES_H_

#include <array>
#include <cstdint>

namespace kolvex {

inline constexpr int kCodeCount = 216;  // digits of the base-216 alphabet
inline constexpr uint8_t kNoDigit = 255;  // decodeTable entry of a foreign byte

using CrcTable = std::array<uint16_t, 256>;
using CodeTable = std::array<uint8_t, kCodeCount>;
using DecodeTable = std::array<uint8_t, 256>;

// CRC-16 with the polynomial 0x1021, most significant bit first, built from
// the entries of the eight single bits.
constexpr CrcTable buildCrcTable() {
  constexpr uint16_t kBitEntries[8] = {0x1021, 0x2042, 0x4084, 0x8108,
                                       0x1231, 0x2462, 0x48C4, 0x9188};
  CrcTable table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t entry = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (i & (1 << bit)) entry ^= kBitEntries[bit];
    }
    table[i] = entry;
  }
  return table;
}

// Digit to character: 0x21-0x29, 0x2B-0x7E, 0x80-0x90, 0x92, 0x94-0xFC.
constexpr CodeTable buildCodeTable() {
  CodeTable table{};
  int digit = 0;
  for (int c = 0x21; c <= 0xFC; ++c) {
    if (c == 0x2A || c == 0x7F || c == 0x91 || c == 0x93) continue;
    table[digit++] = static_cast<uint8_t>(c);
  }
  return table;
}

// Character to digit; kNoDigit for every character outside the alphabet.
constexpr DecodeTable buildDecodeTable() {
  DecodeTable table{};
  for (auto& entry : table) entry = kNoDigit;
  const CodeTable code = buildCodeTable();
  for (int digit = 0; digit < kCodeCount; ++digit) {
    table[code[digit]] = static_cast<uint8_t>(digit);
  }
  return table;
}

inline constexpr CrcTable crcTable = buildCrcTable();
inline constexpr CodeTable codeTable = buildCodeTable();
inline constexpr DecodeTable decodeTable = buildDecodeTable();

// The next CRC: the old high byte indexes the table, the new byte enters at
// the low end.
constexpr uint16_t crcStep(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(((crc << 8) | byte) ^ crcTable[crc >> 8]);
}

}  // namespace kolvex

#endif  // KOLVEX_CODEC_TABLES_H_
