// crcStep over runs of characters, eight at a time.
#ifndef KOLVEX_CODEC_CRC_RUN_H_
#define KOLVEX_CODEC_CRC_RUN_H_

#include <array>
#include <cstdint>

#include "codec/tables.h"

namespace kolvex {
namespace crc_run_internal {

// crcStep(r, b) is r * x^8 + b modulo the generator P, so the CRC of a run
// is the run read as one polynomial, and each byte adds its own term.
// byteShift[k][v] = v * x^(8k) mod P for k = 0 to 66: the term of a byte
// that k bytes follow, in runs up to the 67 characters of a line check.
// k = 2 is crcTable.
using ShiftTables = std::array<std::array<uint16_t, 256>, 67>;

constexpr ShiftTables buildByteShifts() {
  ShiftTables tables{};
  for (int v = 0; v < 256; ++v) {
    uint16_t r = static_cast<uint16_t>(v);
    for (auto& table : tables) {
      table[v] = r;
      r = crcStep(r, 0);
    }
  }
  return tables;
}

inline constexpr ShiftTables byteShift = buildByteShifts();

// Eight crcSteps over b[0], b[s], b[2s], ... b[7s] (s is 1 or -1): the CRC
// hi:lo becomes hi * x^72 + lo * x^64 + b[0] * x^56 + ... + b[7s].
template <int kStride>
inline uint16_t crcStep8(uint16_t crc, const uint8_t* b) {
  return static_cast<uint16_t>(
      byteShift[9][crc >> 8] ^ byteShift[8][crc & 0xFF] ^ byteShift[7][b[0]] ^
      byteShift[6][b[kStride]] ^ byteShift[5][b[2 * kStride]] ^
      byteShift[4][b[3 * kStride]] ^ byteShift[3][b[4 * kStride]] ^
      byteShift[2][b[5 * kStride]] ^ (b[6 * kStride] << 8) ^ b[7 * kStride]);
}

// v * x^-1 mod P. With P = x^16 + x^12 + x^5 + 1, x * (x^15 + x^11 + x^4)
// = 1 mod P, so x^-1 is 0x8810.
constexpr uint16_t divideByX(uint16_t v) {
  return (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0x8810)
                 : static_cast<uint16_t>(v >> 1);
}

// v * x^(-8n) mod P: undoes n CRC steps over zero bytes.
constexpr uint16_t unshiftBytes(uint16_t v, int n) {
  for (int i = 0; i < 8 * n; ++i) v = divideByX(v);
  return v;
}

}  // namespace crc_run_internal

// crcStep over data[0], data[1], ... data[count - 1].
inline uint16_t crcForward(uint16_t crc, const char* data, int count) {
  using crc_run_internal::crcStep8;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  int i = 0;
  for (; i + 8 <= count; i += 8) crc = crcStep8<1>(crc, p + i);
  for (; i < count; ++i) crc = crcStep(crc, p[i]);
  return crc;
}

// crcStep over data[last], data[last - 1], ... data[0].
inline uint16_t crcBackward(uint16_t crc, const char* data, int last) {
  using crc_run_internal::crcStep8;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  int i = last;
  for (; i >= 7; i -= 8) crc = crcStep8<-1>(crc, p + i);
  for (; i >= 0; --i) crc = crcStep(crc, p[i]);
  return crc;
}

}  // namespace kolvex

#endif  // KOLVEX_CODEC_CRC_RUN_H_
