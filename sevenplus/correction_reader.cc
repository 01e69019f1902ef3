#include "sevenplus/correction_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codec/line_format.h"
#include "codec/line_repair.h"
#include "codec/section_crc.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "sevenplus/data_line.h"
#include "sevenplus/field_scan.h"

namespace kolvex {

namespace {

constexpr int kMaxMarkerValue = 0xFFFF;

// Character reads with one character of look-back, as formatted input
// pushes back the character that ends a field. The stream's own position
// is the look-back, so a line read afterwards starts at the right place.
class PushbackReader {
 public:
  explicit PushbackReader(File& in) : in_(in) {}
  int get() {
    last_ = in_.tell();
    return in_.getChar();
  }
  void unget(int c) {
    if (c != File::kEof) in_.seek(last_);
  }
  void skipSpace() {
    int c = get();
    while (isFormatSpace(c)) c = get();
    unget(c);
  }

 private:
  File& in_;
  int64_t last_ = 0;
};

// " P%x:\n" and " L%x:\n": white space, the letter, a hex number, ':', and
// the white space after it. 0 when the marker is not there.
int32_t readFirstMarker(File& in, char letter) {
  PushbackReader reader(in);
  reader.skipSpace();
  int c = reader.get();
  if (c != letter) {
    reader.unget(c);
    return 0;
  }
  reader.skipSpace();
  c = reader.get();
  if (c == '+' || c == '-') c = reader.get();
  if (hexDigitValue(c) < 0) {
    reader.unget(c);
    return 0;
  }
  int32_t value = 0;
  for (; hexDigitValue(c) >= 0; c = reader.get()) {
    value = std::min(value * 16 + hexDigitValue(c), kMaxMarkerValue);
  }
  if (c != ':') {
    reader.unget(c);
    return value;
  }
  reader.skipSpace();
  return value;
}

// The number of a marker line, from its third character on.
int32_t markerNumber(const LineBuffer& line) {
  if (line[0] == '\0' || line[1] == '\0') return 0;
  return parseHex(std::string_view(line.data() + 2));
}

// Reads the next marker line: a part marker sets corrPart (and, when it is
// not the end, the line marker after it corrLine); any other line
// corrLine. The end of the file counts as the end marker.
void readNextMarker(File& in, CorrectionFile& correction) {
  LineBuffer line;
  if (!readLine(line, kReadLineMax, in)) {
    correction.corrPart = 0;
    return;
  }
  if (line[1] == 'P') {
    correction.corrPart = markerNumber(line);
    if (correction.corrPart == 0) return;
    if (!readLine(line, kReadLineMax, in)) {
      correction.corrPart = 0;
      return;
    }
  }
  correction.corrLine = markerNumber(line);
}

// "7PLUS correction: %12s %ld" into the name and the size, then the lines
// per part and the time stamp "[%lX]" when the line carries one.
void scanCorrectionLine(std::string_view line, CorrectionFile* correction) {
  FieldScanner scan(line);
  if (!scan.expectText("7PLUS")) return;
  scan.skipSpace();
  if (!scan.expectText("correction:")) return;
  if (!scan.readWordUpTo(kMaxFileNameField, &correction->name)) return;
  if (!scan.readDecimal(INT32_MIN, INT32_MAX, &correction->fileSize)) {
    correction->fileSize = 0;
    return;
  }
  uint32_t linesPerPart = 0;
  uint32_t time = 0;
  if (!scan.readHex(UINT16_MAX, &linesPerPart)) return;
  correction->linesPerPart = static_cast<uint16_t>(linesPerPart);
  scan.skipSpace();
  if (scan.expect('[') && scan.readHex(UINT32_MAX, &time)) {
    correction->sourceTime = time;
  }
}

// A corrected line that fails its checks has been through repair already;
// one that carries another number than its marker's goes to repair as well.
bool checkCorrectedLine(LineBuffer& text, int line) {
  uint16_t lineNumber = 0;
  return acceptDataLine(text, &lineNumber) &&
         (lineNumber == line || repairLine(text.data(), 0) == 1);
}

}  // namespace

void writeTextLine(File& out, const char* line) {
  const size_t length = std::strlen(line);
  out.write(std::string_view(line, length));
  if (length == 0 || line[length - 1] != '\n') out.putChar('\n');
}

int16_t verifyCorrectionCrc(FileSystem& fileSystem, std::string_view path,
                            std::string* errorText) {
  return verifyCorrectionCrc(fileSystem, path, 0, errorText);
}

int16_t verifyCorrectionCrc(FileSystem& fileSystem, std::string_view path,
                            int32_t startOffset, std::string* errorText) {
  return sectionCrc(fileSystem, path, kCorrectionStartPrefix, " P00:\n",
                    kSectionVerify, startOffset, errorText);
}

bool readCorrectionStart(File& in, CorrectionFile* correction) {
  std::string line;
  bool found = false;
  while (!found && readPlainLine(in, &line)) {
    found = line.starts_with(kCorrectionStartPrefix);
  }
  if (!found) return false;
  scanCorrectionLine(line, correction);
  correction->corrPart = readFirstMarker(in, 'P');
  correction->corrLine = readFirstMarker(in, 'L');
  return true;
}

CorrectionLookup lookUpCorrection(File& in, CorrectionFile& correction,
                                  int part, int line, File& out) {
  LineBuffer text;
  while (correction.corrPart != 0 &&
         (correction.corrPart < part ||
          (correction.corrPart == part && correction.corrLine < line))) {
    if (!readLine(text, kReadLineMax, in)) {
      correction.corrPart = 0;
      break;
    }
    readNextMarker(in, correction);
  }
  if (correction.corrPart != part || correction.corrLine > line) {
    return CorrectionLookup::kAbsent;
  }
  if (!readLine(text, kReadLineMax, in)) {
    correction.corrPart = 0;
    return CorrectionLookup::kAbsent;
  }
  const bool good = checkCorrectedLine(text, line);
  writeTextLine(out, text.data());
  readNextMarker(in, correction);
  return good ? CorrectionLookup::kCorrected : CorrectionLookup::kUnchecked;
}

bool readCorrectedLine(File& in, CorrectionFile& correction,
                       CorrectedLine* corrected) {
  if (correction.corrPart == 0) return false;
  corrected->part = correction.corrPart;
  corrected->line = correction.corrLine;
  if (!readLine(corrected->text, kReadLineMax, in)) {
    correction.corrPart = 0;
    return false;
  }
  corrected->good = checkCorrectedLine(corrected->text, corrected->line);
  readNextMarker(in, correction);
  return true;
}

}  // namespace kolvex
