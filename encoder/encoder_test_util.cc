/*
 * Generates repeatable pseudo-random content and stores it as a source file with the fixed time
 * stamp that expected headers rely on.
 */
#include "encoder/encoder_test_util.h"

#include <gtest/gtest.h>

#include "platform/file.h"

namespace kolvex::testing {

std::string patternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // Takes high bits, because the low bits of such a generator repeat after short periods.
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

std::string writeSourceFile(FileSystem& fileSystem, std::string_view name,
                            std::string content) {
  const std::string path = "\\files\\" + std::string(name);
  writeFile(fileSystem.hostPath(path), content);
  std::unique_ptr<File> file;
  // Append mode opens the file for stamping without emptying it.
  IoStatus status = openFile(fileSystem, path, OpenMode::kAppend,
                             Translation::kBinary, 16, &file);
  EXPECT_TRUE(status.ok()) << status.detail;
  if (file) {
    EXPECT_TRUE(setFileTime(*file, kFixtureTime));
    EXPECT_TRUE(file->close().ok());
  }
  return content;
}

}  // namespace kolvex::testing
