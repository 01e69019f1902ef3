#include "tools/kolvex7p/posix_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/test_util.h"

namespace kolvex::tool {
namespace {

// Only regular files are read, and a FIFO without waiting for a writer.
TEST(ReadHostFile, ReadsRegularFilesOnly) {
  testing::TempDir directory;
  PosixHost host;
  testing::writeFile(directory.at("file"), "content");
  ASSERT_EQ(::mkfifo(directory.at("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    int64_t maxBytes;
    std::string error;
  } cases[] = {
      {"file", 7, ""},
      {"file", 6, "larger than 6 bytes"},
      {"fifo", 100, "not a regular file"},
      {"", 100, "not a regular file"},
      {"missing", 100, "No such file or directory"},
  };
  for (const auto& c : cases) {
    HostFile file;
    std::string error;
    EXPECT_EQ(host.readFile(directory.at(c.name), c.maxBytes, &file, &error),
              c.error.empty())
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(file.bytes, "content");
    }
  }
}

}  // namespace
}  // namespace kolvex::tool
