/*
 * Runs RealFileSystem with DOS paths on real files in a temporary directory, and checks the
 * outcome both through its own calls and with helpers that bypass it. The fixture gives that
 * directory as root and as current directory, so absolute and relative DOS paths meet in one tree.
 * Tests that hold a directory change it through the file system or behind its back, to show which
 * changes its listing learns of. MoveTest repeats its tests for a plain rename and for the copy.
 * Where a disk must seem full, a forked child makes the call under a file size limit and the
 * parent examines what is left.
 */
#include "platform/real_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

using testing::listNames;
using testing::readFile;
using testing::writeFile;

// Runs `body` in a child process whose files may not grow beyond `limit`
// bytes, and returns the IoCode it gave.
IoCode codeWithFileSizeLimit(rlim_t limit,
                             const std::function<IoStatus()>& body) {
  // The limit must stay in the child: an unprivileged process cannot raise a lowered hard limit
  // again, so the tests that follow would be bound by it too.
  const pid_t child = ::fork();
  if (child == 0) {
    // Past the limit the kernel sends SIGXFSZ, which by default ends the process. Only with the
    // signal out of the way does the write return an error that `body` can report.
    ignoreFileSizeSignal();
    const struct rlimit rl = {limit, limit};
    // The status 100 stands for a failed setrlimit, apart from the codes of `body`. _exit runs no
    // exit handlers and flushes no buffers copied from the parent, so test output does not appear
    // twice.
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(100);
    ::_exit(static_cast<int>(body().code));
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child ||
      !WIFEXITED(status)) {
    ADD_FAILURE() << "the child did not end normally";
    return IoCode::kError;
  }
  EXPECT_NE(WEXITSTATUS(status), 100) << "setrlimit failed";
  // An exit status keeps eight bits, so this holds for codes from 0 to 255 other than 100.
  return static_cast<IoCode>(WEXITSTATUS(status));
}

class RealFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.at("file1"), "one");
    writeFile(dir_.at("subdir/subfile1"), "sub one");
  }

  // Cuts off the temporary directory, so expected paths start at "/". A path with a NUL byte must
  // not come here: its host path is empty, and substr would throw.
  std::string host(std::string_view path) {
    return fs_.hostPath(path).substr(dir_.path().size());
  }
  IoCode openCode(std::string_view path, OpenMode mode) {
    std::unique_ptr<FileHandle> file;
    return fs_.open(path, mode, &file).code;
  }
  // Reads in pieces of up to 64 bytes until a read gives none. A file that cannot be opened yields
  // a text that no test file contains, so the comparison fails visibly.
  std::string readVia(std::string_view path) {
    std::unique_ptr<FileHandle> file;
    if (!fs_.open(path, OpenMode::kRead, &file).ok()) return "(cannot open)";
    std::string content;
    char buffer[64];
    size_t count = 0;
    while (file->read(buffer, sizeof buffer, &count).ok() && count > 0) {
      content.append(buffer, count);
    }
    return content;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on and meets the consequences
  // in its own checks.
  void writeVia(std::string_view path, OpenMode mode, std::string_view text) {
    std::unique_ptr<FileHandle> file;
    ASSERT_TRUE(fs_.open(path, mode, &file).ok()) << path;
    ASSERT_TRUE(file->write(text.data(), text.size()).ok()) << path;
  }

  // Must stay declared before `fs_`, whose initializer asks it for the path: members are
  // initialized in the order of declaration.
  testing::TempDir dir_;
  RealFileSystem fs_{dir_.path(), dir_.path()};
};

// Repeated separators become one, a trailing one goes, and "." and ".." stay in the result. Behind
// a component that is missing or no directory the rest is kept as given: "file1\..\SUBDIR" gives
// "/file1/../SUBDIR", although subdir exists beside file1.
TEST_F(RealFileSystemTest, ResolvesCaseAndBothSeparators) {
  struct Case {
    std::string path;
    std::string host;
  } cases[] = {
      {"FIle1", "/file1"},
      {"sUbdir\\suBFile1", "/subdir/subfile1"},
      {"C:\\SUBDIR/subfile1", "/subdir/subfile1"},
      {"\\SUBDIR\\\\SUBFILE1", "/subdir/subfile1"},
      {"subdir/./SUBFILE1", "/subdir/./subfile1"},
      {"SUBDIR\\..\\FILE1", "/subdir/../file1"},
      {"SubDir\\New.P01", "/subdir/New.P01"},
      {"NoDir\\FILE1", "/NoDir/FILE1"},
      {"subdir\\", "/subdir"},
      // The whole path as given, or its directory, found at once.
      {"subdir/subfile1", "/subdir/subfile1"},
      {"subdir\\SUBFILE1", "/subdir/subfile1"},
      {"subdir\\New.P02", "/subdir/New.P02"},
      {"subdir\\..\\FIle1", "/subdir/../file1"},
      {"file1\\..\\SUBDIR", "/file1/../SUBDIR"},
  };
  for (const Case& c : cases) EXPECT_EQ(host(c.path), c.host) << c.path;
  EXPECT_EQ(readVia("C:\\SUBDIR/subfile1"), "sub one");
  EXPECT_EQ(readVia("FIle1"), "one");
  EXPECT_TRUE(fs_.exists("sUbdir\\suBFile1"));
  EXPECT_TRUE(fs_.exists("SUBDIR"));
  // file1 exists one level up; a name missing from its directory must not be found elsewhere.
  EXPECT_FALSE(fs_.exists("subdir\\file1"));
}

TEST_F(RealFileSystemTest, ExactMatchWinsElseFirstInByteOrder) {
  // The disk must tell case apart, or these would be one file. Capitals come first in byte order,
  // so the names sort as NAME, Name, name; "nAME" equals none of them and gets NAME, then Name
  // once NAME is gone.
  for (const char* name : {"name", "Name", "NAME"}) {
    writeFile(dir_.at(name), name);
  }
  EXPECT_EQ(host("name"), "/name");
  EXPECT_EQ(host("Name"), "/Name");
  EXPECT_EQ(host("nAME"), "/NAME");
  ASSERT_TRUE(fs_.remove("NAME").ok());
  EXPECT_EQ(host("nAME"), "/Name");
  EXPECT_EQ(readVia("naMe"), "Name");
}

// A held directory resolves by the same rules from its listing, and what
// the file system itself creates, renames or removes there meanwhile.
TEST_F(RealFileSystemTest, HeldDirectoryResolvesByTheSameRules) {
  for (const char* name : {"subdir/name", "subdir/Name", "subdir/NAME"}) {
    writeFile(dir_.at(name), name);
  }
  // Two spellings of one directory: both holds count on the same listing, which is kept by host
  // path.
  auto hold = fs_.holdDirectory("\\SUBDIR\\");
  auto sameHold = fs_.holdDirectory("subdir");
  struct Case {
    std::string path;
    std::string host;
  } cases[] = {
      {"subdir\\name", "/subdir/name"},
      {"subdir\\Name", "/subdir/Name"},
      {"subdir\\nAME", "/subdir/NAME"},
      {"subdir\\SUBFILE1", "/subdir/subfile1"},
      {"subdir\\New.P01", "/subdir/New.P01"},
      {"C:\\subdir/subfile1", "/subdir/subfile1"},
      {"subdir\\.", "/subdir/."},
  };
  for (const Case& c : cases) EXPECT_EQ(host(c.path), c.host) << c.path;
  EXPECT_TRUE(fs_.exists("subdir\\SubFile1"));
  EXPECT_FALSE(fs_.exists("subdir\\New.P01"));

  // From here on the changes go through `fs_`, which has to carry each into the held listing; a
  // stale NAME would still be chosen for "nAME".
  ASSERT_TRUE(fs_.remove("subdir\\NAME").ok());
  EXPECT_EQ(host("subdir\\nAME"), "/subdir/Name");
  writeVia("subdir\\New.P01", OpenMode::kWrite, "new");
  EXPECT_TRUE(fs_.exists("subdir\\NEW.P01"));
  EXPECT_EQ(readVia("subdir\\new.p01"), "new");
  ASSERT_TRUE(fs_.rename("subdir\\new.p01", "subdir\\moved").ok());
  EXPECT_FALSE(fs_.exists("subdir\\New.P01"));
  EXPECT_EQ(host("subdir\\MOVED"), "/subdir/moved");
  ASSERT_TRUE(fs_.replace("subdir\\moved", "subdir\\SUBFILE1").ok());
  EXPECT_FALSE(fs_.exists("subdir\\moved"));
  EXPECT_EQ(readVia("subdir\\subfile1"), "new");
  EXPECT_EQ(listNames(dir_.at("subdir")), "Name name subfile1");
}

// Changes that other programs make do not reach a listing while it is held;
// once every hold has ended, names are looked up on the disk again.
TEST_F(RealFileSystemTest, HeldListingEndsWithItsLastHold) {
  auto first = fs_.holdDirectory("subdir");
  {
    auto second = fs_.holdDirectory("subdir");
    // Written past `fs_`, so the held listing does not learn of it.
    writeFile(dir_.at("subdir/Other"), "other");
  }
  EXPECT_FALSE(fs_.exists("subdir\\other"));
  // The inner hold ended with its block, taking the count from two to one and leaving the listing
  // in use. This ends the last one.
  first.reset();
  EXPECT_TRUE(fs_.exists("subdir\\other"));
  EXPECT_EQ(host("subdir\\OTHER"), "/subdir/Other");
  // A directory that is not there holds nothing.
  auto none = fs_.holdDirectory("nodir");
  EXPECT_FALSE(fs_.exists("nodir\\x"));
}

// Enough files that threads share the work; names resolve as for remove().
TEST_F(RealFileSystemTest, RemovesManyFilesAtOnce) {
  std::vector<std::string> paths = {"subdir\\missing", "SUBDIR"};
  for (int i = 0; i < 70; ++i) {
    const std::string name = "part" + std::to_string(i);
    writeFile(dir_.at("subdir/" + name), name);
    // Odd numbers are given as they are on disk, even ones in capitals: "part3" but "PART2", which
    // must be matched to part2 first.
    paths.push_back("SubDir\\" + (i % 2 ? name : "PART" + std::to_string(i)));
  }
  auto hold = fs_.holdDirectory("subdir");
  // Of 72 paths 70 count; the missing file and the directory neither count nor stop the others.
  EXPECT_EQ(fs_.removeFiles(paths), 70);
  EXPECT_EQ(listNames(dir_.at("subdir")), "subfile1");
  EXPECT_FALSE(fs_.exists("subdir\\part3"));
  EXPECT_EQ(fs_.removeFiles({}), 0);
}

TEST_F(RealFileSystemTest, SyncsTheDirectoryOfAPath) {
  EXPECT_TRUE(fs_.syncDirectory("SUBDIR\\SUBFILE1").ok());
  // What is synced is the directory that holds the path, so the entry itself need not exist.
  EXPECT_TRUE(fs_.syncDirectory("subdir\\not-yet-there").ok());
  EXPECT_TRUE(fs_.syncDirectory("FILE1").ok());
  EXPECT_EQ(fs_.syncDirectory("nodir\\x").code, IoCode::kNotFound);

  std::unique_ptr<FileHandle> file;
  ASSERT_TRUE(fs_.open("subdir\\big", OpenMode::kWrite, &file).ok());
  const std::string bytes(100000, 'b');
  ASSERT_TRUE(file->write(bytes.data(), bytes.size()).ok());
  // The first range ends at byte 65535 and the second starts right behind it. Starting write-back
  // must leave the content as written, which the last check compares.
  EXPECT_TRUE(file->startWriteBack(0, 65536).ok());
  EXPECT_TRUE(file->startWriteBack(65536, 0).ok());
  EXPECT_TRUE(file->sync().ok());
  EXPECT_EQ(readFile(dir_.at("subdir/big")), bytes);
}

TEST_F(RealFileSystemTest, RelativeAndAbsolutePaths) {
  // Root and current directory differ here, unlike in `fs_`, so a path resolved under the wrong
  // one shows: "SUBFILE1" starts in subdir, "\FILE1" at the root.
  RealFileSystem inSubdir(dir_.path(), dir_.at("subdir"));
  const std::string base = dir_.path();
  EXPECT_EQ(inSubdir.hostPath("SUBFILE1"), base + "/subdir/subfile1");
  EXPECT_EQ(inSubdir.hostPath("C:SUBDIR\\SUBFILE1"), base + "/subdir/subfile1");
  EXPECT_EQ(inSubdir.hostPath("\\FILE1"), base + "/file1");
  EXPECT_EQ(inSubdir.hostPath("C:/FILE1"), base + "/file1");
  EXPECT_EQ(inSubdir.hostPath("..\\File1"), base + "/subdir/../file1");
}

TEST_F(RealFileSystemTest, OpensForWritingAndAppending) {
  writeVia("SubDir\\New.P01", OpenMode::kWrite, "new");
  EXPECT_EQ(listNames(dir_.at("subdir")), "New.P01 subfile1");
  // An existing name in another case is the file that is written.
  writeVia("FILE1", OpenMode::kWrite, "emptied");
  writeVia("File1", OpenMode::kAppend, "+more");
  writeVia("fresh", OpenMode::kAppend, "made");
  EXPECT_EQ(readFile(dir_.at("file1")), "emptied+more");
  EXPECT_EQ(readFile(dir_.at("fresh")), "made");
  EXPECT_EQ(listNames(dir_.path()), "file1 fresh subdir");
  // Directories are never created.
  EXPECT_EQ(openCode("nodir\\x", OpenMode::kWrite), IoCode::kNotFound);
  EXPECT_EQ(openCode("missing", OpenMode::kRead), IoCode::kNotFound);
  // A regular file used as a directory counts as not found, like a missing directory.
  EXPECT_EQ(openCode("file1\\x", OpenMode::kRead), IoCode::kNotFound);
}

TEST_F(RealFileSystemTest, RefusesAnythingButARegularFileAtOnce) {
  ASSERT_EQ(::mkfifo(dir_.at("pipe").c_str(), 0600), 0);
  ::alarm(10);  // a blocking open ends the test instead of hanging it
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kAppend}) {
    EXPECT_EQ(openCode("PIPE", mode), IoCode::kNotRegularFile);
    EXPECT_EQ(openCode("SUBDIR", mode), IoCode::kNotRegularFile);
  }
  // The device lies outside the temporary directory, so it takes a file system rooted at "/".
  RealFileSystem host("/", "/");
  std::unique_ptr<FileHandle> file;
  EXPECT_EQ(host.open("\\dev\\null", OpenMode::kRead, &file).code,
            IoCode::kNotRegularFile);
  ::alarm(0);
  EXPECT_TRUE(fs_.exists("Pipe"));
}

TEST_F(RealFileSystemTest, ErrorsNameTheHostPath) {
  std::unique_ptr<FileHandle> file;
  const IoStatus status = fs_.open("Missing", OpenMode::kRead, &file);
  EXPECT_EQ(status.code, IoCode::kNotFound);
  EXPECT_EQ(status.detail, dir_.at("Missing") + ": No such file or directory");
  EXPECT_FALSE(file);
  // The length is given because a plain C string would end at the NUL: five bytes, the NUL and "x"
  // make 7. Passed on to a C call, the path would read as "file1", and opening that for writing
  // would empty it.
  const std::string withNul("file1\0x", 7);
  EXPECT_EQ(openCode(withNul, OpenMode::kWrite), IoCode::kNotFound);
  EXPECT_FALSE(fs_.exists(withNul));
}

TEST_F(RealFileSystemTest, RemovesFilesOnly) {
  EXPECT_TRUE(fs_.remove("SUBDIR\\SubFile1").ok());
  EXPECT_EQ(fs_.remove("subdir\\subfile1").code, IoCode::kNotFound);
  // The directory is empty by now, so it is refused for being a directory and not for its content.
  EXPECT_FALSE(fs_.remove("SUBDIR").ok());
  EXPECT_EQ(listNames(dir_.path()), "file1 subdir");
}

TEST_F(RealFileSystemTest, WriteBeyondTheFileSizeLimitIsNoSpace) {
  const IoCode code = codeWithFileSizeLimit(10, [this] {
    std::unique_ptr<FileHandle> file;
    IoStatus status = fs_.open("big", OpenMode::kWrite, &file);
    // Of the 16 bytes the 10 below the limit still reach the disk; the rest fails, and that error
    // has to arrive as kNoSpace.
    if (status.ok()) status = file->write("0123456789abcdef", 16);
    return status;
  });
  EXPECT_EQ(code, IoCode::kNoSpace);
  EXPECT_EQ(readFile(dir_.at("big")), "0123456789");
}

// Moves, on one disk and through the copy that a move between disks makes.
class MoveTest : public RealFileSystemTest,
                 public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RealFileSystemTest::SetUp();
    fs_.setCopyEveryMove(GetParam());
    writeFile(dir_.at("target"), "old target");
  }
};

TEST_P(MoveTest, RenameKeepsTheGivenNameAndTheFile) {
  struct stat before;
  ASSERT_EQ(::stat(dir_.at("file1").c_str(), &before), 0);
  // A fixed time long past, so that the fresh time of a newly written copy cannot pass for the
  // kept one.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.at("file1").c_str(), times, 0), 0);

  ASSERT_TRUE(fs_.rename("FILE1", "SUBDIR\\Moved.TXT").ok());
  EXPECT_EQ(listNames(dir_.at("subdir")), "Moved.TXT subfile1");
  EXPECT_EQ(listNames(dir_.path()), "subdir target");
  EXPECT_EQ(readFile(dir_.at("subdir/Moved.TXT")), "one");
  struct stat after;
  ASSERT_EQ(::stat(dir_.at("subdir/Moved.TXT").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, 1000000000);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_P(MoveTest, RenameOntoAnExistingNameChangesNothing) {
  for (const char* to : {"target", "TARGET", "C:\\Target", "subdir"}) {
    // "TARGET" must count as the existing target; taken literally it would be a free name, and a
    // second file would appear beside it.
    EXPECT_EQ(fs_.rename("file1", to).code, IoCode::kExists) << to;
  }
  EXPECT_EQ(fs_.rename("missing", "new").code, IoCode::kNotFound);
  EXPECT_EQ(listNames(dir_.path()), "file1 subdir target");
  EXPECT_EQ(readFile(dir_.at("file1")), "one");
  EXPECT_EQ(readFile(dir_.at("target")), "old target");
}

TEST_P(MoveTest, ReplaceTakesThePlaceOfTheExistingEntry) {
  // The entry keeps its own spelling, "target", whereas a name that matches nothing, such as "NEW"
  // below, is made as given.
  ASSERT_TRUE(fs_.replace("File1", "TARGET").ok());
  EXPECT_EQ(listNames(dir_.path()), "subdir target");
  EXPECT_EQ(readFile(dir_.at("target")), "one");
  ASSERT_TRUE(fs_.replace("target", "SUBDIR\\NEW").ok());
  EXPECT_EQ(listNames(dir_.at("subdir")), "NEW subfile1");
  // Onto itself: nothing changes.
  ASSERT_TRUE(fs_.replace("subdir\\new", "SUBDIR\\NEW").ok());
  // A copy that removed its source afterwards would have deleted the only file here.
  EXPECT_EQ(readFile(dir_.at("subdir/NEW")), "one");
  EXPECT_EQ(fs_.replace("missing", "subdir\\new").code, IoCode::kNotFound);
  EXPECT_EQ(readFile(dir_.at("subdir/NEW")), "one");
}

INSTANTIATE_TEST_SUITE_P(OneDiskAndCopy, MoveTest, ::testing::Bool());

// A copy that stops halfway, as on a full disk, loses neither file.
TEST_F(RealFileSystemTest, FailedCopyKeepsBothFiles) {
  // 65536 bytes against a limit of 1000, so the copy breaks off after it has begun. The parent
  // writes both files, as the limit binds only the child.
  const std::string source(64 * 1024, 's');
  writeFile(dir_.at("source"), source);
  writeFile(dir_.at("target"), "old target");
  fs_.setCopyEveryMove(true);
  EXPECT_EQ(codeWithFileSizeLimit(
                1000, [this] { return fs_.replace("SOURCE", "Target"); }),
            IoCode::kNoSpace);
  EXPECT_EQ(codeWithFileSizeLimit(
                1000, [this] { return fs_.rename("SOURCE", "subdir\\moved"); }),
            IoCode::kNoSpace);
  EXPECT_EQ(readFile(dir_.at("target")), "old target");
  EXPECT_EQ(readFile(dir_.at("source")), source);
  // Exact listings also show that no partial or temporary file stays behind.
  EXPECT_EQ(listNames(dir_.path()), "file1 source subdir target");
  EXPECT_EQ(listNames(dir_.at("subdir")), "subfile1");
}

}  // namespace
}  // namespace kolvex
