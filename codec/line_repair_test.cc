#include "codec/line_repair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "codec/tables.h"

namespace kolvex {
namespace {

// The plain search: every position, every code character, the line check
// run in full for each candidate.
int referenceRepair(char* line, int mode) {
  const int length = static_cast<int>(strnlen(line, kLineBufferSize));
  if (length < 69 || length > 71) return 0;
  const bool extra = length == 71;
  uint16_t stored = 0;
  for (int p = 66; p >= (extra ? -1 : 0); --p) {
    const std::string text(line, length);
    const std::string built =
        length == 70   ? text                                         // changed
        : length == 69 ? text.substr(0, p) + '?' + text.substr(p)     // lost
                       : text.substr(0, p + 1) + text.substr(p + 2);  // extra
    char work[kLineBufferSize] = {};
    std::memcpy(work, built.data(), built.size());
    if (p == 66) stored = storedLineCheck(work);
    for (int digit = 0; digit < (extra ? 1 : kCodeCount); ++digit) {
      if (!extra) work[p] = static_cast<char>(codeTable[digit]);
      if (lineCheck(work) != stored) continue;
      uint16_t storedCrc = 0, lineNumber = 0;
      lineValues(work, &storedCrc, &lineNumber);
      if (mode == 0 ? dataCrc(work) != storedCrc : headerCheck(work, 0) != 1)
        continue;
      std::memcpy(line, work, 69);
      line[69] = '\n';
      line[70] = '\0';
      return 1;
    }
  }
  return 0;
}

LineBuffer bufferOf(const std::string& text) {
  LineBuffer buffer{};
  std::memcpy(buffer.data(), text.data(),
              std::min(text.size(), buffer.size() - 1));
  return buffer;
}

std::string dataLine(std::mt19937& random) {
  uint8_t bytes[kLineDataBytes];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  char out[kLineLength + 1];
  encodeLine(bytes, static_cast<int>(random() % 512), out);
  return std::string(out) + "\n";
}

// A header or footer line: 62 characters of text in the checked frame.
std::string framedLine(const std::string& text) {
  LineBuffer line =
      bufferOf(text + std::string(62 - text.size(), ' ') + kCheckMarker + " ");
  headerCheck(line.data(), 1);
  writeLineCheck(line.data());
  return std::string(line.data()) + "\n";
}

std::string headerLine() {
  char text[80];
  std::snprintf(text, sizeof text,
                " go_7+. %03d of %03d %-12s %07d %04X %03X (7PLUS v2.0) ", 2, 3,
                "FILE.ZIP", 1234567, 0x21C0, 0x87);
  return framedLine(text);
}

std::string footerLine() {
  return framedLine(" stop_7+. (FILE.P02/03) [2A6B1C3D]");
}

std::string changed(std::string line, int pos, char c) {
  return line.replace(pos, 1, 1, c);
}
std::string lost(std::string line, int pos) { return line.erase(pos, 1); }
std::string inserted(std::string line, int pos, char c) {
  return line.insert(pos, 1, c);
}

bool isCode(char c) { return decodeTable[static_cast<uint8_t>(c)] != kNoDigit; }

// Repairs `damaged` and expects `expected` back (or, with an empty
// expectation, the line left as it was and 0).
void expectRepair(const std::string& damaged, int mode,
                  const std::string& expected, const std::string& what) {
  LineBuffer line = bufferOf(damaged);
  const LineBuffer before = line;
  const int result = repairLine(line.data(), mode);
  if (expected.empty()) {
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(line, before) << what;
  } else {
    EXPECT_EQ(result, 1) << what;
    EXPECT_EQ(std::string(line.data()), expected) << what;
  }
}

TEST(RepairLine, DataLineWithOneDamagedCharacter) {
  std::mt19937 random(1);
  for (int pos = 0; pos <= 67; ++pos) {
    const std::string line = dataLine(random);
    const std::string at = " at " + std::to_string(pos);
    if (pos <= 66) {
      const char other = static_cast<char>(
          codeTable[(decodeTable[static_cast<uint8_t>(line[pos])] + 1) %
                    kCodeCount]);
      expectRepair(changed(line, pos, other), 0, line, "changed to code" + at);
      expectRepair(changed(line, pos, ' '), 0, line, "changed to blank" + at);
      expectRepair(lost(line, pos), 0, line, "lost" + at);
    }
    expectRepair(inserted(line, pos, 'Q'), 0, line, "extra" + at);
    expectRepair(inserted(line, pos, '\x05'), 0, line, "extra control" + at);
  }
}

TEST(RepairLine, HeaderAndFooterLinesAlike) {
  for (const std::string& line : {headerLine(), footerLine()}) {
    for (int mode : {1, 2}) {
      for (int pos = 0; pos <= 67; ++pos) {
        const std::string at = line.substr(1, 6) + " mode " +
                               std::to_string(mode) + " at " +
                               std::to_string(pos);
        if (pos <= 66) {
          // A changed or lost blank can never be restored.
          const std::string want = isCode(line[pos]) ? line : "";
          expectRepair(changed(line, pos, '\x7F'), mode, want, "changed" + at);
          expectRepair(lost(line, pos), mode, want, "lost" + at);
        }
        expectRepair(inserted(line, pos, 'Q'), mode, line, "extra" + at);
      }
    }
  }
}

TEST(RepairLine, HeaderWithChangedPartNumberDigit) {
  const std::string line = headerLine();
  ASSERT_EQ(line.substr(8, 3), "002");
  for (int mode : {1, 2}) {
    expectRepair(changed(line, 10, '7'), mode, line, "digit");
    // (A few replacements, such as 'X' here, happen to pass both checks
    // with another character changed.)
    expectRepair(changed(line, 27, 'Y'), mode, "", "blank in the name field");
  }
}

TEST(RepairLine, OutsideTheSearch) {
  std::mt19937 random(2);
  const std::string line = dataLine(random);
  struct Case {
    std::string name;
    std::string damaged;
  } cases[] = {
      {"changed 67", changed(line, 67, line[67] == '!' ? '"' : '!')},
      {"changed 68", changed(line, 68, line[68] == '!' ? '"' : '!')},
      {"two changed", changed(changed(line, 3, ' '), 40, ' ')},
      {"changed and lost", lost(changed(line, 50, ' '), 10)},
      {"two extra", inserted(inserted(line, 5, 'a'), 30, 'b')},
      {"length 68", lost(lost(line, 3), 3)},
      {"length 72", inserted(inserted(line, 3, 'x'), 3, 'x')},
      {"lost 67", lost(line, 67)},
      {"extra at 68", inserted(line, 68, 'x')},
      {"empty", ""},
      {"lf only", "\n"},
      {"long", std::string(86, 'a')},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) expectRepair(c.damaged, mode, "", c.name);
  }
}

TEST(RepairLine, LastLineWithoutLineEnd) {
  // Lengths count the LF: 69 characters without it are taken as a line that
  // lost one, so an intact line read that way is not restored; 70 characters
  // without LF are taken as a changed line, and the repair ends it with an LF.
  std::mt19937 random(3);
  const std::string line = dataLine(random);
  expectRepair(line.substr(0, 69), 0, "", "69 characters");
  expectRepair(changed(line, 10, ' ').substr(0, 69) + "z", 0, line,
               "70, last not LF");
}

// Damage of every kind the search handles, and some it does not.
std::string randomDamage(std::string line, std::mt19937& random) {
  auto position = [&](int limit) { return static_cast<int>(random() % limit); };
  auto byte = [&]() { return static_cast<char>(1 + random() % 255); };
  switch (random() % 8) {
    case 0:
      return line;
    case 1:
      return changed(line, position(70), byte());
    case 2:
      return lost(line, position(70));
    case 3:
      return inserted(line, position(71), byte());
    case 4:
      return changed(changed(line, position(69), byte()), position(69), byte());
    case 5: {
      // Data damaged, line check made to agree: candidates match the line
      // check at every position and must be told apart by the second test.
      LineBuffer buffer = bufferOf(changed(line, position(64), byte()));
      writeLineCheck(buffer.data());
      return std::string(buffer.data()) + "\n";
    }
    case 6: {
      std::string noise(69 + random() % 3, ' ');
      for (char& c : noise) c = byte();
      return noise;
    }
    default:
      return lost(inserted(line, position(70), byte()), position(70));
  }
}

TEST(RepairLine, AgreesWithPlainSearch) {
  std::mt19937 random(20240612);
  constexpr int kCases = 3000;
  int repaired = 0;
  for (int n = 0; n < kCases; ++n) {
    const int kind = static_cast<int>(random() % 3);
    const std::string line = kind == 0   ? dataLine(random)
                             : kind == 1 ? headerLine()
                                         : footerLine();
    // Mostly the mode that fits the line, sometimes the other kind.
    const bool fits = random() % 6 != 0;
    const int mode =
        (kind == 0) == fits ? 0 : 1 + static_cast<int>(random() % 2);
    const LineBuffer damaged = bufferOf(randomDamage(line, random));
    LineBuffer fast = damaged;
    LineBuffer plain = damaged;
    const int fastResult = repairLine(fast.data(), mode);
    ASSERT_EQ(fastResult, referenceRepair(plain.data(), mode))
        << "case " << n << " mode " << mode << ": " << damaged.data();
    ASSERT_EQ(fast, plain) << "case " << n;
    repaired += fastResult;
    if (mode == 0) {
      // Solved from the checks the line came with, to the same result.
      LineBuffer known = damaged;
      ASSERT_EQ(repairDataLine(known.data(), lineChecks(damaged.data())),
                fastResult)
          << "case " << n;
      ASSERT_EQ(known, plain) << "case " << n;
    }
  }
  // The mix holds both outcomes in number.
  EXPECT_GT(repaired, kCases / 6);
  EXPECT_GT(kCases - repaired, kCases / 6);
}

TEST(RepairLine, AnyBytesStayInsideTheBuffer) {
  std::mt19937 random(4);
  for (int n = 0; n < 2000; ++n) {
    LineBuffer line{};
    const int length = static_cast<int>(random() % kLineBufferSize);
    for (int i = 0; i < length; ++i) line[i] = static_cast<char>(random());
    const LineBuffer before = line;
    const int mode = static_cast<int>(random() % 3);
    if (repairLine(line.data(), mode) == 1) {
      EXPECT_EQ(std::strlen(line.data()), 70u) << n;
    } else {
      EXPECT_EQ(line, before) << n;
    }
  }
}

}  // namespace
}  // namespace kolvex
