// Joins and correction walks on a disk that fills up, and on part files of
// any content.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoder/decoder_test_util.h"
#include "decoder/joiner.h"
#include "platform/fault_file_system.h"

namespace kolvex::testing {
namespace {

// The fixture's 1235 bytes make two parts of ten lines, TEST.P01 and TEST.P02. The last line
// carries 57 bytes instead of 62, so a whole join also covers the short last line.
class JoinFaultTest : public DecoderTest {
 protected:
  JoinFaultTest()
      : bytes_(randomBytes(20 * 62 - 5, 31)),
        parts_(bytes_, "TEST.ZIP", 10, partTime()) {}

  std::string bytes_;
  PartBuilder parts_;
};

TEST_F(JoinFaultTest, FullDiskNeverLeavesACutDecodedFile) {
  // Steps of 31 are half a data line's 62 bytes, so the budget runs out at many points of the
  // file. The last budget, 1271, exceeds the file's 1235 bytes and lets the success branch run.
  for (int64_t budget = 0; budget <= int64_t(bytes_.size()) + 62;
       budget += 31) {
    storeAll(parts_);
    // A test.zip left by the round before has the same time stamp, so this join would end as
    // test.001 with status -25.
    std::remove(at("files/test.zip").c_str());
    FaultFileSystem faulty(world_.fileSystem());
    faulty.failWritesAfter(budget);
    auto run = runOn(faulty);
    const StatusCode status = joinParts(*run, "TEST.P01");
    if (status == 0) {
      EXPECT_EQ(decoded("test.zip"), bytes_) << budget;
      EXPECT_EQ(storeNames(), "") << budget;
    } else {
      EXPECT_EQ(status, -4) << budget;
      EXPECT_EQ(fileNames(), "") << budget;
      EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02") << budget;
    }
  }
}

TEST_F(JoinFaultTest, DecodedFileThatCannotBeCreatedIsAWriteError) {
  storeAll(parts_);
  FaultFileSystem faulty(world_.fileSystem());
  faulty.failOpen("files/" + testWorkFile(WorkFile::kJoin));
  auto run = runOn(faulty);
  EXPECT_EQ(joinParts(*run, "TEST.P01"), -4);
  EXPECT_EQ(fileNames(), "");
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02");

  // The failed join kept both parts, so this run starts from them without storing again. Here the
  // work file is written, synced and closed, and only the rename in finishJoin fails.
  FaultFileSystem noRename(world_.fileSystem());
  noRename.failMoveTo("files/test.zip");
  auto other = runOn(noRename);
  EXPECT_EQ(joinParts(*other, "TEST.P01"), -4);
  EXPECT_EQ(fileNames(), "");
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02");
}

// The parts are the only other copy of the decoded file: they go only after
// its rename is durable, and stay when its directory cannot be synced.
TEST_F(JoinFaultTest, PartsGoOnlyAfterTheDecodedFileIsDurable) {
  storeAll(parts_);
  FaultFileSystem logged(world_.fileSystem());
  auto run = runOn(logged);
  ASSERT_EQ(joinParts(*run, "TEST.P01"), 0);
  const std::vector<std::string>& log = logged.log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "rename \\files\\" + testWorkFile(WorkFile::kJoin) +
                        " \\files\\test.zip");
  EXPECT_EQ(log[1], "syncdir \\files\\test.zip");
  EXPECT_EQ(log[2], "remove \\store\\TEST.P01");
  EXPECT_EQ(log[3], "remove \\store\\TEST.P02");
  EXPECT_EQ(storeNames(), "");

  std::remove(at("files/test.zip").c_str());
  storeAll(parts_);
  FaultFileSystem unsynced(world_.fileSystem());
  unsynced.failSyncDirectory("files/test.zip");
  auto other = runOn(unsynced);
  // A failed directory sync costs only the clean-up: the file already has its final name, so the
  // status stays 0 and the parts are kept.
  EXPECT_EQ(joinParts(*other, "TEST.P01"), 0);
  EXPECT_EQ(decoded("test.zip"), bytes_);
  EXPECT_EQ(storeNames(), "TEST.P01 TEST.P02");
}

TEST_F(JoinFaultTest, FullDiskNeverCutsAPartDuringACorrection) {
  parts_.dropLine(1, 4);
  parts_.dropLine(2, 2);
  const std::string old1 = parts_.partText(1);
  const std::string old2 = parts_.partText(2);
  const std::string correction = parts_.correctionText({{1, 3}, {2, 1}});
  for (int64_t budget = 0; budget <= 2400; budget += 23) {
    storeAll(parts_);
    storeText("TEST.C01", correction);
    FaultFileSystem faulty(world_.fileSystem());
    faulty.failWritesAfter(budget);
    auto run = runOn(faulty);
    // A correction walk takes its file from the run; of the path given to joinParts only the
    // extension counts.
    run->inputPath = "\\store\\TEST.C01";
    const StatusCode status = joinParts(*run, "TEST.C01");
    EXPECT_TRUE(status == 0 || status == -4) << budget << " " << status;
    const std::string new1 = stored("TEST.P01");
    const std::string new2 = stored("TEST.P02");
    // Part 1 is put in place before part 2 is rewritten, so a disk that fills up in between leaves
    // part 1 corrected and part 2 old, with status -4.
    EXPECT_TRUE(new1 == old1 ||
                new1.find(parts_.lines(1)[4]) != std::string::npos)
        << budget;
    EXPECT_TRUE(new1.ends_with(parts_.lines(1).back() + "\n")) << budget;
    EXPECT_TRUE(new2.ends_with(parts_.lines(2).back() + "\n")) << budget;
    if (status == 0) {
      EXPECT_NE(new2.find(parts_.lines(2)[2]), std::string::npos);
    }
    EXPECT_EQ(workFilesIn(world_.root()), "") << budget;
    (void)old2;
  }
}

// Part files of any content end the join with a status, never a crash or a
// read beyond a buffer.
TEST_F(JoinFaultTest, AnyPartContentGivesAStatus) {
  std::mt19937 random(77);
  const std::string good1 = parts_.partText(1);
  const std::string good2 = parts_.partText(2);
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 3 == 0 ? good1 : good2;
    const int edits = 1 + int(random() % 20);
    // An erase can empty the text, and random() % 0 is undefined.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = char(random());
          break;
        case 1:
          text.erase(at, random() % 100);
          break;
        case 2:
          text.insert(at, std::string(random() % 200, char(random())));
          break;
        case 3:
          text.insert(at, "99999999999999999999 ");
          break;
      }
    }
    storeText("TEST.P01", round % 3 == 0 ? text : good1);
    storeText("TEST.P02", round % 3 == 0 ? good2 : text);
    auto run = runOn(world_.fileSystem());
    const StatusCode status = joinParts(*run, "TEST.P01");
    // Status 0 stands for a joined file and for a report of missing lines alike. The write error
    // -4 is not accepted, since no write is made to fail here.
    EXPECT_TRUE(status == 0 || status == -3 || status == -6 || status == -7 ||
                status == -12 || status < -24)
        << status;
    std::remove(at("files/test.zip").c_str());
    EXPECT_EQ(fileNames(), "") << round;
  }
}

}  // namespace
}  // namespace kolvex::testing
