#include "tools/kolvexctl/path_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace kolvex::ctl {

namespace {

// Reports a problem unless the entry at `host` (followed when a link) is
// of the kind wanted and the user can do `need` on it. A missing entry is
// a problem unless `mayBeMissing`.
void checkEntry(const CheckSetup& setup, std::string_view file, int line,
                const std::string& label, const std::string& host,
                bool directory, bool mayBeMissing, Need need,
                CheckReport& report) {
  struct stat info;
  if (stat(host.c_str(), &info) != 0) {
    const bool missing = errno == ENOENT;
    if (missing && mayBeMissing && lstat(host.c_str(), &info) != 0) return;
    report.problem(file, line,
                   label + ": " + host + ": " + std::strerror(errno));
    return;
  }
  if (directory != S_ISDIR(info.st_mode) ||
      (!directory && !S_ISREG(info.st_mode))) {
    report.problem(
        file, line,
        label + ": " + host +
            (directory ? " is not a directory" : " is not a regular file"));
    return;
  }
  const std::string access = accessProblem(setup.user, host, need);
  if (!access.empty()) report.problem(file, line, label + ": " + access);
}

}  // namespace

void checkDirectory(const CheckSetup& setup, std::string_view file, int line,
                    const std::string& label, std::string_view dosPath,
                    Need need, CheckReport& report) {
  const std::string host =
      dosPath.empty() ? setup.directory : setup.fileSystem.hostPath(dosPath);
  checkEntry(setup, file, line, label, host, /*directory=*/true,
             /*mayBeMissing=*/false, need, report);
}

void checkFileIfThere(const CheckSetup& setup, std::string_view file, int line,
                      const std::string& label, std::string_view dosPath,
                      Need need, CheckReport& report) {
  checkEntry(setup, file, line, label, setup.fileSystem.hostPath(dosPath),
             /*directory=*/false, /*mayBeMissing=*/true, need, report);
}

}  // namespace kolvex::ctl
