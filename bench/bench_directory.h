// Scratch directories and files for the benchmarks. Every failure aborts:
// a benchmark that cannot build its world has nothing to measure.
#ifndef KOLVEX_BENCH_BENCH_DIRECTORY_H_
#define KOLVEX_BENCH_BENCH_DIRECTORY_H_

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kolvex::bench {

// Writes `text` to the host file `path`.
inline void writeHostFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// A fresh directory "<prefix>-XXXXXX" in $KOLVEX_BENCH_DIR (default /tmp),
// removed with all its contents when the object goes.
class BenchDirectory {
 public:
  explicit BenchDirectory(const char* prefix) {
    const char* base = std::getenv("KOLVEX_BENCH_DIR");
    std::string pattern =
        std::string(base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~BenchDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kolvex::bench

#endif  // KOLVEX_BENCH_BENCH_DIRECTORY_H_
