/*
 * Drives OutputDirectory against a real temporary directory and compares the names and bytes it
 * leaves there. The fixture roots one file system at that directory, and a test may build an
 * unforced and a forced OutputDirectory over it, so that both see the same files. Files put there
 * directly stand for what was there before the run, while the write helper takes the tool's own
 * way from a work file to a placed name. The name checks at the end touch no directory and do
 * without the fixture.
 */
#include "tools/kolvex7p/output_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_util.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

class OutputDirectoryTest : public ::testing::Test {
 protected:
  // The initializer uses host_ and directory_, so both must stay declared before fileSystem_:
  // members are built in the order of their declaration.
  OutputDirectoryTest() : fileSystem_(host_.openDirectory(directory_.path())) {}

  void put(const std::string& name, const std::string& content = "old") {
    testing::writeFile(directory_.at(name), content);
  }
  // Writes `content` under `name` as the tool does.
  IoStatus write(OutputDirectory& out, const std::string& name,
                 const std::string& content) {
    std::unique_ptr<File> work;
    std::string workName;
    const IoStatus status =
        out.createWork(Translation::kBinary, &work, &workName);
    if (!status.ok()) return status;
    work->write(content);
    // The work file is handed over for good: place closes it, and on failure removes it, so
    // callers have nothing to tidy up.
    return out.place(std::move(work), workName, name);
  }

  testing::TempDir directory_;
  NativeHost host_;
  std::unique_ptr<FileSystem> fileSystem_;
};

// As the server numbers a decoded file: the text from the first '.' on
// gives way to .001, .002 ...; a name in another case counts as taken.
TEST_F(OutputDirectoryTest, NumbersADecodedFileAsTheServerDoes) {
  OutputDirectory out(host_, *fileSystem_, "", false);
  EXPECT_EQ(out.numberedName("test.zip"), "test.zip");
  put("TEST.ZIP");
  EXPECT_EQ(out.numberedName("test.zip"), "test.001");
  put("test.001");
  EXPECT_EQ(out.numberedName("test.zip"), "test.002");
  // Without a '.' there is no text to replace, so the number goes after the whole name.
  put("readme");
  EXPECT_EQ(out.numberedName("readme"), "readme.001");
  OutputDirectory forced(host_, *fileSystem_, "", true);
  EXPECT_EQ(forced.numberedName("test.zip"), "test.zip");
}

TEST_F(OutputDirectoryTest, NumbersASetAsAWhole) {
  OutputDirectory out(host_, *fileSystem_, "", false);
  const std::vector<std::string> names{"test.cor", "test.c01"};
  EXPECT_EQ(out.setNames(names), names);
  // One taken name spoils a whole set: test.c01 rules out the plain names, and test-1.cor rules
  // out N = 1 although test-1.c01 is free. N = 2 is the first that frees both.
  put("test.c01");
  put("test-1.cor");
  EXPECT_EQ(out.setNames(names),
            (std::vector<std::string>{"test-2.cor", "test-2.c01"}));
}

// A file there is replaced only when forced, and an input never.
TEST_F(OutputDirectoryTest, ReplacesOnlyWhenForcedAndNeverAnInput) {
  put("test.zip");
  put("input.txt");
  OutputDirectory out(host_, *fileSystem_, "out", false);
  EXPECT_EQ(write(out, "test.zip", "new").code, IoCode::kExists);
  EXPECT_EQ(testing::readFile(directory_.at("test.zip")), "old");

  OutputDirectory forced(host_, *fileSystem_, "out", true);
  // The file must be there already, or the optional is empty and must not be dereferenced.
  forced.protect(*host_.identityOf(directory_.at("input.txt")));
  ASSERT_TRUE(write(forced, "test.zip", "new").ok());
  EXPECT_EQ(testing::readFile(directory_.at("test.zip")), "new");
  // Forcing would keep the name for any other file, but an input still counts as taken, so the
  // numbering starts.
  EXPECT_EQ(forced.numberedName("input.txt"), "input.001");
  EXPECT_FALSE(write(forced, "input.txt", "new").ok());
  EXPECT_EQ(testing::readFile(directory_.at("input.txt")), "old");
  // No work file stays behind.
  EXPECT_EQ(testing::listNames(directory_.path()), "input.txt test.zip");
  EXPECT_EQ(forced.shown("test.zip"),
            std::string("out") + hostSeparator(host_.pathStyle()) + "test.zip");
}

// On a host whose texts end in CR LF, mail text gets the CR, and only mail
// text; messages name files with the host's separator.
TEST_F(OutputDirectoryTest, WritesMailWithTheHostsLineEnds) {
  // Only the path style differs from the native host; the files still go through the fixture's
  // file system.
  struct CrLfHost : NativeHost {
    PathStyle pathStyle() const override { return PathStyle::kWindows; }
  } crLfHost;
  OutputDirectory out(crLfHost, *fileSystem_, "out", false);
  ASSERT_TRUE(out.placeMail("a\nb\n", "test.err").ok());
  ASSERT_TRUE(out.placeBytes("a\nb\n", "test.zip").ok());
  std::unique_ptr<File> work;
  std::string workName;
  ASSERT_TRUE(out.createMailWork(&work, &workName).ok());
  work->write("part\n");
  ASSERT_TRUE(out.place(std::move(work), workName, "test.p01").ok());
  EXPECT_EQ(testing::readFile(directory_.at("test.err")), "a\r\nb\r\n");
  EXPECT_EQ(testing::readFile(directory_.at("test.p01")), "part\r\n");
  EXPECT_EQ(testing::readFile(directory_.at("test.zip")), "a\nb\n");
  EXPECT_EQ(out.shown("test.zip"), "out\\test.zip");

  // Forced, because test.err is there from the first half of the test.
  OutputDirectory lf(host_, *fileSystem_, "", true);
  ASSERT_TRUE(lf.placeMail("a\nb\n", "test.err").ok());
  // A native Windows host would write CR LF here too, so the LF text is expected on POSIX only.
  if (host_.pathStyle() == PathStyle::kPosix) {
    EXPECT_EQ(testing::readFile(directory_.at("test.err")), "a\nb\n");
  }
}

TEST(IsSafeOutputName, RefusesNamesThatLeaveTheDirectory) {
  for (const char* name : {"test.zip", "a", "x.y.z", "~x.zip"}) {
    EXPECT_TRUE(isSafeOutputName(name)) << name;
  }
  // Both separators and the ':' are refused even in the default POSIX style. "" and ".zip" have no
  // base name, and 0x7F counts as a control character.
  for (const char* name :
       {"", ".zip", "..", "a/b", "a\\b", "c:x", "a..b", "a\nb", "a\x7F"}) {
    EXPECT_FALSE(isSafeOutputName(name)) << name;
  }
  // Windows cannot hold these; elsewhere they are plain names.
  for (const char* name : {"CON", "nul.txt", "lpt1.zip", "test.", "a?b"}) {
    EXPECT_TRUE(isSafeOutputName(name, PathStyle::kPosix)) << name;
    EXPECT_FALSE(isSafeOutputName(name, PathStyle::kWindows)) << name;
    EXPECT_EQ(whatIsUnsafe(name, PathStyle::kWindows),
              "Windows cannot hold as a file name");
  }
  // Windows cannot hold this name either, but the more exact reason is the one given.
  EXPECT_EQ(whatIsUnsafe("a/b", PathStyle::kWindows), "holds a '/'");
}

}  // namespace
}  // namespace kolvex::tool
