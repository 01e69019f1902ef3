#include "sevenplus/request_part_size.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

// The sizes of a server without part size settings; computePartSize's own
// tests cover the arithmetic.
TEST(RequestPartSize, DefaultsGiveTheServersPartSizes) {
  const struct {
    int32_t bodySize;
    int32_t partSize;
  } cases[] = {{0, 8370}, {64, 8370}, {65, 7998}, {13 * 65, 3534}};
  for (const auto& c : cases) {
    const RequestPartSize sizes =
        requestPartSize(kDefaultPartSize, kDefaultMinPartSize, c.bodySize);
    EXPECT_EQ(sizes.partSize, c.partSize) << c.bodySize;
    EXPECT_EQ(sizes.minPartSize, 3534) << c.bodySize;
  }
}

}  // namespace
}  // namespace kolvex
