#include "tools/kolvex7p/correct_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/part_builder.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

using testing::PartBuilder;
using testing::randomBytes;

// The CRC covers the section up to and including its last newline, so the section must be complete
// when it is passed in.
std::string withCrc(const std::string& section) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", testing::sectionCrcOf(section));
  return section + crc;
}

// A report for TEST.ZIP of 20000 bytes, 135 lines a part.
std::string report(const std::string& lists, long size = 20000,
                   const std::string& time = "1E656000") {
  return " go_text. TEST.ERR\n" +
         withCrc("7PLUS error report: TEST.ZIP 087 " + std::to_string(size) +
                 "\n" + lists + "[" + time + "]\n00\n") +
         " stop_text.\n";
}

// The report as a server sends it, saved from the mailbox.
std::string reportMessage(const std::string& lists) {
  return "SP DL1ABC@MYBBS < OTHERBBS\n\\PUB/test.err\n\n"
         "Kolvex V3.1 has detected an error in your 7+ file\n"
         "Please send the server a correction report to adress\n"
         "Noted in 7PFrom field. Thank you and 73\n\n"
         "7PFrom: KOLVEX@OTHERBBS\n" +
         report(lists) + "/EX\n";
}

class CorrectCommandTest : public ::testing::Test {
 protected:
  CorrectCommandTest()
      : parts_(randomBytes(20000, 1), "TEST.ZIP", 135, kSampleTime) {
    world_.write("test.zip", parts_.bytes());
  }

  PartBuilder parts_;
  ToolWorld world_;
};

// The correction holds the lines asked for, as the server writes them, and
// the decoder takes them back.
TEST_F(CorrectCommandTest, WritesTheCorrectionForTheLinesAskedFor) {
  world_.write("test.err", report("02\n01A 01B FFF\n03\n000 FFF\n"));
  ASSERT_EQ(world_.run({"correct", "test.zip", "test.err"}), kExitDone)
      << world_.err();
  EXPECT_EQ(world_.readMail("test.cor"),
            parts_.correctionText({{2, 26}, {2, 27}, {3, 0}}));
  EXPECT_EQ(world_.out(),
            "wrote test.cor: 3 lines of 2 parts of test.zip\n"
            "send it to the station that sent the report, titled TEST.COR\n");
  EXPECT_EQ(world_.err(), "");
}

// The report saved with mail around it: the correction's title keeps the
// report's directory, and the answer goes to its sender.
TEST_F(CorrectCommandTest, ReadsTheReportFromSavedMail) {
  world_.write("mail.txt", "SP DL1ABC@MYBBS < DL2XYZ\nHello\n/EX\n" +
                               reportMessage("01\n005 FFF\n"));
  ASSERT_EQ(world_.run({"correct", "test.zip", "mail.txt", "-o", "."}),
            kExitDone)
      << world_.err();
  EXPECT_EQ(world_.readMail("test.cor"), parts_.correctionText({{1, 5}}));
  EXPECT_EQ(world_.out(),
            shownPaths("wrote ./test.cor") +
                ": 1 line of 1 part of test.zip\n"
            "send it to KOLVEX@OTHERBBS, titled PUB/TEST.COR\n");
}

// The title to send the correction under comes from the report's own
// title line: the directory of a title such as "\PUB/test.err", never the
// label of a mail header the report was saved with.
TEST_F(CorrectCommandTest, TakesTheTitleFromTheReportsTitleLine) {
  const struct {
    std::string mailHead;
    std::string title;
  } cases[] = {
      {"SP DL1ABC@MYBBS < OTHERBBS\n\\PUB/test.err\n\n", "PUB/TEST.COR"},
      {"From: KOLVEX@OTHERBBS\nSubject: \\test.err\n\n", "TEST.COR"},
      {"From: KOLVEX@OTHERBBS\nSubject: \\PUB\\test.err\n\n",
       "PUB\\TEST.COR"},
      {"Title: PUB/test.err\nDate: today\n\n", "PUB/TEST.COR"},
      {"Subject:\ttest.err\n\n", "TEST.COR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mailHead);
    world_.write("mail.txt",
                 c.mailHead + "7PFrom: KOLVEX@OTHERBBS\n" +
                     report("01\n005 FFF\n") + "/EX\n");
    std::remove(world_.path("test.cor").c_str());
    ASSERT_EQ(world_.run({"correct", "test.zip", "mail.txt"}), kExitDone)
        << world_.err();
    EXPECT_EQ(world_.out(),
              "wrote test.cor: 1 line of 1 part of test.zip\n"
              "send it to KOLVEX@OTHERBBS, titled " +
                  c.title + "\n");
  }
}

// Past the server's size limit the correction goes on in test.c01 ...,
// each file a message's text, and decoding takes them all.
TEST_F(CorrectCommandTest, SplitsALargeCorrectionAsTheServerDoes) {
  std::string lists = "01\n";
  for (int line = 0; line < 135; ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%03X ", line);
    lists += number;
  }
  lists += "FFF\n02\n000 FFF\n";
  world_.write("test.err", report(lists));
  ASSERT_EQ(world_.run({"correct", "test.zip", "test.err"}), kExitDone)
      << world_.err();
  // A report of 651 bytes leaves a server's size limit at 4650 bytes.
  EXPECT_EQ(world_.names(), "test.c01 test.c02 test.cor test.err test.zip");
  EXPECT_TRUE(world_.readMail("test.cor").ends_with(" stop_text.\n"));
  EXPECT_TRUE(world_.readMail("test.c01").ends_with(" stop_text.\n"));
  EXPECT_FALSE(world_.readMail("test.c02").ends_with(" stop_text.\n"));
  EXPECT_TRUE(world_.readMail("test.c01")
                  .starts_with(" go_text. TEST.COR\n7PLUS correction: TEST.ZIP "
                               "20000 087 [1E656000]\n"
                               " P01:\n"));
  EXPECT_EQ(world_.out(),
            "wrote test.cor, test.c01 and test.c02: 136 lines of 2 parts of "
            "test.zip\n"
            "send them to the station that sent the report, titled TEST.COR, "
            "TEST.C01 and TEST.C02\n");

  parts_.lines(1).resize(1);  // part 1 lost every line
  world_.write("parts.txt",
               parts_.partText(1) + parts_.partText(2) + parts_.partText(3));
  testing::makeDirectory(world_.path("out"));
  ASSERT_EQ(world_.run({"decode", "parts.txt", "test.cor", "test.c01",
                        "test.c02", "-o", "out"}),
            kExitDone)
      << world_.err();
  EXPECT_EQ(world_.read("out/test.zip"), parts_.bytes());
}

TEST_F(CorrectCommandTest, RefusesAReportThatDoesNotFit) {
  std::string damaged = report("01\n005 FFF\n");
  damaged[damaged.find("005")] = '6';
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {damaged,
       "the error report in test.err fails the check of its text (damaged on "
       "the way?): ask for it again"},
      {"just mail\n", "test.err holds no 7PLUS error report"},
      {report("03\n035 FFF\n"),
       "the report asks for line 53 of part 3, beyond the end of test.zip: it "
       "does not fit the file"},
      {report(""), "the report asks for no lines: nothing to correct"},
      {" go_text. X.ERR\n" +
           withCrc("7PLUS error report: ../X.ZIP 087 20000\n01\n000 FFF\n"
                   "[0]\n00\n"),
       "the report names the file \"../X.ZIP\", which holds \"..\""},
  };
  for (const auto& c : cases) {
    world_.write("test.err", c.text);
    EXPECT_EQ(world_.run({"correct", "test.zip", "test.err"}), kExitNotDone)
        << c.message;
    EXPECT_EQ(world_.err(), "kolvex-7p: " + c.message + "\n");
    EXPECT_EQ(world_.names(), "test.err test.zip");
  }
}

// A FILE that is not the one the report is for (another name, size or
// time stamp, such as a copy that lost its time stamp) gets no correction,
// which no receiver would take: the tool says what differs and exits 2,
// unless --force makes it anyway. A time stamp of 0 in a report is unknown.
TEST_F(CorrectCommandTest, RefusesAFileThatDoesNotMatchTheReport) {
  const std::string lists = "01\n005 FFF\n";
  const struct {
    const char* name;
    std::string file;
    FileTime time;
    std::string report;
    std::string differs;  // empty: it matches
  } cases[] = {
      {"the file sent", "test.zip", kSampleTime, report(lists), ""},
      {"a report time of 0", "test.zip", kSampleTime + 2,
       report(lists, 20000, "0"), ""},
      {"another time stamp", "test.zip", kSampleTime + 2, report(lists),
       "the report's file is dated 1995-03-05 12:00:00, test.zip "
       "1995-03-05 12:00:04 (a receiver takes a correction only with the "
       "time stamp of the file it has)"},
      {"another name", "copy.zip", kSampleTime, report(lists),
       "the report is for TEST.ZIP, not copy.zip"},
      {"another size", "test.zip", kSampleTime, report(lists, 20001),
       "the report's file has 20001 bytes, test.zip 20000"},
      {"all three", "copy.zip", kSampleTime + 2, report(lists, 20001),
       "the report is for TEST.ZIP, not copy.zip; the report's file has "
       "20001 bytes, copy.zip 20000; the report's file is dated 1995-03-05 "
       "12:00:00, copy.zip 1995-03-05 12:00:04 (a receiver takes a "
       "correction only with the time stamp of the file it has)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolWorld world;
    world.write(c.file, parts_.bytes(), c.time);
    world.write("test.err", c.report);
    const std::vector<std::string> command{"correct", c.file, "test.err"};
    if (c.differs.empty()) {
      EXPECT_EQ(world.run(command), kExitDone) << world.err();
      EXPECT_EQ(world.err(), "");
      continue;
    }
    EXPECT_EQ(world.run(command), kExitNotDone);
    EXPECT_EQ(world.err(), "kolvex-7p: " + c.file +
                               " does not match the report: " + c.differs +
                               "; nothing written (--force writes it "
                               "anyway)\n");
    EXPECT_EQ(world.out(), "");
    EXPECT_FALSE(world.exists("test.cor"));

    std::vector<std::string> forced = command;
    forced.push_back("--force");
    EXPECT_EQ(world.run(forced), kExitDone);
    EXPECT_EQ(world.err(), "kolvex-7p: " + c.file +
                               " does not match the report: " + c.differs +
                               "; writing the correction anyway (--force)\n");
    EXPECT_TRUE(world.exists("test.cor"));
  }
}

// A FILE too short for the lines the report asks for differs from the
// report's file in size, and the tool says so first.
TEST_F(CorrectCommandTest, SaysThatAShortFileHasAnotherSize) {
  ToolWorld world;
  world.write("test.zip", parts_.bytes().substr(0, 100), kSampleTime);
  world.write("test.err", report("01\n005 FFF\n"));
  EXPECT_EQ(world.run({"correct", "test.zip", "test.err"}), kExitNotDone);
  EXPECT_EQ(world.err(),
            "kolvex-7p: test.zip does not match the report: the report's file "
            "has 20000 bytes, test.zip 100; nothing written (--force writes it "
            "anyway)\n");
  EXPECT_EQ(world.run({"correct", "test.zip", "test.err", "--force"}),
            kExitNotDone);
  EXPECT_EQ(world.err(),
            "kolvex-7p: test.zip does not match the report: the report's file "
            "has 20000 bytes, test.zip 100; writing the correction anyway "
            "(--force)\n"
            "kolvex-7p: the report asks for line 5 of part 1, beyond the end "
            "of test.zip: it does not fit the file\n");
  EXPECT_EQ(world.names(), "test.err test.zip");
}

// A correction that is there is kept: the new one takes numbered names.
TEST_F(CorrectCommandTest, KeepsACorrectionThatIsThere) {
  world_.write("test.err", report("01\n005 FFF\n"));
  world_.write("test.cor", "mine");
  ASSERT_EQ(world_.run({"correct", "test.zip", "test.err"}), kExitDone);
  EXPECT_EQ(world_.readMail("test.cor"), "mine");
  EXPECT_EQ(world_.readMail("test-1.cor"), parts_.correctionText({{1, 5}}));
  ASSERT_EQ(world_.run({"correct", "test.zip", "test.err", "--force"}),
            kExitDone);
  EXPECT_EQ(world_.readMail("test.cor"), parts_.correctionText({{1, 5}}));
}

}  // namespace
}  // namespace kolvex::tool
