// Writing a 7PLUS error report: the text start, the report line, the part
// lists of missing lines as they are found, the time stamp and end lines,
// and the section CRC over them.
#ifndef KOLVEX_SEVENPLUS_REPORT_WRITER_H_
#define KOLVEX_SEVENPLUS_REPORT_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_time.h"

namespace kolvex {

class File;
class FileSystem;

// The line that ends the text of a report or a correction message.
inline constexpr char kTextEnd[] = " stop_text.\n";

// " go_text. %s\n" with `name` in upper case: the line before the report
// line (and the first line of a correction's text).
void writeTextStart(File& out, std::string_view name);

// What the report line tells of the file, from part 1's header.
struct ReportHead {
  std::string_view fileName;  // with extension; written in upper case
  uint16_t linesPerPart = 0;
  std::string_view longName;  // empty when the parts carry none
  int32_t fileSize = 0;
};

// "7PLUS error report: %s %03X", then " /%s/" with the long name when it
// has one, then " %ld\n" with the size.
void writeReportLine(File& out, const ReportHead& head);

// The part lists of a report, written while the missing lines are found, so
// that nothing is held but the count of the current part. Each call takes
// the stream to write to, or null when the report cannot be written: the
// count moves on all the same.
class MissingLineList {
 public:
  // A part's line walk begins.
  void beginPart() {
    missingCount_ = 0;
    partListed_ = false;
  }
  // Lines first to last (first <= last) of part `part` are missing: the
  // part line "%02X\n" before the part's first, then each "%03X " with a
  // line end after every 18th of the part.
  void addMissing(File* out, int part, int first, int last);
  // The part's list ends with "FFF\n" when it has lines.
  void endPart(File* out);

  int missingCount() const { return missingCount_; }

 private:
  int16_t missingCount_ = 0;
  bool partListed_ = false;
};

// "[%lX]\n00\n": the time stamp of the parts (0 when they had none) and the
// line that ends the part lists and the section.
void writeReportEnd(File& out, FileTime footerTime);

// Appends "CRC %04X\n" to the file at `path` for the section from the first
// line at or after `startOffset` that begins with "7P" (the report line) to
// its "00" line. 0, or -7 with the reason in *errorText.
[[nodiscard]] int16_t appendReportCrc(FileSystem& fileSystem,
                                      std::string_view path,
                                      int32_t startOffset,
                                      std::string* errorText);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_REPORT_WRITER_H_
