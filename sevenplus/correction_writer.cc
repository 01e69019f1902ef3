/*
 * Turns the missing lines that an error report lists into correction text of one or more messages.
 * A walk over the report names one line at a time; its part and number give an offset in the
 * source, where the line is read and encoded again. A running count decides before each line
 * whether the message is closed and a continuation begun. The sink's endSection comes before its
 * beginContinuation, and a false from either ends the work.
 */
#include "sevenplus/correction_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "sevenplus/data_line.h"
#include "sevenplus/report_reader.h"
#include "sevenplus/report_writer.h"

namespace kolvex {

namespace {

constexpr int32_t kDataLineCount = kLineLength + 1;  // a data line and its LF

// One correction while it is written.
class CorrectionWriter {
 public:
  CorrectionWriter(File& report, File& source, int32_t sourceSize,
                   uint16_t linesPerPart, std::string_view textLines,
                   int32_t sizeLimit, CorrectionSink& sink)
      : walk_(report, linesPerPart, sourceSize),
        source_(source),
        sourceSize_(sourceSize),
        linesPerPart_(linesPerPart),
        textLines_(textLines),
        sizeLimit_(sizeLimit),
        sink_(sink),
        out_(&sink.text()) {}

  bool write();

 private:
  // Writes formatted text and counts it as the size limit counts: the
  // characters written and 1.
  void writeCounted(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  void writeTextLines() {
    out_->write(textLines_);
    correctionBytes_ += static_cast<int32_t>(textLines_.size()) + 1;
  }
  void writePartMarker() {
    writeCounted(" P%02x:\n", static_cast<unsigned>(walk_.part()));
  }
  bool endMessage();
  bool startContinuation();
  std::optional<int64_t> lineOffset() const;
  void writeDataLine(int64_t offset);

  RequestedLineWalk walk_;
  File& source_;
  int32_t sourceSize_;
  uint16_t linesPerPart_;
  std::string_view textLines_;
  int32_t sizeLimit_;
  CorrectionSink& sink_;
  File* out_;  // the sink's stream, taken again after each message
  int32_t correctionBytes_ = 0;
  int continuation_ = 0;
};

void CorrectionWriter::writeCounted(const char* format, ...) {
  char text[32];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  const size_t size = std::min(static_cast<size_t>(length), sizeof text - 1);
  out_->write(std::string_view(text, size));
  correctionBytes_ += static_cast<int32_t>(size) + 1;
}

// Ends the current message with the end marker and its section CRC.
bool CorrectionWriter::endMessage() {
  correctionBytes_ = 0;
  out_->write(" P00:\n");
  if (!sink_.endSection()) return false;
  // endSection may have closed and reopened the file to append the CRC, so the old pointer may no
  // longer be valid.
  out_ = &sink_.text();
  return true;
}

bool CorrectionWriter::startContinuation() {
  // This still goes to the old message, after its CRC line, so it must come before
  // beginContinuation. The last message never gets here and ends without it.
  out_->write(kTextEnd);
  if (!sink_.beginContinuation(++continuation_)) return false;
  out_ = &sink_.text();
  writeTextLines();
  return true;
}

// File offset of the current line, or none when it does not lie in the file
// (a report that names a line past its end, or no line at all).
std::optional<int64_t> CorrectionWriter::lineOffset() const {
  if (walk_.part() < 1) return std::nullopt;
  const int64_t offset =
      ((static_cast<int64_t>(walk_.part()) - 1) * linesPerPart_ +
       walk_.line()) *
      kLineDataBytes;
  if (offset >= sourceSize_) return std::nullopt;
  return offset;
}

void CorrectionWriter::writeDataLine(int64_t offset) {
  LineBuffer line{};
  // Missing lines need not be neighbours, so each one seeks. The number encoded is the one within
  // the part, not within the file.
  if (source_.seek(offset) && encodeNextLine(source_, walk_.line(), line) > 0) {
    writeLine(*out_, line);
  }
  correctionBytes_ += kDataLineCount;
}

bool CorrectionWriter::write() {
  writeTextLines();
  bool complete = !walk_.start();
  if (!complete) writePartMarker();
  while (true) {
    bool newPart = false;
    std::optional<int64_t> offset;
    // The next line is fetched before the limit is checked, so a list that ends just as the limit
    // is passed does not open an empty continuation.
    if (!complete) complete = !walk_.next(&newPart);
    if (!complete) {
      offset = lineOffset();
      complete = !offset;
    }
    // With a limit of 300, 68 counted for the text lines, 7 for the part marker and 78 for each
    // line make 309 after three lines, so the fourth goes into a new message. The limit is not
    // checked again before that line is written, so each continuation carries at least one line,
    // however small the limit.
    if (complete || correctionBytes_ > sizeLimit_) {
      if (!endMessage()) return false;
      if (complete) return true;
      if (!startContinuation()) return false;
      // A new message must name its part again. Sharing the flag keeps it to one marker when the
      // split falls on a change of part.
      newPart = true;
    }
    if (newPart) writePartMarker();
    writeCounted(" L%03X:\n", static_cast<unsigned>(walk_.line()));
    writeDataLine(*offset);
  }
}

}  // namespace

// Two digits are the minimum, not a limit: 26 gives ".c1a" and 256 gives ".c100".
std::string continuationExtension(int number) {
  char extension[8];
  std::snprintf(extension, sizeof extension, ".c%02x", number);
  return extension;
}

int16_t appendCorrectionCrc(FileSystem& fileSystem, std::string_view path,
                            int32_t startOffset, std::string* errorText) {
  return sectionCrc(fileSystem, path, "7P", " P00:\n", kSectionAppend,
                    startOffset, errorText);
}

std::string correctionTextLines(std::string_view correctionName,
                                std::string_view fileName, int32_t fileSize,
                                uint16_t linesPerPart, FileTime sourceTime) {
  char line[96];
  const int length =
      std::snprintf(line, sizeof line, "7PLUS correction: %s %ld %03X",
                    upperCase(fileName).c_str(), static_cast<long>(fileSize),
                    static_cast<unsigned>(linesPerPart));
  const size_t size =
      length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof line - 1);
  std::string text = " go_text. " + std::string(correctionName) + "\n" +
                     std::string(line, size);
  if (sourceTime != 0) {
    // The correction line is already copied into `text`, so its buffer can be used again.
    std::snprintf(line, sizeof line, " [%lX]",
                  static_cast<unsigned long>(sourceTime));
    text += line;
  }
  text += "\n";
  return text;
}

bool writeCorrectionText(File& report, File& source, int32_t sourceSize,
                         uint16_t linesPerPart, std::string_view textLines,
                         int32_t sizeLimit, CorrectionSink& sink) {
  CorrectionWriter writer(report, source, sourceSize, linesPerPart, textLines,
                          sizeLimit, sink);
  return writer.write();
}

}  // namespace kolvex
