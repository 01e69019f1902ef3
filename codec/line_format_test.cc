/*
 * Checks the 7PLUS line functions against worked values, damaged input and random data. The
 * helpers put each line into a zero-filled LineBuffer, because the functions read fixed positions
 * even when a line is short. Encoding tests build a line, read its number and checks back, and
 * decode it to the original bytes. Header, reader and hexadecimal tests run tables of cases, and a
 * last sweep feeds lines of arbitrary bytes from readLine through the other readers. Random inputs
 * use fixed seeds, so a failing case comes back on the next run.
 */
#include "codec/line_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/tables.h"
#include "testing/string_file.h"

namespace kolvex {
namespace {

// A LineBuffer holding `text` and zeros after it.
LineBuffer bufferOf(std::string_view text) {
  LineBuffer buffer{};
  // At most 87 of the 88 bytes are copied, so a NUL always follows the text; longer text is cut
  // without notice.
  std::memcpy(buffer.data(), text.data(),
              std::min(text.size(), buffer.size() - 1));
  return buffer;
}

std::string encoded(const std::vector<uint8_t>& bytes, int lineNumber) {
  char out[kLineLength + 1];
  encodeLine(bytes.data(), lineNumber, out);
  // The string ends at the NUL that encodeLine writes at position 69, so a zero character earlier
  // in the line would show up as a short string.
  return std::string(out);
}

std::string decoded(std::string_view line, int count) {
  auto sink = std::make_shared<std::string>();
  auto out = testing::fileWriting(sink);
  // The copy gives decodeLine the full buffer it requires, since `line` may view a string of only
  // 69 characters.
  const LineBuffer buffer = bufferOf(line);
  decodeLine(buffer.data(), count, *out);
  EXPECT_TRUE(out->close().ok());
  return *sink;
}

TEST(EncodeLine, WorkedExample) {
  std::vector<uint8_t> bytes(kLineDataBytes, 0);
  bytes[0] = 0x61;
  bytes[1] = 0x62;
  bytes[2] = 0x63;
  const std::string line = encoded(bytes, 0);
  // The first 31-bit value is 0x61626300 >> 1 = 816918912, whose base-216 digits, lowest first,
  // are 0, 88, 13 and 81. The value at 64-66 is 0 << 14 | 11724 = 60 + 216 * 54, and the line
  // check is 19489 = 49 + 216 * 90.
  const std::string expected = "\x21\x7A\x2F\x73" + std::string(60, '\x21') +
                               "\x5E\x58\x21" + "\x53\x7C";
  EXPECT_EQ(line, expected);

  const LineBuffer buffer = bufferOf(line);
  EXPECT_EQ(dataCrc(buffer.data()), 11724);
  EXPECT_EQ(lineCheck(buffer.data()), 19489);
  EXPECT_EQ(storedLineCheck(buffer.data()), 19489);
  // The 99 makes the later check for line number 0 prove that lineValues wrote it.
  uint16_t storedCrc = 0, lineNumber = 99;
  lineValues(buffer.data(), &storedCrc, &lineNumber);
  EXPECT_EQ(storedCrc, 11724);
  EXPECT_EQ(lineNumber, 0);
  EXPECT_EQ(
      decoded(line, kLineDataBytes),
      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(EncodeLine, AllOnesGiveLargestDigits) {
  // 0x7FFFFFFF has the digits 199, 5, 20, 213.
  const std::string line =
      encoded(std::vector<uint8_t>(kLineDataBytes, 0xFF), 0);
  // 62 bytes are 496 bits, which make 16 values of 31 bits with four characters each.
  for (int g = 0; g < 16; ++g) {
    EXPECT_EQ(line.substr(4 * g, 4), "\xEC\x26\x36\xFA") << "group " << g;
  }
  EXPECT_EQ(decoded(line, kLineDataBytes), std::string(kLineDataBytes, '\xFF'));
}

TEST(EncodeLine, LineNumberIsStoredModulo512) {
  const std::vector<uint8_t> bytes(kLineDataBytes, 0x5A);
  // Whole lines are compared, so the line check at 67-68 must also come from the reduced number.
  EXPECT_EQ(encoded(bytes, 512), encoded(bytes, 0));
  struct Case {
    int stored;
    int read;
  } cases[] = {{0, 0}, {1, 1}, {511, 511}, {512, 0}, {513, 1}, {1023, 511}};
  // Only the low nine bits are stored: 1023 & 511 = 511. Above a 14-bit CRC they make 23 bits, at
  // most 8388607, which fits three base-216 digits (below 10077696).
  for (const Case& c : cases) {
    const LineBuffer buffer = bufferOf(encoded(bytes, c.stored));
    uint16_t storedCrc = 0, lineNumber = 0;
    lineValues(buffer.data(), &storedCrc, &lineNumber);
    EXPECT_EQ(lineNumber, c.read) << c.stored;
  }
}

TEST(LineValues, DamagedValueCharacters) {
  // Three digits of 215 give 10077695 = 615 * 16384 + 1535. Three of 255 give 11952615 = 729 *
  // 16384 + 8679, so a damaged line can yield a number above 511 and callers must not use it
  // unchecked as an index.
  struct Case {
    std::string chars;  // positions 64-66
    uint16_t storedCrc;
    uint16_t lineNumber;
  } cases[] = {
      {"\xFC\xFC\xFC", 1535, 615},  // the largest code digits
      {"\x21\x21\x21", 0, 0},
      {"   ", 8679, 729},  // foreign characters decode to 255
  };
  for (const Case& c : cases) {
    const LineBuffer buffer = bufferOf(std::string(64, '!') + c.chars + "!!");
    uint16_t storedCrc = 0, lineNumber = 0;
    lineValues(buffer.data(), &storedCrc, &lineNumber);
    EXPECT_EQ(storedCrc, c.storedCrc) << c.chars;
    EXPECT_EQ(lineNumber, c.lineNumber) << c.chars;
  }
}

TEST(DecodeLine, LastLinesOfShortFiles) {
  // The count, not the line, says where the file ends. A 63-byte file needs a second line with one
  // file byte and 61 zeros of padding, while 124 bytes fill two lines exactly and need no third.
  struct Case {
    size_t fileSize;
    std::vector<int> counts;  // what the decoder passes for each line
  } cases[] = {{62, {62}}, {63, {62, 1}}, {124, {62, 62}}, {125, {62, 62, 1}}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::string file(c.fileSize, '\0');
    for (char& b : file) b = static_cast<char>(random());
    std::string joined;
    for (size_t line = 0; line < c.counts.size(); ++line) {
      std::vector<uint8_t> bytes(kLineDataBytes, 0);
      const size_t start = line * kLineDataBytes;
      // Copying stops at the end of the file, leaving the rest of the last line zero.
      for (size_t i = 0; i < kLineDataBytes && start + i < file.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(file[start + i]);
      }
      const std::string text = encoded(bytes, static_cast<int>(line));
      const std::string out = decoded(text, c.counts[line]);
      EXPECT_EQ(out.size(), static_cast<size_t>(c.counts[line]))
          << c.fileSize << " line " << line;
      joined += out;
    }
    EXPECT_EQ(joined, file) << c.fileSize;
  }
}

TEST(DecodeLine, CountOutsideRangeIsClamped) {
  const std::string line = encoded(std::vector<uint8_t>(62, 1), 0);
  // A negative count writes nothing, and 100 is cut to the 62 bytes that a line holds.
  EXPECT_EQ(decoded(line, -5), "");
  EXPECT_EQ(decoded(line, 0), "");
  EXPECT_EQ(decoded(line, 100), std::string(62, '\x01'));
}

TEST(EncodeLine, RoundTripOnRandomLines) {
  std::mt19937 random(20240611);
  for (int n = 0; n < 2000; ++n) {
    std::vector<uint8_t> bytes(kLineDataBytes);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // Numbers run to 1023, so about half of them have to be reduced modulo 512.
    const int number = static_cast<int>(random() % 1024);
    const std::string line = encoded(bytes, number);
    ASSERT_EQ(line.size(), static_cast<size_t>(kLineLength)) << n;
    for (char ch : line) {
      // Every character, check positions included, must come from the code table; a foreign one
      // would decode as 255.
      ASSERT_NE(decodeTable[static_cast<uint8_t>(ch)], kNoDigit) << n;
    }
    const LineBuffer buffer = bufferOf(line);
    uint8_t back[kLineDataBytes];
    decodeLineBytes(buffer.data(), back);
    EXPECT_EQ(std::memcmp(back, bytes.data(), kLineDataBytes), 0) << n;
    uint16_t storedCrc = 0, lineNumber = 0;
    lineValues(buffer.data(), &storedCrc, &lineNumber);
    EXPECT_EQ(lineNumber, number % 512) << n;
    EXPECT_EQ(storedCrc, dataCrc(buffer.data())) << n;
    // A 15-bit check is at most 32767, below 216 * 216 = 46656, so two digits hold it without
    // loss.
    EXPECT_EQ(storedLineCheck(buffer.data()), lineCheck(buffer.data())) << n;
  }
}

// 62 characters of header text, the check marker and a blank.
std::string headerFrame() {
  // The blank at position 66 is a placeholder: headerCheck replaces an existing character there
  // but does not lengthen a line.
  return " go_7+. 001 of 003 NAME.ZIP     0012345 21C0 087 (7PLUS v2.0) " +
         std::string(kCheckMarker) + " ";
}

TEST(HeaderCheck, WriteThenCheck) {
  LineBuffer line = bufferOf(headerFrame());
  ASSERT_EQ(std::strlen(line.data()), 67u);
  uint16_t crc = 0;
  // With the marker at p = 62 the CRC covers positions 0 to 65, the marker included and the check
  // character left out.
  for (int i = 0; i < 66; ++i)
    crc = crcStep(crc, static_cast<uint8_t>(line[i]));
  EXPECT_EQ(headerCheck(line.data(), 1), crc % 216);
  EXPECT_EQ(static_cast<uint8_t>(line[66]), codeTable[crc % 216]);
  EXPECT_EQ(std::strlen(line.data()), 67u);
  EXPECT_EQ(headerCheck(line.data(), 0), 1);

  // A changed earlier character fails unless its CRC leaves the same
  // remainder modulo 216.
  for (int pos = 0; pos < 62; ++pos) {
    LineBuffer changed = line;
    // The header text is ASCII, so flipping its lowest bit creates neither a 0xB0 nor a NUL, and
    // the marker at 62 is still the first one found.
    changed[pos] = static_cast<char>(changed[pos] ^ 0x01);
    uint16_t newCrc = 0;
    for (int i = 0; i < 66; ++i) {
      newCrc = crcStep(newCrc, static_cast<uint8_t>(changed[i]));
    }
    EXPECT_EQ(headerCheck(changed.data(), 0), newCrc % 216 == crc % 216 ? 1 : 0)
        << "position " << pos;
  }
}

TEST(HeaderCheck, NoMarkerOrNoCheckCharacter) {
  // In "marker at the end" p is 62 and position 66 is already the terminator, so there is no
  // character to check or replace. "Half a marker" has 0xB0 without 0xB1 after it, which does not
  // count as a marker.
  struct Case {
    std::string name;
    std::string line;
  } cases[] = {
      {"no marker", std::string(66, 'a')},
      {"half a marker", std::string(62, 'a') + "\xB0\xB2\xB2\xDB "},
      {"marker at the end", std::string(62, 'a') + kCheckMarker},
      {"marker cut short", std::string(62, 'a') + "\xB0\xB1\xB2"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    LineBuffer line = bufferOf(c.line);
    const LineBuffer before = line;
    EXPECT_EQ(headerCheck(line.data(), 0), 0) << c.name;
    EXPECT_EQ(headerCheck(line.data(), 1), 0) << c.name;
    // The whole buffer is compared, so a write beyond the terminator would be caught too.
    EXPECT_EQ(line, before) << c.name;
  }
}

TEST(HeaderCheck, UsesTheFirstMarker) {
  // 0xB0 0xB1 inside the text comes first; its check character is at p+4.
  LineBuffer line = bufferOf("ab\xB0\xB1xyZrest" + headerFrame());
  headerCheck(line.data(), 1);
  uint16_t crc = 0;
  for (int i = 0; i < 6; ++i) crc = crcStep(crc, static_cast<uint8_t>(line[i]));
  EXPECT_EQ(static_cast<uint8_t>(line[6]), codeTable[crc % 216]);
  EXPECT_EQ(line[7], 'r');
}

std::vector<std::string> readLines(std::string_view text, int max,
                                   size_t bufferSize) {
  auto in = testing::fileReading(text, Translation::kText, bufferSize);
  // One buffer serves every call, so each line is copied into the vector before the next read
  // overwrites it.
  LineBuffer buffer{};
  std::vector<std::string> lines;
  while (const char* line = readLine(buffer, max, *in)) lines.push_back(line);
  return lines;
}

TEST(ReadLine, LineEndsChunksAndEnd) {
  const std::string s80(80, 'x'), s81(81, 'y');
  // A line cut at max has no LF. When its line end comes next, the following call skips it as a
  // leading one, so 80 characters and an LF give no extra empty line; with 81 characters the last
  // one starts a line of its own.
  struct Case {
    std::string name;
    std::string text;
    int max;
    std::vector<std::string> lines;
  } cases[] = {
      {"cr lf twice", "ab\r\n\r\ncd", 80, {"ab\n", "cd"}},
      {"lf", "ab\ncd\n", 80, {"ab\n", "cd\n"}},
      {"lf cr", "ab\n\rcd\n\r", 80, {"ab\n", "cd\n"}},
      {"lone cr", "ab\rcd", 80, {"ab\n", "cd"}},
      {"blank lines skipped", "\n\r\n\nab\n\n\ncd\n", 80, {"ab\n", "cd\n"}},
      {"only line ends", "\n\r\n\r", 80, {}},
      {"empty input", "", 80, {}},
      {"exactly max, lf skipped", s80 + "\nz\n", 80, {s80, "z\n"}},
      {"exactly max, cr lf skipped", s80 + "\r\nz", 80, {s80, "z"}},
      {"one over max", s81 + "\n", 80, {s81.substr(0, 80), "y\n"}},
      {"chunks",
       std::string(200, 'q'),
       80,
       {std::string(80, 'q'), std::string(80, 'q'), std::string(40, 'q')}},
      {"small max", "abcdefgh\n", 5, {"abcde", "fgh\n"}},
      {"max above 80 is 80", s81, 200, {s81.substr(0, 80), "y"}},
  };
  for (const Case& c : cases) {
    // Tiny buffers let a refill fall inside a line or between CR and LF; the result must not
    // depend on it.
    for (size_t bufferSize : {2u, 3u, 4096u}) {
      EXPECT_EQ(readLines(c.text, c.max, bufferSize), c.lines)
          << c.name << " buffer " << bufferSize;
    }
  }
}

TEST(ReadLine, ZeroFillsAfterTheLineAndKeepsBufferAtEnd) {
  auto in = testing::fileReading(std::string(80, 'x') + "\nab\n");
  LineBuffer buffer;
  // The first fill and then the 80 x characters leave non-zero bytes behind, which the shorter
  // second line has to clear.
  buffer.fill('#');
  ASSERT_NE(readLine(buffer, 80, *in), nullptr);
  ASSERT_NE(readLine(buffer, 80, *in), nullptr);
  EXPECT_EQ(std::string(buffer.data()), "ab\n");
  for (size_t i = 3; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0) << i;
  const LineBuffer before = buffer;
  // The third call meets the end of input and must leave the previous line as it was.
  EXPECT_EQ(readLine(buffer, 80, *in), nullptr);
  EXPECT_EQ(buffer, before);
}

TEST(LineFormat, AnyBytesStayInsideTheBuffer) {
  std::mt19937 random(11);
  std::string text(20000, ' ');
  for (char& c : text) {
    // About one character in eight is forced to be a line end or a marker byte, so short lines and
    // headerCheck's marker path come up often.
    c = random() % 8 == 0 ? "\r\n\xB0\xB1"[random() % 4]
                          : static_cast<char>(random());
  }
  auto in = testing::fileReading(text, Translation::kText, 7);
  LineBuffer line;
  line.fill('#');
  int lines = 0;
  // The limit cycles through 1 to 80, since 80 % 80 + 1 is 1 again.
  for (int max = 1; readLine(line, max, *in) != nullptr; max = max % 80 + 1) {
    ++lines;
    // A line has at most `max` characters, its LF included, so everything from that index on must
    // be zero.
    for (int i = max; i < kLineBufferSize; ++i) ASSERT_EQ(line[i], 0) << lines;
    uint16_t storedCrc = 0, lineNumber = 0;
    lineValues(line.data(), &storedCrc, &lineNumber);
    EXPECT_LE(lineNumber, 729);
    uint8_t bytes[kLineDataBytes];
    decodeLineBytes(line.data(), bytes);
    (void)dataCrc(line.data());
    (void)lineCheck(line.data());
    (void)storedLineCheck(line.data());
    const size_t length = std::strlen(line.data());
    (void)headerCheck(line.data(), 0);
    (void)headerCheck(line.data(), 1);
    // Writing the check character may change a character but not the length, as it neither
    // replaces the terminator nor stores a zero.
    EXPECT_EQ(std::strlen(line.data()), length) << lines;
  }
  // Without a minimum, a reader that stopped early would pass with hardly any lines examined.
  EXPECT_GT(lines, 500);
}

TEST(ParseHex, CasesAsFormattedInputReadsThem) {
  // Leading zeros go first, so "0x1F" becomes "x1F" and gives 0, while the blank in " 0x1F" stops
  // that skipping and the prefix is read as usual. Larger values keep their low 16 bits: 0x12345
  // gives 0x2345, and -0x1F gives 0xFFE1.
  struct Case {
    std::string text;
    uint16_t value;
  } cases[] = {
      {"1F", 0x1F},      {"001F", 0x1F},   {"0x1F", 0},       {" 0x1F", 0x1F},
      {"FFF", 0xFFF},    {"000", 0},       {"", 0},           {"zz", 0},
      {"12345", 0x2345}, {"00  1f", 0x1F}, {"0\t\n7", 7},     {"af\n", 0xAF},
      {"1g2", 1},        {"-1", 0xFFFF},   {"-0X1f", 0xFFE1}, {"+A", 0xA},
      {"- 1", 0},        {"0x", 0},        {" 0x", 0},        {" x1", 0},
      {"FFFF", 0xFFFF},  {"10000", 0},     {"0000AF", 0xAF},  {" 00x5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHex(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kolvex
