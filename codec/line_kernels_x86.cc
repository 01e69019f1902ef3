// The line kernels with AVX2 and carry-less multiplication. Compiled for
// any x86-64 target whose compiler has the intrinsics (the functions carry
// their own target), and used only where the processor reports both.
#include "codec/line_kernels.h"

#include <immintrin.h>

#include "codec/crc_run.h"

#define KOLVEX_VECTOR __attribute__((target("avx2,pclmul")))
#define KOLVEX_VECTOR_INLINE \
  __attribute__((target("avx2,pclmul"), always_inline)) inline

namespace kolvex {
namespace line_kernels {
namespace {

// A 32-bit value below 2^31 divided by 216^2: (v * kPairReciprocal) >> 47
// is exact for every such v (the reciprocal rounded up, 16 + 31 bits).
constexpr uint64_t kPairDivisor = 216 * 216;
constexpr uint64_t kPairReciprocal =
    ((uint64_t{1} << 47) + kPairDivisor - 1) / kPairDivisor;
// A number below 216^2 divided by 216: ((x >> 3) * 9710) >> 18, exact for
// every such x (x >> 3 is below 5832, and 9710 is 2^18 / 27 rounded up).
constexpr uint16_t kThirdReciprocal = 9710;

constexpr bool divisionsExact() {
  for (uint64_t q = 1; q < (uint64_t{1} << 31) / kPairDivisor; ++q) {
    const uint64_t v = q * kPairDivisor;
    if (((v * kPairReciprocal) >> 47) != q ||
        (((v - 1) * kPairReciprocal) >> 47) != q - 1) {
      return false;
    }
  }
  for (uint32_t x = 0; x < kPairDivisor; ++x) {
    if ((((x >> 3) * kThirdReciprocal) >> 18) != x / 216) return false;
  }
  return true;
}
static_assert(divisionsExact());
static_assert((((uint64_t{0x7FFFFFFF}) * kPairReciprocal) >> 47) ==
              0x7FFFFFFF / kPairDivisor);

// Byte order within each 32-bit lane reversed, and a whole 16-byte lane
// reversed.
KOLVEX_VECTOR_INLINE __m256i swapLaneBytes() {
  return _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                          3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
}

// The eight 31-bit values of one half: value k is word k shifted down by
// k+1, with the low bits of word k-1 above it.
KOLVEX_VECTOR_INLINE __m256i halfValues(__m256i words) {
  __m256i previous = _mm256_permutevar8x32_epi32(
      words, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
  previous = _mm256_blend_epi32(previous, _mm256_setzero_si256(), 0x01);
  const __m256i shift = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
  const __m256i values = _mm256_or_si256(
      _mm256_srlv_epi32(words, shift),
      _mm256_sllv_epi32(previous,
                        _mm256_sub_epi32(_mm256_set1_epi32(32), shift)));
  return _mm256_and_si256(values, _mm256_set1_epi32(0x7FFFFFFF));
}

// a >= b for unsigned bytes, as 0xFF or 0.
KOLVEX_VECTOR_INLINE __m256i atLeast(__m256i a, int b) {
  return _mm256_cmpeq_epi8(
      _mm256_max_epu8(a, _mm256_set1_epi8(static_cast<char>(b))), a);
}

// Eight 31-bit values to their 32 characters, four a value, low digit first.
KOLVEX_VECTOR_INLINE __m256i valueCharacters(__m256i values) {
  const __m256i reciprocal = _mm256_set1_epi64x(kPairReciprocal);
  const __m256i even =
      _mm256_srli_epi64(_mm256_mul_epu32(values, reciprocal), 47);
  const __m256i odd = _mm256_srli_epi64(
      _mm256_mul_epu32(_mm256_srli_epi64(values, 32), reciprocal), 47);
  const __m256i high = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  const __m256i low = _mm256_sub_epi32(
      values, _mm256_mullo_epi32(high, _mm256_set1_epi32(kPairDivisor)));
  // Each 16-bit lane now holds a number below 216^2: low pair, high pair.
  const __m256i pairs = _mm256_or_si256(low, _mm256_slli_epi32(high, 16));
  const __m256i upper =
      _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(pairs, 3),
                                           _mm256_set1_epi16(kThirdReciprocal)),
                        2);
  const __m256i lower = _mm256_sub_epi16(
      pairs, _mm256_mullo_epi16(upper, _mm256_set1_epi16(216)));
  const __m256i digits = _mm256_or_si256(lower, _mm256_slli_epi16(upper, 8));
  // Digit to character: 0x21 + digit, one more past each of the four gaps
  // of the alphabet (0x2A, 0x7F, 0x91, 0x93). A mask of 0xFF adds -1.
  __m256i chars = _mm256_add_epi8(digits, _mm256_set1_epi8(0x21));
  chars = _mm256_sub_epi8(chars, atLeast(digits, 9));
  chars = _mm256_sub_epi8(chars, atLeast(digits, 93));
  chars = _mm256_sub_epi8(chars, atLeast(digits, 110));
  chars = _mm256_sub_epi8(chars, atLeast(digits, 111));
  return chars;
}

// The 62 bytes as two halves of 31, each in a vector whose word k holds
// bytes 4k to 4k+3 of the half, the last byte of word 7 being zero (it
// falls out of the values). Loads stay within the 62 bytes.
KOLVEX_VECTOR_INLINE __m256i loadHalf(const uint8_t* bytes, int half) {
  const __m128i wordOrder =
      _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  // The upper lane of half 1 is loaded one byte early.
  const __m128i lateWordOrder =
      _mm_setr_epi8(4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, -128, 15, 14, 13);
  const uint8_t* start = bytes + 31 * half;
  const __m128i low = _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(start)), wordOrder);
  const __m128i high =
      half == 0
          ? _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16)),
                wordOrder)
          : _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 15)),
                lateWordOrder);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

KOLVEX_VECTOR_INLINE void encodeData(const uint8_t* bytes, char* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      valueCharacters(halfValues(loadHalf(bytes, 0))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                      valueCharacters(halfValues(loadHalf(bytes, 1))));
}

// Character to digit as decodeTable has it: 255 outside the alphabet.
KOLVEX_VECTOR_INLINE __m256i characterDigits(__m256i chars) {
  __m256i foreign = _mm256_or_si256(
      _mm256_cmpeq_epi8(_mm256_min_epu8(chars, _mm256_set1_epi8(0x20)), chars),
      _mm256_cmpeq_epi8(
          _mm256_max_epu8(chars, _mm256_set1_epi8(static_cast<char>(0xFD))),
          chars));
  for (int gap : {0x2A, 0x7F, 0x91, 0x93}) {
    foreign = _mm256_or_si256(
        foreign,
        _mm256_cmpeq_epi8(chars, _mm256_set1_epi8(static_cast<char>(gap))));
  }
  __m256i digits = _mm256_sub_epi8(chars, _mm256_set1_epi8(0x21));
  for (int past : {0x2B, 0x80, 0x92, 0x94})
    digits = _mm256_add_epi8(digits, atLeast(chars, past));
  return _mm256_or_si256(digits, foreign);
}

// Four digits a group to its value d0 + 216 d1 + 216^2 d2 + 216^3 d3.
KOLVEX_VECTOR_INLINE __m256i groupValues(__m256i digits) {
  const __m256i byteMask = _mm256_set1_epi16(0xFF);
  const __m256i pairs = _mm256_add_epi16(
      _mm256_and_si256(digits, byteMask),
      _mm256_mullo_epi16(_mm256_srli_epi16(digits, 8), _mm256_set1_epi16(216)));
  return _mm256_add_epi32(_mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF)),
                          _mm256_mullo_epi32(_mm256_srli_epi32(pairs, 16),
                                             _mm256_set1_epi32(kPairDivisor)));
}

// Eight values back to 31 bytes (and a zero byte after them): word k is
// value k shifted up by k+1 with the top of value k+1 below it.
KOLVEX_VECTOR_INLINE __m256i halfBytes(__m256i values) {
  __m256i next = _mm256_permutevar8x32_epi32(
      values, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
  next = _mm256_blend_epi32(next, _mm256_setzero_si256(), 0x80);
  const __m256i words = _mm256_or_si256(
      _mm256_sllv_epi32(values, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8)),
      _mm256_srlv_epi32(next,
                        _mm256_setr_epi32(30, 29, 28, 27, 26, 25, 24, 23)));
  return _mm256_shuffle_epi8(words, swapLaneBytes());
}

// Stores the two halves' 31 bytes each at bytes[0..61] in 16-byte pieces,
// none of them past the end: the last is half 1's bytes 15 to 30.
KOLVEX_VECTOR_INLINE void storeHalves(__m256i half0, __m256i half1,
                                      uint8_t* bytes) {
  auto* out = reinterpret_cast<__m128i*>(bytes);
  const __m128i low1 = _mm256_castsi256_si128(half1);
  const __m128i high1 = _mm256_extracti128_si256(half1, 1);
  _mm_storeu_si128(out, _mm256_castsi256_si128(half0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16),
                   _mm256_extracti128_si256(half0, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 31), low1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 46),
                   _mm_alignr_epi8(high1, low1, 15));
}

KOLVEX_VECTOR void decodeData(const char* line, uint8_t* bytes) {
  const __m256i chars0 =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
  const __m256i chars1 =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32));
  storeHalves(halfBytes(groupValues(characterDigits(chars0))),
              halfBytes(groupValues(characterDigits(chars1))), bytes);
}

// A CRC is the characters read as one polynomial modulo the generator. A
// 16-byte block, as a 128-bit number whose bit i is the factor of x^i,
// weighs in by x^(128 w): its two 64-bit halves are multiplied by x^(128 w)
// and x^(128 w + 64) modulo the generator, and the products (each below
// 2^79) are added. The 80-bit sum is reduced a byte at a time with the
// shift tables of crc_run.h: byte k adds byte * x^(8k) mod the generator.
// The factors of the four block weights: x^(128 w) and x^(128 w + 64).
struct BlockFactors {
  uint64_t low[4];
  uint64_t high[4];
};

constexpr BlockFactors buildBlockFactors() {
  BlockFactors factors{};
  for (int w = 0; w < 4; ++w) {
    // x^(8k) mod the generator is the term of the byte 1 that k follow.
    factors.low[w] = crc_run_internal::byteShift[16 * w][1];
    factors.high[w] = crc_run_internal::byteShift[16 * w + 8][1];
  }
  return factors;
}

constexpr BlockFactors kBlockFactors = buildBlockFactors();

KOLVEX_VECTOR_INLINE __m128i weighed(__m128i block, int weight) {
  const __m128i factors =
      _mm_set_epi64x(static_cast<int64_t>(kBlockFactors.high[weight]),
                     static_cast<int64_t>(kBlockFactors.low[weight]));
  return _mm_xor_si128(_mm_clmulepi64_si128(block, factors, 0x00),
                       _mm_clmulepi64_si128(block, factors, 0x11));
}

KOLVEX_VECTOR_INLINE uint16_t reduce(__m128i sum) {
  using crc_run_internal::byteShift;
  const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
  const uint64_t high = static_cast<uint64_t>(_mm_extract_epi64(sum, 1));
  uint16_t crc = static_cast<uint16_t>(low);
  for (int k = 2; k < 8; ++k) crc ^= byteShift[k][(low >> (8 * k)) & 0xFF];
  crc ^= byteShift[8][high & 0xFF];
  crc ^= byteShift[9][(high >> 8) & 0xFF];
  return crc;
}

KOLVEX_VECTOR_INLINE Crcs crcs(const char* line) {
  const __m128i reverse =
      _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  __m128i forward = _mm_setzero_si128();
  __m128i backward = _mm_setzero_si128();
  for (int j = 0; j < 4; ++j) {
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * j));
    // Backward, character i weighs x^(8i): the block as it lies in memory.
    backward = _mm_xor_si128(backward, weighed(block, j));
    // Forward, character i weighs x^(8(63 - i)): the block's bytes reversed.
    forward = _mm_xor_si128(forward,
                            weighed(_mm_shuffle_epi8(block, reverse), 3 - j));
  }
  return {reduce(forward), reduce(backward)};
}

// d * x^(-8p) is linear in d: the XOR of the columns of d's set bits, each
// column holding bit * x^(-8p) for all positions, 16 a vector.
struct ShiftColumns {
  alignas(32) uint16_t column[16][kShiftArraySize];
};

constexpr ShiftColumns buildShiftColumns() {
  ShiftColumns columns{};
  for (int bit = 0; bit < 16; ++bit) {
    for (int p = 0; p < kShiftPositions; ++p) {
      columns.column[bit][p] =
          crc_run_internal::unshiftBytes(static_cast<uint16_t>(1u << bit), p);
    }
  }
  return columns;
}

constexpr ShiftColumns kShiftColumns = buildShiftColumns();

// The same columns summed a nibble of d at a time: entry [k][n] is the XOR
// of the columns of the set bits of n << 4k, so four loads a vector give
// d * x^(-8p), with no loop over d's bits.
struct NibbleColumns {
  alignas(32) uint16_t column[4][16][kShiftArraySize];
};

constexpr NibbleColumns buildNibbleColumns() {
  NibbleColumns nibbles{};
  for (int k = 0; k < 4; ++k) {
    for (int n = 0; n < 16; ++n) {
      for (int bit = 0; bit < 4; ++bit) {
        if (((n >> bit) & 1) == 0) continue;
        for (int p = 0; p < kShiftArraySize; ++p) {
          nibbles.column[k][n][p] ^= kShiftColumns.column[4 * k + bit][p];
        }
      }
    }
  }
  return nibbles;
}

constexpr NibbleColumns kNibbleColumns = buildNibbleColumns();

KOLVEX_VECTOR_INLINE __m256i loadColumn(const uint16_t* column, int j) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(column + 16 * j));
}

KOLVEX_VECTOR void positionShifts(uint16_t d, uint16_t* shifted,
                                  uint64_t* hits) {
  constexpr int kVectors = kShiftArraySize / 16;
  const uint16_t* nibble[4];
  for (int k = 0; k < 4; ++k) {
    nibble[k] = kNibbleColumns.column[k][(d >> (4 * k)) & 0xF];
  }
  __m256i sum[kVectors];
  for (int j = 0; j < kVectors; ++j) {
    sum[j] = _mm256_xor_si256(
        _mm256_xor_si256(loadColumn(nibble[0], j), loadColumn(nibble[1], j)),
        _mm256_xor_si256(loadColumn(nibble[2], j), loadColumn(nibble[3], j)));
  }
  // A value below 256 has no high byte; the top bit's share is column 15.
  const __m256i highByte = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m256i zero = _mm256_setzero_si256();
  hits[0] = hits[1] = 0;
  for (int j = 0; j < kVectors; ++j) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(shifted + 16 * j), sum[j]);
    const __m256i top = _mm256_load_si256(
        reinterpret_cast<const __m256i*>(kShiftColumns.column[15] + 16 * j));
    const __m256i hit = _mm256_or_si256(
        _mm256_cmpeq_epi16(_mm256_and_si256(sum[j], highByte), zero),
        _mm256_cmpeq_epi16(
            _mm256_and_si256(_mm256_xor_si256(sum[j], top), highByte), zero));
    // Two mask bits a 16-bit lane; the even one stands for it.
    uint32_t lanes =
        static_cast<uint32_t>(_mm256_movemask_epi8(hit)) & 0x55555555u;
    while (lanes != 0) {
      const int p = 16 * j + __builtin_ctz(lanes) / 2;
      if (p < kShiftPositions) hits[p / 64] |= uint64_t{1} << (p % 64);
      lanes &= lanes - 1;
    }
  }
}

// The entries of the set; encodeLines has the line's steps inlined, so that
// the work of one line overlaps that of the next.
KOLVEX_VECTOR void encodeDataEntry(const uint8_t* bytes, char* out) {
  encodeData(bytes, out);
}

KOLVEX_VECTOR Crcs crcsEntry(const char* line) { return crcs(line); }

KOLVEX_VECTOR void encodeLines(const uint8_t* bytes, int count,
                               int firstLineNumber, char* out) {
  for (int i = 0; i < count; ++i) {
    char* line = out + i * (kLineLength + 1);
    encodeData(bytes + i * kLineDataBytes, line);
    finishDataLine(crcs(line), firstLineNumber + i, line);
    line[kLineLength] = '\n';
  }
}

const Kernels kVector = {"avx2",    encodeDataEntry, decodeData,
                         crcsEntry, encodeLines,     positionShifts};

const Kernels* detect() {
  __builtin_cpu_init();
  const bool usable =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
  return usable ? &kVector : nullptr;
}

}  // namespace

const Kernels* const kVectorKernels = detect();

}  // namespace line_kernels
}  // namespace kolvex
