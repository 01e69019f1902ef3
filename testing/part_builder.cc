/*
 * Builds 7PLUS text in memory and lets a test spoil it. The PartBuilder constructor cuts the bytes
 * into parts and keeps each as separate header, data and footer strings. The damage calls edit
 * those strings in place without redoing their check characters, and the text calls join what is
 * left. Correction files are encoded afresh from the original bytes, so earlier damage does not
 * reach them.
 */
#include "testing/part_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "codec/line_format.h"
#include "codec/tables.h"
#include "platform/dos_path.h"

namespace kolvex::testing {

namespace {

// Cuts the result at 255 characters. The arguments go straight to snprintf, so strings must be
// passed as C strings and each type must match its pattern.
std::string format(const char* pattern, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

}  // namespace

std::string framedLine(std::string_view text62) {
  LineBuffer line{};
  // Longer text is cut and shorter text padded with blanks, so the marker and checks keep their
  // fixed columns.
  std::string text(text62.substr(0, 62));
  text.resize(62, ' ');
  std::memcpy(line.data(), text.data(), 62);
  std::memcpy(line.data() + kMarkerPos, kCheckMarker, 4);
  // The check position gets a defined blank before headerCheck runs; the line check is written
  // last, once the rest of the line is final.
  line[kHeaderCheckPos] = ' ';
  (void)headerCheck(line.data(), 1);
  writeLineCheck(line.data());
  return std::string(line.data(), kLineLength);
}

// With a name of up to 12 characters and numbers within their widths the pattern gives exactly 62
// characters. Anything longer pushes the closing text out, and framedLine cuts it off.
std::string headerLine(const HeaderFields& f) {
  return framedLine(
      format(" go_7+. %03d of %03d %-12s %07ld %04X %03X (7PLUS v2.0) ", f.part,
             f.totalParts, f.name.c_str(), f.fileSize,
             static_cast<unsigned>(f.blockLength),
             static_cast<unsigned>(f.linesPerPart)));
}

std::string footerLine(std::string_view footerName, uint32_t time) {
  return framedLine(format(" stop_7+. (%s) [%lX]",
                           std::string(footerName).c_str(),
                           static_cast<unsigned long>(time)));
}

// Bytes beyond the first 62 are ignored.
std::string dataLine(std::string_view bytes, int lineNumber) {
  uint8_t data[kLineDataBytes] = {};
  std::memcpy(data, bytes.data(),
              std::min(bytes.size(), static_cast<size_t>(kLineDataBytes)));
  LineBuffer line{};
  encodeLine(data, lineNumber, line.data());
  return std::string(line.data(), kLineLength);
}

// linesPerPart must be above zero, since it is part of a divisor.
PartBuilder::PartBuilder(std::string_view bytes, std::string headerName,
                         int linesPerPart, uint32_t time)
    : bytes_(bytes),
      headerName_(std::move(headerName)),
      linesPerPart_(linesPerPart),
      time_(time) {
  const long size = static_cast<long>(bytes_.size());
  const long partBytes = long{linesPerPart_} * kLineDataBytes;
  // Rounds up, and gives an empty file one part with only a header and a footer. With 10 lines per
  // part, 1300 bytes make (1300 + 619) / 620 = 3 parts.
  const int count =
      static_cast<int>(std::max(1L, (size + partBytes - 1) / partBytes));
  const std::string stem = upperCase(cutAtFirstDot(headerName_));
  for (int part = 1; part <= count; ++part) {
    const long start = (part - 1) * partBytes;
    const long end = std::min(size, start + partBytes);
    // The last part may be short: bytes 1240 to 1300 need (60 + 61) / 62 = 1 line, so its header
    // states a block length of 64.
    const int lines =
        static_cast<int>((end - start + kLineDataBytes - 1) / kLineDataBytes);
    std::vector<std::string> text;
    text.push_back(headerLine(
        {part, count, headerName_, size, lines * 64, linesPerPart_}));
    for (int n = 0; n < lines; ++n) {
      const long offset = start + long{n} * kLineDataBytes;
      text.push_back(
          dataLine(std::string_view(bytes_).substr(
                       offset, std::min<long>(kLineDataBytes, end - offset)),
                   n));
    }
    // Part numbers are hexadecimal: part 10 of 12 is named ".P0A/0C".
    const std::string footerName =
        count == 1 ? stem + ".7PL"
                   : format("%s.P%02X/%02X", stem.c_str(), part, count);
    text.push_back(footerLine(footerName, time_));
    parts_.push_back(std::move(text));
  }
}

std::string PartBuilder::partFileName(int part) const {
  const std::string stem = upperCase(cutAtFirstDot(headerName_));
  if (partCount() == 1) return stem + ".7PL";
  return format("%s.P%02X", stem.c_str(), part);
}

std::string PartBuilder::partText(int part) const {
  std::string text;
  for (const std::string& line : lines(part)) {
    // An empty string marks a line removed by dropLine; its slot stays so that later line numbers
    // do not shift.
    if (line.empty()) continue;
    text += line;
    text += '\n';
  }
  return text;
}

std::string PartBuilder::partMessage(int part) const {
  return "SP KOLVEX @ HOMEBBS < USER1\n" + partFileName(part) + "\n\n" +
         "7PFrom: KOLVEX@OTHERBBS\n" + partText(part) + "/EX\n";
}

// Nothing is range-checked: part counts from 1, and the column must lie inside the line.
void PartBuilder::damageChar(int part, int line, int column, char c) {
  lines(part)[line][column] = c;
}

void PartBuilder::insertChar(int part, int line, int column, char extra) {
  lines(part)[line].insert(lines(part)[line].begin() + column, extra);
}

void PartBuilder::deleteChar(int part, int line, int column) {
  lines(part)[line].erase(column, 1);
}

void PartBuilder::dropLine(int part, int line) { lines(part)[line].clear(); }

// The text shares the string of the line it precedes, so columns given to later damage calls on
// that line count from the start of the inserted text.
void PartBuilder::insertLine(int part, int line, std::string_view text) {
  std::string& before = lines(part)[line];
  before.insert(0, std::string(text) + "\n");
}

void PartBuilder::setLongName(std::string_view longName) {
  std::string& header = lines(1)[0];
  LineBuffer line{};
  // Keeps the header text and the marker's first three bytes, so part 1's header must still be
  // there. The header check is then redone because the marker has changed.
  std::memcpy(line.data(), header.data(), kMarkerPos + 3);
  line[kMarkerPos + 3] = '*';
  line[kHeaderCheckPos] = ' ';
  (void)headerCheck(line.data(), 1);
  header = std::string(line.data(), kHeaderCheckPos + 1) + "\n" +
           framedLine("/" + std::string(longName) + "/");
}

std::string PartBuilder::correctionText(
    const std::vector<std::pair<int, int>>& corrected) const {
  const std::string stem = upperCase(cutAtFirstDot(headerName_));
  std::string section = format(
      "7PLUS correction: %s %ld %03X [%lX]\n", upperCase(headerName_).c_str(),
      static_cast<long>(bytes_.size()), static_cast<unsigned>(linesPerPart_),
      static_cast<unsigned long>(time_));
  int currentPart = 0;
  // A part heading is written only when the part changes, so unsorted input would repeat headings.
  // Starting from 0 makes the first entry write one.
  for (const auto& [part, line] : corrected) {
    if (part != currentPart) section += format(" P%02x:\n", part);
    currentPart = part;
    section += format(" L%03X:\n", line);
    const long offset =
        (long{part - 1} * linesPerPart_ + line) * kLineDataBytes;
    // Clamping the offset keeps substr from throwing for a line past the end of the file; such a
    // line carries only zero bytes.
    section +=
        dataLine(std::string_view(bytes_).substr(
                     std::min<size_t>(offset, bytes_.size()), kLineDataBytes),
                 line) +
        "\n";
  }
  // This closing entry is covered by the CRC, while the " go_text." line is not.
  section += " P00:\n";
  return " go_text. " + stem + ".COR\n" + section +
         format("CRC %04X\n", sectionCrcOf(section));
}

// The standard fixes this generator's sequence, so the bytes agree on every platform, and a
// shorter result is a prefix of a longer one.
std::string randomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

uint16_t sectionCrcOf(std::string_view text) {
  uint16_t crc = 0;
  // The cast keeps bytes above 0x7F from being sign-extended where char is signed.
  for (char c : text) crc = crcStep(crc, static_cast<uint8_t>(c));
  return crc;
}

}  // namespace kolvex::testing
