/*
 * Cuts generated bytes into parts with planParts, writes them with writePartText into strings and
 * compares the lines with ones built by headerLine, dataLine and footerLine. writeParts does the
 * cutting and splitting for the tests of the text; namesFit is tested on a plan alone, with
 * nothing written.
 */
#include "sevenplus/part_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

constexpr FileTime kTime = 0x1E656000;

// The lines of every part of `bytes`, each without its LF, as written.
std::vector<std::vector<std::string>> writeParts(const std::string& bytes,
                                                 int32_t partSize,
                                                 const FileNames& names) {
  PartPlan plan;
  EXPECT_EQ(planParts(partSize, static_cast<int32_t>(bytes.size()), &plan),
            PlanStatus::kOk);
  // Opened once for all parts: writePartText reads on from where the part before it stopped, so
  // the parts must be written in ascending order.
  auto source = fileReading(bytes, Translation::kBinary);
  std::vector<std::vector<std::string>> parts;
  for (int part = 1; part <= plan.partCount; ++part) {
    auto text = std::make_shared<std::string>();
    auto out = fileWriting(text);
    writePartText(plan, names, kTime, part, *source, *out);
    EXPECT_TRUE(out->flush());
    std::vector<std::string> lines;
    // The step is in the body: the next line starts one past the LF, so the LF at the very end
    // adds no empty line.
    for (size_t start = 0; start < text->size();) {
      const size_t end = text->find('\n', start);
      EXPECT_NE(end, std::string::npos);
      lines.push_back(text->substr(start, end - start));
      start = end + 1;
    }
    parts.push_back(lines);
  }
  return parts;
}

TEST(WritePartText, WritesHeaderDataLinesAndFooterOfEachPart) {
  const std::string bytes = randomBytes(8371, 5);
  const auto parts =
      writeParts(bytes, 8370, fileNames("\\FILES\\NAME.ZIP", std::nullopt));
  ASSERT_EQ(parts.size(), 2u);
  // 8370 bytes fill 135 lines of 62, and the one byte left over makes a second part with a single
  // data line.
  ASSERT_EQ(parts[0].size(), 1 + 135 + 1u);
  ASSERT_EQ(parts[1].size(), 1 + 1 + 1u);
  EXPECT_EQ(parts[0][0], headerLine({1, 2, "NAME.ZIP", 8371, 135 * 64, 0x87}));
  // The last part gives its own 1 * 64, but still the 0x87 (135) lines of a full part.
  EXPECT_EQ(parts[1][0], headerLine({2, 2, "NAME.ZIP", 8371, 64, 0x87}));
  EXPECT_EQ(parts[0].back(), footerLine("NAME.P01/02", kTime));
  EXPECT_EQ(parts[1].back(), footerLine("NAME.P02/02", kTime));
  for (int n = 0; n < 135; ++n) {
    ASSERT_EQ(parts[0][1 + n], dataLine(bytes.substr(n * 62, 62), n)) << n;
  }
  // Line numbers start again at 0 in each part.
  EXPECT_EQ(parts[1][1], dataLine(bytes.substr(8370), 0));
}

TEST(WritePartText, NamesAFileOfOnePartAfterItsDestination) {
  const std::string bytes = randomBytes(100, 6);
  const auto parts =
      writeParts(bytes, 8370,
                 fileNames("\\FILES\\NAME.ZIP", std::string("\\UP\\NEW.ARC")));
  ASSERT_EQ(parts.size(), 1u);
  ASSERT_EQ(parts[0].size(), 4u);
  // 100 bytes need two lines of 62, so the header gives 2 * 64 = 128 and 2 lines per part.
  EXPECT_EQ(parts[0][0], headerLine({1, 1, "NEW.ARC", 100, 128, 2}));
  EXPECT_EQ(parts[0][3], footerLine("NEW.7PL", kTime));
}

TEST(NamesFit, TheHeaderNameHasItsField) {
  PartPlan plan;
  ASSERT_EQ(planParts(8370, 100000, &plan), PlanStatus::kOk);
  EXPECT_TRUE(namesFit(fileNames("\\F\\NAME.ZIP", std::nullopt), plan, kTime));
  EXPECT_FALSE(namesFit(
      fileNames("\\F\\NAME.ZIP", std::string("LONGNAME.ZIPX")), plan, kTime));
}

}  // namespace
}  // namespace kolvex::testing
