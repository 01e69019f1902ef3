#include "encoder/part_encoder.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codec/line_format.h"
#include "encoder/correction_writer.h"
#include "encoder/message_lines.h"
#include "platform/dos_path.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "sevenplus/part_names.h"

namespace kolvex {

namespace {

constexpr int32_t kPartCountBase = 50000;  // larger part sizes count parts
constexpr int32_t kMaxPartSize = kMaxLinesPerPart * kLineDataBytes;  // 31744
constexpr int kMaxPartCount = 255;
constexpr int kBlockBytesPerLine = 64;

// How a file is cut into parts.
struct PartPlan {
  int32_t fileSize = 0;
  int partCount = 0;
  int linesPerPart = 0;
};

// What every part of one file is written from.
struct Encoding {
  SourceFile source;
  FileNames names;
  PartPlan plan;
};

int32_t linesFor(int64_t bytes) {
  return static_cast<int32_t>((bytes + kLineDataBytes - 1) / kLineDataBytes);
}

bool isErrorReportPath(std::string_view path) {
  const std::string_view extension = fromLastDot(path);
  return extension.size() >= 4 &&
         equalsIgnoringCase(extension.substr(0, 4), ".err");
}

// The request itself: a file a receiver can store and one that holds data.
StatusCode checkRequest(RunContext& run, std::string_view path,
                        const SourceFile& source) {
  if (!isDosFileName(fileNamePart(path))) {
    run.errorText = std::string(path) + " is not a DOS 8.3 file name\n";
    return kSettingRefused;
  }
  if (source.size == 0) {
    run.errorText = std::string(path) + " is empty, nothing to send\n";
    return kSettingRefused;
  }
  return kSuccess;
}

// Narrows run.partSize to the file and counts its parts. The count is
// computed in full, so a file of too many parts is never taken for one of
// few.
StatusCode planParts(RunContext& run, int32_t fileSize, PartPlan* plan) {
  if (run.partSize < 0) {
    run.errorText = "Part size setting gives no parts\n";
    return kInternalFailure;
  }
  int32_t& partSize = run.partSize;
  if (partSize > fileSize) partSize = fileSize;
  if (partSize > kPartCountBase) {
    const int64_t parts = partSize - kPartCountBase;
    const int64_t lines = linesFor(fileSize);
    partSize =
        static_cast<int32_t>((lines + parts - 1) / parts * kLineDataBytes);
  }
  if (partSize == 0) partSize = fileSize;
  if (partSize > kMaxPartSize) partSize = kMaxPartSize;
  plan->fileSize = fileSize;
  plan->linesPerPart = linesFor(partSize);
  const int64_t partCount =
      (static_cast<int64_t>(fileSize) + partSize - 1) / partSize;
  if (partCount > kMaxPartCount) return kFileTooBig;
  plan->partCount = static_cast<int>(partCount);
  return kSuccess;
}

// A destination can make a header name or footer text longer than its
// field; such a file is refused before anything is written.
StatusCode checkNamesFit(RunContext& run, const Encoding& encoding) {
  const int count = encoding.plan.partCount;
  const PartText footer =
      footerText(encoding.names, count, count, encoding.source.time);
  if (encoding.names.headerName.size() > kHeaderNameWidth ||
      footer.size() > kFooterTextWidth) {
    run.errorText =
        "Destination " + run.destination.value_or("") + " is too long\n";
    return kSettingRefused;
  }
  return kSuccess;
}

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

void formHeaderLine(const Encoding& encoding, int part, int32_t partSize,
                    LineBuffer& line) {
  const PartPlan& plan = encoding.plan;
  std::snprintf(line.data(), line.size(),
                " go_7+. %03d of %03d %-12s %07ld %04X %03X (7PLUS v2.0) %s",
                part, plan.partCount, encoding.names.headerName.c_str(),
                static_cast<long>(plan.fileSize),
                static_cast<unsigned>(linesFor(partSize) * kBlockBytesPerLine),
                static_cast<unsigned>(plan.linesPerPart), kCheckMarker);
  completeFrame(line);
}

void formFooterLine(std::string_view text, LineBuffer& line) {
  std::memset(line.data(), ' ', kMarkerPos);
  std::memcpy(line.data(), text.data(), text.size());
  std::memcpy(line.data() + kMarkerPos, kCheckMarker, 4);
  completeFrame(line);
}

// Writes the data lines of one part: linesPerPart of them, or in the last
// part (and a file of one part) as many as the bytes left need.
void writeDataLines(RunContext& run, Encoding& encoding) {
  File& source = *encoding.source.file;
  File& spool = *run.spool;
  const bool onePart = encoding.plan.partCount == 1;
  LineBuffer line{};
  int32_t bytesInPart = 0;
  for (int lineNumber = 0; bytesInPart < run.partSize || onePart;
       ++lineNumber) {
    const size_t count = encodeNextLine(source, lineNumber, line);
    if (count == 0) break;
    writeLine(spool, line);
    if (count < static_cast<size_t>(kLineDataBytes)) break;
    bytesInPart += kLineDataBytes;
  }
}

// Appends the message of part `part` to the spool file. A write error shows
// at the latest when the message is flushed at its end.
StatusCode writePartMessage(RunContext& run, Encoding& encoding, int part) {
  const int partCount = encoding.plan.partCount;
  const PartText name = partName(encoding.names, part, partCount);
  writeMessageHead(run, messageTitle(encoding.names, part, partCount).view(),
                   name.view());
  if (part == partCount && partCount > 1) {
    const int32_t rest = encoding.plan.fileSize % run.partSize;
    if (rest != 0) run.partSize = rest;
    run.partSize = linesFor(run.partSize) * kLineDataBytes;
  }
  int32_t spoolSize = 0;
  if (!reopenSpool(run, &spoolSize).ok()) return kWriteError;

  LineBuffer line{};
  formHeaderLine(encoding, part, run.partSize, line);
  writeLine(*run.spool, line);
  writeDataLines(run, encoding);
  formFooterLine(
      footerText(encoding.names, part, partCount, encoding.source.time).view(),
      line);
  writeLine(*run.spool, line);
  run.spool->write("/EX\n");
  ++run.spoolMessageCount;
  // Flushed here, so that a failing write is caught with this part and not
  // only when the driver closes the stream.
  if (!run.spool->flush() || run.spool->hasError()) return kWriteError;
  return kSuccess;
}

// A part message that a write error cuts short is taken back whole.
StatusCode writePart(RunContext& run, Encoding& encoding, int part) {
  if (!nextSpoolFile(run).ok() || !run.spool) return kWriteError;
  const SpoolMark mark = markSpool(run);
  const StatusCode status = writePartMessage(run, encoding, part);
  if (status == kWriteError) (void)rewindSpool(run, mark);
  return status;
}

}  // namespace

StatusCode encodeFile(RunContext& run, std::string_view path) {
  if (isErrorReportPath(path)) return writeCorrection(run, path);
  Encoding encoding;
  StatusCode status = openSource(run, path, run.streamBufferSize(), &encoding.source);
  if (status == kSuccess) status = checkRequest(run, path, encoding.source);
  if (status == kSuccess) {
    status = planParts(run, encoding.source.size, &encoding.plan);
  }
  if (status != kSuccess) return status;
  encoding.names = fileNames(path, run.destination);
  status = checkNamesFit(run, encoding);
  for (int part = 1; status == kSuccess && part <= encoding.plan.partCount;
       ++part) {
    status = writePart(run, encoding, part);
    // A read error would pass for the end of the file and cut it short.
    if (status == kSuccess && encoding.source.file->hasError()) {
      run.errorText = std::string(path) + " could not be read\n";
      status = kInternalFailure;
    }
  }
  return status;
}

}  // namespace kolvex
