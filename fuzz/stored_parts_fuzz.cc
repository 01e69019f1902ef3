// A join over any stored files: the input packs them ("@@NAME" lines), the
// first one names the upload, and the run goes on from storing it as the
// server would. A decoded file, when the headers make a sound claim, has
// exactly the size they claim: never one cut short.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/run_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  std::vector<NamedFile> files = splitNamedFiles(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (files.empty() || files.size() > 8) return 0;
  ScratchWorld world;
  joinStoredFiles(world, files);
  return 0;
}
