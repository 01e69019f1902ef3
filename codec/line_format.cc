#include "codec/line_format.h"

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

// Cuts 31 bytes, read as one big-endian 248-bit number, into eight 31-bit
// values, most significant first.
void splitHalf(const uint8_t* bytes, uint32_t* values) {
  uint64_t bits = 0;
  int held = 0;
  for (int k = 0; k < kValuesPerHalf; ++k) {
    while (held < 31) {
      bits = (bits << 8) | *bytes++;
      held += 8;
    }
    held -= 31;
    values[k] = static_cast<uint32_t>(bits >> held) & kValueMask;
  }
}

// Joins eight values back into 31 bytes. Exact for 31-bit values; values
// of a damaged line (up to 32 bits) are joined by the same shifts, in 32 bits.
void joinHalf(const uint32_t* values, uint8_t* bytes) {
  for (int k = 0; k < kValuesPerHalf - 1; ++k) {
    const uint32_t word = (values[k] << (k + 1)) | (values[k + 1] >> (30 - k));
    *bytes++ = static_cast<uint8_t>(word >> 24);
    *bytes++ = static_cast<uint8_t>(word >> 16);
    *bytes++ = static_cast<uint8_t>(word >> 8);
    *bytes++ = static_cast<uint8_t>(word);
  }
  const uint32_t last = values[kValuesPerHalf - 1] << 8;
  *bytes++ = static_cast<uint8_t>(last >> 24);
  *bytes++ = static_cast<uint8_t>(last >> 16);
  *bytes = static_cast<uint8_t>(last >> 8);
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
  for (int g = 0; g < 2 * kValuesPerHalf; ++g)
    putDigits(values[g], 4, out + 4 * g);
  const uint32_t number =
      static_cast<uint32_t>(lineNumber) & (kMaxLinesPerPart - 1);
  const uint32_t value = (number << kLineNumberShift) | dataCrc(out);
  putDigits(value, 3, out + kValuePos);
  writeLineCheck(out);
}

void decodeLineBytes(const char* line, uint8_t* bytes) {
  uint32_t values[2 * kValuesPerHalf];
  for (int g = 0; g < 2 * kValuesPerHalf; ++g) {
    const int p = 4 * g;
    values[g] = ((digitAt(line, p + 3) * kCodeCount + digitAt(line, p + 2)) *
                     kCodeCount +
                 digitAt(line, p + 1)) *
                    kCodeCount +
                digitAt(line, p);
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

const char* readLine(LineBuffer& buffer, int max, File& in) {
  if (max > kReadLineMax) max = kReadLineMax;
  if (max < 1) max = 1;
  int c = in.getChar();
  while (c == '\r' || c == '\n') c = in.getChar();
  // At the end the buffer keeps what it held: callers rely on that.
  if (c == File::kEof) return nullptr;
  int stored = 0;
  for (;;) {
    if (c == '\r' || c == '\n') {
      buffer[stored++] = '\n';
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    if (stored == max) break;
    c = in.getChar();
    if (c == File::kEof) break;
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
