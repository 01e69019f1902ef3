/*
 * Answers 7PLUS error reports through encodeFile and compares the correction that lands in the
 * spool with lines encoded here directly from the source bytes. A test writes a source file,
 * builds a request whose section CRC is valid, runs correct(), then reads the spool text back,
 * either whole or through readCorrection. Files live in world_ and outlast a run, while settings,
 * request and spool belong to run_, so options have to be set after SetUp. Table tests call SetUp
 * again for each case. The write error test at the end builds its own world, because its runs go
 * through a file system that fails on purpose.
 */
#include "encoder/correction_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "encoder/encoder_test_util.h"
#include "encoder/part_encoder.h"
#include "platform/fault_file_system.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "testing/part_reader.h"
#include "testing/test_run.h"

namespace kolvex::testing {
namespace {

// None of these lines holds "7PLUS error", the text setReport passes to sectionCrc to find the
// section, so the head stays in front of the section.
constexpr char kReportHead[] =
    "SP KOLVEX @ HOMEBBS < USER2\n"
    "TEST.ERR\n"
    "\n"
    "Kolvex V3.1 has detected an error in your 7+ file\n"
    "Please send the server a correction report to adress\n"
    "Noted in 7PFrom field. Thank you and 73\n"
    "\n"
    "7PFrom: KOLVEX@OTHERBBS\n"
    " go_text. test.err\n";

// The data line of the 62 bytes of `content` at `offset`, numbered `line`.
std::string dataLineAt(const std::string& content, size_t offset, int line) {
  // The zeros pad a line that the content ends in: of 21740 bytes, the line at offset 21700 has 40
  // bytes left and 22 zeros.
  uint8_t bytes[kLineDataBytes] = {};
  for (size_t i = 0; i < sizeof bytes && offset + i < content.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(content[offset + i]);
  }
  LineBuffer buffer{};
  encodeLine(bytes, line, buffer.data());
  // Cut to the bare line length, because spool lines are compared without their line end.
  return std::string(buffer.data(), kLineLength);
}

// Four upper-case hex digits, padded with zeros; the lines given have to be exactly those of the
// section, from its "7PLUS correction: " line to " P00:".
std::string crcLine(const std::vector<std::string>& lines) {
  char text[16];
  std::snprintf(text, sizeof text, "CRC %04X", crcOfLines(lines));
  return text;
}

// One line a correction sends.
struct SentLine {
  // Counted from 1, as in the part markers.
  int part;
  // Counted from 0 within the part, so the byte offset is ((part - 1) * linesPerPart + line) * 62.
  int line;
  std::string data;
  // Lets EXPECT_EQ compare whole vectors, so order, duplicates and data are tested at once.
  bool operator==(const SentLine&) const = default;
};

class CorrectionTest : public ::testing::Test {
 protected:
  // Called by the framework and again by hand between cases. The old run goes before its spool
  // file is removed, and the removal may find no file, so its result is ignored. Source files in
  // world_ stay.
  void SetUp() override {
    run_.reset();
    (void)world_.fileSystem().remove("\\spool\\MAIL.IMP");
    run_ = world_.makeRun();
    run_->requestedName = "\\TEST.ERR";
    run_->requestPath = "\\FILES\\TEST.ERR";
    run_->titleDir = "\\";
    // Large enough to keep the short corrections here in one message; tests of splitting lower it.
    run_->partSize = 8370;
  }

  // The request message: an error report whose report line holds `fields`,
  // followed by `lists` (up to and with the "00" line), its CRC line and
  // `tail`.
  void setReport(const std::string& fields, const std::string& lists,
                 const std::string& tail = " stop_text.\n") {
    // The report is built in a scratch file because its CRC line has to be appended to a finished
    // section; only then can the tail follow and the whole become the request.
    const std::string scratch = world_.at("msg/REPORT.TMP");
    writeFile(scratch,
              kReportHead + ("7PLUS error report: " + fields) + "\n" + lists);
    std::string error;
    // A failure here leaves only this helper: the request is then not set and the calling test
    // runs on.
    ASSERT_EQ(sectionCrc(world_.fileSystem(), "\\msg\\REPORT.TMP",
                         "7PLUS error", "00\n", kSectionAppend, 0, &error),
              0)
        << error;
    world_.setRequest(*run_, readFile(scratch) + tail);
  }
  // Keeps the bytes in content_, from which dataLineAt derives the expected lines; a test that
  // uses content_ has to call this first.
  void writeSource(size_t size) {
    content_ = writeSourceFile(world_, "TEST.ZIP", patternBytes(size, 7));
  }
  StatusCode correct() { return encodeFile(*run_, run_->requestPath); }

  // The lines each message sends, checking the frame of every message: the
  // text lines, markers, end marker, CRC, and text end when another follows.
  std::vector<SentLine> readCorrection(const std::vector<SpoolMessage>& all) {
    // Collects across messages, so lines of a split correction come out as one list in the order
    // sent.
    std::vector<SentLine> sent;
    for (size_t m = 0; m < all.size(); ++m) {
      SCOPED_TRACE("message " + std::to_string(m));
      const std::vector<std::string>& lines = all[m].lines;
      const bool last = m + 1 == all.size();
      // The last message ends with " P00:", the CRC line and "/EX", which puts the marker at size
      // - 3. Others have " stop_text." before "/EX", hence 4.
      const size_t end = lines.size() - (last ? 3 : 4);  // the " P00:" line
      // The fixed indexes 5 and 6 count on a head without a "Pass: " line; a run with passText set
      // would shift both by one.
      EXPECT_EQ(lines[5], " go_text. TEST.COR");
      EXPECT_EQ(lines[6].substr(0, 18), "7PLUS correction: ");
      EXPECT_EQ(lines[end], " P00:");
      // The range runs from the "7PLUS correction: " line up to and including " P00:", so each
      // message has to carry a CRC of its own section.
      EXPECT_EQ(lines[end + 1],
                crcLine({lines.begin() + 6, lines.begin() + end + 1}));
      if (!last) {
        EXPECT_EQ(lines[end + 2], " stop_text.");
      }
      // Starts over for every message, so a continuation that doesn't repeat its part marker fails
      // the test below.
      int part = -1;
      for (size_t i = 7; i < end; ++i) {
        if (lines[i].substr(0, 2) == " P") {
          // Markers are hexadecimal and stoi stops at the colon: " P0a:" gives 10.
          part = std::stoi(lines[i].substr(2), nullptr, 16);
        } else {
          EXPECT_EQ(lines[i].substr(0, 2), " L");
          EXPECT_GT(part, 0) << "a line before its part marker";
          sent.push_back(
              {part, std::stoi(lines[i].substr(2), nullptr, 16), lines[i + 1]});
          // Steps over the data line just taken, whose encoded text could itself begin like a
          // marker.
          ++i;
        }
      }
    }
    return sent;
  }

  TestWorld world_;
  std::unique_ptr<RunContext> run_;
  std::string content_;
};

TEST_F(CorrectionTest, AnswersAReportWithTheMissingLines) {
  writeSource(21740);
  setReport("TEST.ZIP 087 21740", "02\n01A 01B FFF\n03\n000 FFF\n[0]\n00\n");
  ASSERT_EQ(correct(), kSuccess) << run_->errorText;
  EXPECT_EQ(run_->spoolMessageCount, 1);
  const std::vector<std::string> section = {
      "7PLUS correction: TEST.ZIP 21740 087 [1E656000]",
      " P02:",
      " L01A:",
      dataLineAt(content_, (1 * 135 + 26) * 62, 0x1A),
      " L01B:",
      dataLineAt(content_, (1 * 135 + 27) * 62, 0x1B),
      " P03:",
      " L000:",
      dataLineAt(content_, (2 * 135 + 0) * 62, 0),
      " P00:",
  };
  std::string expected =
      "SP USER1@HOMEBBS < HOMEBBS\n"
      "7+ File: TEST.COR\n"
      "\n"
      "Destination: \\TEST.COR\n"
      "7PFrom: KOLVEX@HOMEBBS\n"
      " go_text. TEST.COR\n";
  for (const std::string& line : section) expected += line + "\n";
  expected += crcLine(section) + "\n/EX\n";
  // Compares the complete spool text, so a change to the head, the markers or the order of lines
  // shows here first.
  EXPECT_EQ(world_.spoolText(*run_), expected);
  // The run has to come back with its request still open under the same path, although the
  // correction closes and reopens it for the CRC check.
  EXPECT_EQ(run_->inputPath, "\\msg\\REQUEST.MSG");
  ASSERT_TRUE(run_->input);
}

TEST_F(CorrectionTest, WritesPartNumbersInLowerCaseAndLinesInUpperCase) {
  writeSource(100000);
  setReport("TEST.ZIP 020", "0A\n01A FFF\n00\n");
  ASSERT_EQ(correct(), kSuccess) << run_->errorText;
  const std::vector<SpoolMessage> messages =
      splitMessages(world_.spoolText(*run_));
  ASSERT_EQ(messages.size(), 1u);
  const std::vector<std::string>& lines = messages[0].lines;
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[6], "7PLUS correction: TEST.ZIP 100000 020 [1E656000]");
  EXPECT_EQ(lines[7], " P0a:");
  EXPECT_EQ(lines[8], " L01A:");
  EXPECT_EQ(lines[9], dataLineAt(content_, (9 * 32 + 26) * 62, 0x1A));
}

TEST_F(CorrectionTest, SplitsALargeCorrectionIntoContinuationMessages) {
  for (const bool withDestination : {false, true}) {
    SCOPED_TRACE(withDestination ? "with a destination" : "without");
    SetUp();
    if (withDestination) run_->destination = "\\PUB\\NEW.ZIP";
    // Too small for the eight lines listed, which forces continuation messages.
    run_->partSize = 300;
    writeSource(21740);
    setReport("TEST.ZIP 087 21740",
              "01\n000 001 002 003 004 FFF\n02\n005 006 007 FFF\n[0]\n00\n");
    ASSERT_EQ(correct(), kSuccess) << run_->errorText;
    // Three messages count once, because only the end of the whole correction raises the counter.
    EXPECT_EQ(run_->spoolMessageCount, 1);
    const std::vector<SpoolMessage> messages =
        splitMessages(world_.spoolText(*run_));
    ASSERT_EQ(messages.size(), 3u);
    const std::string dir = withDestination ? "\\PUB\\" : "";
    // The first title takes its name from the destination, but continuations take only its
    // directory and use the report's file name in lower case. The "Destination: " line below
    // ignores the destination altogether.
    EXPECT_EQ(messages[0].lines[1],
              "7+ File: " + (withDestination ? dir + "NEW.COR" : "TEST.COR"));
    EXPECT_EQ(messages[1].lines[1], "7+ File: " + dir + "test.c01");
    EXPECT_EQ(messages[2].lines[1], "7+ File: " + dir + "test.c02");
    for (const SpoolMessage& message : messages) {
      EXPECT_EQ(message.lines[3], "Destination: \\TEST.COR");
    }
    EXPECT_EQ(messages[1].lines[7], " P01:");  // repeated: part 1 goes on
    EXPECT_EQ(messages[2].lines[7], " P02:");
    std::vector<SentLine> expected;
    for (int line = 0; line < 8; ++line) {
      const int part = line < 5 ? 1 : 2;
      expected.push_back(
          {part, line,
           dataLineAt(content_, ((part - 1) * 135 + line) * 62, line)});
    }
    EXPECT_EQ(readCorrection(messages), expected);
  }
}

// A correction sends lines of a file as a request sends the file: a name
// that a request refuses is refused here with the same reply, and a report
// name with a separator or drive is refused before it leads anywhere.
TEST_F(CorrectionTest, RefusesASourceThatARequestRefusesForItsName) {
  // Only the extension of the report's name enters the path. For "A\\B.ZIP" and "C:X.ZIP" that
  // path is the valid, existing TEST.zip, so the refusal has to come from testing the report's
  // name itself.
  const struct {
    const char* title;       // the request path's name
    const char* reportName;  // the report line's file name
    StatusCode status;
    const char* errorText;
  } cases[] = {
      {"TEST.ERR", "TEST.ZIP", kSuccess, ""},
      {"LONGFILENAME.ERR", "X.ZIP", kSettingRefused,
       "\\FILES\\LONGFILENAME.zip is not a DOS 8.3 file name\n"},
      {"TEST.ERR", "X.ZIPPED", kSettingRefused,
       "\\FILES\\TEST.zipped is not a DOS 8.3 file name\n"},
      {"TEST.ERR", "X.A/B", kSettingRefused,
       "\\FILES\\TEST.a/b is not a DOS 8.3 file name\n"},
      {"TEST.ERR", "A\\B.ZIP", kSettingRefused,
       "\\FILES\\TEST.zip is not a DOS 8.3 file name\n"},
      {"TEST.ERR", "C:X.ZIP", kSettingRefused,
       "\\FILES\\TEST.zip is not a DOS 8.3 file name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " for " + c.reportName);
    SetUp();
    // The files with refused names exist as well, so kSettingRefused can't be confused with the
    // answer for a missing file.
    writeSource(21740);
    (void)writeSourceFile(world_, "LONGFILENAME.ZIP", patternBytes(21740, 7));
    (void)writeSourceFile(world_, "TEST.ZIPPED", patternBytes(21740, 7));
    run_->requestPath = std::string("\\FILES\\") + c.title;
    setReport(std::string(c.reportName) + " 087 21740", "01\n001 FFF\n[0]\n00\n");
    EXPECT_EQ(correct(), c.status);
    EXPECT_EQ(run_->errorText, c.errorText);
    // The name is tested before a message is begun, so a refusal leaves the spool empty.
    if (c.status != kSuccess) {
      EXPECT_EQ(world_.spoolText(*run_), "");
    }
  }
}

// Nor does a report reach the server's own files: a stored part is
// answered as a missing file.
TEST_F(CorrectionTest, NeverSendsLinesOfTheServersOwnFiles) {
  // The stored part really exists and its name is a valid 8.3 name, so the answer kFileNotFound
  // comes from the test for the server's own files.
  writeFile(world_.at("store/TEST.P01"), patternBytes(21740, 7));
  run_->requestPath = "\\STORE\\TEST.ERR";
  setReport("TEST.P01 087 21740", "01\n001 FFF\n[0]\n00\n");
  EXPECT_EQ(correct(), kFileNotFound);
  EXPECT_EQ(run_->errorText, "\\STORE\\TEST.p01 Does not exist\n");
  EXPECT_EQ(world_.spoolText(*run_), "");
}

// One small report must not pull more out of a file than its lines: each
// (part, line) goes once, and a line number at or above the lines per part
// (a line of the next part) is passed over; an honest report loses nothing.
TEST_F(CorrectionTest, SendsEachListedLineOnceAndOnlyWithinItsPart) {
  const struct {
    const char* what;
    const char* lists;
    // The (part, line) pairs expected, in order; their number is also the count expected in the
    // log.
    std::vector<std::pair<int, int>> sent;
  } cases[] = {
      {"an honest report", "01\n001 002 FFF\n02\n000 FFF\n[0]\n00\n",
       {{1, 1}, {1, 2}, {2, 0}}},
      {"repeated lines", "01\n001 001 001 002 FFF\n01\n001 FFF\n[0]\n00\n",
       {{1, 1}, {1, 2}}},
      {"lines past the lines per part", "01\n001 087 088 100 FFF\n[0]\n00\n",
       {{1, 1}}},
      {"a part whose every line lies past it", "01\n001 FFF\n02\n087 090 "
       "FFF\n03\n000 FFF\n[0]\n00\n",
       {{1, 1}, {3, 0}}},
      // The file's last line is part 3's line 050; the first line past it
      // ends the correction, and the log counts only what went.
      {"a line past the file's end, listed again",
       "01\n001 FFF\n03\n050 051 051 051 FFF\n[0]\n00\n", {{1, 1}, {3, 80}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    writeSource(21740);
    setReport("TEST.ZIP 087 21740", c.lists);
    ASSERT_EQ(correct(), kSuccess) << run_->errorText;
    std::vector<SentLine> expected;
    for (const auto& [part, line] : c.sent) {
      expected.push_back(
          {part, line,
           dataLineAt(content_, ((part - 1) * 135 + line) * 62, line)});
    }
    EXPECT_EQ(readCorrection(splitMessages(world_.spoolText(*run_))),
              expected);
    // Counts what was sent and not what was listed: the case of repeated lines lists five numbers
    // and counts two.
    EXPECT_EQ(run_->facts.linesMissing, static_cast<int>(c.sent.size()));
  }
}

TEST_F(CorrectionTest, TestsTheSizeOfTheReportLine) {
  // The size is optional and may follow a name between slashes. When present it has to match
  // exactly, one byte more or less being refused; when absent a file of any size will do.
  const struct {
    const char* fields;
    size_t fileSize;
    StatusCode status;
  } cases[] = {
      {"TEST.ZIP 087 12345", 12345, kSuccess},
      {"TEST.ZIP 087 12345", 12346, kInternalFailure},
      {"TEST.ZIP 087 /Test file/ 12345", 12345, kSuccess},
      {"TEST.ZIP 087 /Test file/ 12345", 12344, kInternalFailure},
      {"TEST.ZIP 087", 12346, kSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " for " + std::to_string(c.fileSize));
    SetUp();
    writeSource(c.fileSize);
    setReport(c.fields, "01\n001 FFF\n[0]\n00\n");
    EXPECT_EQ(correct(), c.status);
    if (c.status == kSuccess) {
      const std::vector<SentLine> expected = {
          {1, 1, dataLineAt(content_, 62, 1)}};
      EXPECT_EQ(readCorrection(splitMessages(world_.spoolText(*run_))),
                expected);
    } else {
      EXPECT_EQ(run_->errorText, "Size is not the same\n");
      EXPECT_EQ(world_.spoolText(*run_), "");
    }
  }
}

TEST_F(CorrectionTest, RefusesReportsThatFailTheirCheck) {
  writeSource(21740);
  setReport("TEST.ZIP 087 21740", "02\n01A 01B FFF\n[0]\n00\n");
  std::string changed = readFile(world_.at("msg/REQUEST.MSG"));
  // The new number has the same length and names a line that exists in part 2, so the report stays
  // well formed and only its CRC can give the change away.
  changed.replace(changed.find("01B"), 3, "01C");
  world_.setRequest(*run_, changed);
  EXPECT_EQ(correct(), kInternalFailure);
  EXPECT_EQ(run_->errorText, "Error file has invalid header\n");
  EXPECT_EQ(world_.spoolText(*run_), "");

  SetUp();
  // A letter with no report section gets the same answer as a damaged report.
  world_.setRequest(*run_, "SP KOLVEX < USER2\nTEST.ERR\n\nJust a letter.\n");
  EXPECT_EQ(correct(), kInternalFailure);
  EXPECT_EQ(run_->errorText, "Error file has invalid header\n");
  EXPECT_EQ(world_.spoolText(*run_), "");
}

// The correction's title is made of the destination: one a receiver reads
// as two words is refused; blanks at its end stay.
TEST_F(CorrectionTest, RefusesADestinationHoldingABlank) {
  for (const std::string destination :
       {"\\PUB\\NEW ZIP.ZIP", "\\PUB\\NEW\tZIP.ZIP"}) {
    SetUp();
    writeSource(21740);
    setReport("TEST.ZIP 087 21740", "01\n001 FFF\n[0]\n00\n");
    run_->destination = destination;
    EXPECT_EQ(correct(), kSettingRefused);
    EXPECT_EQ(run_->errorText,
              "Destination " + destination + " holds a blank\n");
    EXPECT_EQ(world_.spoolText(*run_), "");
  }

  // Needs no new source file, since TEST.ZIP from the loop above is still in the world.
  SetUp();
  setReport("TEST.ZIP 087 21740", "01\n001 FFF\n[0]\n00\n");
  // The title is cut at the last dot before ".COR" is added, so the trailing blanks go with the
  // old extension.
  run_->destination = "\\PUB\\NEW.ZIP  ";
  EXPECT_EQ(correct(), kSuccess) << run_->errorText;
  EXPECT_NE(world_.spoolText(*run_).find("7+ File: \\PUB\\NEW.COR\n"),
            std::string::npos)
      << world_.spoolText(*run_);
}

TEST_F(CorrectionTest, AnswersAMissingSourceFileWithFileNotFound) {
  // No source is written here. The path in the reply joins the request's name to the report's
  // extension in lower case.
  setReport("TEST.ARJ 087", "01\n001 FFF\n[0]\n00\n");
  EXPECT_EQ(correct(), kFileNotFound);
  EXPECT_EQ(run_->errorText, "\\FILES\\TEST.arj Does not exist\n");
  EXPECT_EQ(world_.spoolText(*run_), "");
}

TEST_F(CorrectionTest, MovesTheWholeCorrectionToTheNextSpoolFile) {
  run_->messagesPerSpool = 1;
  // One message already counted against a limit of one makes the spool file full, so the
  // correction has to go to the next.
  run_->spoolMessageCount = 1;
  run_->spoolNumber = 1;
  run_->partSize = 100;
  writeSource(21740);
  setReport("TEST.ZIP 087", "01\n000 001 002 FFF\n[0]\n00\n");
  ASSERT_EQ(correct(), kSuccess) << run_->errorText;
  EXPECT_EQ(run_->spoolMessageCount, 1);
  EXPECT_EQ(run_->spoolPath, "\\spool\\MAIL.001");
  const std::vector<SpoolMessage> messages =
      splitMessages(world_.spoolText(*run_));
  // All three messages sit in the new file, and the old one stays empty: a correction is moved as
  // a unit.
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(readCorrection(messages).size(), 3u);
  EXPECT_EQ(readFile(world_.at("spool/MAIL.IMP")), "");
}

// Reports that pass their check but break the layout end the correction
// where the list breaks, as a complete correction.
TEST_F(CorrectionTest, EndsCleanlyOnReportsThatBreakTheLayout) {
  writeSource(21740);
  const std::string line1A = dataLineAt(content_, (135 + 26) * 62, 0x1A);
  const struct {
    const char* name;
    const char* lists;
    const char* tail;
    std::vector<SentLine> firstSent;
  } cases[] = {
      {"no part at all", "00\n", "", {}},
      {"a list without FFF", "02\n01A\n00\n", "", {{2, 0x1A, line1A}}},
      {"FFF then the end", "02\n01A FFF\n03\n00\n", "", {{2, 0x1A, line1A}}},
      {"a line past the end",
       "02\n01A FFF\n03\n7FF FFF\n00\n",
       " stop_text.\n",
       {{2, 0x1A, line1A}}},
      {"a part past the end",
       "02\n01A FFF\n7F\n001 FFF\n00\n",
       "",
       {{2, 0x1A, line1A}}},
      {"an overlong token",
       "02\n01A 0000000000000000000000001A FFF\n00\n",
       "",
       {{2, 0x1A, line1A}, {2, 0, dataLineAt(content_, 135 * 62, 0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    setReport("TEST.ZIP 087 21740", c.lists, c.tail);
    ASSERT_EQ(correct(), kSuccess) << run_->errorText;
    const std::vector<SpoolMessage> messages =
        splitMessages(world_.spoolText(*run_));
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<SentLine> sent = readCorrection(messages);
    // Has to stop the test, because the iterator arithmetic below would run past a shorter vector.
    ASSERT_GE(sent.size(), c.firstSent.size());
    EXPECT_EQ(
        std::vector<SentLine>(sent.begin(), sent.begin() + c.firstSent.size()),
        c.firstSent);
    for (const SentLine& line : sent) {
      EXPECT_LT(((line.part - 1) * 135 + line.line) * 62, 21740);
    }
  }
}

TEST(CorrectionWriteErrors, StopsWithWriteError) {
  TestWorld world;
  writeSourceFile(world, "TEST.ZIP", patternBytes(21740));
  FixedHost host(1 << 20, CalendarDate{1995, 3, 5});
  CapturingConsole console;
  auto reportRun = world.makeRun();
  // Forty lines, numbers 000 to 027 in hexadecimal.
  std::string lists = "01\n";
  for (int line = 0; line < 40; ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%03X ", line);
    lists += number;
  }
  lists += "FFF\n[0]\n00\n";
  writeFile(
      world.at("msg/REPORT.MSG"),
      std::string(kReportHead) + "7PLUS error report: TEST.ZIP 087\n" + lists);
  std::string error;
  ASSERT_EQ(sectionCrc(world.fileSystem(), "\\msg\\REPORT.MSG", "7PLUS error",
                       "00\n", kSectionAppend, 0, &error),
            0);
  int failures = 0;
  // Raises the number of bytes that can be written by 97 each round, so the failure moves through
  // the correction until one round succeeds and ends the loop.
  for (int64_t budget = 0;; budget += 97) {
    SCOPED_TRACE("failing after " + std::to_string(budget) + " bytes");
    (void)world.fileSystem().remove("\\spool\\MAIL.IMP");
    // Wraps the real file system anew each round. The report and source were written without it,
    // so they don't use up the budget.
    FaultFileSystem faults(world.fileSystem());
    faults.failWritesAfter(budget);
    auto run = TestWorld::makeRunOn(faults, host, console);
    // Splits the correction, so that failures also fall into continuation messages and around
    // their CRC lines.
    run->partSize = 1000;
    run->titleDir = "\\";
    run->inputPath = "\\msg\\REPORT.MSG";
    ASSERT_TRUE(openFile(faults, run->inputPath, OpenMode::kRead,
                         Translation::kText, 512, &run->input)
                    .ok());
    const StatusCode status = encodeFile(*run, "\\FILES\\TEST.ERR");
    if (status == kSuccess) break;
    ASSERT_EQ(status, kWriteError) << run->errorText;
    // The correction cut short is taken back whole.
    (void)closeSpool(*run);
    // A correction that fails partway may leave nothing behind, however many of its messages were
    // already written.
    EXPECT_EQ(readFile(world.at("spool/MAIL.IMP")), "");
    ++failures;
  }
  // The budgets from 0 to 2910 are 31 steps, all below 3000 bytes, so each of them has to fail.
  EXPECT_GT(failures, 30);  // the correction is over 3000 bytes
}

}  // namespace
}  // namespace kolvex::testing
