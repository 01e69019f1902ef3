#include "sevenplus/data_line.h"

#include <cstring>

#include "codec/line_repair.h"
#include "codec/tables.h"

namespace kolvex {

namespace {

constexpr size_t kMinDataLineLength = 67;

// The stored line check agrees with the computed one in at least one of
// its two digits: only a check character was damaged.
bool oneCheckDigitAgrees(uint16_t computed, uint16_t stored) {
  return computed % kCodeCount == stored % kCodeCount ||
         computed / kCodeCount == stored / kCodeCount;
}

}  // namespace

size_t encodeNextLine(File& file, int lineNumber, LineBuffer& line) {
  uint8_t bytes[kLineDataBytes];
  const size_t count = file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (count == 0) return 0;
  if (count < sizeof bytes) std::memset(bytes + count, 0, sizeof bytes - count);
  encodeLine(bytes, lineNumber, line.data());
  line[kLineLength] = '\n';
  return count;
}

bool acceptDataLine(LineBuffer& line, uint16_t* lineNumber, bool* repaired) {
  size_t length = std::strlen(line.data());
  if (length > 0 && line[length - 1] == '\n') --length;
  if (length < kMinDataLineLength) return false;
  const LineChecks checks = lineChecks(line.data());
  *lineNumber = checks.lineNumber;
  const bool crcAgrees = checks.dataCrc == checks.storedCrc;
  if (crcAgrees && checks.lineCheck == checks.storedLineCheck) return true;
  if (repairDataLine(line.data(), checks) == 1) {
    if (repaired != nullptr) *repaired = true;
    uint16_t storedCrc = 0;
    lineValues(line.data(), &storedCrc, lineNumber);
    return true;
  }
  // A failed repair leaves the line as it was, and so its checks.
  return crcAgrees &&
         oneCheckDigitAgrees(checks.lineCheck, checks.storedLineCheck);
}

}  // namespace kolvex
