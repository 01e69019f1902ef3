#include "sevenplus/part_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/line_format.h"
#include "platform/file.h"
#include "sevenplus/data_line.h"

namespace kolvex {

namespace {

constexpr int kBlockBytesPerLine = 64;

// Sets the header check character and the line check of a header or footer
// line whose text and check marker stand in positions 0 to 65, and ends it
// with an LF.
void completeFrame(LineBuffer& line) {
  line[kHeaderCheckPos] = ' ';
  line[kHeaderCheckPos + 1] = '\0';
  (void)headerCheck(line.data(), 1);
  writeLineCheck(line.data());
  line[kLineLength] = '\n';
}

void formHeaderLine(const PartPlan& plan, const FileNames& names, int part,
                    int32_t bytes, LineBuffer& line) {
  std::snprintf(line.data(), line.size(),
                " go_7+. %03d of %03d %-12s %07ld %04X %03X (7PLUS v2.0) %s",
                part, plan.partCount, names.headerName.c_str(),
                static_cast<long>(plan.fileSize),
                static_cast<unsigned>(linesFor(bytes) * kBlockBytesPerLine),
                static_cast<unsigned>(plan.linesPerPart), kCheckMarker);
  completeFrame(line);
}

// A text longer than its field is cut; namesFit tells when.
void formFooterLine(std::string_view text, LineBuffer& line) {
  std::memset(line.data(), ' ', kMarkerPos);
  std::memcpy(line.data(), text.data(),
              std::min(text.size(), kFooterTextWidth));
  std::memcpy(line.data() + kMarkerPos, kCheckMarker, 4);
  completeFrame(line);
}

// The data lines of one part: as many as its bytes need, or in a file of
// one part as many as the file's bytes need.
void writeDataLines(int32_t bytes, bool onePart, File& source, File& out) {
  LineBuffer line{};
  int32_t bytesInPart = 0;
  for (int lineNumber = 0; bytesInPart < bytes || onePart; ++lineNumber) {
    const size_t count = encodeNextLine(source, lineNumber, line);
    if (count == 0) break;
    writeLine(out, line);
    if (count < static_cast<size_t>(kLineDataBytes)) break;
    bytesInPart += kLineDataBytes;
  }
}

}  // namespace

bool namesFit(const FileNames& names, const PartPlan& plan, FileTime time) {
  const int count = plan.partCount;
  return names.headerName.size() <= kHeaderNameWidth &&
         footerText(names, count, count, time).size() <= kFooterTextWidth;
}

void writePartText(const PartPlan& plan, const FileNames& names, FileTime time,
                   int part, File& source, File& out) {
  const int32_t bytes = partBytes(plan, part);
  LineBuffer line{};
  formHeaderLine(plan, names, part, bytes, line);
  writeLine(out, line);
  writeDataLines(bytes, plan.partCount == 1, source, out);
  formFooterLine(footerText(names, part, plan.partCount, time).view(), line);
  writeLine(out, line);
}

}  // namespace kolvex
