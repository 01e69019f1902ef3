// The inner loops of a data line, in a portable form and, where the
// machine has them, with x86 vector instructions. Every set gives the same
// bytes and values as every other; line_format.cc picks the best one.
#ifndef KOLVEX_CODEC_LINE_KERNELS_H_
#define KOLVEX_CODEC_LINE_KERNELS_H_

#include <array>
#include <cstdint>

#include "codec/crc_run.h"
#include "codec/line_format.h"
#include "codec/tables.h"

namespace kolvex {
namespace line_kernels {

// The two CRCs of positions 0 to 63, all 16 bits: `forward` runs crcStep
// over 0, 1, ... 63 (the data CRC before masking), `backward` over 63, 62,
// ... 0 (the line check's share of those positions).
struct Crcs {
  uint16_t forward;
  uint16_t backward;
};

// Positions a changed character can take in a line (66 down to 0), and the
// size of the array that positionShifts fills.
inline constexpr int kShiftPositions = 67;
inline constexpr int kShiftArraySize = 80;

// 0x8000 * x^(-8p) for p = 0 to 66: what the other 16-bit completion of a
// 15-bit check adds to the change at p that positionShifts gives.
constexpr std::array<uint16_t, kShiftPositions> buildTopShifts() {
  std::array<uint16_t, kShiftPositions> tops{};
  for (int p = 0; p < kShiftPositions; ++p) {
    tops[p] = crc_run_internal::unshiftBytes(0x8000, p);
  }
  return tops;
}

inline constexpr std::array<uint16_t, kShiftPositions> kTopShifts =
    buildTopShifts();

struct Kernels {
  const char* name;
  // The 64 characters of positions 0 to 63 for 62 bytes.
  void (*encodeData)(const uint8_t* bytes, char* out);
  // The 62 bytes that positions 0 to 63 carry; a foreign character counts
  // as digit 255, and the values are joined in 32 bits, as the plain
  // arithmetic has them.
  void (*decodeData)(const char* line, uint8_t* bytes);
  // REQUIRES: 64 readable characters at `line`.
  Crcs (*crcs)(const char* line);
  // `count` whole data lines of 62 bytes each, numbered from
  // `firstLineNumber`, as 69 characters and an LF each, one after the other.
  void (*encodeLines)(const uint8_t* bytes, int count, int firstLineNumber,
                      char* out);
  // shifted[p] = d * x^(-8p) modulo the CRC generator, for p = 0 to 66:
  // the change of the character at p that adds d to a line check. Bit p of
  // hits[p / 64] is set when shifted[p], or shifted[p] + 0x8000 * x^(-8p)
  // (the other 16-bit completion of a 15-bit check), is below 256: a byte
  // that can take the place of the character there. `shifted` has
  // kShiftArraySize entries; those past 66 are left as any.
  void (*positionShifts)(uint16_t d, uint16_t* shifted, uint64_t* hits);
};

// The 16-bit line check of positions 66 down to 0, from the backward CRC
// of 63-0: the characters at 64-66 are added as terms of their own (they
// come first in the run).
inline uint16_t finishLineCheck(uint16_t backward, const char* line) {
  using crc_run_internal::byteShift;
  const auto at = [line](int pos) { return static_cast<uint8_t>(line[pos]); };
  return backward ^ byteShift[kValuePos][at(kValuePos)] ^
         byteShift[kValuePos + 1][at(kValuePos + 1)] ^
         byteShift[kValuePos + 2][at(kValuePos + 2)];
}

// Positions 64 to 68 of a data line whose characters 0 to 63 stand in
// `line` and have the CRCs `crcs`: line number and data CRC, line check.
inline void finishDataLine(Crcs crcs, int lineNumber, char* line) {
  const auto put = [](uint32_t value, int count, char* out) {
    for (int i = 0; i < count; ++i) {
      out[i] = static_cast<char>(codeTable[value % kCodeCount]);
      value /= kCodeCount;
    }
  };
  const uint32_t number =
      static_cast<uint32_t>(lineNumber) & (kMaxLinesPerPart - 1);
  put((number << 14) | (crcs.forward & 0x3FFF), 3, line + kValuePos);
  put(finishLineCheck(crcs.backward, line) & 0x7FFF, 2, line + kLineCheckPos);
}

// Plain C++, on every machine.
extern const Kernels kPortable;

// The x86 set (AVX2 and carry-less multiplication), or null when this
// machine or build has not got them. Set once, when the program starts;
// read before that it is null, which picks the portable set.
extern const Kernels* const kVectorKernels;

// The vector set where there is one, else the portable one.
inline const Kernels& bestKernels() {
  return kVectorKernels ? *kVectorKernels : kPortable;
}

}  // namespace line_kernels
}  // namespace kolvex

#endif  // KOLVEX_CODEC_LINE_KERNELS_H_
