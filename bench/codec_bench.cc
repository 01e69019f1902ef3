// Speed of the line codec: encoding and decoding, and line repair in its
// worst cases, with the plain search for comparison. Repair times are also
// given as multiples of one decodeLine of an intact line ("decodes").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "codec/line_repair.h"
#include "codec/tables.h"
#include "platform/file.h"

namespace kolvex {
namespace {

// Takes what a File writes and drops it.
class DiscardHandle : public FileHandle {
 public:
  IoStatus read(char*, size_t, size_t* count) override {
    *count = 0;
    return IoStatus::success();
  }
  IoStatus write(const char*, size_t) override { return IoStatus::success(); }
  IoStatus seek(int64_t) override { return IoStatus::success(); }
  IoStatus size(int64_t* bytes) override {
    *bytes = 0;
    return IoStatus::success();
  }
  IoStatus truncate(int64_t) override { return IoStatus::success(); }
  IoStatus sync() override { return IoStatus::success(); }
  IoStatus modificationTime(std::time_t* time) override {
    *time = 0;
    return IoStatus::success();
  }
  IoStatus setModificationTime(std::time_t) override {
    return IoStatus::success();
  }
};

// Reads out a text held in memory.
class TextHandle : public DiscardHandle {
 public:
  explicit TextHandle(std::string text) : text_(std::move(text)) {}
  IoStatus read(char* data, size_t size, size_t* count) override {
    *count = std::min(size, text_.size() - offset_);
    std::memcpy(data, text_.data() + offset_, *count);
    offset_ += *count;
    return IoStatus::success();
  }

 private:
  std::string text_;
  // Never exceeds text_.size(), so the subtraction in read cannot wrap; once equal to it, each
  // read succeeds with a count of 0.
  size_t offset_ = 0;
};

std::unique_ptr<File> discardingFile() {
  return std::make_unique<File>(std::make_unique<DiscardHandle>(),
                                OpenMode::kWrite, Translation::kBinary, 8192);
}

// The fixed seed gives the same bytes for the same size on every call, so dataLine returns the
// same line each time.
std::vector<uint8_t> randomBytes(size_t size) {
  std::mt19937 random(42);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::string dataLine() {
  const std::vector<uint8_t> bytes = randomBytes(kLineDataBytes);
  char out[kLineLength + 1];
  encodeLine(bytes.data(), 17, out);
  return std::string(out) + "\n";
}

std::string headerLine() {
  char text[kLineBufferSize] = {};
  std::snprintf(text, sizeof text,
                " go_7+. %03d of %03d %-12s %07d %04X %03X (7PLUS v2.0) %s ", 1,
                3, "FILE.ZIP", 1234567, 0x21C0, 0x87, kCheckMarker);
  // headerCheck stores its character at a position the line check covers, so it must run before
  // writeLineCheck; the other order would leave a line check that no longer fits the text.
  headerCheck(text, 1);
  writeLineCheck(text);
  return std::string(text) + "\n";
}

// Time of one decodeLine of an intact line, measured once.
double decodeSeconds() {
  static const double seconds = [] {
    const LineBuffer line = [] {
      LineBuffer buffer{};
      const std::string text = dataLine();
      std::memcpy(buffer.data(), text.data(), text.size());
      return buffer;
    }();
    auto out = discardingFile();
    constexpr int kRounds = 2000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      decodeLine(line.data(), kLineDataBytes, *out);
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / kRounds;
  }();
  return seconds;
}

void BM_EncodeDecode(benchmark::State& state) {
  const std::vector<uint8_t> file = randomBytes(kLineDataBytes * 1024);
  auto out = discardingFile();
  char line[kLineBufferSize] = {};
  size_t offset = 0;
  for (auto _ : state) {
    encodeLine(file.data() + offset, static_cast<int>(offset / kLineDataBytes),
               line);
    decodeLine(line, kLineDataBytes, *out);
    offset = (offset + kLineDataBytes) % file.size();
  }
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kLineDataBytes / 1e6,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeDecode);

void BM_EncodeLine(benchmark::State& state) {
  const std::vector<uint8_t> file = randomBytes(kLineDataBytes * 1024);
  char line[kLineBufferSize] = {};
  size_t offset = 0;
  for (auto _ : state) {
    encodeLine(file.data() + offset, static_cast<int>(offset / kLineDataBytes),
               line);
    benchmark::DoNotOptimize(line);
    offset = (offset + kLineDataBytes) % file.size();
  }
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kLineDataBytes / 1e6,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeLine);

void BM_DecodeLine(benchmark::State& state) {
  LineBuffer line{};
  const std::string text = dataLine();
  std::memcpy(line.data(), text.data(), text.size());
  auto out = discardingFile();
  for (auto _ : state) {
    decodeLine(line.data(), kLineDataBytes, *out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeLine);

// A part's worth of lines at once, into one buffer; time per line.
void BM_EncodeLines(benchmark::State& state) {
  constexpr int kLines = 512;
  const std::vector<uint8_t> file = randomBytes(kLineDataBytes * kLines);
  std::vector<char> text(kLines * (kLineLength + 1));
  for (auto _ : state) {
    encodeLines(file.data(), kLines, 0, text.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  // Inverted, the rate is seconds per line: 1,000 iterations in 0.0512 s are 512,000 lines, or
  // 1e-7 s (100 ns) each.
  state.counters["ns/line"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kLines,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EncodeLines);

// Both checks of an intact data line, in one pass.
void BM_LineChecks(benchmark::State& state) {
  LineBuffer line{};
  const std::string text = dataLine();
  std::memcpy(line.data(), text.data(), text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(lineChecks(line.data()));
  }
}
BENCHMARK(BM_LineChecks);

// readLine over a part's text of 512 lines in a buffered stream; time per
// line.
void BM_ReadLine(benchmark::State& state) {
  constexpr int kLines = 512;
  std::string part;
  for (int i = 0; i < kLines; ++i) part += dataLine();
  for (auto _ : state) {
    // Each round needs a new File: TextHandle inherits a seek that does nothing, so its text can
    // be read just once.
    state.PauseTiming();
    auto in = std::make_unique<File>(std::make_unique<TextHandle>(part), OpenMode::kRead,
                                     Translation::kText, 1 << 16);
    state.ResumeTiming();
    LineBuffer line;
    while (readLine(line, kReadLineMax, *in)) benchmark::DoNotOptimize(line.data());
  }
  state.counters["ns/line"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kLines,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadLine);

// The search run plainly: every code character at every position, the line
// check continued from the tail CRC (positions 66 down to p+1) for each.
void buildWork(const char* line, int length, int p, char* work) {
  // The zeros end the text where the copies stop, and with a gap they leave work[p] for the caller
  // to fill.
  std::memset(work, 0, kLineBufferSize);
  if (length == 70) {
    std::memcpy(work, line, 70);
  } else if (length == 69) {  // a gap at p
    // For p = 5, characters 0-4 stay and 5-68 move to 6-69, which puts the newline back at 69.
    std::memcpy(work, line, p);
    std::memcpy(work + p + 1, line + p, 69 - p);
  } else {  // without the character at p+1
    // p = -1 is allowed and drops character 0: the first copy is empty and the second takes
    // characters 1-70.
    std::memcpy(work, line, p + 1);
    std::memcpy(work + p + 1, line + p + 2, 69 - p);
  }
}

// Decides whether a candidate that fits the line check is accepted. That check has only 15 bits,
// and a full search tries 67 positions times 216 characters, 14,472 candidates, so a wrong one can
// match by chance. Mode 0 makes headerCheck compare without writing into work.
bool secondTestPasses(char* work, int mode) {
  if (mode != 0) return headerCheck(work, 0) == 1;
  uint16_t storedCrc = 0, lineNumber = 0;
  lineValues(work, &storedCrc, &lineNumber);
  return dataCrc(work) == storedCrc;
}

int accept(const char* work, char* line) {
  std::memcpy(line, work, kLineLength);
  std::memcpy(line + kLineLength, "\n", 2);
  return 1;
}

// Lengths include the newline: 70 means a changed character, 69 a lost one, 71 an extra one; any
// other returns 0. On success the restored line replaces `line`, which stays untouched when
// nothing fits.
int plainRepair(char* line, int mode) {
  const int length = static_cast<int>(strnlen(line, kLineBufferSize));
  if (length < 69 || length > 71) return 0;
  const bool extra = length == 71;
  char work[kLineBufferSize];
  uint16_t stored = 0;
  uint16_t tail = 0;
  // Going down lets tail grow by one character per position. An extra character is removed at p+1,
  // so p = -1 is needed to try removing character 0.
  for (int p = 66; p >= (extra ? -1 : 0); --p) {
    buildWork(line, length, p, work);
    // Positions 67 and 68 of work hold the same characters for every p, so the stored check is
    // read once.
    if (p == 66) stored = storedLineCheck(work);
    if (extra) {
      if (lineCheck(work) == stored && secondTestPasses(work, mode)) {
        return accept(work, line);
      }
      continue;
    }
    // Nothing checked lies above position 66, so tail starts at 0; p = 65 then takes in work[66],
    // p = 64 work[65].
    if (p < 66) tail = crcStep(tail, static_cast<uint8_t>(work[p + 1]));
    for (uint8_t c : codeTable) {
      work[p] = static_cast<char>(c);
      // Each character costs p + 1 steps here: a search that finds nothing takes 216 * (1 + 2 +
      // ... + 67) = 492,048 of them.
      uint16_t crc = tail;
      for (int i = p; i >= 0; --i)
        crc = crcStep(crc, static_cast<uint8_t>(work[i]));
      // The line check is the low 15 bits of the CRC. Two base-216 digits can store up to 46,655,
      // and a stored value above 32,767 matches no candidate.
      if ((crc & 0x7FFF) == stored && secondTestPasses(work, mode)) {
        return accept(work, line);
      }
    }
  }
  return 0;
}

// The order matters: BM_Repair expects success up to kExtra0 and failure after it, and repairCases
// runs up to the last value. The numbers 69 to 71 are line lengths with the newline.
enum class Damage {
  kChanged0,
  kLost0,
  kExtra0,
  kUnrepairable70,
  kUnrepairable69,
  kUnrepairable71
};

// Damage at `first`, the lowest position that can be restored (a header
// line begins with a blank), or damage beyond repair.
std::string damaged(std::string line, Damage damage, int first) {
  switch (damage) {
    case Damage::kChanged0:
      // plainRepair works from position 66 down, so damage at the lowest position is found last
      // and makes the longest successful search.
      line[first] = ' ';
      return line;
    case Damage::kLost0:
      return line.erase(first, 1);
    case Damage::kExtra0:
      return line.insert(0, 1, 'Q');
    case Damage::kUnrepairable70:
      // Two changes are more than a one-character repair can undo. In the header line these
      // positions hold '+' and '2', so a blank alters both.
      line[5] = ' ';
      line[40] = ' ';
      return line;
    case Damage::kUnrepairable69:
      line[40] = ' ';
      return line.erase(5, 1);
    case Damage::kUnrepairable71:
      line[40] = ' ';
      return line.insert(5, 1, 'Q');
  }
  return line;
}

// Times one repair function on the damage in range(0) and the line mode in range(1). An unexpected
// result ends the run with an error, so a repair that gives up early does not pass for a fast one.
template <int (*repair)(char*, int)>
void BM_Repair(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(1));
  const std::string line = mode == 0 ? dataLine() : headerLine();
  const Damage damage = static_cast<Damage>(state.range(0));
  LineBuffer input{};
  const std::string text = damaged(line, damage, mode == 0 ? 0 : 1);
  std::memcpy(input.data(), text.data(), text.size());
  const int expected = damage <= Damage::kExtra0 ? 1 : 0;
  LineBuffer work;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A successful repair overwrites its line, so each round starts from the damaged copy; the
    // copying is part of the measured time.
    work = input;
    if (repair(work.data(), mode) != expected) {
      state.SkipWithError("unexpected repair result");
      break;
    }
  }
  // Taken before decodeSeconds, whose first call decodes 2,000,000 lines. With 2 us per repair and
  // 20 ns per decode the counter would be 100.
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  state.counters["decodes"] = elapsed.count() /
                              static_cast<double>(state.iterations()) /
                              decodeSeconds();
}

void repairCases(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"damage", "mode"});
  for (int mode : {0, 1}) {
    for (int damage = 0; damage <= static_cast<int>(Damage::kUnrepairable71);
         ++damage) {
      // The order must match range(0) and range(1) in BM_Repair.
      bench->Args({damage, mode});
    }
  }
}

BENCHMARK(BM_Repair<repairLine>)->Name("BM_RepairLine")->Apply(repairCases);
BENCHMARK(BM_Repair<plainRepair>)->Name("BM_PlainSearch")->Apply(repairCases);

}  // namespace
}  // namespace kolvex

BENCHMARK_MAIN();
