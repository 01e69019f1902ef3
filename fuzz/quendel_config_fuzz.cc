// Quendel with any QUENDEL.CFG, in a world with a spool directory of three
// overflow files and a gap. Files only ever move: afterwards the world holds
// the same contents as before, none lost and none twice, and nothing outside
// it changed.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "shifter/shifter.h"

namespace {

std::vector<std::string> contents(const kolvex::fuzz::Snapshot& entries) {
  std::vector<std::string> all;
  for (const auto& [path, content] : entries) {
    if (content != "<dir>") all.push_back(content);
  }
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  ScratchDir scratch;
  const std::string root = scratch.at("world");
  writeHostFile(scratch.at("outside/MAIL.001"), "outside 1\n");
  writeHostFile(scratch.at("outside/MAIL.IMP"), "outside spool\n");
  writeHostFile(root + "/QUENDEL.CFG",
                std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* name : {"MAIL.001", "MAIL.002", "mail.003", "MAIL.005"}) {
    writeHostFile(root + "/spool/" + name, std::string("messages of ") + name);
  }
  writeHostFile(root + "/MAIL.001", "top 1\n");
  const Snapshot before = snapshot(scratch.path());
  const int exitCode = quendel::runShifter(root, root);
  const Snapshot after = snapshot(scratch.path());
  FUZZ_CHECK(exitCode == 0 || exitCode == 1, "exit code 0 or 1");
  FUZZ_CHECK(contents(before) == contents(after), "files only move");
  for (const auto& [path, content] : before) {
    if (!path.starts_with("world/")) {
      FUZZ_CHECK(after.count(path) == 1 && after.at(path) == content,
                 "nothing outside the world changes");
    }
  }
  if (exitCode == 1) FUZZ_CHECK(before == after, "a refused run moves nothing");
  return 0;
}
