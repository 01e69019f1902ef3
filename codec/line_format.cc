#include "codec/line_format.h"

#include <algorithm>
#include <cstring>

#include "codec/crc_run.h"
#include "codec/line_kernels.h"
#include "codec/tables.h"
#include "platform/file.h"

namespace kolvex {
namespace {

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

// The line check from the backward CRC of positions 63-0.
uint16_t finishLineCheck(uint16_t backward, const char* line) {
  return line_kernels::finishLineCheck(backward, line) & kLineCheckMask;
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
  return line_kernels::bestKernels().crcs(line).forward & kDataCrcMask;
}

uint16_t lineCheck(const char* line) {
  return finishLineCheck(line_kernels::bestKernels().crcs(line).backward, line);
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

LineChecks lineChecks(const char* line) {
  const line_kernels::Crcs crcs = line_kernels::bestKernels().crcs(line);
  LineChecks checks;
  checks.dataCrc = crcs.forward & kDataCrcMask;
  checks.lineCheck = finishLineCheck(crcs.backward, line);
  lineValues(line, &checks.storedCrc, &checks.lineNumber);
  checks.storedLineCheck = storedLineCheck(line);
  return checks;
}

void writeLineCheck(char* line) {
  putDigits(lineCheck(line), 2, line + kLineCheckPos);
  line[kLineLength] = '\0';
}

void encodeLine(const uint8_t* bytes, int lineNumber, char* out) {
  line_kernels::bestKernels().encodeLines(bytes, 1, lineNumber, out);
  out[kLineLength] = '\0';
}

void encodeLines(const uint8_t* bytes, int count, int firstLineNumber,
                 char* out) {
  line_kernels::bestKernels().encodeLines(bytes, count, firstLineNumber, out);
}

void decodeLineBytes(const char* line, uint8_t* bytes) {
  line_kernels::bestKernels().decodeData(line, bytes);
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

// Offset of the first CR or LF in bytes[0, size), else size. LF ends
// nearly every line; the CR search then covers only the line before it.
size_t lineEndIn(const char* bytes, size_t size) {
  const void* lf = std::memchr(bytes, '\n', size);
  size_t end =
      lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes) : size;
  const void* cr = std::memchr(bytes, '\r', end);
  if (cr) end = static_cast<size_t>(static_cast<const char*>(cr) - bytes);
  return end;
}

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
    const size_t n = lineEndIn(bytes.data(), room);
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
