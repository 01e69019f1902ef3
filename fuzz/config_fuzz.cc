// A whole run with any kolvex.cfg: a listed user asks, with the fitting
// password, for a file. The settings are the sysop's (see checkRun): the
// run ends with exit code 0 or 1 and changes nothing outside the world.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/run_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  // The challenge of SMALL.TXT for the key letters Kq3xZ is x3Kqq.
  constexpr char kMessage[] =
      "SP KOLVEX @ SERVA < USER7\nSMALL.TXT\nType: B\n"
      "pass: x3Kqq newpass: onward\n/EX\n";
  const std::string_view settings(reinterpret_cast<const char*>(data), size);
  ScratchWorld world(/*abortOnEscape=*/false);
  world.writeConfiguration(settings);
  writeHostFile(world.at("files/SMALL.TXT"), "a small file\n");
  world.copyFixture("TEST.ZIP", "files/user7/SMALL.TXT");
  const int exitCode = world.runOn(kMessage);
  checkRun(world, exitCode, kMessage, /*fuzzedSettings=*/true);
  return 0;
}
