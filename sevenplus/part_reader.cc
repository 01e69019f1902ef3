/*
 * Scans the text lines around a part's data, namely the header, the long-name line and the footer,
 * and repairs a header or a footer whose check fails. A reader finds a header first, then reads
 * the long-name line if one is announced, then the data lines. A header that cuts a part short is
 * kept in the reader, so that the next search starts with it. Headers are judged apart from
 * reading, against the fields of part 1, which must therefore be known before another part is
 * judged.
 */
#include "sevenplus/part_reader.h"

#include <algorithm>

#include "codec/line_repair.h"
#include "platform/dos_path.h"
#include "platform/line_input.h"
#include "sevenplus/field_scan.h"

namespace kolvex {

namespace {

constexpr size_t kMaxLongName = 64;

LineBuffer toLineBuffer(std::string_view text) {
  LineBuffer buffer{};
  // Longer text is cut to leave room for the NUL that the zeroed buffer supplies; the C string
  // calls on it need that NUL.
  const size_t length =
      std::min(text.size(), static_cast<size_t>(kLineBufferSize - 1));
  std::copy_n(text.data(), length, buffer.data());
  return buffer;
}

// The block length the last part must carry, for the lines that the file's
// remaining bytes need. 0 when there is no such length.
int32_t lastBlockLength(const PartHeader& reference) {
  const int32_t capacity = int32_t{reference.linesPerPart} * kLineDataBytes;
  // With no lines per part the remainder below would divide by zero.
  if (capacity == 0) return 0;
  int32_t bytes = reference.fileSize % capacity;
  // A file that fills its parts exactly has a full last part, not an empty one.
  if (bytes == 0) bytes = capacity;
  // Rounds up to whole lines: 1543 bytes at 10 lines of 62 bytes leave 303 for the last part,
  // which take 5 lines, so 5 * 64 = 320.
  return (bytes + kLineDataBytes - 1) / kLineDataBytes * kBlockLengthPerLine;
}

// "/%64[^/]": the text after a leading '/' up to the next '/'. A line end
// ends it too, so the name stays on the report's line.
std::string scanLongName(const char* line) {
  if (line[0] != '/') return "";
  std::string name;
  for (const char* c = line + 1; *c != '\0' && *c != '/' && *c != '\n' &&
                                 *c != '\r' && name.size() < kMaxLongName;
       ++c) {
    name.push_back(*c);
  }
  return name;
}

// The time stamp of a footer: " stop_7+. %s [%lX]".
bool scanFooterTime(const char* line, FileTime* time) {
  FieldScanner scan(line);
  scan.skipSpace();
  std::string name;
  bool fits = true;
  uint32_t value = 0;
  // The name is read just to step over it. *time is set after the whole stamp was scanned, so a
  // failed scan leaves the caller's 0.
  if (!scan.expectText("stop_7+.") || !scan.readWord(SIZE_MAX, &name, &fits)) {
    return false;
  }
  scan.skipSpace();
  if (!scan.expect('[') || !scan.readHex(UINT32_MAX, &value)) return false;
  *time = value;
  return true;
}

// The whole line must match, with or without its LF, so text that merely starts with "/EX" ends no
// part.
bool isMessageEnd(const char* line) {
  return std::strcmp(line, "/EX\n") == 0 || std::strcmp(line, "/EX") == 0;
}

}  // namespace

bool isCorruptedHeader(const HeaderLine& line, int part,
                       const PartHeader& reference) {
  const PartHeader& header = line.fields;
  if (line.fieldCount < kHeaderFieldCount || !line.fits) return true;
  if (header.marker.size() == 5 && !line.checkRight) return true;
  const bool first = part == 1;
  if (first && (header.partNumber != 1 || header.totalParts < 1 ||
                header.fileSize < 0)) {
    return true;
  }
  // Part 1 is compared with itself, so of the tests below just the one on a last part's block
  // length can fail for it.
  const PartHeader& expected = first ? header : reference;
  if (header.totalParts != expected.totalParts ||
      !equalsIgnoringCase(header.fileName, expected.fileName) ||
      header.fileSize != expected.fileSize ||
      header.linesPerPart != expected.linesPerPart) {
    return true;
  }
  if (part == expected.totalParts) {
    const int32_t blockLength = lastBlockLength(expected);
    return blockLength == 0 || header.blockLength != blockLength;
  }
  return header.blockLength != expected.blockLength;
}

bool takeFooterLine(LineBuffer& line, FileTime* time) {
  *time = 0;
  if (!std::strchr(line.data(), '[')) return false;
  if (headerCheck(line.data(), 0) != 1) (void)repairLine(line.data(), 2);
  // Checked again because the repair may not have succeeded; an unproven line gives no time.
  if (headerCheck(line.data(), 0) == 1) (void)scanFooterTime(line.data(), time);
  return true;
}

bool PartReader::findHeader(HeaderLine* header) {
  std::string line;
  bool found = false;
  if (!pendingHeader_.empty()) {
    // The swap leaves pendingHeader_ empty, so a kept header is given out once and the next call
    // reads on in the text.
    line.swap(pendingHeader_);
    found = true;
  }
  while (!found && readPlainLine(in_, &line)) {
    found = line.starts_with(kHeaderPrefix);
  }
  if (!found) return false;
  takeHeaderLine(line, header);
  return true;
}

void takeHeaderLine(std::string_view line, HeaderLine* header) {
  LineBuffer buffer = toLineBuffer(line);
  header->checkRight = headerCheck(buffer.data(), 0) == 1;
  if (!header->checkRight) {
    (void)repairLine(buffer.data(), 1);
    header->checkRight = headerCheck(buffer.data(), 0) == 1;
  }
  header->text = buffer.data();
  // Callers reuse one HeaderLine for part after part; without the reset a header with few fields
  // would keep values of the one before.
  header->fields = PartHeader();
  header->fits = true;
  header->fieldCount =
      scanHeaderFields(header->text, &header->fields, &header->fits);
}

void takeFooterText(std::string_view line, FileTime* time) {
  LineBuffer buffer = toLineBuffer(line);
  (void)takeFooterLine(buffer, time);
}

LongNameLine PartReader::readLongName(const HeaderLine& header) {
  LongNameLine longName;
  LineBuffer line;
  if (!readLine(line, kReadLineMax, in_)) return longName;
  longName.text = line.data();
  // Only a header of the short form, with its line end, is followed by a
  // long-name line.
  longName.valid = header.text.size() == kShortHeaderCharacters + 1 &&
                   (headerCheck(line.data(), 0) == 1 || line[66] == '/');
  // A valid line without a leading '/' still gives an empty name.
  if (longName.valid) longName.name = scanLongName(line.data());
  return longName;
}

bool PartReader::endsPart(const LineBuffer& line) {
  if (std::string_view(line.data()).starts_with(kHeaderPrefix)) {
    // The line is already consumed from the input, so it has to be kept or the part it opens would
    // be lost.
    pendingHeader_ = line.data();
    return true;
  }
  return isMessageEnd(line.data());
}

}  // namespace kolvex
