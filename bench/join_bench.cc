// How fast stored parts are joined: a file of 255 parts of 512 lines, and
// one part of 512 lines undamaged and with one damaged character per line.
// The parts live in $KOLVEX_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_directory.h"
#include "decoder/joiner.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "testing/part_builder.h"

namespace kolvex {
namespace {

using bench::writeHostFile;

constexpr int kLines = 512;

// A storage and a file directory under a fresh directory, and a run that
// joins from one into the other.
class JoinWorld {
 public:
  JoinWorld() {
    for (const char* sub : {"files", "store", "spool"}) {
      std::filesystem::create_directory(root() + "/" + sub);
    }
    fileSystem_ = std::make_unique<RealFileSystem>(root(), root());
  }

  void store(const testing::PartBuilder& parts) {
    for (int part = 1; part <= parts.partCount(); ++part) {
      writeHostFile(root() + "/store/" + parts.partFileName(part),
                    parts.partText(part));
    }
    std::filesystem::remove(root() + "/files/" + lowerName(parts));
  }

  StatusCode join(const char* name) {
    RunContext run(*fileSystem_, host_, console_);
    run.spoolPath = "\\spool\\MAIL.IMP";
    run.fileDirectory = "\\files";
    run.storageDirectory = "\\store\\";
    run.titleDir = "\\";
    run.ownBbs = "HOMEBBS";
    run.ioBufferSize = 8192;
    if (!openSpool(run).ok()) std::abort();
    const StatusCode status = joinParts(run, name);
    // A report in the spool file means that lines were missing.
    const bool reported = run.spool && run.spool->size() > 0;
    finishSpool(run);
    return reported ? kInternalFailure : status;
  }

 private:
  static std::string lowerName(const testing::PartBuilder& parts) {
    std::string name = parts.headerName();
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    return name;
  }

  const std::string& root() const { return root_.path(); }

  bench::BenchDirectory root_{"joinbench"};
  std::unique_ptr<RealFileSystem> fileSystem_;
  FixedHost host_{1 << 20, CalendarDate{1995, 3, 5}};
  CapturingConsole console_;
};

void runJoins(benchmark::State& state, const testing::PartBuilder& parts) {
  JoinWorld world;
  for (auto _ : state) {
    state.PauseTiming();
    world.store(parts);
    state.ResumeTiming();
    if (world.join("BENCH.P01") != 0) state.SkipWithError("join failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(parts.bytes().size()));
}

void BM_Join255Parts(benchmark::State& state) {
  static const testing::PartBuilder parts(
      testing::randomBytes(255 * kLines * 62, 1), "BENCH.BIN", kLines,
      0x1E6563C0);
  runJoins(state, parts);
}
BENCHMARK(BM_Join255Parts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file of one part of 512 lines, BENCH.7PL; damaged, every line has one
// character changed somewhere in positions 0 to 66.
testing::PartBuilder onePart(bool damaged) {
  testing::PartBuilder parts(testing::randomBytes(kLines * 62, 2), "BENCH.BIN",
                             kLines, 0x1E6563C0);
  if (damaged) {
    std::mt19937 random(3);
    for (int line = 1; line <= kLines; ++line) {
      const int column = static_cast<int>(random() % 67);
      char& c = parts.lines(1)[line][column];
      c = c == '!' ? '#' : '!';
    }
  }
  return parts;
}

// Every damaged line must be restored: the join fails otherwise.
void BM_JoinPart(benchmark::State& state) {
  const testing::PartBuilder parts = onePart(state.range(0) != 0);
  JoinWorld world;
  for (auto _ : state) {
    state.PauseTiming();
    world.store(parts);
    state.ResumeTiming();
    if (world.join("BENCH.7PL") != 0) state.SkipWithError("join failed");
  }
}
BENCHMARK(BM_JoinPart)
    ->ArgName("damaged")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace kolvex

BENCHMARK_MAIN();
