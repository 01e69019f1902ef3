// The storage report and clean-up on a storage directory of any files: the
// input is files, each after a line "@@NAME", written into the storage
// directory beside a FIFO and a directory named like parts. The report
// ends, says something of every entry and changes nothing; the clean-up
// of everything stale removes only regular files of uploads, never an
// entry of no upload (a bare directory, a file without 7PLUS text), and
// nothing outside the storage directory.
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "platform/real_file_system.h"
#include "tools/kolvexctl/storage_report.h"
#include "tools/kolvexctl/storage_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex;
  using namespace kolvex::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ScratchDir scratch;
  const std::string root = scratch.at("world");
  writeHostFile(scratch.at("outside/TEST.P01"), "outside\n");
  writeHostFile(root + "/kolvex.cfg", "outside the storage\n");
  writeHostFile(root + "/store/DIR.P02/inside",
                "a directory named as a part\n");
  FUZZ_CHECK(::mkfifo((root + "/store/FIFO.P01").c_str(), 0600) == 0,
             "the world's FIFO");
  for (const NamedFile& file : splitNamedFiles(input)) {
    writeHostFile(root + "/store/" + file.name, file.content);
  }
  const Snapshot before = snapshot(scratch.path());

  RealFileSystem fileSystem("/", root);
  const ctl::StorageListing listing = ctl::scanStorage(fileSystem, "store/");
  FUZZ_CHECK(listing.error.empty(), "the storage directory is read");
  const std::string report =
      ctl::formatStorage(listing, std::time(nullptr), std::nullopt);
  FUZZ_CHECK(report.find("FIFO") != std::string::npos &&
                 report.find("DIR") != std::string::npos,
             "the report names the odd entries");
  FUZZ_CHECK(snapshot(scratch.path()) == before, "the report changes nothing");

  // Everything is stale ten days on.
  std::string out;
  (void)ctl::removeUploads(
      listing, ctl::staleUploads(listing, std::time(nullptr) + 864000, 0),
      &out);
  const Snapshot after = snapshot(scratch.path());
  for (const ctl::StoredFile& other : listing.others) {
    const std::string path = "world/store/" + other.entry;
    FUZZ_CHECK(before.count(path) == 0 || (after.count(path) == 1 &&
                                           after.at(path) == before.at(path)),
               "the clean-up leaves every entry of no upload");
  }
  for (const auto& [path, content] : before) {
    const bool stored = path.starts_with("world/store/") &&
                        path.find('/', 12) == std::string::npos;
    const ctl::StoredFile file =
        ctl::classifyName(stored ? path.substr(12) : path);
    const bool removable = stored && content != "<dir>" &&
                           content != "<other>" &&
                           file.kind != ctl::StoredKind::kOther;
    if (!removable) {
      FUZZ_CHECK(after.count(path) == 1 && after.at(path) == content,
                 "the clean-up leaves what is no stored file of an upload");
    }
  }
  return 0;
}
