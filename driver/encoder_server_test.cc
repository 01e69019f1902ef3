// The encoder through whole server runs: request message, kolvex.cfg,
// dispatch, replies and the spool queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "driver/run.h"
#include "encoder/encoder_test_util.h"
#include "testing/part_reader.h"
#include "testing/server_world.h"

namespace kolvex::testing {
namespace {

// The first line allows 10 messages to a spool file, so 25 part messages have to spread over three
// files; the last two lines are the queue limit and the sysop's call.
constexpr char kOverflowSettings[] =
    "10\n9424\n4092\n\\spool\\MAIL.IMP\n\\files\\\nHOMEBBS\n\\store\\\n255\n"
    "SYSOP\n";

// Gives back the bytes it wrote, so that a test can compare them with what the parts decode to. A
// size of 0 makes an empty file.
std::string writeServerFile(ServerWorld& world, const std::string& name,
                            size_t size) {
  return writeSourceFile(world.fileSystem(), name, patternBytes(size, 3));
}

TEST(ServerEncodes, SendsARequestedFileAsPartMessages) {
  ServerWorld world;
  // One byte more than a full part: 135 lines of 62 bytes hold 8370, so the 8371st byte forces a
  // second part. The title asks in lower case, while the replies below carry the name in upper
  // case.
  const std::string content = writeServerFile(world, "NAME.ZIP", 8371);
  world.writeRequest(requestMessage("name.zip"));
  ASSERT_EQ(world.run(realHandlers()), 0);
  const std::vector<PartMessage> parts = parseParts(world.spoolText());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].envelope, "SP USER1@HOMEBBS < HOMEBBS");
  EXPECT_EQ(parts[0].title, "NAME.P01");
  EXPECT_EQ(parts[0].destination, "\\NAME.P01");
  EXPECT_EQ(parts[0].from, "kolvex@HOMEBBS");
  EXPECT_EQ(parts[0].dataLines.size(), 135u);  // 8370 bytes a part
  // The footer of the last part names its own number and the total, here 2 of 2.
  EXPECT_EQ(parts[1].footerText, " stop_7+. (NAME.P02/02) [1E656000]");
  EXPECT_TRUE(decodeParts(parts) == content);
}

TEST(ServerEncodes, SpreadsPartsOverOverflowFiles) {
  ServerWorld world;
  world.writeConfiguration(kOverflowSettings);
  // Exactly 25 full parts, with no short one at the end.
  const std::string content = writeServerFile(world, "NAME.ZIP", 25 * 8370);
  // The title's '@' is cut off the requested name, and the BBS after it, without its leading
  // blank, takes the place of HOMEBBS in the reply's envelope.
  world.writeRequest(requestMessage("NAME.ZIP @ OTHERBBS"));
  ASSERT_EQ(world.run(realHandlers()), 0);
  std::vector<PartMessage> all;
  const struct {
    const char* file;
    size_t parts;
  } files[] = {{"MAIL.IMP", 10}, {"MAIL.001", 10}, {"MAIL.002", 5}};
  // The files are read in the order they were filled, so all[24] is the last part of the whole
  // file.
  for (const auto& f : files) {
    const std::vector<PartMessage> parts =
        parseParts(readFile(world.at(std::string("spool/") + f.file)));
    EXPECT_EQ(parts.size(), f.parts) << f.file;
    all.insert(all.end(), parts.begin(), parts.end());
  }
  ASSERT_EQ(all.size(), 25u);
  EXPECT_EQ(all[24].envelope, "SP USER1@OTHERBBS < HOMEBBS");
  EXPECT_TRUE(decodeParts(all) == content);
}

TEST(ServerEncodes, RepliesWhenAFileCannotBeSent) {
  // The expected reply puts detail on a line of its own and errorText, which brings its own line
  // end, after it. An empty detail therefore still leaves a blank line. The size 2134351 is one
  // byte more than 255 parts of 8370 bytes can hold.
  const struct {
    const char* name;
    size_t size;  // 0 for no file at all, 1 for an empty one
    const char* detail;
    const char* errorText;
  } cases[] = {
      {"EMPTY.ZIP", 1, "", "\\FILES\\EMPTY.ZIP is empty, nothing to send\n"},
      {"NAME.ZIP", 2134351, "File to big", ""},
      {"NONE.ZIP", 0, "File not found", "\\FILES\\NONE.ZIP Does not exist\n"},
      {"LONGNAME9.ZIP", 100, "",
       "\\FILES\\LONGNAME9.ZIP is not a DOS 8.3 file name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerWorld world;
    // The table's 1 stands for an existing file without content, so it is turned into size 0 here;
    // 0 in the table skips the writing altogether.
    if (c.size > 0) writeServerFile(world, c.name, c.size == 1 ? 0 : c.size);
    world.writeRequest(requestMessage(c.name));
    // A file that cannot be sent is a normal outcome of the run: the exit code stays 0 and the
    // sender gets the error message.
    ASSERT_EQ(world.run(realHandlers()), 0);
    EXPECT_EQ(world.spoolText(),
              "SP USER1@HOMEBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
              "An Error when processing \\FILES\\" +
                  std::string(c.name) + " has been detected\n" + c.detail +
                  "\n" + c.errorText + "\n/EX\n");
  }
}

TEST(ServerEncodes, AnswersAnErrorReportWithACorrection) {
  ServerWorld world;
  const std::string content = writeServerFile(world, "TEST.ZIP", 21740);
  world.writeRequest(requestMessage(
      "TEST.ERR",
      "\n7PFrom: KOLVEX@OTHERBBS\n go_text. test.err\n"
      "7PLUS error report: TEST.ZIP 087 21740\n02\n01A FFF\n[0]\n00\n"));
  std::string error;
  // This needs the message file that writeRequest made, and has to be done before the run reads
  // it.
  ASSERT_EQ(sectionCrc(world.fileSystem(), "\\msg\\REQUEST.MSG", "7PLUS error",
                       "00\n", kSectionAppend, 0, &error),
            0)
      << error;
  ASSERT_EQ(world.run(realHandlers()), 0);
  const std::vector<SpoolMessage> messages = splitMessages(world.spoolText());
  ASSERT_EQ(messages.size(), 1u);
  uint8_t bytes[kLineDataBytes];
  // The lost line's place in the file: the 135 lines of part 1, then 26 (hexadecimal 1A) lines of
  // part 2, counted from 0. That is 161 lines of 62 bytes, so the data begins at byte 9982.
  std::copy_n(content.data() + (135 + 26) * 62, kLineDataBytes, bytes);
  LineBuffer line{};
  // The line is encoded with its number within the part, not within the file.
  encodeLine(bytes, 0x1A, line.data());
  const std::vector<std::string> section = {
      "7PLUS correction: TEST.ZIP 21740 087 [1E656000]",
      " P02:", " L01A:", std::string(line.data(), kLineLength), " P00:"};
  // The correction goes to the call and BBS of the report's 7PFrom line, not to USER1, who stands
  // in the message header.
  std::vector<std::string> expected = {"SP KOLVEX@OTHERBBS < HOMEBBS",
                                       "7+ File: TEST.COR",
                                       "",
                                       "Destination: \\TEST.COR",
                                       "7PFrom: kolvex@HOMEBBS",
                                       " go_text. TEST.COR"};
  expected.insert(expected.end(), section.begin(), section.end());
  char crc[16];
  // The CRC covers the section alone, from the "7PLUS correction" line to " P00:"; the message
  // head before it and the "/EX" after it do not count.
  std::snprintf(crc, sizeof crc, "CRC %04X", crcOfLines(section));
  expected.push_back(crc);
  expected.push_back("/EX");
  EXPECT_EQ(messages[0].lines, expected);
}

// USER1 is listed with key letters and no directory: with a fitting
// answer he reaches the whole file system at level 1, as the sysop's own
// line does. The challenge's letters are the name's own with these keys.
constexpr char kWholeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Builds a request with the answer that fits the title: the first five letters of the file name,
// in upper case, other characters passed over. "\STORE\TEST.UPL" gives TESTU; "\SPOOL\MAIL.001"
// has only four letters and gives MAIL.
std::string levelOneRequest(const std::string& title) {
  std::string answer;
  // Without a separator find_last_of returns npos, and adding 1 wraps it to 0, the start of the
  // title.
  const size_t name = title.find_last_of("\\/") + 1;
  for (size_t i = name; i < title.size() && answer.size() < 5; ++i) {
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    const char c = static_cast<char>(std::toupper(
        static_cast<unsigned char>(title[i])));
    if (c >= 'A' && c <= 'Z') answer.push_back(c);
  }
  return requestMessage(title, "pass: " + answer + "\n");
}

// The server's settings hold every user's key letters, its storage the
// uploaders' records: none of its own files goes out, by any name, case or
// link; each is answered as a missing file is.
TEST(ServerEncodes, NeverSendsItsOwnFiles) {
  // Titles with a leading separator need level 1 to leave the file directory; the last two stay
  // inside it and reach the same files through links, at level 0.
  const struct {
    const char* title;
    bool levelOne;
  } cases[] = {
      {"\\KOLVEX.CFG", true},
      {"/Kolvex.Cfg", true},
      {"\\QUENDEL.CFG", true},
      {"\\STORE\\TEST.UPL", true},
      {"\\store\\joined.jnl", true},
      {"\\SPOOL\\MAIL.IMP", true},
      {"\\SPOOL\\MAIL.001", true},
      {"\\SPOOL\\MAIL.LCK", true},
      {"CFG.TXT", false},    // a link in the file directory to kolvex.cfg
      {"STORE\\TEST.UPL", false},  // the storage seen through a link
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ServerWorld world;
    world.writeConfiguration(std::string(kStandardSettings) + "USER1 " +
                             kWholeAlphabet + "\n");
    // These files really exist, so for them "not found" can only come from the refusal, not from a
    // missing file.
    writeFile(world.at("QUENDEL.CFG"), "\\spool\\MAIL.IMP\n");
    writeFile(world.at("store/TEST.UPL"), "U1 the uploader's pass text\n");
    writeFile(world.at("store/JOINED.JNL"), "x\n");
    writeFile(world.at("spool/MAIL.001"), "SP X@Y < Z\nA\n/EX\n");
    // A relative link target counts from the link's own directory, files, so "../" leads to the
    // root of this world.
    ASSERT_EQ(::symlink("../kolvex.cfg", world.at("files/CFG.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("../store", world.at("files/STORE").c_str()), 0);
    world.writeRequest(c.levelOne ? levelOneRequest(c.title)
                                  : requestMessage(c.title));
    ASSERT_EQ(world.run(realHandlers()), 0);
    // Shows that the answer was accepted: the file is withheld although the sender reached level
    // 1.
    EXPECT_EQ(world.lastRun().accessLevel, c.levelOne ? 1 : 0);
    EXPECT_EQ(world.lastRun().facts.status, kFileNotFound);
    const std::string spool = world.spoolText();
    EXPECT_NE(spool.find("File not found"), std::string::npos) << spool;
    EXPECT_EQ(spool.find("go_7+."), std::string::npos) << spool;
    // The start of USER1's key letters, which would show up if text of kolvex.cfg got into a
    // reply.
    EXPECT_EQ(spool.find("ABCDEFG"), std::string::npos) << spool;
  }
}

// The same user and an unlisted one asking for files that are no one's
// secret get them as before.
TEST(ServerEncodes, SendsOtherFilesToALevelOneUserAsBefore) {
  // The counterpart of the test above: the same settings, but files that may go out. NOTE.TXT lies
  // outside the file directory.
  const struct {
    const char* title;
    bool levelOne;
  } cases[] = {
      {"\\FILES\\NAME.ZIP", true},
      {"\\MSG\\NOTE.TXT", true},
      {"NAME.ZIP", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ServerWorld world;
    world.writeConfiguration(std::string(kStandardSettings) + "USER1 " +
                             kWholeAlphabet + "\n");
    writeServerFile(world, "NAME.ZIP", 1000);
    writeFile(world.at("msg/NOTE.TXT"), "a note\n");
    world.writeRequest(c.levelOne ? levelOneRequest(c.title)
                                  : requestMessage(c.title));
    ASSERT_EQ(world.run(realHandlers()), 0);
    EXPECT_EQ(world.lastRun().accessLevel, c.levelOne ? 1 : 0);
    EXPECT_EQ(world.lastRun().facts.status, kSuccess);
    // Both files are far below 8370 bytes, so one part carries each.
    EXPECT_EQ(parseParts(world.spoolText()).size(), 1u);
  }
}

}  // namespace
}  // namespace kolvex::testing
