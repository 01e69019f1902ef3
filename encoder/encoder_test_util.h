// Fixture pieces for the encoder's tests: a world with files of known
// content and time stamp.
#ifndef KOLVEX_ENCODER_ENCODER_TEST_UTIL_H_
#define KOLVEX_ENCODER_ENCODER_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "server/run_context.h"
#include "testing/test_run.h"

namespace kolvex::testing {

// 1995-03-05 12:00:00, the time stamp of every file the tests write.
inline constexpr FileTime kFixtureTime = 0x1E656000;

// `size` bytes that differ from line to line and part to part.
std::string patternBytes(size_t size, uint32_t seed = 1);

// Writes `content` to "\\files\\<name>" of `fileSystem` with the time stamp
// kFixtureTime; returns the content.
std::string writeSourceFile(FileSystem& fileSystem, std::string_view name,
                            std::string content);
inline std::string writeSourceFile(TestWorld& world, std::string_view name,
                                   std::string content) {
  return writeSourceFile(world.fileSystem(), name, std::move(content));
}

}  // namespace kolvex::testing

#endif  // KOLVEX_ENCODER_ENCODER_TEST_UTIL_H_
