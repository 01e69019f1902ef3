/*
 * Runs encode from arguments to files on disk: the tests write inputs into a ToolWorld, run the
 * command, then check the exit code, the two output streams, the names left in the directory or
 * the part texts. PartBuilder supplies the expected texts from the same bytes, name, lines per
 * part and time stamp. One ToolWorld may serve several runs; its files stay from run to run, while
 * the checks count on out() and err() showing the latest run alone. The sizes follow from 62 file
 * bytes to a line, so a file needs its size divided by 62, rounded up.
 */
#include "tools/kolvex7p/encode_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/part_builder.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

using testing::PartBuilder;
using testing::randomBytes;

// The part files are the part texts the server sends for that file and
// part size: header line to footer line, with the file's time stamp.
TEST(EncodeCommand, WritesTheServersPartsForEachSize) {
  // 8370 bytes are exactly 135 lines of 62, so one byte more opens a second part. 10000 bytes are
  // 162 lines: at 40 a part that makes four full parts and one of 2 lines, and split in 3 it gives
  // 54 lines a part. 100 bytes are only 2 lines, so a request for 5 parts ends in 2 parts of 1
  // line.
  const struct {
    const char* name;
    size_t size;
    std::vector<std::string> options;
    // A file that fits one part carries its own line count here, not the limit: 63 bytes give 2
    // although the default is 135.
    int linesPerPart;  // as the parts carry it
    int parts;
  } cases[] = {
      {"one byte", 1, {}, 1, 1},
      {"one part of the default size", 8370, {}, 135, 1},
      {"one byte more", 8371, {}, 135, 2},
      {"a short last line", 63, {}, 2, 1},
      {"lines per part", 10000, {"--part-lines", "40"}, 40, 5},
      {"a count of parts", 10000, {"--parts=3"}, 54, 3},
      {"more parts than lines", 100, {"--parts", "5"}, 1, 2},
      {"255 parts", 255 * 512 * 62, {"--part-lines", "512"}, 512, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolWorld world;
    const std::string bytes = randomBytes(c.size, 1);
    world.write("test.zip", bytes);
    std::vector<std::string> arguments{"encode", "test.zip"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(world.run(arguments), kExitDone) << world.err();
    const PartBuilder expected(bytes, "TEST.ZIP", c.linesPerPart, kSampleTime);
    ASSERT_EQ(expected.partCount(), c.parts);
    std::string names;
    for (int part = 1; part <= c.parts; ++part) {
      const std::string name = expected.partFileName(part);
      names += name + " ";
      EXPECT_EQ(world.readMail(name), expected.partText(part)) << name;
    }
    // The parts come first because capitals sort before small letters, so the input closes the
    // list. The exact match also shows that no work file stays behind.
    EXPECT_EQ(world.names(), names + "test.zip");
    EXPECT_EQ(world.err(), "");
  }
}

TEST(EncodeCommand, SaysWhatItWroteAndWhatToSend) {
  ToolWorld world;
  // 20000 bytes are 323 lines: two parts of 135 and a last one of 53.
  world.write("test.zip", randomBytes(20000, 2));
  // The directory given with -o must exist beforehand; encode reports it rather than creating it,
  // and the same command succeeds once it is there.
  ASSERT_EQ(world.run({"encode", "test.zip", "-o", "out"}), kExitBadUse);
  EXPECT_EQ(world.err(), "kolvex-7p: -o out: no such directory\n");
  testing::makeDirectory(world.path("out"));
  ASSERT_EQ(world.run({"encode", "test.zip", "-o", "out"}), kExitDone);
  EXPECT_EQ(world.out(),
            shownPaths("wrote out/TEST.P01 ... out/TEST.P03: ") +
            "test.zip, 20000 bytes in 3 "
            "parts of 135 lines, 1995-03-05 12:00:00\n"
            "send each as a message titled with its part name, TEST.P01 ... "
            "TEST.P03\n");
  EXPECT_EQ(world.names("out"), "TEST.P01 TEST.P02 TEST.P03");

  // One line a part is one line.
  world.write("two.bin", randomBytes(100, 2));
  // 100 bytes are 2 lines, hence two parts, which the message joins with "and" where three or more
  // are shown as a range.
  ASSERT_EQ(world.run({"encode", "two.bin", "--part-lines", "1"}), kExitDone);
  EXPECT_TRUE(world.out().starts_with(
      "wrote TWO.P01 and TWO.P02: two.bin, 100 bytes in 2 parts of 1 line, "))
      << world.out();

  // Without -o the parts go beside the file.
  testing::makeDirectory(world.path("sub"));
  world.write("sub/one.bin", "x");
  ASSERT_EQ(world.run({"encode", "sub/one.bin"}), kExitDone) << world.err();
  EXPECT_EQ(world.names("sub"), "ONE.7PL one.bin");
  EXPECT_TRUE(world.out().starts_with(
      shownPaths("wrote sub/ONE.7PL: one.bin, 1 byte")))
      << world.out();
}

// A file whose name a receiver cannot store is refused; --name gives the
// name it goes under.
TEST(EncodeCommand, SendsAFileUnderAnotherName) {
  ToolWorld world;
  const std::string bytes = randomBytes(500, 3);
  world.write("my notes.tar.gz", bytes);
  EXPECT_EQ(world.run({"encode", "my notes.tar.gz"}), kExitBadUse);
  EXPECT_EQ(world.err(),
            "kolvex-7p: \"my notes.tar.gz\" is no DOS 8.3 name; give the name "
            "to send it under with --name NAME.EXT\n");
  // The name is given in small letters, and both the part file and the name inside the part come
  // out in capitals. 500 bytes are 9 lines, which fit one part, so the file ends in .7PL.
  ASSERT_EQ(world.run({"encode", "my notes.tar.gz", "--name", "notes.tgz"}),
            kExitDone)
      << world.err();
  EXPECT_EQ(world.readMail("NOTES.7PL"),
            PartBuilder(bytes, "NOTES.TGZ", 9, kSampleTime).partText(1));
}

// Parts named after a device (LPT1.P01 ...) are files elsewhere, but on
// Windows the printer: refused there, before anything is written.
TEST(EncodeCommand, RefusesPartNamesTheHostCannotHold) {
  ToolWorld world;
  world.write("test.zip", randomBytes(2000, 4));
  // The extension does not matter to Windows: LPT1 is the printer whatever follows the dot, so a
  // change from .ZIP to .P01 does not help.
  const int exitCode = world.run({"encode", "test.zip", "--name", "LPT1.ZIP"});
  // On other hosts the name is an ordinary one and the run must succeed; the checks below hold for
  // Windows alone.
  if (NativeHost().pathStyle() != PathStyle::kWindows) {
    EXPECT_EQ(exitCode, kExitDone) << world.err();
    return;
  }
  EXPECT_EQ(exitCode, kExitBadUse);
  EXPECT_EQ(world.err(),
            "kolvex-7p: --name LPT1.ZIP: Windows cannot hold its parts' names "
            "(LPT1.P01 ...); give another\n");
  EXPECT_EQ(world.names(), "test.zip");
}

TEST(EncodeCommand, RefusesWhatItCannotSend) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"encode", "empty.bin"}, "empty.bin is empty, nothing to send"},
      {{"encode", "-"},
       "standard input has no name; give the name to send it under with "
       "--name NAME.EXT"},
      {{"encode", "missing.zip"},
       "cannot encode missing.zip: No such file or directory"},
      {{"encode", "sub"}, "cannot encode sub: not a regular file"},
      {{"encode", "big.bin"},
       "cannot encode big.bin: larger than 8094720 bytes, 255 parts of 512 "
       "lines"},
      {{"encode", "test.zip", "--part-lines", "1"},
       "test.zip needs 323 parts of 1 line, more than 255: give --part-lines "
       "2 or more"},
      {{"encode", "full.bin", "--part-lines", "511"},
       "full.bin needs 256 parts of 511 lines, more than 255: give "
       "--part-lines 512"},
      {{"encode", "test.zip", "--name", "A*B.ZIP"},
       "--name A*B.ZIP is no DOS 8.3 name: up to 8 characters, a '.' and up "
       "to 3, no blank and none of \"*+,/:;<=>?[\\]|"},
      {{"encode", "test.zip", "--name", "toolongname.zip"},
       "--name toolongname.zip is no DOS 8.3 name: up to 8 characters, a '.' "
       "and up to 3, no blank and none of \"*+,/:;<=>?[\\]|"},
  };
  ToolWorld world;
  world.write("empty.bin", "");
  world.write("big.bin", std::string(8094721, 'x'));
  world.write("test.zip", randomBytes(20000, 4));
  world.write("full.bin", std::string(8094720, 'x'));
  testing::makeDirectory(world.path("sub"));
  for (const auto& c : cases) {
    EXPECT_EQ(world.run(c.arguments), kExitBadUse) << c.message;
    EXPECT_EQ(world.err(), "kolvex-7p: " + c.message + "\n");
    EXPECT_EQ(world.out(), "");
  }
  // Holds the inputs and nothing else, so no refusal came after a part was already written.
  EXPECT_EQ(world.names(), "big.bin empty.bin full.bin sub test.zip");
}

// A part file that is there is kept: the new parts take numbered names,
// unless --force replaces them. The file being sent is never replaced.
TEST(EncodeCommand, KeepsAFileThatIsThere) {
  ToolWorld world;
  const std::string bytes = randomBytes(10000, 5);
  world.write("test.zip", bytes);
  // 10000 bytes make two parts, and only the second name is taken. The whole set still moves to
  // TEST-1, so that its parts share one base name, and TEST.P01 stays unused.
  world.write("TEST.P02", "mine");
  ASSERT_EQ(world.run({"encode", "test.zip"}), kExitDone) << world.err();
  EXPECT_EQ(world.readMail("TEST.P02"), "mine");
  EXPECT_EQ(world.names(), "TEST-1.P01 TEST-1.P02 TEST.P02 test.zip");
  EXPECT_NE(world.out().find("(numbered: a file of that name is there "
                             "already; --force replaces it)"),
            std::string::npos)
      << world.out();

  // With --force the set goes back to its plain names, and the text "mine" gives way to part 2.
  ASSERT_EQ(world.run({"encode", "test.zip", "--force"}), kExitDone);
  const PartBuilder expected(bytes, "TEST.ZIP", 135, kSampleTime);
  EXPECT_EQ(world.readMail("TEST.P02"), expected.partText(2));

  // At 512 lines a part the 162 lines fit one part, whose name would be TEST.7PL, the input
  // itself. --force does not reach that file, so the part becomes TEST-1.7PL while the name inside
  // it remains TEST.7PL.
  world.write("TEST.7PL", bytes);
  ASSERT_EQ(world.run({"encode", "TEST.7PL", "--force", "--part-lines", "512"}),
            kExitDone);
  EXPECT_EQ(world.read("TEST.7PL"), bytes);
  EXPECT_EQ(world.readMail("TEST-1.7PL"),
            PartBuilder(bytes, "TEST.7PL", 162, kSampleTime).partText(1));
}

// A progress line on a terminal for a file of many parts, wiped before
// the result; none when standard error is no terminal.
TEST(EncodeCommand, ShowsProgressOnATerminal) {
  ToolWorld world;
  // 100000 bytes are 1613 lines, 12 parts at 135 lines each.
  world.write("test.zip", randomBytes(100000, 6));
  // The second argument tells the tool whether standard error is a terminal.
  ASSERT_EQ(world.run({"encode", "test.zip"}, true), kExitDone);
  EXPECT_NE(world.err().find("\rkolvex-7p: writing part 12 of 12"),
            std::string::npos);
  // The closing CR puts the cursor back at the line's start, so the next output does not follow
  // the wiped progress text.
  EXPECT_TRUE(world.err().ends_with("\r")) << world.err();
  ASSERT_EQ(world.run({"encode", "test.zip", "--force"}, false), kExitDone);
  EXPECT_EQ(world.err(), "");
}

}  // namespace
}  // namespace kolvex::tool
