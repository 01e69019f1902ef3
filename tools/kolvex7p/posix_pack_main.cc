// kolvex7p_pack OUT.zip FILE...: a zip of the files (each under its file
// name, with its time stamp) for the release packages; not installed.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/kolvex7p/posix_host.h"
#include "tools/kolvex7p/zip_writer.h"

int main(int argc, char** argv) {
  using namespace kolvex::tool;
  if (argc < 3) {
    std::fprintf(stderr, "usage: kolvex7p_pack OUT.zip FILE...\n");
    return 1;
  }
  PosixHost host;
  std::vector<ZipEntry> entries;
  for (int i = 2; i < argc; ++i) {
    HostFile file;
    std::string error;
    // Each input may hold at most 1 GiB (1 << 30 bytes). The first one that cannot be read ends
    // the run before OUT.zip is opened, so an archive already there stays as it was.
    if (!host.readFile(argv[i], int64_t{1} << 30, &file, &error)) {
      std::fprintf(stderr, "kolvex7p_pack: cannot read %s: %s\n", argv[i],
                   error.c_str());
      return 1;
    }
    entries.push_back({hostFileName(PathStyle::kPosix, argv[i]),
                       std::move(file.bytes), file.time});
  }
  std::string zip;
  if (!writeZip(entries, &zip)) {
    std::fprintf(stderr, "kolvex7p_pack: too much for one zip\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  const bool written =
      out != nullptr && std::fwrite(zip.data(), 1, zip.size(), out) == zip.size();
  // fclose runs for an open stream even after a short write, and never on a null one. Its result
  // counts too, because buffered bytes may be written only then, so a full disk can first show
  // here.
  if (out == nullptr || std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "kolvex7p_pack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
