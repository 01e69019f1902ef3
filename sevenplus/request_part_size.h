// The part size of a request: the configured sizes, narrowed by the length
// of the request's body.
#ifndef KOLVEX_SEVENPLUS_REQUEST_PART_SIZE_H_
#define KOLVEX_SEVENPLUS_REQUEST_PART_SIZE_H_

#include <cstdint>

namespace kolvex {

// The part sizes a server has when its configuration names none.
inline constexpr int32_t kDefaultPartSize = 9424;
inline constexpr int32_t kDefaultMinPartSize = 4092;

struct RequestPartSize {
  int32_t partSize = 0;     // bytes of a part, and a correction's size limit
  int32_t minPartSize = 0;  // the lower bound it was held to
};

// Every full 65 bytes of `bodySize` take 6 lines of 69 characters off
// `partSize`, never below the lower bound from `minPartSize`. Products and
// differences wrap as 32-bit arithmetic gives them; divisions truncate
// toward zero. The defaults and a body under 65 bytes give 8370 (135 lines).
RequestPartSize requestPartSize(int32_t partSize, int32_t minPartSize,
                                int32_t bodySize);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_REQUEST_PART_SIZE_H_
