// The messages kolvexctl remind writes into the server's spool file: a
// 7PLUS error report to an upload's uploader, in the layout a join writes,
// and the one message to the sysop about an upload given up on.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_REMINDER_WRITER_H_
#define KOLVEX_TOOLS_KOLVEXCTL_REMINDER_WRITER_H_

#include <string>
#include <string_view>

#include "platform/host.h"
#include "tools/kolvexctl/remind_plan.h"

namespace kolvex {
struct RunContext;
class FileSystem;
}  // namespace kolvex

namespace kolvex::ctl {

// The reminder's title and the name on its " go_text." line, as a join's
// report has them: titleDir and name.err, or after a destination.
struct ReminderNames {
  std::string title;
  std::string textName;
};
ReminderNames reminderNames(const UploaderInfo& uploader,
                            std::string_view fileName);

// Appends the reminder of `choice` (kRemind, with its uploader) to the
// run's spool stream: envelope, title, destination line, text, 7PFrom with
// the kept server name, pass line, the report line and the lines asked
// for, the time stamp line, its section CRC and the text end. A message
// that cannot be written whole is taken back. True when it stands whole.
bool writeReminder(RunContext& run, const RemindChoice& choice);

// Appends the message to sysopCall at ownBbs about an upload that is not
// reminded (again): its name, its uploader and what is missing. True when
// it stands whole.
bool writeSysopMessage(RunContext& run, const RemindChoice& choice);

// The upload's marker file (the joiner's name.SRV) gains "<kind>%d-%d-%d]"
// with `today`. Empty, or why it could not.
std::string appendMarkerLine(RunContext& run, const StoredUpload& upload,
                             std::string_view kind, const CalendarDate& today);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_REMINDER_WRITER_H_
