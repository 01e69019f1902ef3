/*
 * Runs joinParts on uploads that PartBuilder makes and the cases store as files, then checks the
 * status, the error text, the decoded file, the spool and what is left in storage. JoinPartsTest
 * holds one three-part upload; a case alters it through parts_ first and stores it afterwards,
 * since the join reads the stored text and not the builder. Several tables take a FreshWorld for
 * each row, because a join deletes parts and leaves decoded files that would change the next row's
 * result. The cases call joinParts directly and not joinUpload, so stored correction files are not
 * applied here, only cleaned up.
 */
#include "decoder/joiner.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "decoder/decoder_test_util.h"
#include "platform/dos_path.h"

namespace kolvex::testing {
namespace {

constexpr int kLines = 8;  // lines per part in most cases: small parts

class JoinPartsTest : public DecoderTest {
 protected:
  // A file of three parts: 8, 8 and 4 lines, the last one 10 bytes short.
  JoinPartsTest()
      : bytes_(randomBytes(2 * kLines * 62 + 3 * 62 + 52, 7)),
        parts_(bytes_, "TEST.ZIP", kLines, partTime()) {}

  // joinParts keeps just the file name of this path: the directory is dropped and the part is
  // looked up in the storage directory. The extension .P01 makes it a join that starts at
  // TEST.P01.
  StatusCode join() { return joinParts(run(), "\\FILES\\TEST.P01"); }

  // 1230 bytes at 62 a line: parts 1 and 2 take 8 * 62 = 496 bytes each, and the remaining 238
  // fill three lines and 52 bytes of a fourth.
  std::string bytes_;
  // Line arguments of the builder are indexes into a part's text: 0 is the header, data line n
  // stands at n + 1, and the footer comes last. Reports count data lines from 000, so index 2
  // shows up as 001.
  PartBuilder parts_;
};

TEST_F(JoinPartsTest, JoinsPartsAndDeletesTheUploadsFiles) {
  storeAll(parts_);
  for (const char* name : {"TEST.SRV", "TEST.COR", "TEST.C01", "TEST.C02"}) {
    // The content does not matter: a join started at .P01 never opens these files, and
    // deleteUploadFiles removes them by name.
    storeText(name, "x\n");
  }
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(fileTimeOf(at("files/test.zip")), partTime());
  EXPECT_EQ(storeNames(), "");
  EXPECT_EQ(fileNames(), "test.zip");
  EXPECT_EQ(spool(), "");
}

// A continuation lost on the way leaves a gap in the numbered corrections;
// those after it belong to the joined upload all the same, and go with it,
// as do the records of who sent it and the lines held for it.
TEST_F(JoinPartsTest, DeletesTheCorrectionsPastAGapAndTheUploadsRecords) {
  storeAll(parts_);
  for (const char* name :
       {"TEST.COR", "TEST.C02", "TEST.C03", "TEST.UPL", "TEST.HLD"}) {
    storeText(name, "x\n");
  }
  // The record of another upload shows that the cleanup goes by the joined upload's name and does
  // not sweep up every .UPL file.
  storeText("OTHER.UPL", "x\n");
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(storeNames(), "OTHER.UPL");
}

// The name is taken, so the walk first chooses a numbered one; finishJoin then finds the upload
// newer, replaces the old file and sets renameCount back to 0. That is why the status is 0 and no
// test.001 is left.
TEST_F(JoinPartsTest, ReplacesAnOlderFileOfTheSameName) {
  storeAll(parts_);
  writeFile(at("files/test.zip"), "old");
  setFileTimeOf(at("files/test.zip"), packFileTime({1990, 1, 1, 0, 0, 0}));
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(fileNames(), "test.zip");
}

TEST_F(JoinPartsTest, KeepsNumberedNameWhenTheFileThereIsNewerOrSame) {
  // The status is -(kRenamedBase + renameCount), so it tells the number used: -25 for test.001,
  // and -26 for test.002 when test.001 is taken as well. An equal time stamp does not count as
  // newer. These negative values still mean that the file was written.
  const struct {
    FileTime existing;
    bool oneNumberTaken;
    StatusCode status;
    const char* output;
    const char* names;
  } cases[] = {
      {partTime(), false, -25, "test.001", "test.001 test.zip"},
      {packFileTime({2000, 1, 1, 0, 0, 0}), false, -25, "test.001",
       "test.001 test.zip"},
      {partTime(), true, -26, "test.002", "test.001 test.002 test.zip"},
  };
  for (const auto& c : cases) {
    FreshWorld fresh;
    fresh.storeAll(parts_);
    writeFile(fresh.world.at("files/test.zip"), "old");
    setFileTimeOf(fresh.world.at("files/test.zip"), c.existing);
    if (c.oneNumberTaken) writeFile(fresh.world.at("files/test.001"), "older");
    EXPECT_EQ(joinParts(*fresh.run, "TEST.P01"), c.status) << c.output;
    EXPECT_EQ(fresh.run->errorText, "Newer or same file exist\n");
    EXPECT_EQ(readFile(fresh.world.at("files/") + c.output), bytes_);
    EXPECT_EQ(readFile(fresh.world.at("files/test.zip")), "old");
    EXPECT_EQ(listNames(fresh.world.at("files")), c.names);
  }
}

// A time stamp more than two days after the server's clock (here noon UTC
// of 1995-03-05) proves no newer version: an upload so dated lands under a
// numbered name, and a file so dated gives way to any upload.
TEST_F(JoinPartsTest, ATimeStampFromTheFutureIsNoNewerVersion) {
  const FileTime farAhead = packFileTime({2030, 1, 1, 0, 0, 0});
  // Three days and one hour after the clock set below, so past the two-day allowance; aDayAhead,
  // 24 hours after it, stays within. The stamps are chosen around that limit, so moving the clock
  // means moving them too.
  const FileTime threeDaysAhead = packFileTime({1995, 3, 8, 13, 0, 0});
  const FileTime aDayAhead = packFileTime({1995, 3, 6, 12, 0, 0});
  const FileTime older = packFileTime({1995, 3, 1, 0, 0, 0});
  const struct {
    const char* what;
    FileTime upload;
    FileTime existing;
    StatusCode status;
    const char* errorText;
    const char* placed;  // where the upload's bytes are
  } cases[] = {
      {"a forged stamp over a public file", farAhead, older, -25,
       "Newer or same file exist\n", "test.001"},
      {"three days ahead over a public file", threeDaysAhead, older, -25,
       "Newer or same file exist\n", "test.001"},
      {"an honest update over a file dated far ahead", partTime(), farAhead, 0,
       "", "test.zip"},
      {"an honest update over a file three days ahead", partTime(),
       threeDaysAhead, 0, "", "test.zip"},
      {"a day ahead is a clock off, and newer", aDayAhead, older, 0, "",
       "test.zip"},
      {"an honest update over an older file", partTime(), older, 0, "",
       "test.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshWorld fresh;
    fresh.world.host().setFileClockTime(noonUtc({1995, 3, 5}));
    fresh.storeAll(PartBuilder(bytes_, "TEST.ZIP", kLines, c.upload));
    writeFile(fresh.world.at("files/test.zip"), "old");
    setFileTimeOf(fresh.world.at("files/test.zip"), c.existing);
    EXPECT_EQ(joinParts(*fresh.run, "TEST.P01"), c.status);
    EXPECT_EQ(fresh.run->errorText, c.errorText);
    EXPECT_EQ(readFile(fresh.world.at("files/") + c.placed), bytes_);
    if (c.status != 0) {
      // A numbered name leaves the file in place untouched, and the reason noted for the run must
      // name the time stamp, since the error text is the same as for an ordinary older upload.
      EXPECT_EQ(readFile(fresh.world.at("files/test.zip")), "old");
      EXPECT_NE(fresh.run->facts.why.find("more than two days"),
                std::string::npos);
    }
  }
}

TEST_F(JoinPartsTest, MissingLinesSendAReportAndKeepTheParts) {
  parts_.dropLine(2, kLines);  // the last two data lines of part 2
  parts_.dropLine(2, kLines - 1);
  storeAll(parts_);
  // Sending a report counts as success: finishJoin returns 0 after discarding the work file, so
  // only the missing output and the parts still stored tell this from a finished join.
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(fileNames(), "");
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02 TEST.P03 test.SRV");
  const std::string report = spool();
  // The text runs from the part number to the closing FFF, so a further line number listed for
  // part 2 would break the match.
  EXPECT_NE(report.find("\n02\n006 007 FFF\n["), std::string::npos) << report;
}

TEST_F(JoinPartsTest, PartWithEveryLineDamagedIsReportedWhole) {
  // Part 3 has just four data lines, at indexes 1 to 4, so the report has to list 000 to 003
  // although not one line of the part could be used.
  for (int line = 1; line <= 4; ++line) {
    parts_.damageChar(3, line, 10, ' ');
    parts_.damageChar(3, line, 20, ' ');  // two changes: beyond repair
  }
  storeAll(parts_);
  ASSERT_EQ(join(), 0);
  EXPECT_NE(spool().find("\n03\n000 001 002 003 FFF\n"), std::string::npos);
  EXPECT_EQ(fileNames(), "");
}

TEST_F(JoinPartsTest, RepeatedAndEarlierLinesAreIgnored) {
  auto& lines = parts_.lines(1);
  lines.insert(lines.begin() + 4, lines[3]);  // line 2 twice
  lines.insert(lines.begin() + 7, lines[1]);  // line 0 after line 4
  storeAll(parts_);
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
}

// A line of part 2 that strayed into part 3 is not taken for part 3's
// line of its number: with part 3's own lines there, the file is joined
// whole and nothing is reported; with them lost, the report names them and
// the line of the stray's number, and no file is written.
TEST_F(DecoderTest, ALineStrayedFromAnotherPartIsNotTakenForThisPartsOwn) {
  std::string lost = "7PLUS error report: TEST.ZIP 064 21071\n03\n";
  // Reports give line numbers as three hex digits, so this adds the 16 numbers 03B to 04A, each
  // followed by a space.
  for (int line = 0x3B; line <= 0x4A; ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%03X ", line);
    lost += number;
  }
  lost += "FFF\n[";
  const struct {
    bool lostAfterIt;
    std::string report;  // in the spool; empty when none is sent
    const char* files;
  } cases[] = {
      {false, "", "test.zip"},
      {true, lost, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lostAfterIt ? "lost" : "there");
    FreshWorld fresh;
    const PartBuilder parts = partsWithAStrayLine(c.lostAfterIt);
    fresh.storeAll(parts);
    ASSERT_EQ(joinParts(*fresh.run, "\\FILES\\TEST.P01"), 0)
        << fresh.run->errorText;
    EXPECT_EQ(fresh.names("files"), c.files);
    if (c.report.empty()) {
      // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
      // strings.
      EXPECT_TRUE(readFile(fresh.world.at("files/test.zip")) == parts.bytes())
          << "the joined file differs";
      EXPECT_EQ(fresh.world.spoolText(*fresh.run), "");
    } else {
      const std::string report = fresh.world.spoolText(*fresh.run);
      EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
  }
}

TEST_F(JoinPartsTest, DamagedLinesThatRepairCoversAreRestored) {
  // No line is hit twice, because a single changed, lost or extra character is what repair can
  // undo. The columns cover the start, middle and end of a line, and the last row hits the file's
  // short final line.
  const struct {
    int part;
    int line;
    char kind;  // c changed, l lost, x extra
    int column;
  } cases[] = {{1, 1, 'c', 0},  {1, 3, 'c', 31}, {1, 5, 'c', 63},
               {1, 7, 'c', 66}, {2, 1, 'l', 0},  {2, 3, 'l', 40},
               {2, 5, 'l', 66}, {2, 7, 'x', 0},  {3, 1, 'x', 33},
               {3, 3, 'x', 67}, {3, 4, 'c', 12}};
  for (const auto& c : cases) {
    if (c.kind == 'c') parts_.damageChar(c.part, c.line, c.column, ' ');
    if (c.kind == 'l') parts_.deleteChar(c.part, c.line, c.column);
    if (c.kind == 'x') parts_.insertChar(c.part, c.line, c.column, 'q');
  }
  parts_.damageChar(1, 0, 9, '7');   // part number 001 read as 071
  // Index 5 is one header and four data lines further on, hence the footer of the short last part.
  parts_.damageChar(3, 5, 40, 'Z');  // in the footer
  storeAll(parts_);
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(spool(), "");
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(fileTimeOf(at("files/test.zip")), partTime());
}

TEST_F(JoinPartsTest, LinesBeyondRepairAreReported) {
  parts_.damageChar(1, 2, 3, '!');  // two changed characters
  parts_.damageChar(1, 2, 50, '!');
  parts_.damageChar(1, 4, 65, '!');  // a changed check character...
  parts_.damageChar(1, 4, 67, '!');  // ...and line check character
  parts_.deleteChar(2, 3, 10);       // two lost characters
  parts_.deleteChar(2, 3, 20);
  storeAll(parts_);
  ASSERT_EQ(join(), 0);
  const std::string report = spool();
  EXPECT_NE(report.find("\n01\n001 003 FFF\n02\n002 FFF\n["), std::string::npos)
      << report;
  EXPECT_EQ(fileNames(), "");
}

TEST_F(JoinPartsTest, PartsAreFoundWhateverTheCaseOfTheirNames) {
  for (int part = 1; part <= parts_.partCount(); ++part) {
    // The walk asks for upper-case names, so both opening the parts and deleting them afterwards
    // depend on the file system matching names without regard to case.
    storeText(lowerCase(parts_.partFileName(part)), parts_.partText(part));
  }
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(storeNames(), "");
}

TEST_F(JoinPartsTest, FooterWithoutTimeStampGivesTime1980) {
  // All three footers lose their stamp, since one stamp in any part would be enough to date the
  // file. The walk's footerTime then stays 0, which comes out as the first moment of 1980.
  for (int part = 1; part <= 3; ++part) {
    auto& lines = parts_.lines(part);
    lines.back() =
        framedLine(" stop_7+. (TEST.P0" + std::to_string(part) + "/03)");
  }
  storeAll(parts_);
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(fileTimeOf(at("files/test.zip")),
            packFileTime({1980, 1, 1, 0, 0, 0}));
}

TEST_F(JoinPartsTest, LaterFooterGivesTheTimeWhenTheFirstHasNone) {
  // A footer without a stamp is no conflict between versions: part 1 is accepted and the stamp is
  // taken from a later part.
  parts_.lines(1).back() = framedLine(" stop_7+. (TEST.P01/03)");
  storeAll(parts_);
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(fileTimeOf(at("files/test.zip")), partTime());
}

// A part left over from another sending of a file of the same name and size
// carries another time stamp: the parts are not joined into a mixed file.
TEST_F(JoinPartsTest, PartsOfAnotherVersionAreNotJoined) {
  // Only the stamp differs; the header of part 3 still agrees with part 1, so the header checks
  // alone would let this part through.
  parts_.lines(3).back() =
      footerLine("TEST.P03/03", packFileTime({1999, 9, 9, 9, 9, 8}));
  storeAll(parts_);
  EXPECT_EQ(join(), -7);
  EXPECT_EQ(run().errorText,
            "Parts of TEST.ZIP are from different versions of the file, "
            "Please resend it\n");
  // Parts 1 and 2 pass before the stop at part 3, so the empty directory also shows that the work
  // file was removed.
  EXPECT_EQ(fileNames(), "");
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02 TEST.P03");
}

TEST_F(JoinPartsTest, HeaderThatDiffersFromPartOneIsCorrupted) {
  // The right header for part 2 is {2, 3, "TEST.ZIP", 1230, 512, 8}. Each row changes one field of
  // it: name, size, lines per part, part count and block length (448 for 512). A row with two
  // wrong fields would no longer show which check caught it.
  const HeaderFields cases[] = {
      {2, 3, "OTHER.ZIP", long(bytes_.size()), kLines * 64, kLines},
      {2, 3, "TEST.ZIP", long(bytes_.size()) + 1, kLines * 64, kLines},
      {2, 3, "TEST.ZIP", long(bytes_.size()), kLines * 64, kLines + 1},
      {2, 4, "TEST.ZIP", long(bytes_.size()), kLines * 64, kLines},
      {2, 3, "TEST.ZIP", long(bytes_.size()), (kLines - 1) * 64, kLines},
  };
  for (const HeaderFields& header : cases) {
    // A copy for each row keeps the altered header out of parts_.
    PartBuilder parts = parts_;
    parts.lines(2)[0] = headerLine(header);
    FreshWorld fresh;
    fresh.storeAll(parts);
    EXPECT_EQ(joinParts(*fresh.run, "TEST.P01"), -7) << header.name;
    EXPECT_EQ(fresh.run->errorText,
              "Corrupted header, Please resend test.P02\n");
    EXPECT_EQ(listNames(fresh.world.at("files")), "");
    EXPECT_EQ(listNames(fresh.world.at("store")), "TEST.P01 TEST.P02 TEST.P03");
  }
}

TEST_F(JoinPartsTest, LastPartMustCarryTheBlockLengthOfTheRemainingBytes) {
  // The last part holds 238 bytes, which take 4 lines of 64 characters, so its block length must
  // be 256. The 512 given here is right for parts 1 and 2 only.
  parts_.lines(3)[0] =
      headerLine({3, 3, "TEST.ZIP", long(bytes_.size()), kLines * 64, kLines});
  storeAll(parts_);
  EXPECT_EQ(join(), -7);
  EXPECT_EQ(run().errorText, "Corrupted header, Please resend test.P03\n");
}

TEST_F(JoinPartsTest, PartWithAnotherPartNumberStopsTheWalk) {
  // The block length 4 * 64 is the right one for the last part, so the part number 4 in the file
  // TEST.P03 is the only thing wrong.
  parts_.lines(3)[0] =
      headerLine({4, 3, "TEST.ZIP", long(bytes_.size()), 4 * 64, kLines});
  storeAll(parts_);
  EXPECT_EQ(join(), -12);
  EXPECT_EQ(run().errorText, "The faulting part is P03");
  EXPECT_EQ(fileNames(), "");
}

TEST_F(JoinPartsTest, StopsAfterTheReportWasBegunEndTheReportAtOnce) {
  // The lost line in part 1 begins the report, and the false size in part 2's header then stops
  // the walk while that report is still open.
  parts_.dropLine(1, 2);
  parts_.lines(2)[0] = headerLine({2, 3, "TEST.ZIP", 1, kLines * 64, kLines});
  storeAll(parts_);
  EXPECT_EQ(join(), -7);
  const std::string text = spool();
  // The end of the spool is checked, not just its content: stopWalk closes the report right after
  // the lines of part 1. A report that runs to its normal end has a line starting with "[" after
  // FFF.
  EXPECT_TRUE(text.ends_with("\n01\n001 FFF\n\n/EX\n")) << text;
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02 TEST.P03");
}

TEST_F(JoinPartsTest, MissingPartsAndHeadersStopTheWalk) {
  // A null field leaves that step out: a row either removes a part or overwrites part 2. Part 1 is
  // named by its path when it cannot be opened, while later parts are named by the header's base
  // name in lower case.
  const struct {
    const char* removed;
    const char* p02Text;
    StatusCode status;
    const char* errorText;
  } cases[] = {
      {"TEST.P01", nullptr, -7, "Could not open \\store\\TEST.P01\n"},
      {"TEST.P02", nullptr, -7, "Part test.P02 missing"},
      {nullptr, "no header here\n", -7,
       "No starting line found in part test.P02"},
      {nullptr, " go_7+. 002 of 003 TEST.ZIP 0001200 0200 008 (7PLUS v2.0)\n",
       -6, "Please resend file test.P02 "},
  };
  for (const auto& c : cases) {
    FreshWorld fresh;
    fresh.storeAll(parts_);
    if (c.removed)
      std::remove(fresh.world.at(std::string("store/") + c.removed).c_str());
    if (c.p02Text) writeFile(fresh.world.at("store/TEST.P02"), c.p02Text);
    EXPECT_EQ(joinParts(*fresh.run, "TEST.P01"), c.status) << c.errorText;
    EXPECT_EQ(fresh.run->errorText, c.errorText);
    EXPECT_EQ(listNames(fresh.world.at("files")), "");
  }
}

TEST_F(DecoderTest, WalkStopsAt256Parts) {
  // 300 parts of one line each; 255 are stored.
  const std::string bytes = randomBytes(300 * 62, 3);
  // The suffix has two hex digits up to .PFF, which is part 255. Each part carries one line of 62
  // bytes, so its block length is 64.
  for (int part = 1; part <= 255; ++part) {
    char name[16];
    std::snprintf(name, sizeof name, "BIG.P%02X", part);
    storeText(name, headerLine({part, 300, "BIG.BIN", 300 * 62, 64, 1}) + "\n" +
                        dataLine(bytes.substr((part - 1) * 62, 62), 0) + "\n" +
                        footerLine("BIG", 0) + "\n");
  }
  // The marker text must survive: this stop returns -3 and leaves errorText alone, whereas a part
  // that is merely missing gives -7 and a message.
  run().errorText = "before";
  EXPECT_EQ(joinParts(run(), "BIG.P01"), -3);
  EXPECT_EQ(run().errorText, "before");
  EXPECT_EQ(fileNames(), "");
}

TEST_F(DecoderTest, OnePartUploadStoredAsP01IsJoinedAndKept) {
  const std::string bytes = randomBytes(500, 5);
  // 500 bytes need 9 lines, far below the limit of 0x87 (135) lines a part, so the upload is a
  // single part.
  PartBuilder parts(bytes, "ONE.TXT", 0x87, partTime());
  ASSERT_EQ(parts.partCount(), 1);
  storeText("ONE.P01", parts.partText(1));
  storeText("ONE.7PL", parts.partText(1));
  ASSERT_EQ(joinParts(run(), "ONE.P01"), 0) << run().errorText;
  EXPECT_EQ(decoded("one.txt"), bytes);
  // With a part count of 1, deleteUploadFiles removes ONE.7PL and does not look for a .P01 file,
  // so the one the walk started from stays.
  EXPECT_EQ(storeNames(), "ONE.P01");
}

TEST_F(DecoderTest, WithoutExtensionTheWalkStartsAtTheOnePartFile) {
  const std::string bytes = randomBytes(100, 6);
  PartBuilder parts(bytes, "ONE.TXT", 0x87, partTime());
  storeText("ONE.7PL", parts.partText(1));
  // joinUpload ends with such a call, giving the bare stem. The walk starts at .7PL only because
  // that file exists; otherwise it would look for ONE.P01.
  ASSERT_EQ(joinParts(run(), "ONE"), 0) << run().errorText;
  EXPECT_EQ(decoded("one.txt"), bytes);
  EXPECT_EQ(storeNames(), "");
}

TEST_F(DecoderTest, UnsafeHeaderNamesAreRefused) {
  for (const char* name : {"../EVIL.ZIP", "..\\EVIL.ZIP", "/ETC/EVIL",
                           "C:EVIL.ZIP", "A..B", ".ZIP", "7PJOIN.$$$"}) {
    // A world of its own for each name, so that the listings below show what this name alone
    // caused.
    TestWorld world;
    auto run = world.makeRun();
    run->titleDir = "\\";
    writeFile(world.at("store/EVIL.7PL"),
              headerLine({1, 1, name, 62, 64, 1}) + "\n" +
                  dataLine(std::string(62, 'x'), 0) + "\n" +
                  footerLine("EVIL.7PL", partTime()) + "\n");
    EXPECT_EQ(joinParts(*run, "EVIL.7PL"), -7) << name;
    EXPECT_EQ(run->errorText, "Unsafe file name in header of EVIL.7PL\n");
    // The whole root is listed because a name with a directory or drive in it could put the file
    // outside the file directory.
    EXPECT_EQ(listNames(world.root()), "files msg spool store") << name;
    EXPECT_EQ(listNames(world.at("files")), "") << name;
    EXPECT_EQ(listNames(world.at("store")), "EVIL.7PL") << name;
  }
}

// A level-1 user without a directory reaches the whole file system, so a
// title's directory can aim a join at the server's own files: a newer
// kolvex.cfg with a user line of the sender's, or mail.001 that Quendel
// would take for the next spool file. Such a join is refused before
// anything is written; the same upload to an ordinary path is joined.
TEST(JoinOwnFiles, NoJoinWritesTheServersOwnFiles) {
  const struct {
    const char* titleDir;
    const char* headerName;
    const char* target;  // the host path it would write, below the world
  } attacks[] = {
      {"\\", "kolvex.cfg", "kolvex.cfg"},
      {"/", "KOLVEX.CFG", "kolvex.cfg"},
      {"C:\\", "Kolvex.Cfg", "kolvex.cfg"},
      {"\\", "QUENDEL.CFG", "QUENDEL.CFG"},
      {"\\", "kolvex.gst", "kolvex.gst"},
      {"\\spool\\", "mail.001", "spool/mail.001"},
      {"/SPOOL/", "MAIL.IMP", "spool/MAIL.IMP"},
      {"\\spool\\", "mail.lck", "spool/mail.lck"},
      {"\\store\\", "other.txt", "store/other.txt"},
  };
  // 24 bytes fit on one data line, so the upload is a single part and partFileName(1) names all of
  // it.
  const std::string bytes = "7PUSER USER1 ABCDEFGHIJ\n";
  for (const auto& c : attacks) {
    SCOPED_TRACE(c.headerName);
    FreshWorld fresh;
    RunContext& run = *fresh.run;
    // Without a file directory the title's directory counts from the root, which is how the
    // targets in the table come within reach.
    run.fileDirectory.clear();
    run.titleDir = c.titleDir;
    // kolvex.cfg in place, older than the upload, which would replace it.
    writeFile(fresh.world.at("kolvex.cfg"), "settings\n");
    setFileTimeOf(fresh.world.at("kolvex.cfg"),
                  packFileTime({1990, 1, 1, 0, 0, 0}));
    // "(none)" stands for a file that is not there, so one comparison catches both a file newly
    // created and one overwritten.
    const std::string before = fileExists(fresh.world.at(c.target))
                                   ? readFile(fresh.world.at(c.target))
                                   : "(none)";
    const PartBuilder parts(bytes, c.headerName, kLines, partTime());
    fresh.storeAll(parts);
    EXPECT_EQ(joinParts(run, parts.partFileName(1)), -7);
    EXPECT_EQ(run.errorText, "Unsafe file name in header of " +
                                 parts.partFileName(1) + "\n");
    // Status and error text are the same as for a malformed name, so only this reason proves that
    // the check on the target path refused the join.
    EXPECT_NE(run.facts.why.find("one of the server's own files"),
              std::string::npos)
        << run.facts.why;
    EXPECT_EQ(fileExists(fresh.world.at(c.target))
                  ? readFile(fresh.world.at(c.target))
                  : "(none)",
              before);
    EXPECT_EQ(readFile(fresh.world.at("kolvex.cfg")), "settings\n");
    EXPECT_EQ(listNames(fresh.world.root()), "files kolvex.cfg msg spool store");
    EXPECT_EQ(fresh.names("spool"), "MAIL.IMP");
    EXPECT_EQ(fresh.names("store"), parts.partFileName(1));
  }
  // The same upload from a level-1 user to an ordinary path.
  const struct {
    const char* titleDir;
    const char* headerName;
    const char* written;
  } honest[] = {
      {"\\", "notes.txt", "notes.txt"},
      {"\\files\\", "KOLVEX.CFG", "files/kolvex.cfg"},
      {"/spool/", "other.txt", "spool/other.txt"},
  };
  for (const auto& c : honest) {
    SCOPED_TRACE(c.headerName);
    FreshWorld fresh;
    fresh.run->fileDirectory.clear();
    fresh.run->titleDir = c.titleDir;
    const PartBuilder parts(bytes, c.headerName, kLines, partTime());
    fresh.storeAll(parts);
    EXPECT_EQ(joinParts(*fresh.run, parts.partFileName(1)), 0)
        << fresh.run->errorText;
    EXPECT_EQ(readFile(fresh.world.at(c.written)), bytes);
    EXPECT_EQ(fresh.names("store"), "");
  }
}

TEST_F(JoinPartsTest, DecodedFileGoesToTheTitlesDirectory) {
  makeDirectory(at("files/sub"));
  // Upper case and mixed separators on purpose: the title's directory has to lead to files/sub all
  // the same, below the file directory that is still set here.
  run().titleDir = "\\SUB/";
  storeAll(parts_);
  ASSERT_EQ(join(), 0) << run().errorText;
  EXPECT_EQ(readFile(at("files/sub/test.zip")), bytes_);
}

}  // namespace
}  // namespace kolvex::testing
