// Any stored correction file TEST.COR, applied to the three stored parts of
// TEST.ZIP whose part 2 lost a line. Each part ends up as it was or written
// anew with its own header; a joined file has the size of TEST.ZIP.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/run_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  std::vector<NamedFile> files = {
      {"TEST.COR", std::string(reinterpret_cast<const char*>(data), size)}};
  for (const char* part : {"TEST.P01", "TEST.P02", "TEST.P03"}) {
    files.push_back(
        {part, readHostFile(fixturePath(std::string("correction/") + part))});
  }
  ScratchWorld world;
  joinStoredFiles(world, files);
  for (size_t i = 1; i < files.size(); ++i) {
    const std::string now = readHostFile(world.at("store/" + files[i].name));
    if (now.empty() || now == files[i].content) continue;
    const std::string header =
        files[i].content.substr(files[i].content.find(" go_7+."), 69);
    FUZZ_CHECK(now.starts_with(header), "a rewritten part keeps its header");
  }
  const std::string joined = readHostFile(world.at("files/test.zip"));
  FUZZ_CHECK(joined.empty() || joined.size() == 2000, "a joined file is whole");
  return 0;
}
