/*
 * Joins parts with missing lines and compares the resulting error report, mostly through joinParts
 * and once by calling the report operations directly. The report is a message in the spool file:
 * envelope, title, explanation, then a section of its own with the missing line numbers, time
 * stamp and CRC. The tests also follow the marker file in the store, which gains a line when a
 * report is completed, and check that no file is written while lines are missing.
 */
#include "decoder/error_report.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "codec/line_format.h"
#include "decoder/decoder_test_util.h"
#include "decoder/joiner.h"
#include "platform/fault_file_system.h"

namespace kolvex::testing {
namespace {

// Repeated here because the report's own copy is local to its source file; a change to that
// wording fails the comparisons.
constexpr char kExplanation[] =
    "Kolvex V3.1 has detected an error in your 7+ file\n"
    "Please send the server a correction report to adress\n"
    "Noted in 7PFrom field. Thank you and 73\n\n";
// sizeof counts the terminating zero as well, hence the 1 taken off.
static_assert(sizeof kExplanation - 1 == 144);

// The CRC covers the section up to and including the line feed before the CRC line.
std::string withCrc(const std::string& section) {
  char line[16];
  std::snprintf(line, sizeof line, "CRC %04X\n", sectionCrcOf(section));
  return section + line;
}

class ErrorReportTest : public DecoderTest {
 protected:
  // TEST.ZIP: 12345 bytes, 0x87 lines per part, so two parts; the second
  // has 65 lines.
  ErrorReportTest()
      : parts_(randomBytes(12345, 11), "TEST.ZIP", 0x87, 0x2A3B4C5D) {}

  std::string reportOf(const std::string& body, const std::string& title,
                       const std::string& textName,
                       const std::string& extraHeader = "") {
    // Only `body` goes into the CRC; the envelope, the explanation and the " go_text." line stand
    // before the section.
    return "SP USER1@HOMEBBS < HOMEBBS\n" + title + "\n\n" + extraHeader +
           kExplanation + "7PFrom: KOLVEX@HOMEBBS\n" + " go_text. " + textName +
           "\n" + withCrc(body) + " stop_text.\n/EX\n";
  }

  // 12345 bytes need 200 lines of 62: 135 in part 1 and 65 in part 2.
  PartBuilder parts_;
};

TEST_F(ErrorReportTest, ListsTheMissingLinesLineForLine) {
  parts_.dropLine(2, 65);
  parts_.dropLine(2, 64);
  storeAll(parts_);
  ASSERT_EQ(joinParts(run(), "TEST.P02"), 0);
  EXPECT_EQ(spool(), reportOf("7PLUS error report: TEST.ZIP 087 12345\n"
                              "02\n03F 040 FFF\n[2A3B4C5D]\n00\n",
                              "\\test.err", "TEST.ERR"));
  EXPECT_EQ(stored("test.SRV"), "Error report sent [1995-3-5]\n");
  EXPECT_EQ(fileNames(), "");
}

TEST_F(ErrorReportTest, EighteenNumbersFillALine) {
  // The line is broken right after its 18th number, so with exactly 18 missing FFF stands alone on
  // the next line; the 19th number, 012, would share it.
  const struct {
    int missing;
    const char* list;
  } cases[] = {
      {18,
       "000 001 002 003 004 005 006 007 008 009 00A 00B 00C 00D 00E 00F "
       "010 011 \nFFF\n"},
      {19,
       "000 001 002 003 004 005 006 007 008 009 00A 00B 00C 00D 00E 00F "
       "010 011 \n012 FFF\n"},
  };
  for (const auto& c : cases) {
    FreshWorld fresh;
    // A copy for each case, so that the second starts from whole parts again.
    PartBuilder parts = parts_;
    for (int line = c.missing; line >= 1; --line) parts.dropLine(1, line);
    fresh.storeAll(parts);
    ASSERT_EQ(joinParts(*fresh.run, "TEST.P01"), 0);
    EXPECT_NE(
        fresh.world.spoolText(*fresh.run)
            .find(std::string("\n01\n") + c.list + "[2A3B4C5D]\n00\nCRC "),
        std::string::npos)
        << c.missing;
  }
}

TEST_F(ErrorReportTest, PartsWithoutTimeStampGiveTimeZero) {
  for (int part = 1; part <= 2; ++part) {
    // The last line is the footer; this one has no time stamp in it, which the report shows as a
    // single 0 without padding.
    parts_.lines(part).back() = framedLine(" stop_7+. (TEST.P01/02)");
  }
  parts_.dropLine(1, 1);
  storeAll(parts_);
  ASSERT_EQ(joinParts(run(), "TEST.P01"), 0);
  EXPECT_NE(spool().find("\n01\n000 FFF\n[0]\n00\nCRC "), std::string::npos);
}

TEST_F(ErrorReportTest, DestinationNamesTitleAndText) {
  const struct {
    const char* destination;
    const char* title;
    const char* textName;
  } cases[] = {
      {"\\PUB\\NEW.ZIP", "\\PUB\\NEW.err", "NEW.ZIP"},
      {"\\PUB\\NEWFILE", "\\PUB\\NEWFILE.err", "NEWFILE"},
  };
  parts_.dropLine(2, 1);
  for (const auto& c : cases) {
    FreshWorld fresh;
    fresh.storeAll(parts_);
    RunContext& run = *fresh.run;
    run.titleDir = "\\IN\\";
    run.destination = c.destination;
    run.passText = "SECRET";
    makeDirectory(fresh.world.at("files/in"));
    ASSERT_EQ(joinParts(run, "TEST.P01"), 0);
    // The destination gives the title, with its extension replaced by .err, and the text name,
    // with its extension kept. The Destination line still shows the title directory and the
    // report's own name.
    const std::string expected =
        "SP USER1@HOMEBBS < HOMEBBS\n" + std::string(c.title) + "\n\n" +
        "Destination: \\IN\\test.err\n" + kExplanation +
        "7PFrom: KOLVEX@HOMEBBS\nPass: SECRET\n go_text. " + c.textName + "\n" +
        withCrc(
            "7PLUS error report: TEST.ZIP 087 12345\n02\n000 FFF\n"
            "[2A3B4C5D]\n00\n") +
        " stop_text.\n/EX\n";
    EXPECT_EQ(fresh.world.spoolText(run), expected) << c.destination;
  }
}

TEST_F(ErrorReportTest, LongNameStandsInTheReportLine) {
  // A header of 67 characters whose marker announces the long-name line.
  std::string header = parts_.lines(1)[0].substr(0, 66);
  header[65] = '*';
  LineBuffer buffer{};
  header.copy(buffer.data(), header.size());
  buffer[66] = ' ';
  (void)headerCheck(buffer.data(), 1);
  parts_.lines(1)[0] = std::string(buffer.data(), 67);
  auto& lines = parts_.lines(1);
  lines.insert(lines.begin() + 1, framedLine("/a long file name.zip/"));
  parts_.dropLine(1, 2);  // data line 0
  storeAll(parts_);
  ASSERT_EQ(joinParts(run(), "TEST.P01"), 0);
  EXPECT_NE(
      spool().find("7PLUS error report: TEST.ZIP 087 /a long file name.zip/ "
                   "12345\n01\n000 FFF\n"),
      std::string::npos);
}

TEST_F(ErrorReportTest, MarkerFileGainsALinePerReport) {
  parts_.dropLine(2, 1);
  storeAll(parts_);
  ASSERT_EQ(joinParts(run(), "TEST.P01"), 0);
  // The first join leaves the parts stored, so the same gap is found and reported again.
  ASSERT_EQ(joinParts(run(), "TEST.P01"), 0);
  EXPECT_EQ(stored("test.SRV"),
            "Error report sent [1995-3-5]\nError report sent [1995-3-5]\n");
}

TEST_F(ErrorReportTest, SpoolThatCannotBeOpenedAgainGetsNoStrayLines) {
  parts_.dropLine(2, 1);
  storeAll(parts_);
  // This earlier message has a "7PLUS" line and a "00" line like a report's section, so a CRC
  // added without a known offset could land in it.
  run().spool->write("SP OTHER@HOMEBBS < HOMEBBS\n7PLUS text\n00\n/EX\n");
  FaultFileSystem faulty(world_.fileSystem());
  auto other = runOn(faulty);
  other->spool = std::move(run().spool);
  // The spool is already open here, so the head is still written and the failure strikes when the
  // report reopens the file to learn its offset. From then on the list, the end lines and the CRC
  // must be left out.
  faulty.failOpen("spool/MAIL.IMP");
  EXPECT_EQ(joinParts(*other, "TEST.P01"), 0);
  // Releases the stream so that the text it still holds reaches the file before it is read.
  other->spool.reset();
  const std::string text = readFile(at("spool/MAIL.IMP"));
  EXPECT_TRUE(text.starts_with(
      "SP OTHER@HOMEBBS < HOMEBBS\n7PLUS text\n00\n/EX\nSP USER1@HOMEBBS"))
      << text;
  EXPECT_TRUE(text.ends_with(" go_text. TEST.ERR\n")) << text;
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02");
  EXPECT_EQ(fileNames(), "");
}

TEST_F(DecoderTest, OperationsWriteTheListAsLinesAreFound) {
  ErrorReport report;
  report.fileName = "a.bin";
  report.linesPerPart = 2;
  report.fileSize = 100;
  report.baseName = "a";
  beginPartList(report);
  // A part without gaps leaves no trace, so this call must not begin the report either.
  endPartList(run(), report);  // nothing missing yet: no FFF
  reportMissing(run(), report, 1, 0, 1);
  reportMissing(run(), report, 1, 3, 3);
  endPartList(run(), report);
  // The list starts afresh and writes the new part number, 1A in hexadecimal, while the report's
  // head is not repeated.
  beginPartList(report);
  reportMissing(run(), report, 0x1A, 5, 5);
  endPartList(run(), report);
  // Closes the message with /EX alone: no time stamp, no CRC and no line in the marker file.
  abortReport(run(), report);
  const std::string text = spool();
  EXPECT_TRUE(text.ends_with(
      " go_text. A.ERR\n7PLUS error report: A.BIN 002 100\n01\n000 001 003 "
      "FFF\n1A\n005 FFF\n\n/EX\n"))
      << text;
  EXPECT_EQ(stored("a.SRV"), "");
}

}  // namespace
}  // namespace kolvex::testing
