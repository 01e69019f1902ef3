/*
 * Holds crcForward and crcBackward to fixed answers and to a plain loop of single crcSteps over
 * the same random bytes.
 */
#include "codec/crc_run.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/tables.h"

namespace kolvex {
namespace {

uint16_t stepwise(uint16_t crc, const std::string& data, bool backward) {
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = backward ? data[data.size() - 1 - i] : data[i];
    crc = crcStep(crc, static_cast<uint8_t>(c));
  }
  return crc;
}

TEST(CrcRun, KnownAnswer) {
  EXPECT_EQ(crcForward(0, "abc", 3), 0x1EE4);
  EXPECT_EQ(crcBackward(0, "cba", 2), 0x1EE4);
  EXPECT_EQ(crcForward(0x1234, "", 0), 0x1234);
  // A last index of -1 is an empty run and leaves the CRC as it was.
  EXPECT_EQ(crcBackward(0x1234, "x", -1), 0x1234);
}

TEST(CrcRun, EqualsOneStepAtATime) {
  std::mt19937 random(9);
  // Lengths 0 to 90 cover every remainder after the blocks of eight: 90 is eleven blocks and two
  // single steps.
  for (int length = 0; length <= 90; ++length) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    const uint16_t start = static_cast<uint16_t>(random());
    EXPECT_EQ(crcForward(start, data.data(), length),
              stepwise(start, data, false))
        << length;
    EXPECT_EQ(crcBackward(start, data.data(), length - 1),
              stepwise(start, data, true))
        << length;
  }
}

}  // namespace
}  // namespace kolvex
