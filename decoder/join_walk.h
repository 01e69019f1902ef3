// The state of one walk over the stored parts of an upload, shared by the
// join and the correction walk.
#ifndef KOLVEX_DECODER_JOIN_WALK_H_
#define KOLVEX_DECODER_JOIN_WALK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "codec/line_format.h"
#include "decoder/error_report.h"
#include "platform/dos_time.h"
#include "platform/file.h"
#include "server/status_codes.h"
#include "sevenplus/part_header.h"
#include "sevenplus/part_reader.h"

namespace kolvex {

struct CorrectionFile;
struct RunContext;

struct JoinWalk {
  JoinWalk(RunContext& run, CorrectionFile* correction)
      : run(run), correction(correction) {}

  RunContext& run;
  CorrectionFile* correction;         // the file applied; null in a join
  bool correctionIncomplete = false;  // it lacked a line that was missing

  int16_t totalParts = 1;
  PartHeader reference;  // part 1's header, once it has passed its tests
  int16_t lastLineBytes = kLineDataBytes;
  std::string baseName;      // header file name without extension, lower case
  std::string outputPath;    // final name of the decoded file, maybe numbered
  std::string existingPath;  // the name before numbering, when it was taken
  FileTime footerTime = 0;
  FileTime existingTime = 0;
  int16_t renameCount = 0;
  int16_t badLineCount = 0;
  ErrorReport report;

  // Where the walk writes: the decoded file under its work name in its
  // target directory (a join), or the part written anew (a correction).
  std::string workPath;
  std::unique_ptr<File> output;
  int64_t writtenBack = 0;  // the decoded file's bytes sent to the disk so far

  // The part being walked.
  int part = 0;
  std::string partFileName;  // as the messages name it, without directory
  std::string partPath;      // where it was opened
  std::string partName;      // the name its bare footer gives
  std::string headerLine;    // as read or repaired
  std::string longNameLine;  // part 1 only; empty when it has none
  int16_t lastLine = -1;
  std::string footerLine;  // as read or repaired; empty when none came
  FileTime partTime = 0;   // the time stamp of its footer; 0 when none
  int16_t correctedCount = 0;
};

// Walks the parts from `firstPartName` (in the storage directory) to the
// last. Returns 0, or the status of a stop, after which neither a work file
// nor an open report is left behind.
[[nodiscard]] StatusCode walkParts(JoinWalk& walk,
                                   const std::string& firstPartName);

// Closes and removes the work file, when there is one.
void discardWork(JoinWalk& walk);
// Ends a walk early: closes a begun report and removes the work file.
[[nodiscard]] StatusCode stopWalk(JoinWalk& walk, StatusCode status);

// The rest of the walk for one part once its header has passed: opening
// its output, its data lines, and closing it. In part_lines.cc.
[[nodiscard]] StatusCode walkPartLines(JoinWalk& walk, PartReader& part);

// Whether the upload is a newer version of the file at its output path.
// A time stamp more than two days after the server's clock (time zones and
// bad clocks allowed for) is no proof of a newer version: such an upload
// is never newer, and a file there dated so is older than any other.
bool uploadIsNewer(const JoinWalk& walk);
bool uploadIsNotNewer(const JoinWalk& walk);
bool uploadIsFromTheFuture(const JoinWalk& walk);

// Formats a name suffix such as ".P%02X" with a number.
std::string numberedSuffix(const char* format, int number);

// Path of a stored file of the upload: the storage directory, the base
// name and `suffix`. Stored names are upper case (titles reach the handlers
// so), and naming them so lets the host find them without searching the
// directory for another spelling.
std::string storedPath(const JoinWalk& walk, std::string_view suffix);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_JOIN_WALK_H_
