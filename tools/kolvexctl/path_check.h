// The directories and files that the settings name: there, of the right
// kind, and usable by the user the BBS runs kolvex as.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_PATH_CHECK_H_
#define KOLVEX_TOOLS_KOLVEXCTL_PATH_CHECK_H_

#include <string>
#include <string_view>

#include "tools/kolvexctl/check_report.h"
#include "tools/kolvexctl/user_access.h"

namespace kolvex {
class FileSystem;
}

namespace kolvex::ctl {

// What the check looks at: the server's directory (the working directory
// of its runs, which holds kolvex.cfg and QUENDEL.CFG) as the current
// directory of `fileSystem`, and the user the BBS runs kolvex as.
struct CheckSetup {
  FileSystem& fileSystem;
  std::string directory;  // host path of the server's directory
  UserIdentity user;
};

// Reports "<label>: ..." as a problem unless the DOS path `dosPath` (the
// current directory when empty) names an existing directory in which the
// user can do `need`. A problem names the path as `written` (the text of
// the setting, which kolvex takes in upper case) where that is the same
// path but for case: as the sysop wrote it, not half resolved.
void checkDirectory(const CheckSetup& setup, std::string_view file, int line,
                    const std::string& label, std::string_view dosPath,
                    Need need, CheckReport& report,
                    std::string_view written = {});

// The host path of a DOS path as written, each name in its own case, from
// the root or the server's directory.
std::string writtenHostPath(const CheckSetup& setup, std::string_view dosPath);

// Reports a problem unless the DOS path names nothing, or a regular file
// that the user can do `need` on.
void checkFileIfThere(const CheckSetup& setup, std::string_view file, int line,
                      const std::string& label, std::string_view dosPath,
                      Need need, CheckReport& report);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_PATH_CHECK_H_
