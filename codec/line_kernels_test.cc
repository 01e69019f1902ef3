#include "codec/line_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/crc_run.h"
#include "codec/tables.h"

namespace kolvex {
namespace line_kernels {
namespace {

// The plain forms, step by step as the line format is defined: the half
// as a 248-bit number cut into 31-bit values bit by bit, digits by division,
// CRCs one crcStep at a time.
void plainEncode(const uint8_t* bytes, char* out) {
  for (int half = 0; half < 2; ++half) {
    for (int k = 0; k < 8; ++k) {
      uint32_t value = 0;
      for (int bit = 0; bit < 31; ++bit) {
        const int index = 31 * k + bit;  // bit 0 is the half's top bit
        const uint8_t byte = bytes[31 * half + index / 8];
        value = (value << 1) | ((byte >> (7 - index % 8)) & 1);
      }
      for (int d = 0; d < 4; ++d) {
        out[32 * half + 4 * k + d] = static_cast<char>(codeTable[value % 216]);
        value /= 216;
      }
    }
  }
}

void plainDecode(const char* line, uint8_t* bytes) {
  for (int half = 0; half < 2; ++half) {
    uint32_t v[8];
    for (int k = 0; k < 8; ++k) {
      const char* g = line + 32 * half + 4 * k;
      auto d = [&](int i) {
        return uint32_t{decodeTable[static_cast<uint8_t>(g[i])]};
      };
      v[k] = ((d(3) * 216 + d(2)) * 216 + d(1)) * 216 + d(0);
    }
    uint8_t* out = bytes + 31 * half;
    for (int k = 0; k < 7; ++k) {
      const uint32_t word = (v[k] << (k + 1)) | (v[k + 1] >> (30 - k));
      for (int b = 0; b < 4; ++b)
        out[4 * k + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
    }
    const uint32_t last = v[7] << 8;
    for (int b = 0; b < 3; ++b)
      out[28 + b] = static_cast<uint8_t>(last >> (24 - 8 * b));
  }
}

Crcs plainCrcs(const char* line) {
  uint16_t forward = 0, backward = 0;
  for (int i = 0; i < 64; ++i) {
    forward = crcStep(forward, static_cast<uint8_t>(line[i]));
    backward = crcStep(backward, static_cast<uint8_t>(line[63 - i]));
  }
  return {forward, backward};
}

std::vector<const Kernels*> kernelSets() {
  std::vector<const Kernels*> sets = {&kPortable};
  if (kVectorKernels) sets.push_back(kVectorKernels);
  return sets;
}

class LineKernelsTest : public ::testing::TestWithParam<const Kernels*> {
 protected:
  const Kernels& kernels() const { return *GetParam(); }
};

// Inputs that reach the extremes of every value and digit, then random ones.
std::vector<std::vector<uint8_t>> dataInputs() {
  std::vector<std::vector<uint8_t>> inputs = {
      std::vector<uint8_t>(62, 0x00), std::vector<uint8_t>(62, 0xFF),
      std::vector<uint8_t>(62, 0x80), std::vector<uint8_t>(62, 0x7F)};
  std::mt19937 random(1406);
  for (int n = 0; n < 5000; ++n) {
    std::vector<uint8_t> bytes(62);
    // Runs of 0x00 and 0xFF now and then, so values meet digit borders.
    const int style = n % 4;
    for (uint8_t& b : bytes) {
      const uint32_t r = random();
      b = style == 0     ? static_cast<uint8_t>(r)
          : (r & 3) == 0 ? 0xFF
          : (r & 3) == 1 ? 0
                         : static_cast<uint8_t>(r >> 8);
    }
    inputs.push_back(bytes);
  }
  return inputs;
}

TEST_P(LineKernelsTest, EncodeDataAgreesWithPlainForm) {
  for (const std::vector<uint8_t>& bytes : dataInputs()) {
    char fast[64], plain[64];
    kernels().encodeData(bytes.data(), fast);
    plainEncode(bytes.data(), plain);
    ASSERT_EQ(std::string(fast, 64), std::string(plain, 64))
        << kernels().name << " first byte " << int{bytes[0]};
  }
}

// Decoding takes any characters: code characters decode exactly, foreign
// ones as digit 255 with the values joined in 32 bits.
TEST_P(LineKernelsTest, DecodeDataAgreesWithPlainFormOnAnyCharacters) {
  std::mt19937 random(1407);
  for (int n = 0; n < 20000; ++n) {
    char line[64];
    for (char& c : line) {
      const uint32_t r = random();
      c = n % 2 ? static_cast<char>(r) : static_cast<char>(codeTable[r % 216]);
    }
    if (n % 5 == 0) std::memset(line, '\xFC', 8 * (n % 9));  // largest digits
    uint8_t fast[62], plain[62];
    kernels().decodeData(line, fast);
    plainDecode(line, plain);
    ASSERT_EQ(std::memcmp(fast, plain, 62), 0)
        << kernels().name << " line " << n;
  }
  for (int c = 0; c < 256; ++c) {  // every character in every position kind
    char line[64];
    std::memset(line, c, 64);
    uint8_t fast[62], plain[62];
    kernels().decodeData(line, fast);
    plainDecode(line, plain);
    EXPECT_EQ(std::memcmp(fast, plain, 62), 0)
        << kernels().name << " char " << c;
  }
}

TEST_P(LineKernelsTest, CrcsAgreeWithCrcSteps) {
  std::mt19937 random(1408);
  for (int n = 0; n < 20000; ++n) {
    char line[64];
    for (char& c : line) c = static_cast<char>(random());
    if (n < 64) {  // single bits, where a wrong weight shows at once
      std::memset(line, 0, 64);
      line[n] = static_cast<char>(1 << (n % 8));
    }
    const Crcs fast = kernels().crcs(line);
    const Crcs plain = plainCrcs(line);
    ASSERT_EQ(fast.forward, plain.forward) << kernels().name << " line " << n;
    ASSERT_EQ(fast.backward, plain.backward) << kernels().name << " line " << n;
  }
}

// d * x^(-8p), bit by bit: p times eight divisions by x.
TEST_P(LineKernelsTest, PositionShiftsAgreeWithDivisionsByX) {
  std::mt19937 random(1409);
  for (int n = 0; n < 3000; ++n) {
    const uint16_t d = n < 16 ? static_cast<uint16_t>(1u << n)
                              : static_cast<uint16_t>(random());
    uint16_t shifted[kShiftArraySize];
    uint64_t hits[2];
    kernels().positionShifts(d, shifted, hits);
    for (int p = 0; p < kShiftPositions; ++p) {
      const uint16_t plain = crc_run_internal::unshiftBytes(d, p);
      ASSERT_EQ(shifted[p], plain)
          << kernels().name << " d " << d << " position " << p;
      const bool hit = plain < 256 || (plain ^ crc_run_internal::unshiftBytes(
                                                   0x8000, p)) < 256;
      ASSERT_EQ((hits[p / 64] >> (p % 64)) & 1, hit ? 1u : 0u)
          << kernels().name << " d " << d << " position " << p;
    }
    EXPECT_EQ(hits[1] >> (kShiftPositions - 64), 0u) << kernels().name;
  }
}

// A whole data line, plainly: the data characters, then the line number and
// data CRC in three digits, then the line check of 66 down to 0 in two.
std::string plainLine(const uint8_t* bytes, int lineNumber) {
  char line[70] = {};
  plainEncode(bytes, line);
  const Crcs crcs = plainCrcs(line);
  uint32_t value = ((lineNumber % 512) << 14) | (crcs.forward & 0x3FFF);
  for (int d = 0; d < 3; ++d, value /= 216) {
    line[64 + d] = static_cast<char>(codeTable[value % 216]);
  }
  uint16_t check = 0;
  for (int i = 66; i >= 0; --i)
    check = crcStep(check, static_cast<uint8_t>(line[i]));
  check &= 0x7FFF;
  line[67] = static_cast<char>(codeTable[check % 216]);
  line[68] = static_cast<char>(codeTable[check / 216]);
  line[69] = '\n';
  return std::string(line, 70);
}

TEST_P(LineKernelsTest, EncodeLinesAgreesWithPlainLines) {
  const std::vector<std::vector<uint8_t>> inputs = dataInputs();
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < 600; ++i) {
    bytes.insert(bytes.end(), inputs[i].begin(), inputs[i].end());
  }
  std::vector<char> text(600 * 70);
  kernels().encodeLines(bytes.data(), 600, 500, text.data());
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(std::string(text.data() + 70 * i, 70),
              plainLine(bytes.data() + 62 * i, 500 + i))
        << kernels().name << " line " << i;
  }
}

TEST_P(LineKernelsTest, DecodeUndoesEncode) {
  for (const std::vector<uint8_t>& bytes : dataInputs()) {
    char line[64];
    uint8_t back[62];
    kernels().encodeData(bytes.data(), line);
    kernels().decodeData(line, back);
    ASSERT_EQ(std::memcmp(back, bytes.data(), 62), 0) << kernels().name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKernelSet, LineKernelsTest, ::testing::ValuesIn(kernelSets()),
    [](const ::testing::TestParamInfo<const Kernels*>& info) {
      return std::string(info.param->name);
    });

}  // namespace
}  // namespace line_kernels
}  // namespace kolvex
