// The inner loops of a data line, in a portable form and, where the
// machine has them, with x86 vector instructions. Every set gives the same
// bytes and values as every other; line_format.cc picks the best one.
#ifndef KOLVEX_CODEC_LINE_KERNELS_H_
#define KOLVEX_CODEC_LINE_KERNELS_H_

#include <cstdint>

namespace kolvex {
namespace line_kernels {

// The two CRCs of positions 0 to 63, all 16 bits: `forward` runs crcStep
// over 0, 1, ... 63 (the data CRC before masking), `backward` over 63, 62,
// ... 0 (the line check's share of those positions).
struct Crcs {
  uint16_t forward;
  uint16_t backward;
};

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
};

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
