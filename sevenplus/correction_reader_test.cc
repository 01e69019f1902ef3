/*
 * Builds correction texts from generated parts, damages chosen characters, and checks that the
 * reader tells repairable lines from lost ones and that a CRC check covers one correction only.
 */
#include "sevenplus/correction_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

constexpr FileTime kTime = 0x1E656000;

// The corrected lines come in the order of their markers, each with its
// verdict: one changed character is repaired, two are not.
TEST(ReadCorrectedLine, ReadsTheLinesInTheOrderOfTheMarkers) {
  PartBuilder parts(randomBytes(2000, 5), "TEST.ZIP", 10, kTime);
  std::string text = parts.correctionText({{1, 9}, {2, 0}, {2, 3}, {4, 1}});
  // The marker is seven characters long, so the sum is the first character of its data line.
  const size_t second = text.find(" L000:\n") + 7;
  text[second + 5] = '#';
  const size_t third = text.find(" L003:\n") + 7;
  text[third + 5] = ' ';
  text[third + 6] = ' ';
  auto in = fileReading(text);
  CorrectionFile correction;
  ASSERT_TRUE(readCorrectionStart(*in, &correction));
  EXPECT_EQ(correction.linesPerPart, 10);

  std::string read;
  CorrectedLine line;
  while (readCorrectedLine(*in, correction, &line)) {
    read += std::to_string(line.part) + ":" + std::to_string(line.line) +
            (line.good ? " " : "! ");
    if (line.good) {
      EXPECT_EQ(std::string(line.text.data(), kLineLength),
                dataLine(parts.bytes().substr(
                             ((line.part - 1) * 10 + line.line) * 62, 62),
                         line.line));
    }
  }
  EXPECT_EQ(read, "1:9 2:0 2:3! 4:1 ");
  // The end marker left corrPart at 0, so a further call returns false without reading.
  EXPECT_FALSE(readCorrectedLine(*in, correction, &line));
}

TEST(VerifyCorrectionCrc, ChecksTheSectionFromAnOffset) {
  PartBuilder parts(randomBytes(2000, 5), "TEST.ZIP", 10, kTime);
  const std::string first = parts.correctionText({{1, 1}});
  std::string second = parts.correctionText({{2, 2}});
  second[second.find(" L002:") + 30] ^= 2;
  StringFileSystem fs;
  fs.setFile("mail", "head\n" + first + "/EX\n" + second);
  std::string error;
  EXPECT_EQ(verifyCorrectionCrc(fs, "mail", 0, &error), 0) << error;
  EXPECT_EQ(verifyCorrectionCrc(fs, "mail", &error), 0) << error;
  const int32_t offset = static_cast<int32_t>(5 + first.size() + 4);
  EXPECT_EQ(verifyCorrectionCrc(fs, "mail", offset, &error), -7);
  EXPECT_EQ(error, "Is corrupted\n");
}

}  // namespace
}  // namespace kolvex::testing
