/*
 * Checks the zip writer by reading its archives back with a small reader that starts, as zip
 * programs do, at the end record. readZip compares the two headers of each entry and recomputes
 * the CRC along the way, so the tests need only look at the entries it returns. The refusals are
 * tested apart, on input just beyond each limit.
 */
#include "tools/kolvex7p/zip_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolvex::tool {
namespace {

// bytes.at throws when an offset leads past the end, so a broken archive fails the test instead of
// reading stray memory.
uint32_t get16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes.at(at)) |
         static_cast<unsigned char>(bytes.at(at + 1)) << 8;
}

uint32_t get32(const std::string& bytes, size_t at) {
  return get16(bytes, at) | get16(bytes, at + 2) << 16;
}

// An entry as a zip reader finds it: through the end record and the
// central directory to the local header and the data.
struct ReadEntry {
  std::string name;
  std::string bytes;
  FileTime time;
  uint32_t flags;
};

std::vector<ReadEntry> readZip(const std::string& zip) {
  std::vector<ReadEntry> entries;
  // The end record is the last 22 bytes because the writer gives the archive no comment.
  const size_t end = zip.size() - 22;
  EXPECT_EQ(get32(zip, end), 0x06054b50u);
  const uint32_t count = get16(zip, end + 10);
  EXPECT_EQ(get16(zip, end + 8), count);
  size_t central = get32(zip, end + 16);
  // The directory must end exactly where the end record begins, with no gap or overlap.
  EXPECT_EQ(central + get32(zip, end + 12), end);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(get32(zip, central), 0x02014b50u);
    const uint32_t nameSize = get16(zip, central + 28);
    const size_t local = get32(zip, central + 42);
    ReadEntry entry;
    entry.name = zip.substr(central + 46, nameSize);
    entry.flags = get16(zip, central + 8);
    entry.time = get16(zip, central + 14) << 16 | get16(zip, central + 12);
    const uint32_t size = get32(zip, central + 24);
    EXPECT_EQ(get16(zip, central + 10), 0u) << "stored";
    EXPECT_EQ(get32(zip, local), 0x04034b50u);
    EXPECT_EQ(zip.substr(local + 30, get16(zip, local + 26)), entry.name);
    EXPECT_EQ(get32(zip, local + 14), get32(zip, central + 16)) << "crc";
    // The data begins after the local header's own name and extra field, whose length is read from
    // that header.
    entry.bytes = zip.substr(local + 30 + nameSize + get16(zip, local + 28),
                             size);
    EXPECT_EQ(crc32(entry.bytes), get32(zip, central + 16)) << entry.name;
    entries.push_back(entry);
    // Steps over the fixed 46 bytes and the name only: the writer's central headers carry no extra
    // field or comment.
    central += 46 + nameSize;
  }
  return entries;
}

TEST(Crc32, GivesTheStandardValues) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  // Feeding the first result into a second call must equal one pass over all nine digits.
  EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF43926u);
}

TEST(WriteZip, StoresEachFileWithItsNameAndDosTime) {
  const FileTime kTime = 0x1E656000;  // 1995-03-05 12:00:00
  // The third entry's 70000 bytes do not fit in 16 bits, so a size cut to its low half would show.
  // Its time differs by one, so a time taken from the wrong entry would show too.
  const std::vector<ZipEntry> entries{
      {"test.zip", "first\r\n\0binary", kTime},
      {"\xC3\xA4pfel.txt", "", 0},
      {"readme", std::string(70000, 'x'), kTime + 1},
  };
  std::string zip;
  ASSERT_TRUE(writeZip(entries, &zip));
  const std::vector<ReadEntry> read = readZip(zip);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "test.zip");
  EXPECT_EQ(read[0].bytes, entries[0].bytes);
  EXPECT_EQ(read[0].time, kTime);
  EXPECT_EQ(read[0].flags, 0u);
  // A non-ASCII name is marked as UTF-8; an undated file is 1980-01-01.
  EXPECT_EQ(read[1].flags, 1u << 11);
  EXPECT_EQ(read[1].time, 0x00210000u);
  EXPECT_EQ(read[1].bytes, "");
  EXPECT_EQ(read[2].bytes.size(), 70000u);
  EXPECT_EQ(read[2].time, kTime + 1);

  // `zip` still holds the archive from above; an empty list must replace it with the bare end
  // record.
  ASSERT_TRUE(writeZip({}, &zip));
  EXPECT_EQ(zip.size(), 22u);
  EXPECT_TRUE(readZip(zip).empty());
}

TEST(WriteZip, RefusesWhatAZipCannotHold) {
  // The refusals are an empty name, then a name and an entry count of 65536, each one beyond what
  // 16 bits hold. The marker text must survive all three.
  std::string zip = "before";
  EXPECT_FALSE(writeZip({{"", "x", 0}}, &zip));
  EXPECT_FALSE(writeZip({{std::string(65536, 'n'), "x", 0}}, &zip));
  EXPECT_FALSE(writeZip(std::vector<ZipEntry>(65536, {"a", "", 0}), &zip));
  EXPECT_EQ(zip, "before");
}

}  // namespace
}  // namespace kolvex::tool
