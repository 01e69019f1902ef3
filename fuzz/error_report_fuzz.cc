// A request titled TEST.ERR with any body: the body is read as a 7PLUS error
// report on TEST.ZIP. Whatever it holds, every data line the answer sends
// passes its checks.
#include <cstring>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/run_checks.h"

namespace {

// Every line after a line marker " Lnnn:" of the spool is a sound data line.
void checkSentLines(const std::string& spool) {
  size_t at = 0;
  while ((at = spool.find("\n L", at)) != std::string::npos) {
    const size_t lineStart = spool.find('\n', at + 1);
    at += 3;
    if (lineStart == std::string::npos) break;
    const size_t lineEnd = spool.find('\n', lineStart + 1);
    const std::string line =
        spool.substr(lineStart + 1, lineEnd - lineStart - 1);
    if (line.starts_with(" P") || line == "/EX") continue;  // nothing sent
    FUZZ_CHECK(line.size() == kolvex::kLineLength, "a sent line has 69 chars");
    kolvex::LineBuffer buffer{};
    std::memcpy(buffer.data(), line.data(), line.size());
    uint16_t storedCrc = 0, lineNumber = 0;
    kolvex::lineValues(buffer.data(), &storedCrc, &lineNumber);
    FUZZ_CHECK(storedCrc == kolvex::dataCrc(buffer.data()) &&
                   kolvex::storedLineCheck(buffer.data()) ==
                       kolvex::lineCheck(buffer.data()),
               "a sent line passes its checks");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  const std::string message =
      "SP KOLVEX @ SERVA < USER1\nTEST.ERR\n" +
      std::string(reinterpret_cast<const char*>(data), size);
  ScratchWorld world;
  world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
  const int exitCode = world.runOn(message);
  checkRun(world, exitCode, message);
  checkSentLines(readHostFile(world.at("spool/MAIL.IMP")));
  return 0;
}
