// Status codes of the handlers: 0 or above is success, a negative code
// selects the detail text of the error reply.
#ifndef KOLVEX_SERVER_STATUS_CODES_H_
#define KOLVEX_SERVER_STATUS_CODES_H_

#include <cstdint>

namespace kolvex {

using StatusCode = int16_t;

inline constexpr StatusCode kSuccess = 0;
inline constexpr StatusCode kFileNotFound = -2;
inline constexpr StatusCode kFileTooBig = -3;
inline constexpr StatusCode kWriteError = -4;
inline constexpr StatusCode kSettingRefused = -5;  // detail only in errorText
inline constexpr StatusCode kBitEightStripped = -6;
inline constexpr StatusCode kInternalFailure = -7;  // replied to sysopCall
inline constexpr StatusCode kPartsMissing = -8;     // no reply at all
inline constexpr StatusCode kNoStartFound = -9;
inline constexpr StatusCode kInvalidPath = -10;
inline constexpr StatusCode kWrongPart = -12;
inline constexpr StatusCode kQueueFull = -13;
inline constexpr StatusCode kNotSevenPlus = -14;
// Refused to keep others safe: another station's upload, or answers from a
// call locked for guessing; detail only in errorText.
inline constexpr StatusCode kRefusedForSafety = -15;
// -(kRenamedBase + n): the decoded file was kept under the name .nnn.
inline constexpr StatusCode kRenamedBase = 24;

}  // namespace kolvex

#endif  // KOLVEX_SERVER_STATUS_CODES_H_
