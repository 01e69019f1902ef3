#include "driver/part_size.h"

#include "server/run_context.h"
#include "sevenplus/request_part_size.h"

namespace kolvex {

void computePartSize(RunContext& run, int32_t requestSize) {
  // The difference wraps as 32-bit arithmetic gives it.
  const int32_t bodySize = static_cast<int32_t>(
      static_cast<uint32_t>(int64_t{requestSize} - run.headerLength));
  const RequestPartSize sizes =
      requestPartSize(run.partSize, run.minPartSize, bodySize);
  run.partSize = sizes.partSize;
  run.minPartSize = sizes.minPartSize;
}

}  // namespace kolvex
