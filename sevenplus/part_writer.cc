#include "sevenplus/part_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/line_format.h"
#include "platform/file.h"
#include "sevenplus/data_line.h"
#include "sevenplus/part_header.h"

namespace kolvex {

namespace {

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

void formHeaderLineOf(const PartPlan& plan, const FileNames& names, int part,
                      int32_t bytes, LineBuffer& line) {
  std::snprintf(line.data(), line.size(),
                " go_7+. %03d of %03d %-12s %07ld %04X %03X (7PLUS v2.0) %s",
                part, plan.partCount, names.headerName.c_str(),
                static_cast<long>(plan.fileSize),
                static_cast<unsigned>(linesFor(bytes) * kBlockLengthPerLine),
                static_cast<unsigned>(plan.linesPerPart), kCheckMarker);
  completeFrame(line);
}


constexpr int kLinesAtOnce = 64;
constexpr size_t kLineTextBytes = kLineLength + 1;  // with its LF

// Encodes `lines` lines of `bytes`, numbered from `first`, into the output
// stream's buffer in place, or through a block of its own when that buffer
// is too small to take them.
void putDataLines(const uint8_t* bytes, int lines, int first, File& out) {
  const size_t size = static_cast<size_t>(lines) * kLineTextBytes;
  if (size <= out.bufferSize()) {
    if (char* room = out.reserve(size)) {
      encodeLines(bytes, lines, first, room);
      out.commit(size);
    }
    return;
  }
  char text[kLinesAtOnce * kLineTextBytes];
  encodeLines(bytes, lines, first, text);
  out.write(std::string_view(text, size));
}

// The data lines of one part: as many as its bytes need, or in a file of
// one part as many as the file's bytes need. They are read and encoded
// kLinesAtOnce at a time; a short read is the end of the file, whose last
// line is filled up with zero bytes.
void writeDataLines(int32_t bytes, bool onePart, File& source, File& out) {
  uint8_t data[kLinesAtOnce * kLineDataBytes];
  int32_t linesLeft = linesFor(bytes);
  for (int lineNumber = 0; linesLeft > 0 || onePart;) {
    const int wanted =
        onePart ? kLinesAtOnce : std::min(kLinesAtOnce, linesLeft);
    const size_t asked = static_cast<size_t>(wanted) * kLineDataBytes;
    // Whole lines already in a byte stream's buffer are encoded from there;
    // else they are read out, and a last line is filled up with zeros.
    const std::string_view ready = source.translation() == Translation::kBinary
                                       ? source.buffered()
                                       : std::string_view();
    const uint8_t* lineBytes = data;
    size_t count = asked;
    if (ready.size() >= asked) {
      lineBytes = reinterpret_cast<const uint8_t*>(ready.data());
    } else {
      count = source.read(reinterpret_cast<char*>(data), asked);
      if (count == 0) break;
    }
    const int lines =
        static_cast<int>((count + kLineDataBytes - 1) / kLineDataBytes);
    if (lineBytes == data) {
      std::memset(data + count, 0,
                  static_cast<size_t>(lines) * kLineDataBytes - count);
    }
    putDataLines(lineBytes, lines, lineNumber, out);
    if (lineBytes != data) source.consume(asked);
    if (count < asked) break;
    lineNumber += lines;
    linesLeft -= lines;
  }
}

}  // namespace

void formHeaderLine(const PartPlan& plan, const FileNames& names, int part,
                    LineBuffer& line) {
  formHeaderLineOf(plan, names, part, partBytes(plan, part), line);
}

// A text longer than its field is cut; namesFit tells when.
void formFooterLine(std::string_view text, LineBuffer& line) {
  std::memset(line.data(), ' ', kMarkerPos);
  std::memcpy(line.data(), text.data(),
              std::min(text.size(), kFooterTextWidth));
  std::memcpy(line.data() + kMarkerPos, kCheckMarker, 4);
  completeFrame(line);
}

bool namesFit(const FileNames& names, const PartPlan& plan, FileTime time) {
  const int count = plan.partCount;
  return names.headerName.size() <= kHeaderNameWidth &&
         footerText(names, count, count, time).size() <= kFooterTextWidth;
}

void writePartText(const PartPlan& plan, const FileNames& names, FileTime time,
                   int part, File& source, File& out) {
  const int32_t bytes = partBytes(plan, part);
  LineBuffer line{};
  formHeaderLineOf(plan, names, part, bytes, line);
  writeLine(out, line);
  writeDataLines(bytes, plan.partCount == 1, source, out);
  formFooterLine(footerText(names, part, plan.partCount, time).view(), line);
  writeLine(out, line);
}

}  // namespace kolvex
