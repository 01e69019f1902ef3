// How fast kolvexctl storage and kolvexctl remind go over a storage
// directory of 1,000 waiting uploads of 10 stored parts each (12-part
// files of 135 lines a part, two parts lost), each with its uploader
// record, every one due. remind writes its 1,000 reminders into a real
// spool file (no --dry-run); the spool file is removed between rounds, and
// the clock moves on a day so that every upload is due again.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "bench/bench_directory.h"
#include "platform/host.h"
#include "platform/system_log.h"
#include "server/upload_record.h"
#include "testing/part_builder.h"
#include "tools/kolvexctl/kolvexctl.h"

namespace kolvex {
namespace {

using bench::writeHostFile;

constexpr int kUploads = 1000;
constexpr int kParts = 12;
constexpr int64_t kDay = 24 * 3600;

class WaitingWorld {
 public:
  WaitingWorld() {
    for (const char* folder : {"store", "spool", "files"}) {
      std::filesystem::create_directory(root() + "/" + folder);
    }
    writeHostFile(root() + "/kolvex.cfg",
                  "0\n9424\n4092\nspool/MAIL.IMP\nfiles/\nMYBBS\nstore/\n0\n"
                  "SYSOP\n");
    const std::string bytes = testing::randomBytes(kParts * 8370, 1);
    UploaderRecord record;
    record.replyTo = "KOLVEX";
    record.replyAt = "BBSA";
    record.serverName = "KOLVEX";
    record.senderCall = "KOLVEX";
    record.titleDir = "\\";
    record.time = std::time(nullptr);
    for (int n = 0; n < kUploads; ++n) {
      // Each its own file, named as its parts are stored.
      const std::string stem = "U" + std::to_string(n);
      const testing::PartBuilder parts(bytes, stem + ".ZIP", 135, 0x1E656000);
      std::string records;
      for (int part = 1; part <= kParts; ++part) {
        if (part == 3 || part == 8) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%s.P%02X", stem.c_str(), part);
        writeHostFile(root() + "/store/" + name, parts.partText(part));
        record.storedName = name;
        records += formatUploaderRecord(record);
      }
      writeHostFile(root() + "/store/" + stem + ".UPL", records);
    }
  }
  const std::string& root() const { return root_.path(); }

 private:
  bench::BenchDirectory root_{"remindbench"};
};

// Drops every log line: the bench measures the command, not syslog.
class NoLog : public SystemLog {
 public:
  void write(std::string_view, LogPriority, std::string_view) override {}
};

void BM_StorageOfWaitingUploads(benchmark::State& state) {
  static const WaitingWorld world;
  FixedHost host(1 << 30, {2027, 1, 1});
  host.setUnixTime(std::time(nullptr) + 2 * kDay);
  NoLog log;
  const ctl::Environment environment{log, "", &host};
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    std::string errors;
    if (ctl::runKolvexctl({"storage", "--directory", world.root()},
                          environment, &out, &errors) != 0) {
      state.SkipWithError(errors.c_str());
      break;
    }
    bytes = out.size();
  }
  state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StorageOfWaitingUploads)->Unit(benchmark::kMillisecond);

void BM_RemindEveryUpload(benchmark::State& state) {
  static const WaitingWorld world;
  FixedHost host(1 << 30, {2027, 1, 1});
  int64_t clock = std::time(nullptr) + 2 * kDay;
  NoLog log;
  const ctl::Environment environment{log, "", &host};
  const std::string spool = world.root() + "/spool/MAIL.IMP";
  uintmax_t spoolBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove(spool, ignored);
    clock += 2 * kDay;
    host.setUnixTime(clock);
    state.ResumeTiming();
    std::string out;
    std::string errors;
    if (ctl::runKolvexctl(
            {"remind", "--times", "1000", "--directory", world.root()},
            environment, &out, &errors) != 0 ||
        out.find("kolvexctl remind: 1000 reminded") == std::string::npos) {
      state.SkipWithError((errors + out.substr(out.rfind("kolvexctl"))).c_str());
      break;
    }
    spoolBytes = std::filesystem::file_size(spool, ignored);
  }
  state.counters["spool_bytes"] = static_cast<double>(spoolBytes);
}
BENCHMARK(BM_RemindEveryUpload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kolvex

BENCHMARK_MAIN();
