#include "codec/line_repair.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "codec/crc_run.h"
#include "codec/line_format.h"
#include "codec/line_kernels.h"
#include "codec/tables.h"

// The line check is the CRC of positions 66 down to 0. That CRC is the line,
// read as a polynomial over GF(2), modulo the generator P (sums are XOR): a
// character at position i adds char * x^(8i) mod P. So one character can be
// solved for instead of tried: with every other character fixed, the
// character at p that gives a wanted 16-bit check v is (v + rest) * x^(-8p)
// mod P, a byte only when that value is below 256. The 15-bit check has two
// 16-bit completions, so each position has at most two candidates, found with
// a few CRC steps; the data CRC or header check runs only for them, in code
// index order, exactly as when every character is tried. A candidate's data
// CRC is the line's own plus the change's share, one table lookup.

namespace kolvex {
namespace {

constexpr int kLastPos = kHeaderCheckPos;  // 66, the first position tried
constexpr uint16_t kCheckMask = 0x7FFF;
constexpr uint16_t kCheckTopBit = 0x8000;  // the bit the 15-bit check drops

using WorkBuffer = LineBuffer;

// Multiplication by x^(-8 * 66) mod P, as the images of the 16 single bits.
constexpr std::array<uint16_t, 16> buildUnshiftColumns() {
  std::array<uint16_t, 16> columns{};
  for (int bit = 0; bit < 16; ++bit) {
    columns[bit] = crc_run_internal::unshiftBytes(
        static_cast<uint16_t>(1u << bit), kLastPos);
  }
  return columns;
}

constexpr std::array<uint16_t, 16> kUnshiftColumns = buildUnshiftColumns();

// v * x^(-8 * 66) mod P: undoes 66 CRC steps over zero bytes.
constexpr uint16_t unshift66(uint16_t v) {
  uint16_t result = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if (v & (1u << bit)) result ^= kUnshiftColumns[bit];
  }
  return result;
}

constexpr uint16_t shiftZeros(uint16_t v, int count) {
  for (int i = 0; i < count; ++i) v = crcStep(v, 0);
  return v;
}

static_assert(shiftZeros(unshift66(0x1234), kLastPos) == 0x1234);
static_assert(shiftZeros(unshift66(kCheckTopBit), kLastPos) == kCheckTopBit);

uint8_t at(const char* line, int pos) {
  return static_cast<uint8_t>(line[pos]);
}

bool passesLineTest(char* work, int mode) {
  if (mode == 0) {
    uint16_t storedCrc = 0;
    uint16_t lineNumber = 0;
    lineValues(work, &storedCrc, &lineNumber);
    return dataCrc(work) == storedCrc;
  }
  // Taken on the line as it is returned, with its LF after position 68: a
  // line that came without a line end must not pass on the character that
  // stood there.
  LineBuffer returned{};
  std::memcpy(returned.data(), work, kLineLength);
  returned[kLineLength] = '\n';
  return headerCheck(returned.data(), 0) == 1;
}

// A data line's test after one character changed, at p, from `original`
// to work[p]: the data CRC of positions 0 to 63 follows from the old line's
// by the change alone (the CRC is linear, bit by bit), so only the stored
// values are read again, and only when they are what changed.
bool passesDataTestAfter(const char* work, int p, uint8_t original,
                         uint16_t dataCrc, uint16_t storedCrc) {
  if (p < kDataChars) {
    using crc_run_internal::byteShift;
    dataCrc ^= byteShift[kDataChars - 1 - p][original ^ at(work, p)];
  } else {
    uint16_t lineNumber = 0;
    lineValues(work, &storedCrc, &lineNumber);
  }
  return (dataCrc & 0x3FFF) == storedCrc;
}

void acceptWork(const WorkBuffer& work, char* line) {
  std::memcpy(line, work.data(), kLineLength);
  line[kLineLength] = '\n';
  line[kLineLength + 1] = '\0';
}

// Tries the two solved characters at p in code index order, skipping those
// that are no code characters, until `passes` takes the work line.
template <typename Test>
bool tryCandidates(WorkBuffer& work, int p, uint16_t first, uint16_t second,
                   Test passes) {
  int a = first < 256 ? decodeTable[first] : kNoDigit;
  int b = second < 256 ? decodeTable[second] : kNoDigit;
  if (b < a) std::swap(a, b);
  for (int digit : {a, b}) {
    if (digit == kNoDigit) continue;
    work[p] = static_cast<char>(codeTable[digit]);
    if (passes(work.data())) return true;
  }
  return false;
}

bool tryCandidates(WorkBuffer& work, int p, uint16_t first, uint16_t second,
                   int mode) {
  return tryCandidates(work, p, first, second,
                       [mode](char* w) { return passesLineTest(w, mode); });
}

// kTopShifts[p] = topBit * x^(-8p): the other 16-bit completion of a 15-bit
// check, at each position.
using line_kernels::kTopShifts;
static_assert(kTopShifts.size() == kLastPos + 1);

// A changed character at one of positions 66..0. With the line's check L
// (of positions 66 down to 0) and d = L + stored, putting c at p instead of
// line[p] makes the check stored when c = line[p] + d * x^(-8p) (or that
// with the top bit's share added), so each position's two candidates need
// only d * x^(-8p), which the line kernels give for all positions at once.
// `checks` are the line's as it came; only the low bits that the line holds
// count: 15 of the line check (its two 16-bit completions are both tried)
// and 14 of the data CRC.
int repairChanged(char* line, int mode, const LineChecks& checks) {
  const uint16_t stored = checks.storedLineCheck;
  if (stored > kCheckMask) return 0;  // foreign check characters never match
  const line_kernels::Kernels& kernels = line_kernels::bestKernels();
  uint16_t shifted[line_kernels::kShiftArraySize];
  uint64_t hits[2];
  kernels.positionShifts(checks.lineCheck ^ stored, shifted, hits);
  WorkBuffer work{};
  std::memcpy(work.data(), line, kLineLength + 2);
  // The positions with a candidate, from 66 down.
  for (int word = 1; word >= 0; --word) {
    for (uint64_t bits = hits[word]; bits != 0;) {
      const int bit = 63 - std::countl_zero(bits);
      bits &= ~(uint64_t{1} << bit);
      const int p = 64 * word + bit;
      const uint16_t first = shifted[p];
      const uint16_t second = first ^ kTopShifts[p];
      const uint16_t original = at(line, p);
      const uint16_t a = first < 256 ? original ^ first : 0xFFFF;
      const uint16_t b = second < 256 ? original ^ second : 0xFFFF;
      const auto passesAsData = [&](const char* candidate) {
        return passesDataTestAfter(candidate, p, static_cast<uint8_t>(original),
                                   checks.dataCrc, checks.storedCrc);
      };
      const bool found = mode == 0 ? tryCandidates(work, p, a, b, passesAsData)
                                   : tryCandidates(work, p, a, b, mode);
      if (found) {
        acceptWork(work, line);
        return 1;
      }
      work[p] = line[p];
    }
  }
  return 0;
}

// A lost character at one of positions 66..0. Work buffer at p:
// line[0..p-1], a gap at p, then line[p..] one place to the right. With c
// at p, the 16-bit check is (tail * x^8 + c) * x^(8p) + rest, where tail is
// the CRC of positions 66 down to p+1 and rest the share of positions
// p-1..0 (line[0..p-1]). Scaled by x^(-8p), it equals the stored check in
// the low 15 bits when c = tail * x^8 + prefix, or that plus kTopShifts[p],
// with prefix = (rest + stored) * x^(-8p). One position down, prefix gains
// a factor x^8 (a crcStep) and loses the character that moves from rest to
// position p.
int repairLost(char* line, int length, int mode) {
  WorkBuffer work{};
  auto buildWork = [&](int p) {
    std::memcpy(work.data(), line, p);
    std::memcpy(work.data() + p + 1, line + p, length - p);
    work[length + 1] = '\0';
  };
  buildWork(kLastPos);
  const uint16_t stored = storedLineCheck(work.data());
  if (stored > kCheckMask) return 0;  // foreign check characters never match
  uint16_t prefix = unshift66(crcBackward(0, line, kLastPos - 1) ^ stored);
  uint16_t tail = 0;
  for (int p = kLastPos; p >= 0; --p) {
    if (p < kLastPos) tail = crcStep(tail, at(line, p));
    const uint16_t solved = crcStep(tail, 0) ^ prefix;
    const uint16_t other = solved ^ kTopShifts[p];
    if (solved < 256 || other < 256) {
      buildWork(p);
      if (tryCandidates(work, p, solved, other, mode)) {
        acceptWork(work, line);
        return 1;
      }
    }
    if (p > 0) prefix = crcStep(prefix, at(line, p - 1));
  }
  return 0;
}

// An extra character at one of positions 67..0: the work buffer for p is the
// line without its character at p+1. residue = (check + stored) * x^(-8p),
// with the 16-bit check of that work buffer, is 0 or topBit on a match. From
// p to p-1 the work buffer changes at position p alone, from line[p+1] to
// line[p].
int repairExtra(char* line, int length, int mode) {
  WorkBuffer work{};
  auto buildWork = [&](int removed) {
    std::memcpy(work.data(), line, removed);
    std::memcpy(work.data() + removed, line + removed + 1, length - removed);
  };
  buildWork(kLastPos + 1);
  const uint16_t stored = storedLineCheck(work.data());
  if (stored > kCheckMask) return 0;
  uint16_t residue = unshift66(crcBackward(0, line, kLastPos) ^ stored);
  uint16_t topBit = unshift66(kCheckTopBit);
  for (int p = kLastPos; p >= -1; --p) {
    if (residue == 0 || residue == topBit) {
      buildWork(p + 1);
      if (passesLineTest(work.data(), mode)) {
        acceptWork(work, line);
        return 1;
      }
    }
    if (p >= 0) {
      residue = crcStep(residue ^ (at(line, p) ^ at(line, p + 1)), 0);
      topBit = crcStep(topBit, 0);
    }
  }
  return 0;
}

}  // namespace

int repairLine(char* line, int mode) {
  const int length = static_cast<int>(strnlen(line, kLineBufferSize));
  switch (length) {
    case kLineLength + 1:
      return repairChanged(line, mode, lineChecks(line));
    case kLineLength:
      return repairLost(line, length, mode);
    case kLineLength + 2:
      return repairExtra(line, length, mode);
    default:
      return 0;
  }
}

int repairDataLine(char* line, const LineChecks& checks) {
  if (strnlen(line, kLineBufferSize) == kLineLength + 1) {
    return repairChanged(line, 0, checks);
  }
  return repairLine(line, 0);
}

}  // namespace kolvex
