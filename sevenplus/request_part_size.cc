/*
 * Turns configured sizes in text characters into data bytes by counting whole lines, less those
 * that the request's body uses up.
 */
#include "sevenplus/request_part_size.h"

#include "codec/line_format.h"

namespace kolvex {

namespace {

constexpr int32_t kBodyUnit = 65;  // body bytes that cost six lines
constexpr int32_t kLinesPerBodyUnit = 6;

int32_t wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

RequestPartSize requestPartSize(int32_t partSize, int32_t minPartSize,
                                int32_t bodySize) {
  const int32_t units = bodySize / kBodyUnit;
  // With the defaults 9424 / 69 = 136 lines, less 1, gives 135 * 62 = 8370; a body of 65 bytes
  // leaves 129 lines, or 7998.
  const int32_t lines = wrap32(int64_t{partSize / kLineLength} -
                               int64_t{kLinesPerBodyUnit} * units - 1);
  RequestPartSize sizes;
  sizes.partSize = wrap32(int64_t{lines} * kLineDataBytes);
  sizes.minPartSize =
      wrap32((int64_t{minPartSize / kLineLength} - 2) * kLineDataBytes);
  if (sizes.partSize < sizes.minPartSize) sizes.partSize = sizes.minPartSize;
  return sizes;
}

}  // namespace kolvex
