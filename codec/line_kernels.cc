#include "codec/line_kernels.h"

#include <array>

#include "codec/crc_run.h"
#include "codec/tables.h"

namespace kolvex {
namespace line_kernels {
namespace {

constexpr int kHalfBytes = 31;     // file bytes in one half of a data line
constexpr int kValuesPerHalf = 8;  // 31-bit values per half
constexpr uint32_t kValueMask = 0x7FFFFFFF;
constexpr uint32_t kDigitPair = kCodeCount * kCodeCount;

uint32_t bigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
         (uint32_t{bytes[2]} << 8) | bytes[3];
}

void putBigEndian32(uint32_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

// Cuts 31 bytes, read as one big-endian 248-bit number, into eight 31-bit
// values, most significant first: seven 32-bit words and a 24-bit one, each
// value taking the low bits of the word before it above its own.
void splitHalf(const uint8_t* bytes, uint32_t* values) {
  uint32_t previous = 0;
  for (int k = 0; k < kValuesPerHalf - 1; ++k) {
    const uint32_t word = bigEndian32(bytes + 4 * k);
    const uint32_t carried = k == 0 ? 0 : previous << (31 - k);
    values[k] = ((word >> (k + 1)) | carried) & kValueMask;
    previous = word;
  }
  const uint32_t last =
      (uint32_t{bytes[28]} << 16) | (uint32_t{bytes[29]} << 8) | bytes[30];
  values[kValuesPerHalf - 1] = (last | (previous << 24)) & kValueMask;
}

// Joins eight values back into 31 bytes. Exact for 31-bit values; values
// of a damaged line (up to 32 bits) are joined by the same shifts, in 32 bits.
void joinHalf(const uint32_t* values, uint8_t* bytes) {
  for (int k = 0; k < kValuesPerHalf - 1; ++k) {
    putBigEndian32((values[k] << (k + 1)) | (values[k + 1] >> (30 - k)),
                   bytes + 4 * k);
  }
  const uint32_t last = values[kValuesPerHalf - 1] << 8;
  bytes[28] = static_cast<uint8_t>(last >> 24);
  bytes[29] = static_cast<uint8_t>(last >> 16);
  bytes[30] = static_cast<uint8_t>(last >> 8);
}

// Two digits of a number below 216^2, low digit first; the divisions by
// constants compile to multiplications.
void putDigitPair(uint32_t pair, char* out) {
  const uint32_t high = pair / kCodeCount;
  out[0] = static_cast<char>(codeTable[pair - high * kCodeCount]);
  out[1] = static_cast<char>(codeTable[high]);
}

void encodeData(const uint8_t* bytes, char* out) {
  uint32_t values[2 * kValuesPerHalf];
  splitHalf(bytes, values);
  splitHalf(bytes + kHalfBytes, values + kValuesPerHalf);
  for (int g = 0; g < 2 * kValuesPerHalf; ++g) {
    const uint32_t high = values[g] / kDigitPair;
    putDigitPair(values[g] - high * kDigitPair, out + 4 * g);
    putDigitPair(high, out + 4 * g + 2);
  }
}

uint32_t digitAt(const char* line, int pos) {
  return decodeTable[static_cast<uint8_t>(line[pos])];
}

void decodeData(const char* line, uint8_t* bytes) {
  uint32_t values[2 * kValuesPerHalf];
  for (int g = 0; g < 2 * kValuesPerHalf; ++g) {
    const int p = 4 * g;
    values[g] = digitAt(line, p) +
                kCodeCount * (digitAt(line, p + 1) +
                              kCodeCount * (digitAt(line, p + 2) +
                                            kCodeCount * digitAt(line, p + 3)));
  }
  joinHalf(values, bytes);
  joinHalf(values + kValuesPerHalf, bytes + kHalfBytes);
}

// The two CRCs side by side, so that their table lookups overlap.
Crcs crcs(const char* line) {
  const auto* chars = reinterpret_cast<const uint8_t*>(line);
  uint16_t forward = 0;
  uint16_t backward = 0;
  for (int i = 0; i < 64; i += 8) {
    forward = crc_run_internal::crcStep8<1>(forward, chars + i);
    backward = crc_run_internal::crcStep8<-1>(backward, chars + 63 - i);
  }
  return {forward, backward};
}

// The four chains of positionShifts start at 66, 49, 32 and 15; a chain's
// start is d * x^(-8s), from tables of the low and the high byte of d.
constexpr int kChainStarts[4] = {66, 49, 32, 15};

struct ByteProducts {
  uint16_t low[256];
  uint16_t high[256];
};

// The shift is linear, so an entry is the XOR of the products of its set
// bits: sixteen shifts a table instead of 512 keeps the build within the
// compilers' limits on constant evaluation.
constexpr std::array<ByteProducts, 4> buildChainStarts() {
  std::array<ByteProducts, 4> tables{};
  for (int c = 0; c < 4; ++c) {
    uint16_t bitProducts[16] = {};
    for (int b = 0; b < 16; ++b) {
      bitProducts[b] = crc_run_internal::unshiftBytes(
          static_cast<uint16_t>(1u << b), kChainStarts[c]);
    }
    for (int v = 0; v < 256; ++v) {
      uint16_t low = 0;
      uint16_t high = 0;
      for (int b = 0; b < 8; ++b) {
        if ((v >> b) & 1) {
          low ^= bitProducts[b];
          high ^= bitProducts[b + 8];
        }
      }
      tables[c].low[v] = low;
      tables[c].high[v] = high;
    }
  }
  return tables;
}

constexpr std::array<ByteProducts, 4> kChainStartProducts = buildChainStarts();

// One position down is one CRC step over a zero byte (a factor x^8); four
// chains run side by side so that their steps overlap.
void positionShifts(uint16_t d, uint16_t* shifted, uint64_t* hits) {
  uint16_t chain[4];
  for (int c = 0; c < 4; ++c) {
    chain[c] = kChainStartProducts[c].low[d & 0xFF] ^
               kChainStartProducts[c].high[d >> 8];
  }
  for (int i = 0; i <= kChainStarts[0] - kChainStarts[1]; ++i) {
    for (int c = 0; c < 4; ++c) {
      const int p = kChainStarts[c] - i;
      const int end = c == 3 ? 0 : kChainStarts[c + 1] + 1;
      if (p < end) continue;
      shifted[p] = chain[c];
      chain[c] = crcStep(chain[c], 0);
    }
  }
  hits[0] = hits[1] = 0;
  for (int p = 0; p < kShiftPositions; ++p) {
    if (shifted[p] < 256 || (shifted[p] ^ kTopShifts[p]) < 256) {
      hits[p / 64] |= uint64_t{1} << (p % 64);
    }
  }
}

void encodeLines(const uint8_t* bytes, int count, int firstLineNumber,
                 char* out) {
  for (int i = 0; i < count; ++i) {
    char* line = out + i * (kLineLength + 1);
    encodeData(bytes + i * kLineDataBytes, line);
    finishDataLine(crcs(line), firstLineNumber + i, line);
    line[kLineLength] = '\n';
  }
}

}  // namespace

const Kernels kPortable = {"portable", encodeData,  decodeData,
                           crcs,       encodeLines, positionShifts};

}  // namespace line_kernels
}  // namespace kolvex
