#include "tools/kolvex7p/decode_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "testing/part_builder.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

using testing::PartBuilder;
using testing::randomBytes;

constexpr char kNoise[] =
    "SP DL1ABC @ MYBBS < DL2XYZ\nMeeting on Sunday\n\nSee you, 73\n/EX\n"
    "DL1ABC de MYBBS> \n";

// The part as the server sends it: envelope, title, its lines, "/EX".
std::string message(const PartBuilder& parts, int part) {
  return "SP DL1ABC@MYBBS < MYBBS\n7+ File: " + parts.partFileName(part) +
         "\n\nDestination: \\" + parts.partFileName(part) +
         "\n7PFrom: KOLVEX@MYBBS\n" + parts.partText(part) + "/EX\n";
}

std::string mailbox(const PartBuilder& parts, const std::vector<int>& order) {
  std::string text = kNoise;
  for (const int part : order) text += message(parts, part) + kNoise;
  return text;
}

std::string withCrc(const std::string& section) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", testing::sectionCrcOf(section));
  return section + crc;
}

// Whatever the parts came through, the file comes back whole, under its
// header's name in lower case, with its time stamp.
TEST(DecodeCommand, DecodesPartsFromAnyText) {
  PartBuilder three(randomBytes(20000, 1), "TEST.ZIP", 135, kSampleTime);
  PartBuilder repaired = three;
  repaired.damageChar(2, 7, 20, '#');
  repaired.deleteChar(3, 1, 5);
  const struct {
    const char* name;
    PartBuilder parts;
    std::vector<std::string> inputs;
    std::string said = "";  // after the time stamp
  } cases[] = {
      {"one part",
       PartBuilder(randomBytes(100, 2), "ONE.BIN", 2, kSampleTime),
       {"1"}},
      {"255 parts",
       PartBuilder(randomBytes(255 * 512 * 62 - 61, 3), "BIG.BIN", 512,
                   kSampleTime),
       {"all"}},
      {"a short last line",
       PartBuilder(randomBytes(63, 4), "SHORT.BIN", 1, kSampleTime),
       {"all"}},
      {"parts in any order and repeated", three, {"3", "1", "3", "2", "1"}},
      {"noise around the parts", three, {"mailbox"}},
      {"CR LF", three, {"crlf"}},
      {"one changed character repaired",
       repaired,
       {"all"},
       ", 2 lines repaired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolWorld world;
    std::vector<std::string> arguments{"decode"};
    std::vector<int> all;
    for (int part = 1; part <= c.parts.partCount(); ++part) {
      all.push_back(part);
    }
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const std::string& input = c.inputs[i];
      std::string text;
      if (input == "all") {
        for (const int part : all) text += c.parts.partText(part);
      } else if (input == "mailbox") {
        text = mailbox(c.parts, {2, 3, 1});
      } else if (input == "crlf") {
        text = testing::crLf(mailbox(c.parts, all));
      } else {
        text = message(c.parts, std::stoi(input));
      }
      const std::string name = "input" + std::to_string(i);
      world.write(name, text);
      arguments.push_back(name);
    }
    ASSERT_EQ(world.run(arguments), kExitDone) << world.err();
    const std::string name = lowerCase(c.parts.headerName());
    EXPECT_EQ(world.read(name), c.parts.bytes());
    EXPECT_EQ(world.timeOf(name), kSampleTime);
    EXPECT_EQ(world.out(),
              "wrote " + name + ": " + std::to_string(c.parts.bytes().size()) +
                  " bytes in " + std::to_string(c.parts.partCount()) +
                  (c.parts.partCount() == 1 ? " part" : " parts") +
                  ", 1995-03-05 12:00:00" + c.said + "\n");
    EXPECT_EQ(world.err(), "");
  }
}

// Lines lost: no file, but name.err, the report this server reads, with
// exactly those lines, and the advice whom to send it to under what title.
TEST(DecodeCommand, WritesTheErrorReportForLostLines) {
  PartBuilder parts(randomBytes(20000, 5), "TEST.ZIP", 135, kSampleTime);
  parts.dropLine(2, 27);
  parts.dropLine(2, 28);
  parts.damageChar(3, 1, 10, ' ');
  parts.damageChar(3, 1, 11, ' ');
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, {1, 2, 3}));
  ASSERT_EQ(world.run({"decode", "mail.txt"}), kExitNotDone);
  EXPECT_EQ(world.names(), "mail.txt test.err");
  EXPECT_EQ(world.readMail("test.err"),
            " go_text. TEST.ERR\n" +
                withCrc("7PLUS error report: TEST.ZIP 087 20000\n02\n01A 01B "
                        "FFF\n03\n000 FFF\n[1E656000]\n00\n") +
                " stop_text.\n");
  EXPECT_EQ(world.out(),
            "test.zip: 3 of 323 lines missing (part 2: lines 26-27; part 3: "
            "line 0)\n"
            "wrote test.err: send it to KOLVEX@MYBBS as a message titled "
            "TEST.ERR, then decode the parts again with the correction that "
            "comes back\n");
}

TEST(DecodeCommand, AsksForAPartThatDidNotCome) {
  PartBuilder parts(randomBytes(20000, 6), "TEST.ZIP", 135, kSampleTime);
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, {3, 1}));
  ASSERT_EQ(world.run({"decode", "mail.txt"}), kExitNotDone);
  EXPECT_NE(world.out().find("135 of 323 lines missing (part 2: all 135 "
                             "lines)"),
            std::string::npos)
      << world.out();
  EXPECT_NE(world.readMail("test.err").find("02\n000 001 002"), std::string::npos);
}

// The correction files among the inputs (as stored files or saved
// messages) are applied first: the lost lines come back from them.
TEST(DecodeCommand, AppliesTheCorrectionsAmongTheInputs) {
  PartBuilder parts(randomBytes(20000, 7), "TEST.ZIP", 135, kSampleTime);
  const std::string correction = parts.correctionText({{1, 5}, {3, 0}});
  const std::string more = parts.correctionText({{1, 100}});
  parts.dropLine(1, 6);
  parts.dropLine(1, 101);
  parts.dropLine(3, 1);
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, {1, 2, 3}));
  world.write("test.cor", correction);
  world.write("saved.txt",
              std::string(kNoise) +
                  "SP DL1ABC@MYBBS < MYBBS\n7+ File: TEST.C01\n\n" + more +
                  "/EX\n");
  ASSERT_EQ(world.run({"decode", "mail.txt", "test.cor", "saved.txt"}),
            kExitDone)
      << world.err();
  EXPECT_EQ(world.read("test.zip"), parts.bytes());
  EXPECT_NE(world.out().find(", 3 lines from corrections"), std::string::npos)
      << world.out();
}

TEST(DecodeCommand, PassesOverACorrectionForAnotherFile) {
  PartBuilder parts(randomBytes(1000, 8), "TEST.ZIP", 10, kSampleTime);
  PartBuilder other(randomBytes(1000, 9), "TEST.ZIP", 10, kSampleTime + 2);
  parts.dropLine(1, 3);
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, {1, 2}));
  world.write("old.cor", other.correctionText({{1, 2}}));
  ASSERT_EQ(world.run({"decode", "mail.txt", "old.cor"}), kExitNotDone);
  EXPECT_EQ(world.err(),
            "kolvex-7p: the correction for TEST.ZIP in old.cor fits none of "
            "the parts found; not used\n");
  EXPECT_TRUE(world.exists("test.err"));
}

// A header name that would leave the output directory is refused, and
// nothing is written anywhere.
TEST(DecodeCommand, RefusesAHeaderNameThatLeavesTheDirectory) {
  for (const char* name : {"../EVIL.ZIP", "SUB/X.ZIP", "C:X.ZIP", "..\\X.ZIP",
                           ".ZIP", "A\x1B[2J.ZIP"}) {
    SCOPED_TRACE(name);
    ToolWorld world;
    testing::makeDirectory(world.path("out/SUB"));
    PartBuilder parts(randomBytes(300, 10), name, 10, kSampleTime);
    world.write("mail.txt", message(parts, 1));
    ASSERT_EQ(world.run({"decode", "mail.txt", "-o", "out"}), kExitNotDone);
    EXPECT_EQ(world.names(), "mail.txt out");
    EXPECT_EQ(world.names("out"), "SUB");
    EXPECT_EQ(world.names("out/SUB"), "");
    EXPECT_NE(world.err().find("which would lead out of the output directory"),
              std::string::npos)
        << world.err();
    EXPECT_EQ(world.err().find('\x1B'), std::string::npos);
  }
}

// A file that is there is kept: the decoded file takes the numbered name,
// as the server does, unless --force replaces it. No input is ever
// replaced, not even with --force.
TEST(DecodeCommand, KeepsAFileThatIsThere) {
  PartBuilder parts(randomBytes(500, 11), "TEST.ZIP", 10, kSampleTime);
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, {1}));
  world.write("test.zip", "mine");
  world.write("test.001", "mine too");
  ASSERT_EQ(world.run({"decode", "mail.txt"}), kExitDone);
  EXPECT_EQ(world.read("test.zip"), "mine");
  EXPECT_EQ(world.read("test.001"), "mine too");
  EXPECT_EQ(world.read("test.002"), parts.bytes());
  EXPECT_EQ(world.out(),
            "wrote test.002: 500 bytes in 1 part, 1995-03-05 12:00:00\n"
            "  (test.zip is there already; --force replaces it)\n");

  ASSERT_EQ(world.run({"decode", "mail.txt", "--force"}), kExitDone);
  EXPECT_EQ(world.read("test.zip"), parts.bytes());

  ToolWorld saved;
  saved.write("test.zip", mailbox(parts, {1}));
  ASSERT_EQ(saved.run({"decode", "test.zip", "--force"}), kExitDone);
  EXPECT_EQ(saved.read("test.zip"), mailbox(parts, {1}));
  EXPECT_EQ(saved.read("test.001"), parts.bytes());
  EXPECT_EQ(saved.out(),
            "wrote test.001: 500 bytes in 1 part, 1995-03-05 12:00:00\n"
            "  (test.zip is one of the inputs)\n");
}

TEST(DecodeCommand, SaysWhatItCouldNotUse) {
  const struct {
    std::vector<std::string> inputs;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"junk.txt"},
       kExitNotDone,
       "kolvex-7p: junk.txt holds no 7PLUS text\n"
       "kolvex-7p: no 7PLUS parts found in the input\n"},
      {{"junk.txt", "junk.txt"},
       kExitNotDone,
       "kolvex-7p: junk.txt holds no 7PLUS text\n"
       "kolvex-7p: junk.txt holds no 7PLUS text\n"
       "kolvex-7p: no 7PLUS parts found in the 2 inputs\n"},
      {{"missing.txt"},
       kExitBadUse,
       "kolvex-7p: cannot read missing.txt: No such file or directory\n"},
      {{"junk.txt", "."},
       kExitBadUse,
       "kolvex-7p: junk.txt holds no 7PLUS text\n"
       "kolvex-7p: cannot read .: not a regular file\n"},
      {{"stripped.txt"},
       kExitNotDone,
       "kolvex-7p: 1 part has lost the eighth bit of every character on the "
       "way (a 7-bit path); have them sent another way\n"
       "kolvex-7p: no 7PLUS parts found in the input\n"},
  };
  PartBuilder parts(randomBytes(100, 12), "TEST.ZIP", 10, kSampleTime);
  std::string stripped = parts.partText(1);
  for (char& c : stripped) c = static_cast<char>(c & 0x7F);
  for (const auto& c : cases) {
    ToolWorld world;
    world.write("junk.txt", "no parts here\nnor anything else\n");
    world.write("stripped.txt", stripped);
    std::vector<std::string> arguments{"decode"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    EXPECT_EQ(world.run(arguments), c.exitCode);
    EXPECT_EQ(world.err(), c.err);
    EXPECT_EQ(world.names(), "junk.txt stripped.txt");
  }
}

// A progress line on a terminal once more than a few parts are found,
// wiped before the result; none when standard error is no terminal.
TEST(DecodeCommand, ShowsProgressOnATerminal) {
  PartBuilder parts(randomBytes(100000, 13), "TEST.ZIP", 135, kSampleTime);
  std::vector<int> order;
  for (int part = 1; part <= parts.partCount(); ++part) order.push_back(part);
  ASSERT_GT(parts.partCount(), 8);
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, order));
  ASSERT_EQ(world.run({"decode", "mail.txt"}, true), kExitDone);
  EXPECT_NE(world.err().find("\rkolvex-7p: 1 input read, 12 parts found"),
            std::string::npos)
      << world.err();
  EXPECT_TRUE(world.err().ends_with("\r")) << world.err();
  ASSERT_EQ(world.run({"decode", "mail.txt", "--force"}, false), kExitDone);
  EXPECT_EQ(world.err(), "");
}

}  // namespace
}  // namespace kolvex::tool
