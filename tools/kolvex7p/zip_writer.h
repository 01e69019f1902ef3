// A zip archive of stored (uncompressed) files, each with its DOS time: the
// one way to hand a browser's user files with their time stamps, and the
// Windows release's package. Readable by every zip program.
#ifndef KOLVEX_TOOLS_KOLVEX7P_ZIP_WRITER_H_
#define KOLVEX_TOOLS_KOLVEX7P_ZIP_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace kolvex::tool {

struct ZipEntry {
  std::string name;   // as the archive lists it; '/' separates directories
  std::string bytes;  // the file's content
  FileTime time = 0;  // its modification time; 0 gives 1980-01-01 00:00
};

// The standard CRC-32 (the zip's and Ethernet's) of `bytes`, continuing
// from `crc` (0 to start).
uint32_t crc32(std::string_view bytes, uint32_t crc = 0);

// Sets *archive to the zip of `entries` in their order. False when the
// archive cannot hold them: more than 65535 entries, a name longer than
// 65535 bytes or empty, or 4 GiB or more in all.
bool writeZip(const std::vector<ZipEntry>& entries, std::string* archive);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_ZIP_WRITER_H_
