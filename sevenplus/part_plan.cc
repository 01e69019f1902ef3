/*
 * Settles the part size in steps that depend on their order, then derives the lines per part and
 * the part count from the settled size.
 */
#include "sevenplus/part_plan.h"

namespace kolvex {

PlanStatus planParts(int32_t partSize, int32_t fileSize, PartPlan* plan) {
  if (partSize < 0 || fileSize <= 0) return PlanStatus::kNoParts;
  // This comes before the test for a part count, so 50001 for 30000 bytes becomes 30000 and is
  // taken as a size.
  if (partSize > fileSize) partSize = fileSize;
  if (partSize > kPartCountBase) {
    // With 50034 for 1000000 bytes, 16130 lines over 34 parts round up to 475 lines, or 29450
    // bytes.
    const int64_t parts = partSize - kPartCountBase;
    const int64_t lines = linesFor(fileSize);
    partSize =
        static_cast<int32_t>((lines + parts - 1) / parts * kLineDataBytes);
  }
  if (partSize == 0) partSize = fileSize;
  if (partSize > kMaxPartSize) partSize = kMaxPartSize;
  plan->fileSize = fileSize;
  plan->partSize = partSize;
  plan->linesPerPart = linesFor(partSize);
  const int64_t partCount =
      (static_cast<int64_t>(fileSize) + partSize - 1) / partSize;
  // At most the file's size: it fits.
  plan->partCount = static_cast<int>(partCount);
  return partCount > kMaxPartCount ? PlanStatus::kTooManyParts
                                   : PlanStatus::kOk;
}

}  // namespace kolvex
