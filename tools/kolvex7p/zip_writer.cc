/*
 * Builds a zip archive in memory in one pass over the entries. writeZip first checks the counts
 * and sizes against the format's 16-bit and 32-bit fields, then appends a local header, the name
 * and the data of each entry while it collects the central directory in a second string. That
 * directory and the end record follow the last entry's data. The caller's string is assigned only
 * at the very end, so a refusal leaves it as it was.
 */
#include "tools/kolvex7p/zip_writer.h"

#include <array>

namespace kolvex::tool {

namespace {

// put32 writes the low byte first, so this lands in the archive as 50 4B 03 04: "PK", 3, 4.
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kVersionNeeded = 10;  // stored entries only
constexpr uint16_t kVersionMadeBy = 20;  // MS-DOS attributes, zip 2.0
constexpr uint16_t kUtf8Names = 1 << 11;
constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFF;
constexpr size_t kMaxEntries = 0xFFFF;

constexpr std::array<uint32_t, 256> buildCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Each byte value is shifted out bit by bit, lowest bit first; a 1 bit leaving the register
    // mixes in the reversed polynomial.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = buildCrcTable();

void put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8 & 0xFF));
}

void put32(std::string* out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

bool isAscii(std::string_view name) {
  for (const char c : name) {
    // char may be signed, and a byte such as 0xC3 would then be negative and pass for ASCII
    // without the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The DOS time a zip holds: a fileTime without a date is 1980-01-01.
FileTime zipTime(FileTime time) {
  const DosDateTime t = unpackFileTime(time);
  if (t.month == 0 || t.day == 0) return packFileTime({1980, 1, 1, 0, 0, 0});
  return time;
}

// The fields that a local and a central header share, from "version
// needed" to the name's length, and the extra field's (none).
void putCommon(std::string* out, const ZipEntry& entry, uint32_t crc) {
  // Writes 26 bytes. With the signature a local header is 30 bytes; the central header's further
  // fields make it 46. writeZip counts on both sizes.
  const FileTime time = zipTime(entry.time);
  put16(out, kVersionNeeded);
  put16(out, isAscii(entry.name) ? 0 : kUtf8Names);
  put16(out, 0);  // stored
  // The low half is the time and the high half the date: 0x1E656000 gives 0x6000, then 0x1E65.
  put16(out, time & 0xFFFF);
  put16(out, time >> 16);
  put32(out, crc);
  put32(out, static_cast<uint32_t>(entry.bytes.size()));  // compressed
  put32(out, static_cast<uint32_t>(entry.bytes.size()));
  put16(out, static_cast<uint32_t>(entry.name.size()));
  put16(out, 0);
}

}  // namespace

uint32_t crc32(std::string_view bytes, uint32_t crc) {
  // The register is inverted on entry and again on return, so a result passed back in as `crc`
  // resumes where the last call stopped.
  crc = ~crc;
  for (const char c : bytes) {
    crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

bool writeZip(const std::vector<ZipEntry>& entries, std::string* archive) {
  if (entries.size() > kMaxEntries) return false;
  // 22 bytes for the end record. Each entry then adds its two headers, its data, and its name
  // twice, once per header.
  uint64_t total = 22;
  for (const ZipEntry& entry : entries) {
    if (entry.name.empty() || entry.name.size() > 0xFFFF) return false;
    total += 30 + 46 + 2 * uint64_t{entry.name.size()} + entry.bytes.size();
  }
  // This bound lets the sizes and offsets below be cast to 32 bits without loss.
  if (total > kMaxArchiveBytes) return false;

  std::string out;
  out.reserve(static_cast<size_t>(total));
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const uint32_t crc = crc32(entry.bytes);
    // Taken before the local header is appended, since the central directory must point at that
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(&out, kLocalHeader);
    putCommon(&out, entry, crc);
    out += entry.name;
    out += entry.bytes;

    put32(&directory, kCentralHeader);
    put16(&directory, kVersionMadeBy);
    putCommon(&directory, entry, crc);
    put16(&directory, 0);  // comment
    put16(&directory, 0);  // disk
    put16(&directory, 0);  // internal attributes
    put32(&directory, 0);  // external attributes: a plain file
    put32(&directory, offset);
    directory += entry.name;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  put32(&out, kEndOfDirectory);
  put16(&out, 0);  // this disk
  put16(&out, 0);  // the directory's disk
  put16(&out, static_cast<uint32_t>(entries.size()));
  put16(&out, static_cast<uint32_t>(entries.size()));
  put32(&out, static_cast<uint32_t>(directory.size()));
  put32(&out, directoryOffset);
  put16(&out, 0);  // comment
  *archive = std::move(out);
  return true;
}

}  // namespace kolvex::tool
