#include "driver/part_size.h"

#include "server/run_context.h"

namespace kolvex {

namespace {

constexpr int32_t kBytesPerLine = 62;
constexpr int32_t kCharactersPerLine = 69;
constexpr int32_t kBodyUnit = 65;  // body bytes that cost six lines
constexpr int32_t kLinesPerBodyUnit = 6;

// Products and differences are taken in 64 bits and wrapped to 32, as
// 32-bit arithmetic gives them; divisions truncate toward zero.
int32_t wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

void computePartSize(RunContext& run, int32_t requestSize) {
  const int32_t bodySize = wrap32(int64_t{requestSize} - run.headerLength);
  const int32_t units = bodySize / kBodyUnit;
  const int32_t lines = wrap32(int64_t{run.partSize / kCharactersPerLine} -
                               int64_t{kLinesPerBodyUnit} * units - 1);
  run.partSize = wrap32(int64_t{lines} * kBytesPerLine);
  run.minPartSize = wrap32((int64_t{run.minPartSize / kCharactersPerLine} - 2) *
                           kBytesPerLine);
  if (run.partSize < run.minPartSize) run.partSize = run.minPartSize;
}

}  // namespace kolvex
