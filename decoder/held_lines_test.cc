#include "decoder/held_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "decoder/decoder_test_util.h"
#include "decoder/joiner.h"
#include "decoder/upload_store.h"
#include "platform/fault_file_system.h"
#include "server/upload_record.h"

namespace kolvex::testing {
namespace {

// A file of three parts of 8 lines, the last of 4; part 1 never came.
class HeldLinesTest : public DecoderTest {
 protected:
  HeldLinesTest()
      : bytes_(randomBytes(2 * 8 * 62 + 3 * 62 + 52, 9)),
        parts_(bytes_, "TEST.ZIP", 8, partTime()) {
    store(parts_, 2);
    store(parts_, 3);
  }

  std::string correctionFor(int part, int first, int last) const {
    std::vector<std::pair<int, int>> lines;
    for (int line = first; line <= last; ++line) lines.push_back({part, line});
    return parts_.correctionText(lines);
  }

  std::string bytes_;
  PartBuilder parts_;
};

// A disk that fills while a correction's lines are kept, or while the part
// they complete is built, costs neither a stored part nor the correction,
// leaves no work file, and the next message completes the work.
TEST_F(HeldLinesTest, AFullDiskWhileKeepingOrBuildingLosesNothing) {
  const std::string correction = correctionFor(1, 0, 7);
  const std::string p2 = stored("TEST.P02");
  int unkept = 0, unbuilt = 0, built = 0;
  for (int64_t budget = 0; budget <= 2000; budget += 97) {
    storeText("TEST.COR", correction);
    std::remove(at("store/TEST.HLD").c_str());
    std::remove(at("store/TEST.P01").c_str());
    FaultFileSystem faulty(world_.fileSystem());
    faulty.failWritesAfter(budget);
    auto cut = runOn(faulty);
    (void)keepAndRebuild(*cut, "\\FILES\\TEST.COR");
    EXPECT_EQ(stored("TEST.P02"), p2) << budget;
    EXPECT_EQ(stored("TEST.COR"), correction) << budget;
    EXPECT_EQ(workFilesIn(world_.root()), "") << budget;
    std::vector<HeldBatch> batches;
    ASSERT_TRUE(readHeldBatches(world_.fileSystem(), "\\store\\TEST.HLD",
                                &batches)
                    .ok());
    const bool held = !batches.empty() && batches[0].lines.size() == 8;
    const bool part = fileExists(at("store/TEST.P01"));
    (part ? built : held ? unbuilt : unkept) += 1;

    nextRun();
    (void)keepAndRebuild(run(), "\\FILES\\TEST.COR");
    ASSERT_TRUE(fileExists(at("store/TEST.P01"))) << budget;
    ASSERT_EQ(joinUpload(run(), "\\FILES\\TEST.COR"), 0) << run().errorText;
    EXPECT_TRUE(decoded("test.zip") == bytes_) << budget;
    EXPECT_EQ(storeNames(), "") << budget;
    std::remove(at("files/test.zip").c_str());
    store(parts_, 2);
    store(parts_, 3);
  }
  // The disk filled while the lines were kept, while the part was built,
  // and not at all.
  EXPECT_GT(unkept, 0);
  EXPECT_GT(unbuilt, 0);
  EXPECT_GT(built, 0);
}

// Lines of a part that came are held too, and fill its missing lines at
// the join, together with the part built from the rest.
TEST_F(HeldLinesTest, HeldLinesFillPresentPartsAtTheJoin) {
  PartBuilder damaged = parts_;
  damaged.dropLine(3, 2);  // data line 1 of part 3
  store(damaged, 3);
  storeText("TEST.C01", correctionFor(3, 1, 1));
  EXPECT_EQ(keepAndRebuild(run(), "\\FILES\\TEST.C01"), 0);
  storeText("TEST.C02", correctionFor(1, 0, 7));
  EXPECT_EQ(keepAndRebuild(run(), "\\FILES\\TEST.C02"), 1);
  ASSERT_EQ(checkComplete(run(), "\\FILES\\TEST.C02"), 0);
  ASSERT_EQ(joinUpload(run(), "\\FILES\\TEST.C02"), 0) << run().errorText;
  EXPECT_TRUE(decoded("test.zip") == bytes_);
  EXPECT_EQ(spool(), "");
  EXPECT_EQ(storeNames(), "");
}

// Held lines that leave a part short build nothing; a correction whose
// section CRC fails keeps no line.
TEST_F(HeldLinesTest, NothingIsBuiltFromTooFewOrUncheckedLines) {
  storeText("TEST.COR", correctionFor(1, 0, 6));
  EXPECT_EQ(keepAndRebuild(run(), "\\FILES\\TEST.COR"), 0);
  EXPECT_EQ(storeNames(), "TEST.COR TEST.HLD TEST.P02 TEST.P03");

  std::string broken = correctionFor(1, 7, 7);
  broken.replace(broken.find("CRC "), 8, "CRC 0000");
  storeText("TEST.C01", broken);
  EXPECT_EQ(keepAndRebuild(run(), "\\FILES\\TEST.C01"), 0);
  std::vector<HeldBatch> batches;
  ASSERT_TRUE(readHeldBatches(world_.fileSystem(), "\\store\\TEST.HLD",
                              &batches)
                  .ok());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].lines.size(), 7u);
}

}  // namespace
}  // namespace kolvex::testing
