// kolvexctl's log: one line for each thing it does to the storage
// directory, written as the runs of kolvex write theirs.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_CTL_LOG_H_
#define KOLVEX_TOOLS_KOLVEXCTL_CTL_LOG_H_

#include <string>
#include <string_view>

#include "platform/system_log.h"
#include "tools/kolvexctl/storage_scan.h"

namespace kolvex::ctl {

// The name kolvexctl logs under.
inline constexpr char kLogIdent[] = "kolvexctl";

// Where a log line goes: the system log (syslog, facility daemon), the
// file KOLVEX_LOG names when it is set, and for a warning or an error also
// *errors (standard error), each as the runs of kolvex log.
class CtlLog {
 public:
  CtlLog(SystemLog& system, std::string filePath, std::string* errors);

  void write(LogPriority priority, std::string_view line);

 private:
  SystemLog& system_;
  std::string filePath_;
  std::string* errors_;
};

// The fields that name an upload in a log line:
// upload="TOOL" file="tool.zip" bytes=3000 parts=3 present=2
// (file, bytes and parts only when a header tells them).
std::string uploadLogFields(const StoredUpload& upload);

// ` name="text"` with the text made printable, for a log line.
std::string logText(std::string_view name, std::string_view text);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_CTL_LOG_H_
