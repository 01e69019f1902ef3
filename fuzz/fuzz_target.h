// What every fuzz target shares: the libFuzzer entry point and the check
// that turns a broken promise into a crash the fuzzer reports.
#ifndef KOLVEX_FUZZ_FUZZ_TARGET_H_
#define KOLVEX_FUZZ_FUZZ_TARGET_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Aborts with the broken promise named, so that both libFuzzer and the
// replay driver stop on it with the input that shows it.
#define FUZZ_CHECK(condition, what)                                      \
  do {                                                                   \
    if (!(condition)) {                                                  \
      std::fprintf(stderr, "%s:%d: broken promise: %s (%s)\n", __FILE__, \
                   __LINE__, what, #condition);                          \
      std::abort();                                                      \
    }                                                                    \
  } while (false)

#endif  // KOLVEX_FUZZ_FUZZ_TARGET_H_
