// A whole server run on any request message: first line, title, keyword and
// R: lines, password line and 7PLUS body, in a world that holds two files to
// ask for and a listed user.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/run_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  ScratchWorld world;
  world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
  world.copyFixture("TEST.ZIP", "files/user7/TEST.ZIP");
  writeHostFile(world.at("files/SMALL.TXT"), "a small file\n");
  const int exitCode = world.runOn(message);
  checkRun(world, exitCode, message);
  return 0;
}
