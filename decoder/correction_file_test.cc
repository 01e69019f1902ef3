/*
 * Stores correction files as text on disk, opens them with openCorrection and checks the header
 * values, the place of the first corrected line and the answer to each lookup. The fixture adds
 * the start line, the CR LF endings and a matching CRC, so a test writes just the section. Lookups
 * share one CorrectionFile and one input stream and go forward through the file, so their order is
 * part of the test.
 */
#include "decoder/correction_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "decoder/decoder_test_util.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

class CorrectionFileTest : public DecoderTest {
 protected:
  // Stores `section` with its CRC line as X.COR and opens it.
  StatusCode open(const std::string& section, CorrectionFile* correction) {
    // The CRC passes over blank lines, as the line reader does.
    std::string lines = section;
    // Each search starts again from the front, so a run of blank lines shrinks away: three line
    // feeds in a row become two, then one.
    for (size_t at; (at = lines.find("\n\n")) != std::string::npos;) {
      lines.erase(at, 1);
    }
    char crc[16];
    std::snprintf(crc, sizeof crc, "CRC %04X\r\n", sectionCrcOf(lines));
    std::string text;
    for (char c : " go_text. X.COR\n" + section) {
      if (c == '\n') text += '\r';  // stored as it came, with CR LF
      text += c;
    }
    // The CRC line already ends in CR LF, so it is added after the conversion, which would double
    // its CR.
    storeText("X.COR", text + crc);
    run().inputPath = "\\store\\X.COR";
    return openCorrection(run(), correction);
  }
};

TEST_F(CorrectionFileTest, FollowsItsMarkersInOrder) {
  const std::string line1 = dataLine("one", 1);
  const std::string line3 = dataLine("three", 3);
  std::string line0 = dataLine("zero", 0);
  std::string damaged = dataLine("four", 4);
  damaged[5] = ' ';
  damaged[9] = ' ';
  std::string repairable = dataLine("five", 5);
  repairable.erase(20, 1);
  const std::string section =
      "7PLUS correction: X.ZIP 2000 00A [1E6563C0]\n\n P0a:\n L001:\n" + line1 +
      "\n L003:\n" + line3 + "\n P0b:\n L000:\n" + line0 + "\n L004:\n" +
      damaged + "\n L005:\n" + repairable + "\n P00:\n";
  CorrectionFile correction;
  ASSERT_EQ(open(section, &correction), 0) << run().errorText;
  EXPECT_EQ(correction.name, "X.ZIP");
  EXPECT_EQ(correction.fileSize, 2000);
  EXPECT_EQ(correction.corrPart, 10);
  EXPECT_EQ(correction.corrLine, 1);

  auto sink = std::make_shared<std::string>();
  auto out = fileWriting(sink);
  const struct {
    int part;
    int line;
    CorrectionLookup result;
  } lookups[] = {
      {9, 4, CorrectionLookup::kAbsent},
      {10, 0, CorrectionLookup::kAbsent},
      {10, 1, CorrectionLookup::kCorrected},
      {10, 2, CorrectionLookup::kAbsent},
      {11, 0, CorrectionLookup::kCorrected},  // part 10's line 3 passed over
      {11, 4, CorrectionLookup::kUnchecked},
      {11, 5, CorrectionLookup::kCorrected},
      {11, 6, CorrectionLookup::kAbsent},
      {12, 0, CorrectionLookup::kAbsent},
  };
  for (const auto& l : lookups) {
    EXPECT_EQ(lookUpCorrection(*run().input, correction, l.part, l.line, *out),
              l.result)
        << l.part << " " << l.line;
  }
  ASSERT_TRUE(out->flush());
  EXPECT_EQ(*sink, line1 + "\n" + line0 + "\n" + damaged + "\n" +
                       dataLine("five", 5) + "\n");
}

TEST_F(CorrectionFileTest, MissingMarkersReadAsZero) {
  CorrectionFile correction;
  ASSERT_EQ(open("7PLUS correction: X.ZIP\n P00:\n", &correction), 0);
  EXPECT_EQ(correction.fileSize, 0);
  EXPECT_EQ(correction.corrPart, 0);
  EXPECT_EQ(correction.corrLine, 0);
}

TEST_F(CorrectionFileTest, FileWithoutItsSectionFailsItsCheck) {
  storeText("X.COR", " go_text. X.COR\nno section\n");
  run().inputPath = "\\store\\X.COR";
  CorrectionFile correction;
  EXPECT_EQ(openCorrection(run(), &correction), -7);
  EXPECT_EQ(run().errorText, "\\store\\X.COR Contains CRC errors\n");
}

}  // namespace
}  // namespace kolvex::testing
