#include "tools/kolvexctl/path_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace kolvex::ctl {

void checkDirectory(const CheckSetup& setup, std::string_view file, int line,
                    const std::string& label, std::string_view dosPath,
                    Need need, CheckReport& report) {
  const std::string host =
      dosPath.empty() ? setup.directory : setup.fileSystem.hostPath(dosPath);
  struct stat info;
  if (stat(host.c_str(), &info) != 0) {
    report.problem(file, line,
                   label + ": " + host + ": " + std::strerror(errno));
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    report.problem(file, line, label + ": " + host + " is not a directory");
    return;
  }
  const std::string access = accessProblem(setup.user, host, need);
  if (!access.empty()) report.problem(file, line, label + ": " + access);
}

void checkFileIfThere(const CheckSetup& setup, std::string_view file,
                      int line, const std::string& label,
                      std::string_view dosPath, Need need,
                      CheckReport& report) {
  const std::string host = setup.fileSystem.hostPath(dosPath);
  struct stat info;
  if (lstat(host.c_str(), &info) != 0) return;
  if (S_ISLNK(info.st_mode) && stat(host.c_str(), &info) != 0) {
    report.problem(file, line,
                   label + ": " + host + ": " + std::strerror(errno));
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    report.problem(file, line, label + ": " + host + " is not a regular file");
    return;
  }
  const std::string access = accessProblem(setup.user, host, need);
  if (!access.empty()) report.problem(file, line, label + ": " + access);
}

}  // namespace kolvex::ctl
