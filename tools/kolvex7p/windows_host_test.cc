// The Windows host, run under Windows or Wine.
#include "tools/kolvex7p/windows_host.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/dos_time.h"
#include "testing/test_util.h"
#include "tools/kolvex7p/windows_file_system.h"

namespace kolvex::tool {
namespace {

// The wide names in a directory, as UTF-8, sorted.
std::string wideNames(const std::string& directory) {
  // FindFirstFileW already fills `found` with the first match, so the loop handles an entry before
  // it asks for the next. A failed search leaves the list empty, and the joined result is then an
  // empty string.
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW(widePath(directory + "\\*").c_str(), &found);
  std::vector<std::string> names;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = utf8Of(found.cFileName);
      // The wildcard also matches the directory's own "." and ".." entries, which no test expects
      // in the result.
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // The search returns names in an order that depends on the file system, so the list is sorted by
  // UTF-8 bytes before a test compares it.
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// Creates or fills a file for a test. ASSERT_TRUE returns from this function alone: a failure is
// recorded, but the calling test goes on. The handle is destroyed on return, before the caller
// reads the file by its path.
void put(FileSystem& files, const std::string& name, const std::string& text) {
  std::unique_ptr<FileHandle> file;
  ASSERT_TRUE(files.open(name, OpenMode::kWrite, &file).ok()) << name;
  ASSERT_TRUE(file->write(text.data(), text.size()).ok()) << name;
}

TEST(WindowsHost, ReadsRegularFilesOnly) {
  testing::TempDir directory;
  WindowsHost host;
  WindowsFileSystem files(directory.path());
  put(files, "file", "content");
  ASSERT_TRUE(CreateDirectoryW(widePath(directory.at("dir")).c_str(), nullptr));
  // The limit is inclusive: "content" has 7 bytes, so a limit of 7 reads it and 6 refuses it. A
  // missing file and a missing parent directory are different Win32 errors, yet both must give the
  // same text. NUL names a device, which can be opened but is no regular file.
  const struct {
    std::string path;
    int64_t maxBytes;
    std::string error;
  } cases[] = {
      {directory.at("file"), 7, ""},
      {directory.path() + "\\FILE", 7, ""},  // any case
      {directory.at("file"), 6, "larger than 6 bytes"},
      {directory.at("dir"), 100, "not a regular file"},
      {directory.at("missing"), 100, "No such file or directory"},
      {directory.at("missing\\file"), 100, "No such file or directory"},
      {"NUL", 100, "not a regular file"},
  };
  for (const auto& c : cases) {
    HostFile file;
    std::string error;
    // A case without an error text expects success, and the error string must then stay empty.
    // Both variables are new in each round, so no text carries over from the case before.
    EXPECT_EQ(host.readFile(c.path, c.maxBytes, &file, &error), c.error.empty())
        << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    if (c.error.empty()) {
      EXPECT_EQ(file.bytes, "content");
    }
  }
  EXPECT_TRUE(host.isDirectory(directory.path()));
  EXPECT_FALSE(host.isDirectory(directory.at("file")));
}

// A name's bytes reach the disk as the characters they stand for: UTF-8 as
// UTF-8, any other bytes as code page 437.
TEST(WindowsHost, NamesReachTheDiskAsTheirCharacters) {
  testing::TempDir directory;
  WindowsHost host;
  WindowsFileSystem files(directory.path());
  put(files, "\xC3\xA4pfel.txt", "utf-8");    // äpfel.txt
  // A lone 0x94 cannot begin a UTF-8 character, so the name falls back to code page 437, where
  // that byte is ö.
  put(files, "\x94l.txt", "code page 437");   // öl.txt
  put(files, "\xE2\x82\xAC.txt", "euro");     // €.txt
  // In byte order C3 A4 comes before C3 B6, and both before E2 82 AC. The middle name shows the
  // converted character, not the byte 0x94 that was passed in.
  EXPECT_EQ(wideNames(directory.path()),
            "\xC3\xA4pfel.txt \xC3\xB6l.txt \xE2\x82\xAC.txt");
  HostFile file;
  std::string error;
  // Written under the single byte 0x94 and read back under the UTF-8 form C3 B6: both spellings
  // must reach the same file.
  ASSERT_TRUE(host.readFile(directory.at("\xC3\xB6l.txt"), 100, &file, &error))
      << error;
  EXPECT_EQ(file.bytes, "code page 437");
  EXPECT_TRUE(files.exists("\xC3\x84PFEL.TXT"));  // ÄPFEL.TXT: any case
}

TEST(WindowsHost, ListsADirectoryInByteOrder) {
  testing::TempDir directory;
  WindowsHost host;
  WindowsFileSystem files(directory.path());
  // The files are created out of order, so the sorted result below cannot come from the order of
  // creation.
  put(files, "b.txt", "b");
  put(files, "\xC3\xA4.txt", "a umlaut");  // ä.txt
  put(files, "A.txt", "A");
  ASSERT_TRUE(CreateDirectoryW(widePath(directory.at("sub")).c_str(), nullptr));
  std::vector<std::string> names;
  ASSERT_TRUE(host.listDirectory(directory.path(), &names).ok());
  // The first bytes are 0x41, 0x62, 0x73 and 0xC3. A dictionary order would put ä beside A; byte
  // order puts it last, after the subdirectory, which is listed among the files.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "sub",
                                             "\xC3\xA4.txt"}));
  // `names` still holds the four entries of the call before, so an empty result also shows that
  // the list is replaced and not appended to.
  ASSERT_TRUE(host.listDirectory(directory.at("sub"), &names).ok());
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(host.listDirectory(directory.at("missing"), &names).code,
            IoCode::kNotFound);
  EXPECT_TRUE(host.isRegularFile(directory.at("b.txt")));
  EXPECT_TRUE(host.isRegularFile(directory.at("\xC3\xA4.txt")));
  EXPECT_FALSE(host.isRegularFile(directory.at("sub")));
  EXPECT_FALSE(host.isRegularFile(directory.at("missing")));
}

TEST(WindowsHost, TellsFilesApartByIdentity) {
  testing::TempDir directory;
  WindowsHost host;
  WindowsFileSystem files(directory.path());
  put(files, "one.txt", "1");
  put(files, "two.txt", "2");
  // The optional must hold a value before the comparisons, or two failed lookups would compare
  // equal and pass.
  const auto one = host.identityOf(directory.at("one.txt"));
  ASSERT_TRUE(one);
  EXPECT_EQ(host.identityOf(directory.path() + "\\ONE.TXT"), one);
  // Both files are one byte long, so size alone could not tell them apart.
  EXPECT_NE(host.identityOf(directory.at("two.txt")), one);
  EXPECT_FALSE(host.identityOf(directory.at("three.txt")));
  HostFile file;
  std::string error;
  ASSERT_TRUE(host.readFile(directory.at("one.txt"), 10, &file, &error));
  // readFile must report the same identity as identityOf, so that a file already read can be
  // compared with one known only by its path.
  EXPECT_EQ(file.identity, *one);
}

TEST(WindowsFileSystem, RenamesWithoutReplacingUnlessAsked) {
  testing::TempDir directory;
  WindowsFileSystem files(directory.path());
  put(files, "work", "new");
  put(files, "target", "old");
  // Names match in any case, so TARGET counts as the existing "target" and the rename is refused.
  // The next check shows that the refusal left the old content in place.
  EXPECT_EQ(files.rename("work", "TARGET").code, IoCode::kExists);
  EXPECT_EQ(testing::readFile(directory.at("target")), "old");
  ASSERT_TRUE(files.replace("work", "target").ok());
  EXPECT_EQ(testing::readFile(directory.at("target")), "new");
  EXPECT_FALSE(files.exists("work"));
  EXPECT_EQ(files.remove("work").code, IoCode::kNotFound);
  EXPECT_EQ(files.hostPath("a/b"), directory.path() + "\\a\\b");
  // A file there is named as the disk has it.
  EXPECT_EQ(files.hostPath("TARGET"), directory.path() + "\\target");
}

// Times go through the Windows time zone: a fileTime set on a file reads
// back the same, and in the zone the tests run in (TZ, which Wine gives
// Windows) the local hour is the zone's.
TEST(WindowsHost, KeepsTimeStampsInTheLocalZone) {
  testing::TempDir directory;
  WindowsHost host;
  WindowsFileSystem files(directory.path());
  put(files, "dated", "x");
  // The fields are local wall-clock time. The seconds are even because DOS time counts in steps of
  // two seconds, so nothing is lost on the way to the file and back.
  const FileTime kSummer = packFileTime({2026, 7, 1, 12, 0, 0});
  const FileTime kWinter = packFileTime({2026, 1, 15, 11, 0, 0});
  for (const FileTime time : {kSummer, kWinter}) {
    std::unique_ptr<FileHandle> file;
    ASSERT_TRUE(files.open("dated", OpenMode::kAppend, &file).ok());
    ASSERT_TRUE(file->setModificationTime(hostTimeFromFileTime(time)).ok());
    // Drops the handle before the file is read again by its path, so the time is checked after the
    // writer is done with it.
    file.reset();
    HostFile read;
    std::string error;
    ASSERT_TRUE(host.readFile(directory.at("dated"), 10, &read, &error));
    EXPECT_EQ(read.time, time);
  }
  // The round trip above holds in any zone, but the fixed numbers below hold only in Berlin's.
  // Elsewhere the test ends here and still passes.
  const char* zone = std::getenv("KOLVEX_TEST_ZONE");
  if (zone == nullptr || std::string(zone) != "Europe/Berlin") return;
  // 2026-07-01 10:00 UTC is 12:00 summer time; 2026-01-15 10:00 UTC is 11:00.
  EXPECT_EQ(fileTimeFromHostTime(1782900000), kSummer);
  // The two dates lie on either side of the change of clocks: both are 10:00 UTC, but the local
  // hour is two ahead in July and one ahead in January.
  EXPECT_EQ(fileTimeFromHostTime(1768471200), kWinter);
  EXPECT_EQ(hostTimeFromFileTime(kSummer), 1782900000);
  EXPECT_EQ(hostTimeFromFileTime(kWinter), 1768471200);
}

TEST(WindowsHost, WordsErrorsAsThePosixToolDoes) {
  EXPECT_EQ(windowsErrorText(ERROR_FILE_NOT_FOUND), "No such file or directory");
  EXPECT_EQ(windowsErrorText(ERROR_ACCESS_DENIED), "Permission denied");
  EXPECT_EQ(windowsErrorText(ERROR_DISK_FULL), "No space left on device");
  // Only some text is required for this error; its wording is left open.
  EXPECT_FALSE(windowsErrorText(ERROR_NOT_READY).empty());
}

}  // namespace
}  // namespace kolvex::tool
