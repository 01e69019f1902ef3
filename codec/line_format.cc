#include "codec/line_format.h"

#include <algorithm>
#include <cstring>

#include "codec/crc_run.h"
#include "codec/tables.h"
#include "platform/file.h"

namespace kolvex {
namespace {

constexpr int kHalfBytes = 31;     // file bytes in one half of a data line
constexpr int kValuesPerHalf = 8;  // 31-bit values per half
constexpr uint32_t kValueMask = 0x7FFFFFFF;
constexpr uint16_t kDataCrcMask = 0x3FFF;
constexpr uint16_t kLineCheckMask = 0x7FFF;
constexpr int kLineNumberShift = 14;

uint8_t byteAt(const char* line, int pos) {
  return static_cast<uint8_t>(line[pos]);
}

uint32_t digitAt(const char* line, int pos) {
  return decodeTable[byteAt(line, pos)];
}

char codeChar(uint32_t digit) { return static_cast<char>(codeTable[digit]); }

// Writes `value` as `count` base-216 digits, least significant first.
void putDigits(uint32_t value, int count, char* out) {
  for (int i = 0; i < count; ++i) {
    out[i] = codeChar(value % kCodeCount);
    value /= kCodeCount;
  }
}

// The characters of every two-digit number below 216^2, low digit first:
// a data value takes two lookups instead of three divisions.
constexpr int kPairCount = kCodeCount * kCodeCount;
struct DigitPairs {
  char pair[kPairCount][2];
};

constexpr DigitPairs buildDigitPairs() {
  DigitPairs pairs{};
  for (int n = 0; n < kPairCount; ++n) {
    pairs.pair[n][0] = static_cast<char>(codeTable[n % kCodeCount]);
    pairs.pair[n][1] = static_cast<char>(codeTable[n / kCodeCount]);
  }
  return pairs;
}

constexpr DigitPairs kDigitPairs = buildDigitPairs();

// The value of every two characters read as two digits, low digit first,
// foreign characters counting 255 as decodeTable has them: a data value takes
// two lookups instead of four and three multiplications.
struct PairValues {
  uint16_t value[1 << 16];
};

constexpr PairValues buildPairValues() {
  PairValues pairs{};
  for (int n = 0; n < (1 << 16); ++n) {
    pairs.value[n] = static_cast<uint16_t>(decodeTable[n & 0xFF] +
                                           kCodeCount * decodeTable[n >> 8]);
  }
  return pairs;
}

constexpr PairValues kPairValues = buildPairValues();

uint32_t pairValue(const char* line, int pos) {
  return kPairValues.value[byteAt(line, pos) | (byteAt(line, pos + 1) << 8)];
}

// Four digits of a value below 216^4 (every 31-bit value is).
void putFourDigits(uint32_t value, char* out) {
  const uint32_t high = value / kPairCount;
  std::memcpy(out, kDigitPairs.pair[value - high * kPairCount], 2);
  std::memcpy(out + 2, kDigitPairs.pair[high], 2);
}

uint32_t bigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
         (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Cuts 31 bytes, read as one big-endian 248-bit number, into eight 31-bit
// values, most significant first: seven 32-bit words and a 24-bit one, each
// value taking the low bits of the word before it above its own.
void splitHalf(const uint8_t* bytes, uint32_t* values) {
  uint32_t previous = 0;
  for (int k = 0; k < kValuesPerHalf - 1; ++k) {
    const uint32_t word = bigEndian32(bytes + 4 * k);
    const uint32_t carried = k == 0 ? 0 : previous << (31 - k);
    values[k] = ((word >> (k + 1)) | carried) & kValueMask;
    previous = word;
  }
  const uint32_t last = (uint32_t{bytes[28]} << 16) |
                        (uint32_t{bytes[29]} << 8) | bytes[30];
  values[kValuesPerHalf - 1] = (last | (previous << 24)) & kValueMask;
}

// Joins eight values back into 31 bytes. Exact for 31-bit values; values
// of a damaged line (up to 32 bits) are joined by the same shifts, in 32 bits.
void putBigEndian32(uint32_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

void joinHalf(const uint32_t* values, uint8_t* bytes) {
  for (int k = 0; k < kValuesPerHalf - 1; ++k) {
    putBigEndian32((values[k] << (k + 1)) | (values[k + 1] >> (30 - k)),
                   bytes + 4 * k);
  }
  const uint32_t last = values[kValuesPerHalf - 1] << 8;
  bytes[28] = static_cast<uint8_t>(last >> 24);
  bytes[29] = static_cast<uint8_t>(last >> 16);
  bytes[30] = static_cast<uint8_t>(last >> 8);
}

// Length of the NUL-terminated line, never looking past the buffer.
size_t lineLength(const char* line) { return strnlen(line, kLineBufferSize); }

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint16_t dataCrc(const char* line) {
  return crcForward(0, line, kDataChars) & kDataCrcMask;
}

uint16_t lineCheck(const char* line) {
  return crcBackward(0, line, kHeaderCheckPos) & kLineCheckMask;
}

void lineValues(const char* line, uint16_t* storedCrc, uint16_t* lineNumber) {
  const uint32_t value =
      digitAt(line, kValuePos) +
      kCodeCount * (digitAt(line, kValuePos + 1) +
                    kCodeCount * digitAt(line, kValuePos + 2));
  *storedCrc = static_cast<uint16_t>(value & kDataCrcMask);
  *lineNumber = static_cast<uint16_t>(value >> kLineNumberShift);
}

uint16_t storedLineCheck(const char* line) {
  return static_cast<uint16_t>(kCodeCount * digitAt(line, kLineCheckPos + 1) +
                               digitAt(line, kLineCheckPos));
}

void writeLineCheck(char* line) {
  putDigits(lineCheck(line), 2, line + kLineCheckPos);
  line[kLineLength] = '\0';
}

void encodeLine(const uint8_t* bytes, int lineNumber, char* out) {
  uint32_t values[2 * kValuesPerHalf];
  splitHalf(bytes, values);
  splitHalf(bytes + kHalfBytes, values + kValuesPerHalf);
  for (int g = 0; g < 2 * kValuesPerHalf; ++g) {
    putFourDigits(values[g], out + 4 * g);
  }
  // The data CRC runs forward over 0-63 and the line check backward from 66;
  // the line check's part over 63-0 does not depend on the data CRC, so both
  // run side by side and 64-66 are added as terms of their own.
  const auto* chars = reinterpret_cast<const uint8_t*>(out);
  uint16_t data = 0;
  uint16_t check = 0;
  for (int i = 0; i < kDataChars; i += 8) {
    data = crc_run_internal::crcStep8<1>(data, chars + i);
    check = crc_run_internal::crcStep8<-1>(check, chars + kDataChars - 1 - i);
  }
  const uint32_t number =
      static_cast<uint32_t>(lineNumber) & (kMaxLinesPerPart - 1);
  putDigits((number << kLineNumberShift) | (data & kDataCrcMask), 3,
            out + kValuePos);
  check ^= crc_run_internal::farShift[0][chars[kValuePos]] ^
           crc_run_internal::farShift[1][chars[kValuePos + 1]] ^
           crc_run_internal::farShift[2][chars[kValuePos + 2]];
  putDigits(check & kLineCheckMask, 2, out + kLineCheckPos);
  out[kLineLength] = '\0';
}

void decodeLineBytes(const char* line, uint8_t* bytes) {
  uint32_t values[2 * kValuesPerHalf];
  for (int g = 0; g < 2 * kValuesPerHalf; ++g) {
    const int p = 4 * g;
    values[g] = pairValue(line, p) + kPairCount * pairValue(line, p + 2);
  }
  joinHalf(values, bytes);
  joinHalf(values + kValuesPerHalf, bytes + kHalfBytes);
}

void decodeLine(const char* line, int count, File& out) {
  uint8_t bytes[kLineDataBytes];
  decodeLineBytes(line, bytes);
  if (count < 0) count = 0;
  if (count > kLineDataBytes) count = kLineDataBytes;
  out.write(std::string_view(reinterpret_cast<const char*>(bytes),
                             static_cast<size_t>(count)));
}

uint16_t headerCheck(char* line, int mode) {
  const size_t length = lineLength(line);
  size_t p = 0;
  while (p + 1 < length &&
         !(byteAt(line, p) == 0xB0 && byteAt(line, p + 1) == 0xB1)) {
    ++p;
  }
  // The check character at p+4 must lie before the terminator.
  if (p + 4 >= length) return 0;
  const uint16_t value =
      crcForward(0, line, static_cast<int>(p + 4)) % kCodeCount;
  if (mode == 0) return decodeTable[byteAt(line, p + 4)] == value ? 1 : 0;
  line[p + 4] = codeChar(value);
  return value;
}

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Passes over the CRs and LFs before a line; false at the end of input.
bool skipLineEnds(File& in) {
  for (;;) {
    const std::string_view bytes = in.buffered();
    if (bytes.empty()) return false;
    size_t n = 0;
    while (n < bytes.size() && isLineEnd(bytes[n])) ++n;
    in.consume(n);
    if (n < bytes.size()) return true;
  }
}

}  // namespace

// Scans the stream's buffer rather than reading character by character: the
// joiner spends most of its time here. A CR ends the line like an LF; the
// stream's getChar then takes a CR LF pair as one line end, as text mode does.
const char* readLine(LineBuffer& buffer, int max, File& in) {
  if (max > kReadLineMax) max = kReadLineMax;
  if (max < 1) max = 1;
  // At the end the buffer keeps what it held: callers rely on that.
  if (!skipLineEnds(in)) return nullptr;
  size_t stored = 0;
  const size_t limit = static_cast<size_t>(max);
  while (stored < limit) {
    const std::string_view bytes = in.buffered();
    if (bytes.empty()) break;
    const size_t room = std::min(bytes.size(), limit - stored);
    size_t n = 0;
    while (n < room && !isLineEnd(bytes[n])) ++n;
    std::memcpy(buffer.data() + stored, bytes.data(), n);
    stored += n;
    in.consume(n);
    if (n < room) {
      in.getChar();
      buffer[stored++] = '\n';
      break;
    }
  }
  std::memset(buffer.data() + stored, 0, buffer.size() - stored);
  return buffer.data();
}

uint16_t parseHex(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == '0') ++i;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i + 1 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
  }
  uint16_t value = 0;
  for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
    value = static_cast<uint16_t>(value * 16 + hexDigit(text[i]));
  }
  return negative ? static_cast<uint16_t>(-value) : value;
}

}  // namespace kolvex
