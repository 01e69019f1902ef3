// crcStep over runs of characters, four at a time.
#ifndef KOLVEX_CODEC_CRC_RUN_H_
#define KOLVEX_CODEC_CRC_RUN_H_

#include <array>
#include <cstdint>

#include "codec/tables.h"

namespace kolvex {
namespace crc_run_internal {

// byteShift[k - 3][v] = v * x^(8k) mod P for k = 3, 4, 5. Four crcSteps
// over bytes b0..b3 take the CRC r = hi:lo to
//   hi * x^40 + lo * x^32 + b0 * x^24 + b1 * x^16 + b2 * x^8 + b3  (mod P),
// and v * x^16 mod P is crcTable[v].
constexpr std::array<std::array<uint16_t, 256>, 3> buildByteShifts() {
  std::array<std::array<uint16_t, 256>, 3> tables{};
  for (int v = 0; v < 256; ++v) {
    uint16_t r = crcTable[v];
    for (int k = 0; k < 3; ++k) {
      r = crcStep(r, 0);
      tables[k][v] = r;
    }
  }
  return tables;
}

inline constexpr auto byteShift = buildByteShifts();

constexpr uint16_t crcStep4(uint16_t crc, uint8_t b0, uint8_t b1, uint8_t b2,
                            uint8_t b3) {
  return static_cast<uint16_t>(byteShift[2][crc >> 8] ^
                               byteShift[1][crc & 0xFF] ^ byteShift[0][b0] ^
                               crcTable[b1] ^ (b2 << 8) ^ b3);
}

}  // namespace crc_run_internal

// crcStep over data[0], data[1], ... data[count - 1].
inline uint16_t crcForward(uint16_t crc, const char* data, int count) {
  using crc_run_internal::crcStep4;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  int i = 0;
  for (; i + 4 <= count; i += 4)
    crc = crcStep4(crc, p[i], p[i + 1], p[i + 2], p[i + 3]);
  for (; i < count; ++i) crc = crcStep(crc, p[i]);
  return crc;
}

// crcStep over data[last], data[last - 1], ... data[0].
inline uint16_t crcBackward(uint16_t crc, const char* data, int last) {
  using crc_run_internal::crcStep4;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  int i = last;
  for (; i >= 3; i -= 4)
    crc = crcStep4(crc, p[i], p[i - 1], p[i - 2], p[i - 3]);
  for (; i >= 0; --i) crc = crcStep(crc, p[i]);
  return crc;
}

}  // namespace kolvex

#endif  // KOLVEX_CODEC_CRC_RUN_H_
