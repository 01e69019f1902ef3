// The part size of a run, from the settings and the size of the request.
#ifndef KOLVEX_DRIVER_PART_SIZE_H_
#define KOLVEX_DRIVER_PART_SIZE_H_

#include <cstdint>

namespace kolvex {

struct RunContext;

// Sets partSize and minPartSize from their configured values, the size of
// the request message and headerLength: every full 65 bytes of body take 6
// lines off the part, never below the lower bound from minPartSize.
void computePartSize(RunContext& run, int32_t requestSize);

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_PART_SIZE_H_
