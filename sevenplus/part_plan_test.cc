#include "sevenplus/part_plan.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(PlanParts, NarrowsThePartSizeAndCountsTheParts) {
  const struct {
    int32_t partSize;
    int32_t fileSize;
    int32_t planned;  // plan.partSize
    int partCount;
    int linesPerPart;
    int32_t lastPartBytes;
  } cases[] = {
      {8370, 8370, 8370, 1, 135, 8370},
      {8370, 8371, 8370, 2, 135, 62},
      {8370, 100, 100, 1, 2, 100},              // not above the file
      {0, 40000, 31744, 2, 512, 8308},          // at most 512 lines
      {0, 5000, 5000, 1, 81, 5000},             // 0: the file in one part
      {50034, 1000000, 29450, 34, 475, 28210},  // 34 parts asked
      {50004, 100000, 25048, 4, 404, 24862},
      {50010, 1000000, 31744, 32, 512, 15996},  // 10 asked, 512 lines cap
      {50001, 30000, 30000, 1, 484, 30000},     // above the file: taken whole
      {8370, 2134350, 8370, 255, 135, 8370},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.partSize) + " for " +
                 std::to_string(c.fileSize));
    PartPlan plan;
    ASSERT_EQ(planParts(c.partSize, c.fileSize, &plan), PlanStatus::kOk);
    EXPECT_EQ(plan.fileSize, c.fileSize);
    EXPECT_EQ(plan.partSize, c.planned);
    EXPECT_EQ(plan.partCount, c.partCount);
    EXPECT_EQ(plan.linesPerPart, c.linesPerPart);
    EXPECT_EQ(partBytes(plan, c.partCount), c.lastPartBytes);
    EXPECT_EQ(partBytes(plan, 1),
              c.partCount > 1 ? c.planned : c.lastPartBytes);
  }
}

TEST(PlanParts, RefusesWhatGivesNoPartsOrTooMany) {
  PartPlan plan;
  EXPECT_EQ(planParts(-62, 1000, &plan), PlanStatus::kNoParts);
  EXPECT_EQ(planParts(8370, 0, &plan), PlanStatus::kNoParts);
  EXPECT_EQ(plan.partCount, 0);
  EXPECT_EQ(planParts(8370, 2134351, &plan), PlanStatus::kTooManyParts);
  EXPECT_EQ(plan.partCount, 256);
  // 65537 parts: a count kept to 16 bits would read as one part.
  EXPECT_EQ(planParts(62, 62 * 65537, &plan), PlanStatus::kTooManyParts);
  EXPECT_EQ(plan.partSize, 62);
  EXPECT_EQ(plan.partCount, 65537);
}

}  // namespace
}  // namespace kolvex
