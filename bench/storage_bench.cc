// How fast the storage report reads a storage directory of 10,000 files:
// 2,000 uploads of parts of 135 lines (the default part size), some with
// every part and a line missing, with markers and corrections, beside
// 1,000 files of no upload. The directory lives in $KOLVEX_BENCH_DIR
// (default /tmp); the first run reads it from the disk, the others from
// the page cache, as a sysop's second look does.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "bench/bench_directory.h"
#include "platform/real_file_system.h"
#include "testing/part_builder.h"
#include "tools/kolvexctl/storage_report.h"
#include "tools/kolvexctl/storage_scan.h"

namespace kolvex {
namespace {

using bench::writeHostFile;

constexpr int kUploads = 2000;

class StorageWorld {
 public:
  StorageWorld() {
    std::filesystem::create_directory(root() + "/store");
    const testing::PartBuilder whole(testing::randomBytes(5 * 8370, 1),
                                     "FILE.ZIP", 135, 0x1E656000);
    testing::PartBuilder damaged = whole;
    damaged.dropLine(2, 40);
    for (int n = 0; n < kUploads; ++n) {
      const std::string stem = "U" + std::to_string(n);
      // 1,000 sets lack a part; 500 have every part and lack a line, with
      // a marker; 500 lack two parts and have a correction waiting.
      const int kind = n % 4;
      const testing::PartBuilder& parts = kind == 2 ? damaged : whole;
      for (int part = 1; part <= 5; ++part) {
        if ((kind < 2 && part == 3) || (kind == 3 && part > 3)) continue;
        writeHostFile(store(stem + ".P0" + std::to_string(part)),
                      parts.partText(part));
      }
      if (kind == 2) {
        writeHostFile(store(stem + ".SRV"), "Error report sent [2026-12-1]\n");
      }
      if (kind == 3) writeHostFile(store(stem + ".COR"), "correction\n");
      if (n % 2 == 0) writeHostFile(store("NOTE" + std::to_string(n)), "x\n");
    }
  }
  std::string store(const std::string& name) const {
    return root() + "/store/" + name;
  }
  const std::string& root() const { return root_.path(); }

 private:
  bench::BenchDirectory root_{"storagebench"};
};

void BM_StorageReport(benchmark::State& state) {
  static const StorageWorld world;
  RealFileSystem fileSystem("/", world.root());
  size_t files = 0;
  for (auto _ : state) {
    const ctl::StorageListing listing = ctl::scanStorage(fileSystem, "store/");
    const std::string text =
        ctl::formatStorage(listing, std::time(nullptr), std::nullopt);
    benchmark::DoNotOptimize(text.data());
    files = listing.others.size();
    for (const ctl::StoredUpload& upload : listing.uploads) {
      files += upload.files.size();
    }
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_StorageReport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kolvex

BENCHMARK_MAIN();
