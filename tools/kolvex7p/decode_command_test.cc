#include "tools/kolvex7p/decode_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Mail that must be passed over: an envelope, a text with a blank line, "/EX" and a prompt, but no
// sender line and no part. It ends in a line end, so that whatever is appended to it starts on a
// line of its own.
constexpr char kNoise[] =
    "SP DL1ABC @ MYBBS < DL2XYZ\nMeeting on Sunday\n\nSee you, 73\n/EX\n"
    "DL1ABC de MYBBS> \n";

// The part as the server sends it: envelope, title, its lines, "/EX".
std::string message(const PartBuilder& parts, int part) {
  // The "7PFrom:" line stands before the part's own header, which is what ties the sender to that
  // part; the error report tests expect this address as the addressee. "/EX" follows the part text
  // directly and so relies on that text ending in a line end.
  return "SP DL1ABC@MYBBS < MYBBS\n7+ File: " + parts.partFileName(part) +
         "\n\nDestination: \\" + parts.partFileName(part) +
         "\n7PFrom: KOLVEX@MYBBS\n" + parts.partText(part) + "/EX\n";
}

std::string mailbox(const PartBuilder& parts, const std::vector<int>& order) {
  // Noise comes before the first message and after each one: the order {3, 1} gives noise, part 3,
  // noise, part 1, noise. Order and repeats are kept as given, and parts count from 1.
  std::string text = kNoise;
  for (const int part : order) text += message(parts, part) + kNoise;
  return text;
}

std::string withCrc(const std::string& section) {
  // The CRC is taken over the section without the CRC line, so the section must be complete, with
  // its last line end, before it is passed in. "CRC ", four hex digits, the line end and the
  // closing NUL take 10 of the 16 bytes.
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", testing::sectionCrcOf(section));
  return section + crc;
}

// Whatever the parts came through, the file comes back whole, under its
// header's name in lower case, with its time stamp.
TEST(DecodeCommand, DecodesPartsFromAnyText) {
  // At 62 data bytes to a line, 20000 bytes make 323 lines, the last one short; at 135 lines to a
  // part that is three parts of 135, 135 and 53 lines. Several tests below use the same sizes.
  PartBuilder three(randomBytes(20000, 1), "TEST.ZIP", 135, kSampleTime);
  PartBuilder repaired = three;
  // One character changed in part 2 and one lost from part 3 spoil two lines by a single character
  // each, which can be mended without a correction; hence ", 2 lines repaired" below. The damage
  // is done to a copy, so the other cases still get whole parts from `three`.
  repaired.damageChar(2, 7, 20, '#');
  repaired.deleteChar(3, 1, 5);
  // The sizes sit on the edges: 255 * 512 * 62 - 61 bytes fill 255 parts of 512 lines, with a
  // single byte in the last line. In the same way 63 bytes at one line to a part leave one byte
  // for part 2.
  const struct {
    const char* name;
    PartBuilder parts;
    // What each input file holds: a number is that part as a message, "all" the bare part texts
    // joined, "mailbox" and "crlf" the messages with noise around them.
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
    // Each entry becomes a file of its own, input0, input1 and so on. {"3", "1", "3", "2", "1"}
    // thus makes five inputs in which parts 1 and 3 come twice, and the second copies must neither
    // raise the part count nor draw a message.
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const std::string& input = c.inputs[i];
      std::string text;
      if (input == "all") {
        for (const int part : all) text += c.parts.partText(part);
      } else if (input == "mailbox") {
        text = mailbox(c.parts, {2, 3, 1});
      } else if (input == "crlf") {
        // The line ends of the whole mailbox are changed, envelopes and noise included, not just
        // those of the parts.
        text = testing::crLf(mailbox(c.parts, all));
      } else {
        text = message(c.parts, std::stoi(input));
      }
      const std::string name = "input" + std::to_string(i);
      world.write(name, text);
      arguments.push_back(name);
    }
    // A failure here ends the whole test, later cases included, since the checks below would have
    // no decoded file to read.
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

// A "7PFrom:" line counts only for the part whose header follows it with
// no other part's header or footer between them: a part saved without one
// (mail saved without its "/EX" lines) is not sent back to whoever sent the
// message before it. Parts of one file from several addresses are named.
TEST(DecodeCommand, AddressesTheReportToWhoSentTheParts) {
  // OTHER.ZIP is whole in its one part and gets no report. TEST.ZIP lacks a line in every case, so
  // test.err is written each time and its addressee can be compared.
  PartBuilder other(randomBytes(300, 23), "OTHER.ZIP", 10, kSampleTime);
  PartBuilder parts(randomBytes(20000, 24), "TEST.ZIP", 135, kSampleTime);
  parts.dropLine(2, 27);
  // Neither this helper nor `plain` ends its message with "/EX", so only the next envelope shows
  // where a message stops. A sender remembered until an "/EX" would wrongly be carried into the
  // following message.
  const auto from = [](const std::string& address, const std::string& part) {
    return "SP DL1ABC@MYBBS < MYBBS\n7+ File: X\n\n7PFrom: " + address +
           "\n" + part;
  };
  const auto plain = [](const std::string& part) {
    return "SP DL1ABC@MYBBS < DL2XYZ\nParts\n\n" + part;
  };
  const std::string rest = "as a message titled TEST.ERR, then decode the "
                           "parts again with the correction that comes back\n";
  // With one sender, part 2 naming nobody does not put the address in doubt, and an address met
  // twice is named once. With two senders no single address can be advised, so both are listed in
  // the order their parts came.
  const struct {
    const char* name;
    std::string mail;
    std::string addressee;
  } cases[] = {
      {"an earlier message's sender",
       from("KOLVEX@OTHERBBS", other.partText(1)) +
           plain(parts.partText(1) + parts.partText(2) + parts.partText(3)),
       "the station that sent the parts"},
      {"a line before another part's header",
       "7PFrom: KOLVEX@OTHERBBS\n" + other.partText(1) + parts.partText(1) +
           parts.partText(2) + parts.partText(3),
       "the station that sent the parts"},
      {"one sender", from("KOLVEX@MYBBS", parts.partText(1)) +
                         plain(parts.partText(2)) +
                         from("KOLVEX@MYBBS", parts.partText(3)),
       "KOLVEX@MYBBS"},
      {"two senders",
       from("KOLVEX@MYBBS", parts.partText(1)) +
           from("KOLVEX@OTHERBBS", parts.partText(2)) +
           plain(parts.partText(3)),
       "the station that sent the file (its parts came from KOLVEX@MYBBS and "
       "KOLVEX@OTHERBBS)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolWorld world;
    world.write("mail.txt", c.mail);
    world.run({"decode", "mail.txt"});
    EXPECT_NE(world.out().find("wrote test.err: send it to " + c.addressee +
                               " " + rest),
              std::string::npos)
        << world.out();
  }
}

TEST(DecodeCommand, AsksForAPartThatDidNotCome) {
  // Part 2 is a full part, so its absence alone makes 135 of the 323 lines. The report does not
  // shorten a part that is wholly missing: it lists the lines from 000 up, and only the start of
  // that list is looked for.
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

// The summary of what is missing puts parts that did not come, one after
// the other, into one range, and stops after ten runs.
TEST(DecodeCommand, SummarisesTheMissingLinesInRanges) {
  // These are 200 lines in 20 parts of 10, so a part that stays away costs exactly ten lines.
  PartBuilder parts(randomBytes(20 * 10 * 62, 25), "TEST.ZIP", 10,
                    kSampleTime);
  // A part missing alone reads "all 10 lines", neighbours are joined as "every line": with parts
  // 3, 4 and 19 away the summary has "parts 3-4: every line", then "part 19: all 10 lines". The
  // last case has eleven gaps, of which ten are shown and "..." stands for the eleventh.
  const struct {
    std::vector<int> came;
    std::vector<std::pair<int, int>> dropped;  // part, line
    std::string summary;
  } cases[] = {
      {{1, 13, 14, 15, 16, 17, 18, 19, 20}, {}, "parts 2-12: every line"},
      {{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       {},
       "part 2: all 10 lines"},
      {{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20},
       {{1, 4}, {2, 2}, {2, 4}},
       "part 1: line 3; part 2: lines 1, 3; parts 3-4: every line; part 19: "
       "all 10 lines"},
      {{1},
       {{1, 1}, {1, 3}, {1, 5}, {1, 7}, {1, 9}},
       "part 1: lines 0, 2, 4, 6, 8; parts 2-20: every line"},
      {{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20},
       {},
       "part 2: all 10 lines; part 4: all 10 lines; part 6: all 10 lines; "
       "part 8: all 10 lines; part 10: all 10 lines; part 12: all 10 lines; "
       "part 14: all 10 lines; part 16: all 10 lines; part 18: all 10 "
       "lines"},
      {{20},
       {{20, 1}, {20, 3}},
       "parts 1-19: every line; part 20: lines 0, 2"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
        {9, 1}, {10, 1}, {11, 1}},
       "part 1: line 0; part 2: line 0; part 3: line 0; part 4: line 0; part "
       "5: line 0; part 6: line 0; part 7: line 0; part 8: line 0; part 9: "
       "line 0; part 10: line 0; ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    PartBuilder damaged = parts;
    for (auto it = c.dropped.rbegin(); it != c.dropped.rend(); ++it) {
      damaged.dropLine(it->first, it->second);
    }
    std::string text;
    for (const int part : c.came) text += damaged.partText(part);
    ToolWorld world;
    world.write("mail.txt", text);
    ASSERT_EQ(world.run({"decode", "mail.txt"}), kExitNotDone);
    const std::string out = world.out();
    const size_t open = out.find(" missing (");
    ASSERT_NE(open, std::string::npos) << out;
    // " missing (" is ten characters long, so this takes just the text between the brackets and
    // leaves out the counts before it and the advice after it.
    EXPECT_EQ(out.substr(open + 10, out.find(")\n") - open - 10), c.summary);
  }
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
  // This correction comes as mail brings it, with noise and an envelope before it and "/EX" after
  // it, while test.cor is the bare section.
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

// Parts of one name with another size and time stamp are versions of one
// file: one run writes the newest (by its time stamp, not its size) once,
// with or without --force, and names the older one it passed over. When
// the newest lacks lines, its report is written, and the note says an
// older version came complete.
TEST(DecodeCommand, WritesTheNewestVersionOfANameOnce) {
  // The older file has three parts; 9000 bytes make 146 lines and so two. A time stamp counts in
  // steps of two seconds, which is why kSampleTime + 2 reads 12:00:04 and not 12:00:02.
  PartBuilder older(randomBytes(20000, 21), "V.BIN", 135, kSampleTime);
  PartBuilder newer(randomBytes(9000, 22), "V.BIN", 135, kSampleTime + 2);
  const std::string passed =
      "kolvex-7p: v.bin: parts of 2 versions came; taking the newest, 9000 "
      "bytes of 1995-03-05 12:00:04, and passing over 20000 bytes of "
      "1995-03-05 12:00:00";
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "without --force");
    ToolWorld world;
    // The newer version comes first in the mail, is smaller and has fewer parts, so choosing the
    // last one read or the largest would fail here.
    world.write("mail.txt", mailbox(newer, {1, 2}) + mailbox(older, {1, 2, 3}));
    std::vector<std::string> command{"decode", "mail.txt"};
    if (force) command.push_back("--force");
    ASSERT_EQ(world.run(command), kExitDone) << world.err();
    EXPECT_EQ(world.names(), "mail.txt v.bin");
    EXPECT_TRUE(world.read("v.bin") == newer.bytes());
    EXPECT_EQ(world.err(), passed + "\n");
    EXPECT_EQ(world.out(),
              "wrote v.bin: 9000 bytes in 2 parts, 1995-03-05 12:00:04\n");
  }

  ToolWorld world;
  // Only part 2 of the newer version came. The complete older one is still not written in its
  // place: the report is the only output, and it asks for part 1 of the version of 9000 bytes.
  world.write("mail.txt", mailbox(older, {1, 2, 3}) + mailbox(newer, {2}));
  ASSERT_EQ(world.run({"decode", "mail.txt"}), kExitNotDone);
  EXPECT_EQ(world.names(), "mail.txt v.err");
  EXPECT_NE(world.readMail("v.err").find("V.BIN 087 9000\n01\n"),
            std::string::npos);
  EXPECT_EQ(world.err(),
            passed + " (which came complete; the newest has lines missing)\n");
}

// A header name that would leave the output directory is refused, and
// nothing is written anywhere.
TEST(DecodeCommand, RefusesAHeaderNameThatLeavesTheDirectory) {
  // Where a name breaks two rules, one reason is given: "../EVIL.ZIP" also holds a '/', but is
  // refused for its "..".
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"../EVIL.ZIP", "holds \"..\""},
      {"SUB/X.ZIP", "holds a '/'"},
      {"C:X.ZIP", "holds a ':'"},
      {"..\\X.ZIP", "holds \"..\""},
      {"SUB\\X.ZIP", "holds a '\\'"},
      {".ZIP", "has no name before its first '.'"},
      {"A\x1B[2J.ZIP", "holds a control character"},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    ToolWorld world;
    // With SUB there, a name such as SUB/X.ZIP could be written if it were let through. That SUB
    // stays empty is therefore due to the refusal and not to a directory that does not exist.
    testing::makeDirectory(world.path("out/SUB"));
    PartBuilder parts(randomBytes(300, 10), name, 10, kSampleTime);
    world.write("mail.txt", message(parts, 1));
    ASSERT_EQ(world.run({"decode", "mail.txt", "-o", "out"}), kExitNotDone);
    EXPECT_EQ(world.names(), "mail.txt out");
    EXPECT_EQ(world.names("out"), "SUB");
    EXPECT_EQ(world.names("out/SUB"), "");
    EXPECT_NE(world.err().find(std::string("\", which ") + why +
                               "; not written\n"),
              std::string::npos)
        << world.err();
    // The message quotes the refused name, so the ESC in it must be replaced first: sent to a
    // terminal as it is, ESC [2J would clear the screen.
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
  // Both the file's own name and the first numbered one are taken, so the decoded file has to go
  // on to test.002.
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
  // The input itself has the name the decoded file would get. Replacing it would destroy the parts
  // just read, so the numbered name is taken although --force is given.
  saved.write("test.zip", mailbox(parts, {1}));
  ASSERT_EQ(saved.run({"decode", "test.zip", "--force"}), kExitDone);
  EXPECT_EQ(saved.read("test.zip"), mailbox(parts, {1}));
  EXPECT_EQ(saved.read("test.001"), parts.bytes());
  EXPECT_EQ(saved.out(),
            "wrote test.001: 500 bytes in 1 part, 1995-03-05 12:00:00\n"
            "  (test.zip is one of the inputs)\n");
}

// --force replaces a file there under the name it has, and says that name;
// it never replaces what this run wrote itself.
TEST(DecodeCommand, ForceReplacesAFileThereButNotOneThisRunWrote) {
  // X.ERR is a sent file whose name is also that of the report X.ZIP needs. The decoded file takes
  // x.err first, so the report must move to x-1.err, or one output of the run would wipe out
  // another.
  PartBuilder gift(randomBytes(300, 26), "GIFT2.BIN", 10, kSampleTime);
  PartBuilder err(randomBytes(300, 27), "X.ERR", 10, kSampleTime);
  PartBuilder zip(randomBytes(3000, 28), "X.ZIP", 10, kSampleTime);
  zip.dropLine(1, 3);
  ToolWorld world;
  world.write("GIFT2.BIN", "mine");
  world.write("mail.txt", gift.partText(1) + err.partText(1) +
                              zip.partText(1) + zip.partText(2) +
                              zip.partText(3) + zip.partText(4) +
                              zip.partText(5));
  ASSERT_EQ(world.run({"decode", "mail.txt", "--force"}), kExitNotDone);
  // The names are listed in byte order, where '-' comes before '.', so x-1.err stands ahead of
  // x.err. No gift2.bin appears beside GIFT2.BIN, which shows that the file was replaced under its
  // own spelling.
  EXPECT_EQ(world.names(), "GIFT2.BIN mail.txt x-1.err x.err");
  EXPECT_TRUE(world.read("GIFT2.BIN") == gift.bytes());
  EXPECT_TRUE(world.read("x.err") == err.bytes());
  EXPECT_TRUE(world.out().starts_with(
      "wrote GIFT2.BIN: 300 bytes in 1 part, 1995-03-05 12:00:00\n"
      "wrote x.err: 300 bytes in 1 part, 1995-03-05 12:00:00\n"))
      << world.out();
  EXPECT_NE(world.out().find("\nwrote x-1.err: send it to"),
            std::string::npos)
      << world.out();

  // Without --force the file there is kept and named as it is there.
  ToolWorld kept;
  kept.write("GIFT2.BIN", "mine");
  kept.write("mail.txt", gift.partText(1));
  ASSERT_EQ(kept.run({"decode", "mail.txt"}), kExitDone);
  EXPECT_EQ(kept.out(),
            "wrote gift2.001: 300 bytes in 1 part, 1995-03-05 12:00:00\n"
            "  (GIFT2.BIN is there already; --force replaces it)\n");
}

// What no input can be read as, without waiting on it: a FIFO, or on
// Windows, which has none, a device.
#ifdef _WIN32
constexpr char kNotAFile[] = "NUL";
#else
// The path is relative to the world's directory, and the test below makes the FIFO there. Opening
// one to read normally blocks until a writer comes, so a plain open would hang the test.
constexpr char kNotAFile[] = "sub/fifo";
#endif

TEST(DecodeCommand, SaysWhatItCouldNotUse) {
  // Junk is noted as each input is read, so a file given twice is noted twice. Notes on stripped
  // parts are held back to the end, which is why junk.txt is named before stripped.txt, though
  // read after it. An input that cannot be read is bad use, and the closing "no 7PLUS parts found"
  // is then left out.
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
      {{"junk.txt", kNotAFile},
       kExitBadUse,
       "kolvex-7p: junk.txt holds no 7PLUS text\n"
       "kolvex-7p: cannot read " + std::string(kNotAFile) +
           ": not a regular file\n"},
      {{"stripped.txt", "junk.txt", "more.txt"},
       kExitNotDone,
       "kolvex-7p: junk.txt holds no 7PLUS text\n"
       "kolvex-7p: stripped.txt: part 1 of test.zip has lost the eighth bit "
       "of every character on the way (a 7-bit path); have it sent another "
       "way\n"
       "kolvex-7p: more.txt: parts 1-2, 4 of big.zip have lost the eighth "
       "bit of every character on the way (a 7-bit path); have them sent "
       "another way\n"
       "kolvex-7p: more.txt: part 1 of test.zip has lost the eighth bit of "
       "every character on the way (a 7-bit path); have it sent another "
       "way\n"
       "kolvex-7p: no 7PLUS parts found in the 3 inputs\n"},
      {{"quoted.txt"},
       kExitNotDone,
       "kolvex-7p: 1 part header could not be read; those copies count as "
       "missing\n"
       "kolvex-7p: no 7PLUS parts found in the input\n"},
  };
  // Clears the top bit of every byte, as a 7-bit path does. Line ends and ASCII text come through
  // unchanged, so the file name and part number can still be read and named in the note.
  const auto stripped = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c & 0x7F);
    return text;
  };
  PartBuilder parts(randomBytes(100, 12), "TEST.ZIP", 10, kSampleTime);
  PartBuilder big(randomBytes(2000, 13), "BIG.ZIP", 10, kSampleTime);
  for (const auto& c : cases) {
    ToolWorld world;
    world.write("junk.txt", "no parts here\nnor anything else\n");
    world.write("stripped.txt", stripped(parts.partText(1)));
    // 2000 bytes make 33 lines, so BIG.ZIP has four parts. They go in as 4, 1 and 2 with a part of
    // TEST.ZIP between them, and the note must still gather them by file and in number order, as
    // "1-2, 4".
    world.write("more.txt",
                stripped(big.partText(4) + big.partText(1) + parts.partText(1) +
                         big.partText(2)));
    // A line in running text that only begins like a part header is counted as a header that could
    // not be read, and does not make a part.
    world.write("quoted.txt",
                "> A part begins with a line like this:\n"
                " go_7+. 001 of 001 TEST.ZIP 0000100 0FC0 002 (7PLUS v2.0)\n");
    testing::makeDirectory(world.path("sub"));
#ifndef _WIN32
    // A FIFO in the directory is passed over without waiting on it.
    ASSERT_EQ(::mkfifo(world.path("sub/fifo").c_str(), 0600), 0);
#endif
    std::vector<std::string> arguments{"decode"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    EXPECT_EQ(world.run(arguments), c.exitCode);
    EXPECT_EQ(world.err(), c.err);
    // Nothing was decoded in these cases, so the directory must hold the inputs alone, without an
    // output file or an error report.
    EXPECT_EQ(world.names(), "junk.txt more.txt quoted.txt stripped.txt sub");
  }
}

// A directory as input gives every regular file in it, in the order of
// their names; only a directory without 7PLUS text is noted.
TEST(DecodeCommand, ReadsEveryFileOfADirectory) {
  PartBuilder parts(randomBytes(20000, 29), "TEST.ZIP", 135, kSampleTime);
  ToolWorld world;
  testing::makeDirectory(world.path("mail/sub"));
  testing::makeDirectory(world.path("empty"));
  world.write("mail/03.msg", message(parts, 3));
  world.write("mail/01.msg", message(parts, 1));
  world.write("mail/readme", "no parts here\n");
  // Part 2 is both in mail/sub and outside mail. This first run is complete because the outer copy
  // is named as an input.
  world.write("mail/sub/02.msg", message(parts, 2));
  world.write("02.msg", message(parts, 2));
  ASSERT_EQ(world.run({"decode", "mail", "02.msg", "empty"}), kExitDone)
      << world.err();
  EXPECT_TRUE(world.read("test.zip") == parts.bytes());
  EXPECT_EQ(world.err(), "kolvex-7p: empty holds no 7PLUS text\n");
  // Now the only copy of part 2 is in mail/sub, which is not searched, so the file stays
  // incomplete and test.err is written. The output goes into the directory being read, and the
  // messages there must remain.
  ASSERT_EQ(world.run({"decode", "mail", "-o", "mail"}), kExitNotDone);
  EXPECT_EQ(world.names("mail"), "01.msg 03.msg readme sub test.err");
}

// A progress line on a terminal once more than a few parts are found,
// wiped before the result; none when standard error is no terminal.
TEST(DecodeCommand, ShowsProgressOnATerminal) {
  PartBuilder parts(randomBytes(100000, 13), "TEST.ZIP", 135, kSampleTime);
  std::vector<int> order;
  for (int part = 1; part <= parts.partCount(); ++part) order.push_back(part);
  // 100000 bytes make 1613 lines and so 12 parts. The check guards the premise: with too few parts
  // no progress line is due, and the test would prove nothing.
  ASSERT_GT(parts.partCount(), 8);
  ToolWorld world;
  world.write("mail.txt", mailbox(parts, order));
  ASSERT_EQ(world.run({"decode", "mail.txt"}, true), kExitDone);
  EXPECT_NE(world.err().find("\rkolvex-7p: 1 input read, 12 parts found"),
            std::string::npos)
      << world.err();
  // The wipe ends in a carriage return, which leaves the cursor at the start of an empty line for
  // whatever is printed next.
  EXPECT_TRUE(world.err().ends_with("\r")) << world.err();
  ASSERT_EQ(world.run({"decode", "mail.txt", "--force"}, false), kExitDone);
  EXPECT_EQ(world.err(), "");
}

}  // namespace
}  // namespace kolvex::tool
