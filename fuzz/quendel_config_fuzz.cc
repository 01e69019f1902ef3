// Quendel with any QUENDEL.CFG, in a world with a spool directory of three
// overflow files and a gap. Files only ever move: afterwards the world holds
// the same contents as before, none lost and none twice, besides at most one
// new empty lock file, and nothing outside it changed.
#include <algorithm>
#include <cctype>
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

bool isLockName(std::string_view path) {
  if (path.size() < 4) return false;
  std::string end(path.substr(path.size() - 4));
  for (char& c : end) c = static_cast<char>(std::toupper(c));
  return end == ".LCK";
}

// `after` without the lock files that the run created.
kolvex::fuzz::Snapshot withoutNewLockFiles(const kolvex::fuzz::Snapshot& before,
                                           kolvex::fuzz::Snapshot after,
                                           int* removed) {
  *removed = 0;
  for (auto it = after.begin(); it != after.end();) {
    if (before.count(it->first) == 0 && isLockName(it->first) &&
        it->second.empty()) {
      it = after.erase(it);
      ++*removed;
    } else {
      ++it;
    }
  }
  return after;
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
  int lockFiles = 0;
  const Snapshot after =
      withoutNewLockFiles(before, snapshot(scratch.path()), &lockFiles);
  FUZZ_CHECK(exitCode == 0 || exitCode == 1, "exit code 0 or 1");
  FUZZ_CHECK(lockFiles <= 1, "one lock file at most");
  FUZZ_CHECK(contents(before) == contents(after), "files only move");
  for (const auto& [path, content] : before) {
    if (!path.starts_with("world/")) {
      FUZZ_CHECK(after.count(path) == 1 && after.at(path) == content,
                 "nothing outside the world changes");
    }
  }
  if (exitCode == 1) {
    FUZZ_CHECK(before == after && lockFiles == 0, "a refused run moves nothing");
  }
  return 0;
}
