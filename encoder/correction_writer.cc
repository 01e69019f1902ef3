#include "encoder/correction_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "encoder/message_lines.h"
#include "platform/dos_path.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "sevenplus/report_line.h"

namespace kolvex {

namespace {

constexpr uint16_t kEndOfPartList = 0xFFF;
constexpr int32_t kDataLineCount = kLineLength + 1;  // a data line and its LF

// The state of one correction while it is written.
struct Correction {
  SourceFile source;
  std::string correctionName;    // NAME.COR
  std::string continuationBase;  // directory of the first title + name
  std::string textLines;         // the go_text and correction lines
  uint16_t linesPerPart = 0;
  int32_t correctionBytes = 0;
  int32_t sectionStart = 0;
  int continuation = 0;
  int32_t reportPart = 0;
  int32_t reportLine = 0;
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Checks the report's section CRC from where the driver left the input, and
// opens the request message again on run.input.
StatusCode reopenReport(RunContext& run) {
  const int64_t position = run.input ? run.input->tell() : 0;
  if (run.input) {
    (void)run.input->close();
    run.input.reset();
  }
  std::string crcError;
  if (sectionCrc(run.fileSystem, run.inputPath, "7PLUS error", "00\n",
                 kSectionVerify, static_cast<int32_t>(position),
                 &crcError) != 0) {
    run.errorText = "Error file has invalid header\n";
    return kInternalFailure;
  }
  if (!openFile(run.fileSystem, run.inputPath, OpenMode::kRead,
                Translation::kText, kDefaultBufferSize, &run.input)
           .ok()) {
    run.errorText = "Unable to reopen file\n This should never happen\n";
    return kInternalFailure;
  }
  return kSuccess;
}

// Reads up to the report line and takes its fields.
StatusCode readReportLine(RunContext& run, ReportLine* report) {
  LineBuffer line{};
  while (const char* text = readLine(line, kReadLineMax, *run.input)) {
    if (startsWith(text, "7PLUS ")) {
      *report = parseReportLine(text);
      return kSuccess;
    }
  }
  run.errorText = "Error file has invalid header\n";
  return kInternalFailure;
}

// The hex value of the report's next token; none at the end of the report.
std::optional<int32_t> nextValue(RunContext& run) {
  const std::optional<std::string> token = readToken(*run.input);
  if (!token) return std::nullopt;
  return parseHex(*token);
}

// Writes formatted text to the spool stream and counts it as the size
// limit counts: the characters written and 1.
void writeCounted(RunContext& run, Correction& c, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void writeCounted(RunContext& run, Correction& c, const char* format, ...) {
  char text[32];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  const size_t size = std::min(static_cast<size_t>(length), sizeof text - 1);
  run.spool->write(std::string_view(text, size));
  c.correctionBytes += static_cast<int32_t>(size) + 1;
}

void writeTextLines(RunContext& run, Correction& c) {
  run.spool->write(c.textLines);
  c.correctionBytes += static_cast<int32_t>(c.textLines.size()) + 1;
}

void writePartMarker(RunContext& run, Correction& c) {
  writeCounted(run, c, " P%02x:\n", static_cast<unsigned>(c.reportPart));
}

// Ends the current message with the end marker and its section CRC, and
// opens the spool file again. A failing CRC leaves the message without its
// CRC line; a failing write or reopening stops the correction.
StatusCode endMessage(RunContext& run, Correction& c) {
  c.correctionBytes = 0;
  run.spool->write(" P00:\n");
  if (!closeSpool(run).ok()) return kWriteError;
  std::string crcError;
  (void)sectionCrc(run.fileSystem, run.spoolPath, "7P", " P00:\n",
                   kSectionAppend, c.sectionStart, &crcError);
  if (!reopenSpool(run, &c.sectionStart).ok()) return kWriteError;
  return kSuccess;
}

void startContinuation(RunContext& run, Correction& c) {
  run.spool->write(" stop_text.\n/EX\n");
  char number[8];
  std::snprintf(number, sizeof number, ".c%02x", ++c.continuation);
  writeMessageHead(run, c.continuationBase + number, c.correctionName);
  c.sectionStart = static_cast<int32_t>(run.spool->tell());
  writeTextLines(run, c);
}

// File offset of the current line, or none when it does not lie in the file
// (a report that names a line past its end, or no line at all).
std::optional<int64_t> lineOffset(const Correction& c) {
  if (c.reportPart < 1) return std::nullopt;
  const int64_t offset =
      ((static_cast<int64_t>(c.reportPart) - 1) * c.linesPerPart +
       c.reportLine) *
      kLineDataBytes;
  if (offset >= c.source.size) return std::nullopt;
  return offset;
}

void writeDataLine(RunContext& run, Correction& c, int64_t offset) {
  File& source = *c.source.file;
  LineBuffer line{};
  if (source.seek(offset) && encodeNextLine(source, c.reportLine, line) > 0) {
    writeLine(*run.spool, line);
  }
  c.correctionBytes += kDataLineCount;
}

// Takes the next missing line from the report into c.reportPart and
// c.reportLine; *newPart when it begins another part. False when the part
// list is complete: a part number 0 after FFF, or a report that ends early.
bool nextMissingLine(RunContext& run, Correction& c, bool* newPart) {
  *newPart = false;
  std::optional<int32_t> value = nextValue(run);
  if (!value) return false;
  if (*value == kEndOfPartList) {
    value = nextValue(run);
    if (!value || *value == 0) return false;
    c.reportPart = *value;
    value = nextValue(run);
    if (!value) return false;
    *newPart = true;
  }
  c.reportLine = *value;
  return true;
}

// Writes the messages of the correction, driven by the report's tokens.
StatusCode writeMessages(RunContext& run, Correction& c) {
  writeTextLines(run, c);
  const std::optional<int32_t> firstPart = nextValue(run);
  c.reportPart = firstPart.value_or(0);
  bool complete = c.reportPart == 0;
  if (!complete) writePartMarker(run, c);
  while (true) {
    bool newPart = false;
    std::optional<int64_t> offset;
    if (!complete) complete = !nextMissingLine(run, c, &newPart);
    if (!complete) {
      offset = lineOffset(c);
      complete = !offset;
    }
    if (complete || c.correctionBytes > run.partSize) {
      const StatusCode status = endMessage(run, c);
      if (status != kSuccess || complete) return status;
      startContinuation(run, c);
      newPart = true;
    }
    if (newPart) writePartMarker(run, c);
    writeCounted(run, c, " L%03X:\n", static_cast<unsigned>(c.reportLine));
    writeDataLine(run, c, *offset);
  }
}

// The messages of the correction, from the first one's title to "/EX".
StatusCode writeCorrectionMessages(RunContext& run, Correction& c,
                                   const std::string& firstTitle) {
  writeMessageHead(run, firstTitle, c.correctionName);
  if (!reopenSpool(run, &c.sectionStart).ok()) return kWriteError;
  const StatusCode status = writeMessages(run, c);
  if (status != kSuccess) return status;
  run.spool->write("/EX\n");
  ++run.spoolMessageCount;
  if (!run.spool->flush() || run.spool->hasError()) return kWriteError;
  return kSuccess;
}

}  // namespace

StatusCode writeCorrection(RunContext& run, std::string_view path) {
  StatusCode status = reopenReport(run);
  ReportLine report;
  if (status == kSuccess) status = readReportLine(run, &report);
  if (status != kSuccess) return status;

  const std::string reportName = lowerCase(report.name);
  std::string sourcePath(cutAtLastDot(path));
  sourcePath += fromLastDot(reportName);
  Correction c;
  status = openSource(run, sourcePath, kLineDataBytes, &c.source);
  if (status != kSuccess) return status;
  if (report.size != 0 && report.size != c.source.size) {
    run.errorText = "Size is not the same\n";
    return kInternalFailure;
  }
  c.linesPerPart = report.linesPerPart;

  const std::string name = upperCase(cutAtFirstDot(fileNamePart(sourcePath)));
  c.correctionName = name + ".COR";
  const std::string firstTitle =
      run.destination ? std::string(cutAtLastDot(*run.destination)) + ".COR"
                      : c.correctionName;
  c.continuationBase = std::string(directoryPart(firstTitle)) +
                       std::string(cutAtLastDot(reportName));
  char correctionLine[96];
  const int length = std::snprintf(
      correctionLine, sizeof correctionLine, "7PLUS correction: %s %ld %03X",
      upperCase(reportName).c_str(), static_cast<long>(c.source.size),
      static_cast<unsigned>(report.linesPerPart));
  c.textLines = " go_text. " + c.correctionName + "\n" +
                std::string(correctionLine, static_cast<size_t>(length));
  if (c.source.time != 0) {
    std::snprintf(correctionLine, sizeof correctionLine, " [%lX]",
                  static_cast<unsigned long>(c.source.time));
    c.textLines += correctionLine;
  }
  c.textLines += "\n";

  if (!nextSpoolFile(run).ok() || !run.spool) return kWriteError;
  const SpoolMark mark = markSpool(run);
  status = writeCorrectionMessages(run, c, firstTitle);
  // A correction that a write error cuts short is taken back whole.
  if (status == kWriteError) (void)rewindSpool(run, mark);
  if (status != kSuccess) return status;
  if (c.source.file->hasError()) {
    run.errorText = sourcePath + " could not be read\n";
    return kInternalFailure;
  }
  return kSuccess;
}

}  // namespace kolvex
