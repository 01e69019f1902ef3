/*
 * Runs sectionCrc over texts held in memory and checks its status, its error text and what it
 * leaves in the file. The fixture stores a text under one path, makes the call and packs the
 * outcome into a Result; tests then read the file back to see whether a trailer was added.
 * Expected CRCs come from crcStep, one byte at a time, so they don't depend on the line reading
 * under test.
 */
#include "codec/section_crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>

#include "codec/tables.h"
#include "testing/string_file.h"

namespace kolvex {
namespace {

constexpr char kPath[] = "REPORT.TXT";
constexpr char kNotFound[] = "Failure when trying CRC. File not not found\n";
constexpr char kNoStart[] = "Failure CRC no start found in\n";
constexpr char kNoEnd[] = "Failure CRC no end found in\n";
constexpr char kNoTrailer[] = "Bad CRC. Wrong version ??\n";
constexpr char kCorrupted[] = "Is corrupted\n";

// An error report section with LF line ends.
constexpr char kSection[] =
    "7PLUS error report: FILE.ZIP 087\n"
    " P01: 000 003 01F\n"
    "00\n";

// Starts from 0 and takes the bytes exactly as given, so callers pass the section as readLine
// delivers it, with its line ends already reduced to LF.
uint16_t crcOf(std::string_view text) {
  uint16_t crc = 0;
  for (char c : text) crc = crcStep(crc, static_cast<uint8_t>(c));
  return crc;
}

std::string trailer(uint16_t crc) {
  char line[16];
  std::snprintf(line, sizeof line, "CRC %04X\n", crc);
  return line;
}

// A section like kSection whose CRC is `target`, found by trying values of
// a field in its first line.
std::string sectionWithCrc(uint16_t target) {
  // Five hex digits give 2^20 names against 2^16 CRC values, at a constant line length. If none
  // fits, the failure is recorded and an empty string returned.
  for (int n = 0; n < 0x100000; ++n) {
    char first[40];
    std::snprintf(first, sizeof first, "7PLUS error report: F%05X.ZIP 087\n",
                  n);
    const std::string section = std::string(first) + "00\n";
    if (crcOf(section) == target) return section;
  }
  ADD_FAILURE() << "no section with CRC " << target;
  return "";
}

struct Result {
  int16_t status;
  std::string errorText;
};

bool operator==(const Result& a, const Result& b) {
  return a.status == b.status && a.errorText == b.errorText;
}
std::ostream& operator<<(std::ostream& out, const Result& r) {
  return out << r.status << " \"" << r.errorText << "\"";
}

class SectionCrcTest : public ::testing::Test {
 protected:
  Result run(std::string_view text, int mode, int32_t offset = 0,
             std::string_view start = "7P", std::string_view end = "00\n") {
    fs_.setFile(kPath, std::string(text));
    // The old text shows whether a failure replaces it. On success it is dropped, so Result{0, ""}
    // matches whatever the call left there.
    std::string errorText = "old text";
    const int16_t status =
        sectionCrc(fs_, kPath, start, end, mode, offset, &errorText);
    return {status, status == 0 ? "" : errorText};
  }
  Result verify(std::string_view text, int32_t offset = 0,
                std::string_view start = "7P", std::string_view end = "00\n") {
    return run(text, kSectionVerify, offset, start, end);
  }

  testing::StringFileSystem fs_;
};

TEST_F(SectionCrcTest, AppendAddsExactlyOneTrailerLine) {
  // "7+ File: X" shares only its first character with the start prefix "7P", so the section and
  // its CRC begin at kSection.
  const std::string before =
      "SP USER @ BBS\n7+ File: X\n\n" + std::string(kSection);
  EXPECT_EQ(run(before, kSectionAppend).status, 0);
  EXPECT_EQ(fs_.fileText(kPath), before + trailer(crcOf(kSection)));
  // What was appended verifies.
  EXPECT_EQ(verify(fs_.fileText(kPath)).status, 0);
}

TEST_F(SectionCrcTest, LineEndsAndBlankLinesDoNotMatter) {
  const std::string want = trailer(crcOf(kSection));
  // The texts differ in bytes but reach the CRC as the same three lines ending in LF, so one
  // trailer fits them all.
  struct Case {
    std::string name;
    std::string text;
  } cases[] = {
      {"lf", kSection},
      {"cr lf",
       "7PLUS error report: FILE.ZIP 087\r\n P01: 000 003 01F\r\n00\r\n"},
      {"lf cr",
       "7PLUS error report: FILE.ZIP 087\n\r P01: 000 003 01F\n\r00\n\r"},
      {"lone cr", "7PLUS error report: FILE.ZIP 087\r P01: 000 003 01F\r00\r"},
      {"blank lines",
       "\n\n7PLUS error report: FILE.ZIP 087\n\n\r\n P01: 000 003 01F\n\n00\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text, kSectionAppend).status, 0) << c.name;
    EXPECT_EQ(fs_.fileText(kPath), c.text + want) << c.name;
    EXPECT_EQ(verify(c.text + want), (Result{0, ""})) << c.name;
    EXPECT_EQ(verify(c.text + "\r\n\n" + want), (Result{0, ""})) << c.name;
  }
}

TEST_F(SectionCrcTest, TrailerForms) {
  // A CRC below 0x100 makes leading zeros optional: 00AF, AF and af parse to the same number. With
  // CRC 0 one digit is enough.
  const std::string crcAF = sectionWithCrc(0x00AF);
  const std::string crc0 = sectionWithCrc(0);
  const Result ok{0, ""}, corrupted{-7, kCorrupted}, noTrailer{-7, kNoTrailer};
  struct Case {
    std::string name;
    std::string text;
    Result result;
  } cases[] = {
      {"four digits", crcAF + "CRC 00AF\n", ok},
      {"two digits", crcAF + "CRC AF\n", ok},
      {"lower case", crcAF + "CRC af\n", ok},
      {"no line end", crcAF + "CRC 00AF", ok},
      {"zero", crc0 + "CRC 0000\n", ok},
      {"zero, one digit", crc0 + "CRC 0\n", ok},
      {"off by one", crcAF + "CRC 00AE\n", corrupted},
      {"empty value", crcAF + "CRC \n", corrupted},
      {"lower-case word", crcAF + "crc 00AF\n", noTrailer},
      {"no blank", crcAF + "CRC00AF\n", noTrailer},
      {"other line", crcAF + "/EX\nCRC 00AF\n", noTrailer},
      {"end line is last", crcAF, noTrailer},
      {"end line is last, blank lines", crcAF + "\n\r\n", noTrailer},
  };
  // With no line after the end line, the buffer still holds "00\n", which lacks the "CRC " prefix,
  // so the trailer counts as missing, not corrupted. The "/EX" case fails because just the next
  // line is looked at.
  for (const Case& c : cases) EXPECT_EQ(verify(c.text), c.result) << c.name;
}

TEST_F(SectionCrcTest, StartOffset) {
  const std::string envelope = "SP USER @ BBS\n7PFrom: KOLVEX@BBS\n";
  const std::string text = envelope + kSection;
  // From the start, the envelope's "7PFrom:" line opens the section.
  EXPECT_EQ(run(text, kSectionAppend).status, 0);
  // The first envelope line is 13 characters and an LF, so substr(14) begins at "7PFrom:".
  EXPECT_EQ(fs_.fileText(kPath), text + trailer(crcOf(text.substr(14))));
  const int32_t offset = static_cast<int32_t>(envelope.size());
  EXPECT_EQ(run(text, kSectionAppend, offset).status, 0);
  EXPECT_EQ(fs_.fileText(kPath), text + trailer(crcOf(kSection)));
  // A start line before the offset is not found.
  const std::string once = std::string(kSection) + trailer(crcOf(kSection));
  // Offset 1 leaves "PLUS error report", which no longer matches the prefix. 100000 lies beyond
  // the text and -1 before it, so no line is read.
  EXPECT_EQ(verify(once, 1), (Result{-7, kNoStart}));
  EXPECT_EQ(verify(once, 100000), (Result{-7, kNoStart}));
  EXPECT_EQ(verify(once, -1), (Result{-7, kNoStart}));
}

TEST_F(SectionCrcTest, StartLineThatIsAlsoEndLine) {
  const std::string line = "7PLUS correction: FILE.ZIP 1234\n";
  // The end prefix is compared with the start line itself before another line is read, so this
  // section is a single line.
  EXPECT_EQ(verify(line + trailer(crcOf(line)), 0, "7PLUS", "7PLUS"),
            (Result{0, ""}));
  // A last line without line end is compared as a start line, and as the
  // end line of its own section.
  EXPECT_EQ(verify("junk\n7PLUS x", 0, "7PLUS", "7PLUS"),
            (Result{-7, kNoTrailer}));
}

TEST_F(SectionCrcTest, LinesAsReadLineDeliversThem) {
  // A line of 80 characters comes as one chunk whose LF is skipped; one of
  // 100 as chunks of 80 and 20 with the LF.
  const std::string s80(80, 'a'), s100(100, 'b');
  const std::string text = "7PLUS error\n" + s80 + "\n" + s100 + "\n00\n";
  const uint16_t crc = crcOf("7PLUS error\n" + s80 + s100 + "\n00\n");
  EXPECT_EQ(verify(text + trailer(crc)), (Result{0, ""}));
}

TEST_F(SectionCrcTest, Failures) {
  const std::string noEnd = "7PLUS error report\n P01: 000\n";
  // "000\n" starts with "00" but not with the prefix including its LF. In the last two cases "00"
  // does match, but as an unterminated last line it can't close a section opened by an earlier
  // line.
  struct Case {
    std::string name;
    std::string text;
    std::string start, end;
    std::string errorText;
  } cases[] = {
      {"empty file", "", "7P", "00\n", kNoStart},
      {"no start line", "SP X @ Y\n00\nCRC 1234\n", "7P", "00\n", kNoStart},
      {"no end line", noEnd, "7P", "00\n", kNoEnd},
      {"end prefix needs its LF", noEnd + "000\nCRC 1\n", "7P", "00\n", kNoEnd},
      {"end line without line end", noEnd + "00", "7P", "00", kNoEnd},
      {"end line as the last chunk", noEnd + std::string(80, 'z') + "00", "7P",
       "00", kNoEnd},
  };
  for (const Case& c : cases) {
    for (int mode : {kSectionAppend, kSectionVerify}) {
      EXPECT_EQ(run(c.text, mode, 0, c.start, c.end), (Result{-7, c.errorText}))
          << c.name << " mode " << mode;
      // The append comes after the whole search, so a section without a start or end leaves the
      // file as it was, in both modes.
      EXPECT_EQ(fs_.fileText(kPath), c.text) << c.name << " mode " << mode;
    }
  }
}

TEST_F(SectionCrcTest, FileThatCannotBeOpened) {
  std::string errorText;
  for (int mode : {kSectionAppend, kSectionVerify}) {
    EXPECT_EQ(sectionCrc(fs_, "MISSING.TXT", "7P", "00\n", mode, 0, &errorText),
              -7);
    EXPECT_EQ(errorText, kNotFound);
  }
  // Reopening for the append fails: nothing is written.
  fs_.setFile(kPath, kSection);
  // Reading still works, so the CRC is computed before the append fails, with the same text as for
  // a missing file.
  fs_.refuseWrites(kPath);
  EXPECT_EQ(sectionCrc(fs_, kPath, "7P", "00\n", kSectionAppend, 0, &errorText),
            -7);
  EXPECT_EQ(errorText, kNotFound);
  EXPECT_EQ(fs_.fileText(kPath), kSection);
}

TEST_F(SectionCrcTest, AnyBytes) {
  std::mt19937 random(5);
  // kNotFound is left out because the file exists and accepts writes. The "old text" from run
  // isn't listed either, so a failure that sets no reason is noticed.
  const std::string texts[] = {kNoStart, kNoEnd, kNoTrailer, kCorrupted};
  for (int n = 0; n < 500; ++n) {
    std::string text(random() % 600, ' ');
    for (char& c : text) {
      // Mostly line ends, prefixes' letters and NULs among the noise.
      static constexpr char kSome[] = "\n\r7P0 C\0";
      // The eight characters include the written NUL; an index below 8 never reaches the literal's
      // own terminator.
      c = random() % 2 ? kSome[random() % 8] : static_cast<char>(random());
    }
    const Result r = run(text, static_cast<int>(random() % 2));
    if (r.status != 0) {
      EXPECT_EQ(r.status, -7) << n;
      EXPECT_NE(std::find(std::begin(texts), std::end(texts), r.errorText),
                std::end(texts))
          << n << " " << r.errorText;
    }
  }
}

}  // namespace
}  // namespace kolvex
