/*
 * Runs correction uploads against real files in a test world and checks what they leave behind:
 * the patched parts, the joined file, the spool text and leftover work files. Most tests damage a
 * PartBuilder's parts in memory, store them, store a correction text and upload it. Some call
 * joinParts directly with inputPath set, so that they can put a logging or failing file system
 * underneath. The damage must be done before storeAll, because that call writes the parts as they
 * stand at that moment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "decoder/decoder_test_util.h"
#include "decoder/joiner.h"
#include "platform/fault_file_system.h"

namespace kolvex::testing {
namespace {

// In headers and reports this count appears as three hex digits, so 10 lines per part is written
// 00A.
constexpr int kLines = 10;

class CorrectionWalkTest : public DecoderTest {
 protected:
  // Three parts of 10, 10 and 5 lines.
  CorrectionWalkTest()
      : bytes_(randomBytes(25 * 62 - 7, 21)),
        parts_(bytes_, "TEST.ZIP", kLines, partTime()) {}

  // Uploads `name` (already stored) the way the driver hands it on.
  StatusCode upload(const std::string& name) {
    return joinUpload(run(), "\\FILES\\" + name);
  }

  // Declared before parts_, which is built from it: members are initialised in the order of
  // declaration.
  std::string bytes_;
  PartBuilder parts_;
};

TEST_F(CorrectionWalkTest, CompleteCorrectionIsAppliedAndTheFileJoined) {
  parts_.dropLine(1, 3);
  parts_.damageChar(2, 5, 10);
  parts_.damageChar(2, 5, 11);
  parts_.dropLine(3, 5);
  storeAll(parts_);
  ASSERT_EQ(upload("TEST.P03"), 0);
  const std::string report = spool();
  EXPECT_NE(report.find("\n01\n002 FFF\n02\n004 FFF\n03\n004 FFF\n"),
            std::string::npos)
      << report;

  // These pairs are part and data line, the same numbers that the report above gave.
  storeText("TEST.COR", parts_.correctionText({{1, 2}, {2, 4}, {3, 4}}));
  // Removes the first report from the spool file as well, so the empty spool expected below shows
  // that the second run wrote nothing.
  nextRun();
  ASSERT_EQ(upload("TEST.COR"), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(fileTimeOf(at("files/test.zip")), partTime());
  EXPECT_EQ(storeNames(), "");
  EXPECT_EQ(spool(), "");
}

// The correction fills part 1's gap but not part 3's. In the expected text 03 follows the report
// line directly and the time stamp's bracket follows FFF, so no other part may be listed.
TEST_F(CorrectionWalkTest, IncompleteCorrectionFileIsFollowedByANewReport) {
  parts_.dropLine(1, 3);
  parts_.dropLine(3, 5);
  storeAll(parts_);
  storeText("TEST.COR", parts_.correctionText({{1, 2}}));
  ASSERT_EQ(upload("TEST.COR"), 0) << run().errorText;
  const std::string report = spool();
  EXPECT_NE(
      report.find("7PLUS error report: TEST.ZIP 00A 1543\n03\n004 FFF\n["),
      std::string::npos)
      << report;
  EXPECT_EQ(fileNames(), "");
  EXPECT_NE(stored("TEST.P01").find(parts_.lines(1)[3]), std::string::npos);
}

// Same gaps and same correction as in the test before, but under a numbered name. No report goes
// out, and the correction stays in the store beside the parts.
TEST_F(CorrectionWalkTest, IncompleteNumberedCorrectionWaitsSilently) {
  parts_.dropLine(1, 3);
  parts_.dropLine(3, 5);
  storeAll(parts_);
  const std::string line2 = parts_.lines(1)[3];
  storeText("TEST.C01", parts_.correctionText({{1, 2}}));
  ASSERT_EQ(upload("TEST.C01"), 0) << run().errorText;
  EXPECT_EQ(spool(), "");
  EXPECT_EQ(fileNames(), "");
  EXPECT_NE(stored("TEST.P01").find(line2), std::string::npos);
  EXPECT_EQ(storeNames(), "TEST.C01 TEST.P01 TEST.P02 TEST.P03");
}

// Only TEST.C01 is uploaded, yet part 1's line is in TEST.COR alone. The file can be whole only if
// one upload applies both, and the empty store shows that both are removed after the join.
TEST_F(CorrectionWalkTest, CorrectionFilesAreAppliedInTurn) {
  parts_.dropLine(1, 3);
  parts_.dropLine(3, 5);
  storeAll(parts_);
  storeText("TEST.COR", parts_.correctionText({{1, 2}}));
  storeText("TEST.C01", parts_.correctionText({{3, 4}}));
  ASSERT_EQ(upload("TEST.C01"), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(storeNames(), "");
  EXPECT_EQ(spool(), "");
}

TEST_F(CorrectionWalkTest, CorrectionWithBadCrcChangesNoPart) {
  parts_.dropLine(1, 3);
  storeAll(parts_);
  std::string correction = parts_.correctionText({{1, 2}});
  const size_t crc = correction.find("CRC ");
  // Picks a digit that differs from the present one whatever that is: 1 becomes 2, and anything
  // else becomes 1.
  correction[crc + 4] = correction[crc + 4] == '1' ? '2' : '1';
  const std::string before = stored("TEST.P01");

  storeText("TEST.C01", correction);
  EXPECT_EQ(upload("TEST.C01"), -7);
  EXPECT_EQ(run().errorText, "\\store\\TEST.C01 Contains CRC errors\n");
  EXPECT_EQ(stored("TEST.P01"), before);
  EXPECT_EQ(spool(), "");

  // As NAME.COR the join follows, and its report is the result.
  std::remove(at("store/TEST.C01").c_str());
  // The same damaged text as before, now under the name that is followed by a join. The result
  // becomes 0 and part 1's gap is reported, while the part itself still has its old bytes.
  storeText("TEST.COR", correction);
  nextRun();
  EXPECT_EQ(upload("TEST.COR"), 0);
  EXPECT_NE(spool().find("\n01\n002 FFF\n"), std::string::npos);
  EXPECT_EQ(stored("TEST.P01"), before);
}

// Only NAME.COR is followed by the join whatever it gave; an extension that
// merely begins with .COR is a correction like NAME.Cnn, and its failure is
// the answer.
TEST_F(DecoderTest, ExtensionBeginningWithCorIsNotTakenForCor) {
  // 300 bytes make five lines, fewer than 0x87, so this is a one-part upload stored whole as
  // TEST.7PL. A join would succeed and write a file, so the empty file directory below proves that
  // none ran.
  PartBuilder parts(randomBytes(300, 9), "TEST.ZIP", 0x87, partTime());
  storeAll(parts);
  storeText("TEST.CORX", " go_text. TEST.CORX\njunk\n");
  EXPECT_EQ(joinUpload(run(), "\\FILES\\TEST.CORX"), -7);
  EXPECT_EQ(run().errorText, "\\store\\TEST.CORX Contains CRC errors\n");
  EXPECT_EQ(fileNames(), "");
  EXPECT_EQ(storeNames(), "TEST.7PL TEST.CORX");
}

TEST_F(CorrectionWalkTest, CorrectionOfAnotherSizeStops) {
  parts_.dropLine(1, 3);
  storeAll(parts_);
  const std::string correction = parts_.correctionText({{1, 2}});
  // Cuts the text down to the section that the CRC covers, from the 7PLUS line up to the CRC line,
  // so that the size can be changed and a fitting CRC put after it.
  std::string body = correction.substr(correction.find("7PLUS"));
  body = body.substr(0, body.find("CRC "));
  // The spaces on both sides make the search hit the whole size field, here 1543, and not digits
  // inside another field.
  const std::string size = " " + std::to_string(bytes_.size()) + " ";
  body.replace(body.find(size), size.size(), " 999 ");
  char crcLine[16];
  // With a CRC that fits the changed text, the CRC check passes and the differing size is what
  // stops the walk.
  std::snprintf(crcLine, sizeof crcLine, "CRC %04X\n", sectionCrcOf(body));
  storeText("TEST.C01", body + crcLine);
  const std::string before = stored("TEST.P01");
  EXPECT_EQ(upload("TEST.C01"), -7);
  EXPECT_EQ(run().errorText, "Wrong number of bytes counted");
  EXPECT_EQ(stored("TEST.P01"), before);
  EXPECT_EQ(storeNames(), "TEST.C01 TEST.P01 TEST.P02 TEST.P03");
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

// A correction that arrived after the join it was meant for stays stored;
// it is never applied to the parts of a newer file of the same name.
TEST_F(CorrectionWalkTest, CorrectionForAnotherVersionChangesNoPart) {
  // Same bytes, name and lines per part as parts_, so the time stamp is the one thing that can
  // tell the two versions apart.
  PartBuilder older(bytes_, "TEST.ZIP", kLines,
                    packFileTime({1999, 9, 9, 9, 9, 8}));
  parts_.dropLine(1, 3);
  storeAll(parts_);
  storeText("TEST.C01", older.correctionText({{1, 2}}));
  const std::string before = stored("TEST.P01");
  EXPECT_EQ(upload("TEST.C01"), -7);
  EXPECT_EQ(run().errorText,
            "\\store\\TEST.C01 is for another version of the file\n");
  EXPECT_EQ(stored("TEST.P01"), before);
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

// The parts that a correction walk put in place, from the file system's log;
// each must have its directory synced right after, before the correction
// file can go.
std::string replacedParts(const FaultFileSystem& fileSystem) {
  // Collects the part paths in the order they were replaced, each followed by a space; the
  // expected strings in the tests therefore end with a space.
  std::string names;
  const std::vector<std::string>& log = fileSystem.log();
  const std::string replace =
      "replace " + testWorkFile(WorkFile::kCorrection) + " ";
  for (size_t i = 0; i < log.size(); ++i) {
    if (!log[i].starts_with(replace)) continue;
    const std::string part = log[i].substr(replace.size());
    names += part + " ";
    // The bounds check comes first so that a replace at the very end of the log fails the
    // expectation instead of reading past it.
    EXPECT_TRUE(i + 1 < log.size() && log[i + 1] == "syncdir " + part) << part;
  }
  return names;
}

TEST_F(CorrectionWalkTest, OnlyChangedPartsAreWrittenAnew) {
  parts_.dropLine(2, 3);
  parts_.dropLine(3, 1);
  storeAll(parts_);
  const std::string p1 = stored("TEST.P01");
  const std::string p3 = stored("TEST.P03");
  storeText("TEST.C01", parts_.correctionText({{2, 2}}));
  FaultFileSystem logged(world_.fileSystem());
  auto run = runOn(logged);
  // joinParts reads the correction named by inputPath, so a test that calls it without joinUpload
  // has to set the path itself.
  run->inputPath = "\\store\\TEST.C01";
  EXPECT_EQ(joinParts(*run, "TEST.C01"), 1);  // part 3's line 0 is not there
  EXPECT_EQ(replacedParts(logged), "\\store\\TEST.P02 ");
  EXPECT_EQ(stored("TEST.P01"), p1);
  EXPECT_EQ(stored("TEST.P03"), p3);
  EXPECT_NE(stored("TEST.P02").find(parts_.lines(2)[3]), std::string::npos);
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

TEST_F(CorrectionWalkTest, DamagedLineInPartOneRewritesEveryLaterPart) {
  auto& lines = parts_.lines(1);
  lines.insert(lines.begin() + 2, "damaged line");
  parts_.dropLine(1, 5);  // data line 3
  storeAll(parts_);
  const std::string p3 = stored("TEST.P03");
  storeText("TEST.C01", parts_.correctionText({{1, 3}}));
  FaultFileSystem logged(world_.fileSystem());
  auto run = runOn(logged);
  run->inputPath = "\\store\\TEST.C01";
  EXPECT_EQ(joinParts(*run, "TEST.C01"), 0);
  EXPECT_EQ(replacedParts(logged),
            "\\store\\TEST.P01 \\store\\TEST.P02 \\store\\TEST.P03 ");
  EXPECT_EQ(stored("TEST.P03"), p3);  // its own footer stays
  // The bare stem, without a correction extension, asks for the join of the parts that the walk
  // has just rewritten.
  EXPECT_EQ(joinParts(*run, "TEST"), 0);
  EXPECT_EQ(decoded("test.zip"), bytes_);
}

TEST_F(CorrectionWalkTest, FailedReplaceLeavesThePartWhole) {
  parts_.dropLine(2, 3);
  storeAll(parts_);
  const std::string p2 = stored("TEST.P02");
  storeText("TEST.C01", parts_.correctionText({{2, 2}}));
  FaultFileSystem faulty(world_.fileSystem());
  // Makes the move onto part 2 fail, after the new text has gone to the work file. The old part
  // must keep its bytes, and the work file must be gone.
  faulty.failMoveTo("store/TEST.P02");
  auto run = runOn(faulty);
  run->inputPath = "\\store\\TEST.C01";
  EXPECT_EQ(joinParts(*run, "TEST.C01"), -4);
  EXPECT_EQ(stored("TEST.P02"), p2);
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

TEST_F(CorrectionWalkTest, TimeStampSurvivesACorrectionOfPartOne) {
  parts_.dropLine(1, 3);
  storeAll(parts_);
  writeFile(at("files/test.zip"), "old");
  // A stamp unlike that of the parts, so a match with partTime() below can only come from the
  // parts after part 1 was rewritten.
  setFileTimeOf(at("files/test.zip"), packFileTime({1990, 1, 1, 0, 0, 0}));
  storeText("TEST.C01", parts_.correctionText({{1, 2}}));
  ASSERT_EQ(upload("TEST.C01"), 0) << run().errorText;
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(fileTimeOf(at("files/test.zip")), partTime());
  // One name in the directory shows that the old file was replaced and not kept beside the new
  // one.
  EXPECT_EQ(fileNames(), "test.zip");
}

TEST_F(CorrectionWalkTest, PartWithoutFooterGetsTheBareOne) {
  parts_.dropLine(2, 3);
  // The footer is the last line of a part, so this leaves part 2 without one. Written anew, it
  // ends with a footer that has no time stamp, while part 1 keeps the footer it came with.
  parts_.lines(2).pop_back();
  storeAll(parts_);
  storeText("TEST.C01", parts_.correctionText({{2, 2}}));
  run().inputPath = "\\store\\TEST.C01";
  EXPECT_EQ(joinParts(run(), "TEST.C01"), 0);
  EXPECT_TRUE(stored("TEST.P02").ends_with(" stop_7+. (TEST.P02)\n"));
  EXPECT_TRUE(stored("TEST.P01").ends_with(parts_.lines(1).back() + "\n"));
}

// A line of part 2 that strayed into part 3 before part 3's line 0x3B is
// never copied into part 3 written anew: a correction for the lines an
// earlier report named (when part 3's own lines are there), or for those
// the report names now (when they were lost), gives the file whole.
TEST(CorrectionWalk, ALineStrayedFromAnotherPartIsNotCopied) {
  const struct {
    const char* name;
    bool lostAfterIt;
    int lastCorrected;
  } cases[] = {
      {"part 3's lines there", false, 0x49},
      {"part 3's lines lost", true, 0x4A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshWorld fresh;
    const PartBuilder parts = partsWithAStrayLine(c.lostAfterIt);
    fresh.storeAll(parts);
    // Here the first upload has to leave the file unjoined; the correction then arrives in a fresh
    // run, as the next message would bring it.
    if (c.lostAfterIt) {
      ASSERT_EQ(joinUpload(*fresh.run, "\\FILES\\TEST.P04"), 0);
      ASSERT_EQ(fresh.names("files"), "");
      fresh.run = fresh.world.makeRun();
      fresh.run->titleDir = "\\";
    }
    std::vector<std::pair<int, int>> corrected;
    for (int line = 0x3B; line <= c.lastCorrected; ++line) {
      corrected.push_back({3, line});
    }
    writeFile(fresh.world.at("store/TEST.COR"), parts.correctionText(corrected));
    ASSERT_EQ(joinUpload(*fresh.run, "\\FILES\\TEST.COR"), 0)
        << fresh.run->errorText;
    EXPECT_EQ(fresh.names("files"), "test.zip");
    // Compared inside EXPECT_TRUE so that a failure does not print some 21000 random bytes.
    EXPECT_TRUE(readFile(fresh.world.at("files/test.zip")) == parts.bytes())
        << "the joined file differs";
    EXPECT_EQ(fresh.names("store"), "");
  }
}

TEST_F(DecoderTest, CorrectionOfAOnePartUpload) {
  const std::string bytes = randomBytes(300, 8);
  PartBuilder parts(bytes, "ONE.TXT", 0x87, partTime());
  parts.dropLine(1, 2);
  storeAll(parts);
  ASSERT_EQ(joinUpload(run(), "\\FILES\\ONE.7PL"), 0);
  EXPECT_NE(spool().find("\n01\n001 FFF\n"), std::string::npos);

  storeText("ONE.COR", parts.correctionText({{1, 1}}));
  nextRun();
  ASSERT_EQ(joinUpload(run(), "\\FILES\\ONE.COR"), 0) << run().errorText;
  EXPECT_EQ(decoded("one.txt"), bytes);
  EXPECT_EQ(fileTimeOf(at("files/one.txt")), partTime());
  EXPECT_EQ(storeNames(), "");
}

TEST_F(DecoderTest, CorrectionNamingAnUnsafeFileIsRefused) {
  // A complete one-line correction, 62 bytes and one line per part, given a CRC that fits. Nothing
  // but the path in its name is left to refuse.
  const std::string section =
      "7PLUS correction: ../X.ZIP 62 001\n P01:\n L000:\n" + dataLine("x", 0) +
      "\n P00:\n";
  char crcLine[16];
  std::snprintf(crcLine, sizeof crcLine, "CRC %04X\n", sectionCrcOf(section));
  storeText("X.COR", section + crcLine);
  run().inputPath = "\\store\\X.COR";
  EXPECT_EQ(joinParts(run(), "X.COR"), -7);
  EXPECT_EQ(run().errorText, "Unsafe file name in header of X.COR\n");
}

}  // namespace
}  // namespace kolvex::testing
