// Which waiting uploads kolvexctl remind asks their uploaders about, and for
// which lines: the choice alone, on what the storage scan found, so that
// it is tested without a spool or a clock.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_REMIND_PLAN_H_
#define KOLVEX_TOOLS_KOLVEXCTL_REMIND_PLAN_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/kolvexctl/storage_scan.h"

namespace kolvex::ctl {

// A correction ends at its continuation NAME.CFF: 256 messages. A server
// of the default least part size sends 45 lines a message (3534 bytes of
// text, 78 for a line and its marker); a reminder asks for no more.
inline constexpr int kCorrectionMessages = 256;
inline constexpr int kLinesPerCorrectionMessage = 45;
inline constexpr int kMaxLinesPerReminder =
    kCorrectionMessages * kLinesPerCorrectionMessage;

struct RemindOptions {
  int64_t afterSeconds = 24 * 3600;  // --after HOURS
  int times = 3;                     // --times N
};

// The lines of one part that a reminder names.
struct PartLines {
  int part = 0;
  std::vector<LineRange> lines;
};

enum class RemindAction {
  kPassOver,   // nothing is sent: `why` says why
  kRemind,     // an error report goes to the uploader
  kTellSysop,  // the sysop gets the one message: given up, or no uploader
};

struct RemindChoice {
  const StoredUpload* upload = nullptr;
  RemindAction action = RemindAction::kPassOver;
  std::string why;               // for the log and the command's output
  std::vector<PartLines> lines;  // kRemind: what the report names
  int lineCount = 0;
  bool more = false;  // kRemind: lines are left for the next reminder
};

// The lines part `part` of the upload carries: the lines per part, and in
// the last part what the file size leaves, so that no line lies beyond the
// end of the file. 0 for a part beyond the file.
int linesOfPart(const StoredUpload& upload, int part);

// The lines of part `part` in `lines` that are not held from corrections.
std::vector<LineRange> notHeld(const StoredUpload& upload, int part,
                               const std::vector<LineRange>& lines);

// The lines still to come, part by part in order: every line of a missing
// part and the missing lines of present parts, less the lines held from
// corrections.
std::vector<PartLines> linesToAskFor(const StoredUpload& upload);

// The lines a reminder names: whole parts, the lowest first, up to what
// one correction can carry (a part larger than that alone goes in part).
// *more says whether lines are left for the next.
std::vector<PartLines> firstReminderLines(const std::vector<PartLines>& all,
                                          bool* more);

// What to do about one upload at `now`.
RemindChoice chooseReminder(const StoredUpload& upload, std::time_t now,
                            const RemindOptions& options);

// "P03, P07-P09": part numbers as ranges.
std::string partRangeText(const std::vector<int>& parts);

// What is missing of an upload, in words: "P02, P05 of 6; lines missing:
// P03 4".
std::string missingText(const StoredUpload& upload);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_REMIND_PLAN_H_
