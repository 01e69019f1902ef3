// The promises every whole run keeps, whatever its input: an exit code of
// 0 or 1, nothing touched outside the world, no work file left behind, the
// request message unchanged, and every stored or decoded file whole.
#ifndef KOLVEX_FUZZ_RUN_CHECKS_H_
#define KOLVEX_FUZZ_RUN_CHECKS_H_

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "server/status_codes.h"

namespace kolvex::fuzz {

// Fuzzed settings are the sysop's: they may name any file of the world as
// the spool file (a work file's name, the request message itself) or a
// path that leaves the world (".." as the spool file's name), which the
// jail then refuses. Only the exit code and the world outside are checked.
inline void checkRun(ScratchWorld& world, int exitCode,
                     std::string_view message, bool fuzzedSettings = false) {
  FUZZ_CHECK(exitCode == 0 || exitCode == 1, "exit code 0 or 1");
  FUZZ_CHECK(world.outsideChanges().empty(), "nothing outside changes");
  if (fuzzedSettings) return;
  FUZZ_CHECK(world.fileSystem().escapes().empty(), "no path leaves the world");
  FUZZ_CHECK(!holdsWorkFile(world.worldSnapshot()), "no work file is left");
  FUZZ_CHECK(readHostFile(world.at("msg/IN.MSG")) == message,
             "the request message is only read");
}

// What the part headers of a set of stored files claim, when all of them
// agree and the claim is one the parts can carry: total parts, file size,
// lines per part, and every part but the last holding lines per part lines.
// The size is then what a join must write; 0 when there is no such claim.
inline long claimedSize(const std::vector<NamedFile>& files) {
  long size = 0;
  int total = 0;
  unsigned linesPerPart = 0;
  std::set<std::string> names;
  bool agree = true;
  for (const NamedFile& file : files) {
    size_t at = 0;
    while ((at = file.content.find(" go_7+. ", at)) != std::string::npos) {
      if (at != 0 && file.content[at - 1] != '\n') {
        ++at;
        continue;
      }
      int part = 0, parts = 0;
      char name[13] = {};
      long bytes = 0;
      unsigned block = 0, lines = 0;
      const std::string line =
          file.content.substr(at, file.content.find('\n', at) - at);
      ++at;
      if (std::sscanf(line.c_str(), " go_7+. %d of %d %12s %ld %x %x", &part,
                      &parts, name, &bytes, &block, &lines) != 6) {
        agree = false;
        continue;
      }
      if (size == 0) {
        size = bytes, total = parts, linesPerPart = lines;
      }
      names.insert(name);
      agree = agree && bytes == size && parts == total &&
              lines == linesPerPart && (part == total || block == lines * 64);
    }
  }
  // Sizes are 32-bit numbers in the parts' headers.
  if (!agree || names.size() != 1 || size <= 0 || size > INT32_MAX ||
      linesPerPart == 0 || linesPerPart > 512 || total < 1 || total > 255) {
    return 0;
  }
  const long perPart = static_cast<long>(linesPerPart) * 62;
  return (size + perPart - 1) / perPart == total ? size : 0;
}

// Files in `directory` of the world that the run added.
inline std::vector<std::string> addedFiles(const Snapshot& before,
                                           const Snapshot& after,
                                           std::string_view directory) {
  std::vector<std::string> added;
  for (const auto& [path, content] : after) {
    if (path.starts_with(directory) && before.count(path) == 0 &&
        content != "<dir>") {
      added.push_back(path);
    }
  }
  return added;
}

// The real handlers, but the upload counts as stored already.
inline Handlers storedHandlers() {
  Handlers handlers = realHandlers();
  handlers.storeUpload = [](RunContext&, std::string_view) -> StatusCode {
    return kSuccess;
  };
  return handlers;
}

// Stores `files`, runs the server on an upload of the first, checks it.
inline void joinStoredFiles(ScratchWorld& world,
                            const std::vector<NamedFile>& files) {
  for (const NamedFile& file : files) {
    writeHostFile(world.at("store/" + file.name), file.content);
  }
  const std::string message = "SP KOLVEX @ SERVA < USER1\n" + files[0].name +
                              "\n7PFrom: KOLVEX@SERVB\n/EX\n";
  writeHostFile(world.at("msg/IN.MSG"), message);
  const Snapshot before = world.worldSnapshot();
  const char* const argv[] = {"/usr/bin/kolvex", "msg/IN.MSG", nullptr};
  const int exitCode = runServer(2, argv, world.newRun(), storedHandlers());
  checkRun(world, exitCode, message);
  const Snapshot after = world.worldSnapshot();
  const long size = claimedSize(files);
  for (const std::string& path : addedFiles(before, after, "files/")) {
    FUZZ_CHECK(size == 0 || static_cast<long>(after.at(path).size()) == size,
               "a decoded file has the size its headers claim");
  }
}

}  // namespace kolvex::fuzz

#endif  // KOLVEX_FUZZ_RUN_CHECKS_H_
