// repairLine on any line, and on real data lines with one character changed,
// lost or added. Result 0 leaves the buffer as it was; result 1 leaves 69
// characters and an LF whose checks pass; a single damage at the positions
// that repair covers is always mended; repairDataLine, given the line's
// checks, repairs a data line exactly as repairLine does.
#include <cstring>
#include <string>

#include "codec/line_format.h"
#include "codec/line_repair.h"
#include "codec/tables.h"
#include "fuzz/fuzz_target.h"

namespace kolvex {
namespace {

bool checksPass(char* line, int mode) {
  if (lineCheck(line) != storedLineCheck(line)) return false;
  if (mode != 0) return headerCheck(line, 0) == 1;
  uint16_t storedCrc = 0, lineNumber = 0;
  lineValues(line, &storedCrc, &lineNumber);
  return storedCrc == dataCrc(line);
}

// Repairs `buffer` and holds the result to the contract; returns it.
int repairAndCheck(LineBuffer& buffer, int mode) {
  const LineBuffer before = buffer;
  const int result = repairLine(buffer.data(), mode);
  FUZZ_CHECK(result == 0 || result == 1, "repair answers 0 or 1");
  if (mode == 0) {
    LineBuffer known = before;
    FUZZ_CHECK(
        repairDataLine(known.data(), lineChecks(before.data())) == result &&
            known == buffer,
        "solved from the line's checks, the repair is the same");
  }
  if (result == 0) {
    FUZZ_CHECK(buffer == before, "an unrepaired line stays as it came");
    return 0;
  }
  FUZZ_CHECK(std::strlen(buffer.data()) == kLineLength + 1, "69 and LF");
  FUZZ_CHECK(buffer[kLineLength] == '\n', "the line ends with LF");
  FUZZ_CHECK(checksPass(buffer.data(), mode), "a repaired line passes");
  return 1;
}

// A foreign byte that readLine would keep inside a line.
uint8_t damageByte(uint8_t byte) {
  return (byte == 0 || byte == '\n' || byte == '\r') ? ' ' : byte;
}

// Bytes 1-62 are the data, 63 the line number, then kind, position and the
// damaging byte.
void checkDamagedDataLine(const uint8_t* data, size_t size) {
  uint8_t bytes[kLineDataBytes] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  auto at = [&](size_t i) { return i < size ? data[i] : uint8_t{0}; };
  const int lineNumber = at(62) * 2;
  const int kind = at(63) % 3;
  const uint8_t byte = damageByte(at(65));
  char line[kLineBufferSize] = {};
  encodeLine(bytes, lineNumber, line);
  std::string text(line, kLineLength);
  if (kind == 0) {  // changed, positions 0 to 66
    const size_t position = at(64) % 67;
    if (static_cast<uint8_t>(text[position]) == byte) return;
    text[position] = static_cast<char>(byte);
  } else if (kind == 1) {  // lost, positions 0 to 66
    text.erase(at(64) % 67, 1);
  } else {  // extra, positions 0 to 67
    text.insert(at(64) % 68, 1, static_cast<char>(byte));
  }
  text += '\n';
  LineBuffer buffer{};
  std::memcpy(buffer.data(), text.data(), text.size());
  FUZZ_CHECK(repairAndCheck(buffer, 0) == 1, "one damage is always mended");
}

}  // namespace
}  // namespace kolvex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex;
  if (size == 0) return 0;
  if (data[0] >= 0x80) {
    checkDamagedDataLine(data + 1, size - 1);
    return 0;
  }
  // Any line as readLine could return it: at most 80 characters, no NUL.
  LineBuffer buffer{};
  size_t length = 0;
  while (length + 1 < size && length < kReadLineMax && data[length + 1] != 0) {
    buffer[length] = static_cast<char>(data[length + 1]);
    ++length;
  }
  repairAndCheck(buffer, data[0] % 3);
  return 0;
}
