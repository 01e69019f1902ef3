// Helpers for tests: temporary directories, files as strings, name lists.
#ifndef KOLVEX_TESTING_TEST_UTIL_H_
#define KOLVEX_TESTING_TEST_UTIL_H_

#include <string>
#include <string_view>

namespace kolvex::testing {

// A fresh directory under $TMPDIR (or /tmp) whose path holds no '.',
// removed with all its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path of the directory, without a separator at its end.
  const std::string& path() const { return path_; }
  // Host path of `relative` below it.
  std::string at(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes `content` to the host file `path` byte for byte, creating its
// directories. Fails the current test on error.
void writeFile(const std::string& path, std::string_view content);
// The bytes of the host file `path`; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The entry names of a host directory, sorted, joined by one blank
// ("NAME.P01 NAME.P02"); empty for an empty or missing directory.
std::string listNames(const std::string& directory);
// Creates a host directory and its parents.
void makeDirectory(const std::string& path);
// The text with every LF turned into CR LF, as a DOS machine saves it.
std::string crLf(std::string_view text);

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_TEST_UTIL_H_
