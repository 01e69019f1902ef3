// kolvexctl remind: asks the uploaders of waiting uploads for what is
// still missing, with a 7PLUS error report in the server's spool file.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_REMIND_COMMAND_H_
#define KOLVEX_TOOLS_KOLVEXCTL_REMIND_COMMAND_H_

#include <string>

#include "driver/config.h"
#include "tools/kolvexctl/remind_plan.h"

namespace kolvex {
class FileSystem;
class Host;
}  // namespace kolvex

namespace kolvex::ctl {

class CtlLog;

struct RemindRequest {
  RemindOptions options;
  bool dryRun = false;  // list what would be sent; send and change nothing
};

// What one remind did.
struct RemindTally {
  int reminded = 0;
  int sysopTold = 0;
  int passedOver = 0;
  int notSent = 0;  // the queue was full, or the spool could not be written
};

// Runs remind over the storage of the server whose settings are given, on
// `fileSystem` (rooted where the settings' relative paths start), with the
// run lock held while it reads the storage and writes the spool. Says on
// *out what it did per upload, logs one line per upload to `log`, and
// returns the exit code: 0, or 1 when the lock or the storage could not be
// had or a message could not be written (*errors says why).
int remind(FileSystem& fileSystem, Host& host, CtlLog& log,
           const Settings& settings, const RemindRequest& request,
           std::string* out, std::string* errors,
           RemindTally* tally = nullptr);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_REMIND_COMMAND_H_
