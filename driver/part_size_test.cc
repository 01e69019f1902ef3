/*
 * Checks the part size arithmetic, first with ordinary and negative results, then where 32 bits
 * overflow. Both sizes are read back from the run, because computePartSize replaces the configured
 * values in place.
 */
#include "driver/part_size.h"

#include <gtest/gtest.h>

#include "server/run_context.h"
#include "testing/test_run.h"

namespace kolvex {
namespace {

TEST(ComputePartSize, BodyUnitsTakeLinesOffDownToTheLowerBound) {
  // 9424 / 69 gives 136, less 1 is 135 lines, times 62 is 8370; 65 bytes of body take 6 lines off,
  // leaving 129 * 62 = 7998. The bound is (4092 / 69 - 2) * 62 = 3534.
  const struct {
    int32_t partSize;
    int32_t minPartSize;
    int32_t bodySize;
    int32_t expectedPart;
    int32_t expectedMin;
  } cases[] = {
      {9424, 4092, 0, 8370, 3534},
      {9424, 4092, 64, 8370, 3534},
      {9424, 4092, 65, 7998, 3534},
      {9424, 4092, 12 * 65 + 64, 3906, 3534},
      {9424, 4092, 13 * 65, 3534, 3534},
      {9424, 4092, 100000, 3534, 3534},
      {40000, 100000, 0, 89714, 89714},  // the lower bound wins
      {100000, 40000, 0, 89776, 35774},
      {55752, 4092, 10, 50034, 3534},
      {55820, 4092, 10, 50034, 3534},
      {9424, 137, 65 * 30, -62, -62},  // both below 0
      {9424, 4092, -70, 8742, 3534},   // -70 / 65 truncates to -1
      {0, 0, 0, -62, -124},
  };
  testing::TestWorld world;
  for (const auto& c : cases) {
    auto run = world.makeRun();
    run->partSize = c.partSize;
    run->minPartSize = c.minPartSize;
    run->headerLength = 40;
    // Adding the header length of 40 makes the body come out as exactly bodySize.
    computePartSize(*run, 40 + c.bodySize);
    EXPECT_EQ(run->partSize, c.expectedPart)
        << c.partSize << " " << c.minPartSize << " " << c.bodySize;
    EXPECT_EQ(run->minPartSize, c.expectedMin)
        << c.partSize << " " << c.minPartSize << " " << c.bodySize;
  }
}

TEST(ComputePartSize, ExtremeValuesWrapAsThirtyTwoBits) {
  testing::TestWorld world;
  auto run = world.makeRun();
  run->partSize = INT32_MIN;
  run->minPartSize = INT32_MIN;
  run->headerLength = INT16_MAX;
  computePartSize(*run, INT32_MIN);
  // (INT32_MIN - 32767) wraps to 2147450881; / 65 = 33037705 units.
  const int64_t lines = int64_t{INT32_MIN / 69} - 6 * int64_t{33037705} - 1;
  EXPECT_EQ(run->minPartSize, static_cast<int32_t>(static_cast<uint32_t>(
                                  (int64_t{INT32_MIN / 69} - 2) * 62)));
  EXPECT_EQ(run->partSize,
            std::max(run->minPartSize,
                     static_cast<int32_t>(static_cast<uint32_t>(lines * 62))));
}

}  // namespace
}  // namespace kolvex
