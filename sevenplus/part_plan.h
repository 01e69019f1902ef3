// How a file is cut into 7PLUS parts: the size of a part, the number of
// parts and the lines each carries.
#ifndef KOLVEX_SEVENPLUS_PART_PLAN_H_
#define KOLVEX_SEVENPLUS_PART_PLAN_H_

#include <cstdint>

#include "codec/line_format.h"

namespace kolvex {

inline constexpr int kMaxPartCount = 255;
// A part size above this asks for (part size - 50000) parts.
inline constexpr int32_t kPartCountBase = 50000;
inline constexpr int32_t kMaxPartSize = kMaxLinesPerPart * kLineDataBytes;

struct PartPlan {
  int32_t fileSize = 0;
  int32_t partSize = 0;  // bytes of every part but the last
  int partCount = 0;
  int linesPerPart = 0;
};

enum class PlanStatus {
  kOk,
  kNoParts,       // a part size below 0, or an empty file
  kTooManyParts,  // more than 255 parts
};

// Data lines that `bytes` bytes fill.
inline int32_t linesFor(int64_t bytes) {
  return static_cast<int32_t>((bytes + kLineDataBytes - 1) / kLineDataBytes);
}

// Plans the parts of a file of `fileSize` bytes from a part size in bytes:
// not above the file's size; above 50000 it asks for (size - 50000) parts
// of whole lines; 0 means one part; at most 512 lines. The count is
// computed in full, so a file of too many parts is never taken for one of
// few: with kTooManyParts the plan holds the narrowed size and that count.
// With kNoParts the plan is untouched.
PlanStatus planParts(int32_t partSize, int32_t fileSize, PartPlan* plan);

// The bytes part `part` carries: partSize, and in the last part of several
// what is left of the file, rounded up to whole lines.
inline int32_t partBytes(const PartPlan& plan, int part) {
  if (part != plan.partCount || plan.partCount == 1) return plan.partSize;
  const int32_t rest = plan.fileSize % plan.partSize;
  return linesFor(rest != 0 ? rest : plan.partSize) * kLineDataBytes;
}

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_PLAN_H_
