// The 7PLUS error report that a join sends when data lines are missing, and
// the marker file that records each report sent.
#ifndef KOLVEX_DECODER_ERROR_REPORT_H_
#define KOLVEX_DECODER_ERROR_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_time.h"
#include "server/spool.h"
#include "sevenplus/report_writer.h"

namespace kolvex {

struct RunContext;

// One join's report: the values of the part-1 header it names, and where it
// stands. The joiner fills the values before the first missing line.
struct ErrorReport {
  std::string fileName;  // header file name with extension, any case
  uint16_t linesPerPart = 0;
  int32_t fileSize = 0;
  std::string longName;  // empty when the parts carry none
  std::string baseName;  // file name without extension, lower case

  bool reportStarted = false;
  SpoolMark start;  // where the report's message begins in the spool file
  // Its lines up to the report line reached the spool stream, and
  // reportOffset is where its section CRC begins.
  bool reportWritten = false;
  int32_t reportOffset = 0;  // spool size after the " go_text." line
  MissingLineList list;      // the current part's; reset by beginPartList
};

// The head of an error report message, up to its " go_text." line: the
// envelope, the title, the "Destination:" line when the run has a
// destination, the explanation, the "7PFrom:" line and the pass line. The
// joiner's report and kolvexctl's reminder write the same head.
void writeReportHead(RunContext& run, const std::string& title,
                     const std::string& reportName,
                     std::string_view explanation,
                     const std::string& textName);

// Resets the per-part state when a part's line walk begins.
void beginPartList(ErrorReport& report);
// Lists the missing lines first to last (first <= last) of part `part`,
// beginning the report and the part's list where they are not yet begun.
void reportMissing(RunContext& run, ErrorReport& report, int part, int first,
                   int last);
// Ends the current part's list with FFF when it has one.
void endPartList(RunContext& run, ErrorReport& report);
// Ends a begun report with its time stamp, "00", section CRC and text end,
// and appends the marker line to the base name's ".SRV" file.
void finishReport(RunContext& run, ErrorReport& report, FileTime footerTime);
// Ends a begun report at once, without time stamp, CRC or marker line.
void abortReport(RunContext& run, ErrorReport& report);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_ERROR_REPORT_H_
