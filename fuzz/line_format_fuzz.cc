// Any bytes through the 7PLUS line reader and the line format functions:
// the reader's line contract, the header check written then verified, the
// decoded bytes, parseHex against strtoul, and encodeLine's round trip.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "codec/tables.h"
#include "fuzz/fuzz_target.h"
#include "testing/string_file.h"

namespace kolvex {
namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// A short run of hex digits right after the zeros reads as strtoul does.
void checkParseHex(std::string_view text) {
  const uint16_t value = parseHex(text);
  size_t start = 0;
  while (start < text.size() && text[start] == '0') ++start;
  size_t end = start;
  while (end < text.size() && isHexDigit(text[end])) ++end;
  // Runs of no digits or more than eight are not compared. Eight hex digits fit an unsigned long
  // of 32 bits, so strtoul cannot saturate here.
  if (end == start || end - start > 8) return;
  const std::string digits(text.substr(start, end - start));
  const unsigned long expected = std::strtoul(digits.c_str(), nullptr, 16);
  // Only the low 16 bits count: for "0012345" strtoul gives 0x12345 and parseHex must give 0x2345.
  FUZZ_CHECK(value == static_cast<uint16_t>(expected), "parseHex of digits");
}

// Holds one line from readLine to its contract, then runs the format functions on it, however
// malformed it is. `index` only varies how many bytes decodeLine is asked for.
void checkLine(const LineBuffer& buffer, int max, size_t index) {
  const char* line = buffer.data();
  const size_t length = std::strlen(line);
  // The limit readLine is expected to apply: a `max` of 0 counts as 1, and one above kReadLineMax
  // as kReadLineMax.
  const int limit = max > kReadLineMax ? kReadLineMax : (max < 1 ? 1 : max);
  FUZZ_CHECK(length <= static_cast<size_t>(limit), "readLine keeps its limit");
  // The caller reuses one buffer for all lines, so a stray write during an earlier line would
  // still show here.
  for (size_t i = kReadLineMax + 1; i < buffer.size(); ++i) {
    FUZZ_CHECK(buffer[i] == 0, "bytes after the line stay zero");
  }
  for (size_t i = 0; i < length; ++i) {
    FUZZ_CHECK(line[i] != '\r', "no CR in a line");
    FUZZ_CHECK(line[i] != '\n' || i + 1 == length, "LF only at the end");
  }

  uint16_t storedCrc = 0, lineNumber = 0;
  lineValues(line, &storedCrc, &lineNumber);
  FUZZ_CHECK(storedCrc <= 0x3FFF && lineNumber <= 729, "line values in range");
  (void)dataCrc(line);
  (void)lineCheck(line);
  (void)storedLineCheck(line);

  // Mode 1 of headerCheck may write into the line, so it works on a copy and `buffer` stays the
  // reference for the comparison below.
  LineBuffer copy = buffer;
  const uint16_t verdict = headerCheck(copy.data(), 0);
  FUZZ_CHECK(verdict <= 1, "header check answers 0 or 1");
  const uint16_t value = headerCheck(copy.data(), 1);
  const char* marker = std::strstr(line, "\xB0\xB1");
  // The fifth character from the marker's start must still lie in the line: a marker at 60 needs a
  // length of at least 65. A marker nearer the end counts as none, and the line must stay
  // untouched.
  if (marker != nullptr && static_cast<size_t>(marker - line) + 4 < length) {
    FUZZ_CHECK(value < kCodeCount, "header check value below 216");
    FUZZ_CHECK(headerCheck(copy.data(), 0) == 1, "written check verifies");
  } else {
    FUZZ_CHECK(copy == buffer, "no marker: nothing written");
  }

  uint8_t bytes[kLineDataBytes];
  decodeLineBytes(line, bytes);
  // Runs through every count from 0 to kLineDataBytes as the lines go by, then starts again at 0.
  const int count = static_cast<int>(index % (kLineDataBytes + 1));
  auto sink = std::make_shared<std::string>();
  {
    auto out = testing::fileWriting(sink);
    decodeLine(line, count, *out);
    FUZZ_CHECK(out->close().ok(), "decoded bytes written");
  }
  FUZZ_CHECK(*sink == std::string(reinterpret_cast<char*>(bytes),
                                  static_cast<size_t>(count)),
             "decodeLine delivers the first count bytes");
  checkParseHex(std::string_view(line, length));
}

void checkEncodeRoundTrip(const uint8_t* data, size_t size) {
  uint8_t bytes[kLineDataBytes] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  // Reaches 1023 on purpose, past what a line can hold: bytes 5 and 2 give 517, which must read
  // back as 5. Shorter inputs use their size as the number.
  const int lineNumber =
      size > 63 ? (data[62] | (data[63] << 8)) % 1024 : static_cast<int>(size);
  LineBuffer line{};
  encodeLine(bytes, lineNumber, line.data());
  FUZZ_CHECK(std::strlen(line.data()) == kLineLength, "69 characters");
  for (int i = 0; i < kLineLength; ++i) {
    // The cast matters where char is signed: a code character above 0x7F would otherwise index
    // before the table.
    FUZZ_CHECK(decodeTable[static_cast<uint8_t>(line[i])] != kNoDigit,
               "only code characters");
  }
  uint16_t storedCrc = 0, number = 0;
  lineValues(line.data(), &storedCrc, &number);
  FUZZ_CHECK(storedCrc == dataCrc(line.data()), "data CRC matches");
  FUZZ_CHECK(number == (lineNumber & 0x1FF), "line number modulo 512");
  FUZZ_CHECK(storedLineCheck(line.data()) == lineCheck(line.data()),
             "line check matches");
  uint8_t decoded[kLineDataBytes];
  decodeLineBytes(line.data(), decoded);
  FUZZ_CHECK(std::memcmp(decoded, bytes, sizeof bytes) == 0,
             "decode inverts encode");
}

}  // namespace
}  // namespace kolvex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex;
  // Uses the input from byte 0, independently of the line reading below, so even an empty input
  // tests one encoded line of zeros.
  checkEncodeRoundTrip(data, size);
  if (size == 0) return 0;
  // The first byte picks the limit, beyond both ends of what is allowed.
  const int max = data[0] % 90;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  auto in = testing::fileReading(text);
  LineBuffer buffer{};
  size_t index = 0;
  // The cap of 4096 lines bounds the time spent on one large input.
  while (readLine(buffer, max, *in) != nullptr && index < 4096) {
    checkLine(buffer, max, index++);
  }
  return 0;
}
