/*
 * Resolves a DOS path to a host path and tests the entry there: that it exists, that it is of the
 * wanted kind, and that the configured user can use it. Both public checks end in checkEntry,
 * which puts at most one problem in the report, because it stops at the first test that fails. The
 * path tested and the path shown can differ, so each problem text has the host path replaced just
 * before it is reported.
 */
#include "tools/kolvexctl/path_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace kolvex::ctl {

namespace {

// Reports a problem unless the entry at `host` (followed when a link) is
// of the kind wanted and the user can do `need` on it. A missing entry is
// a problem unless `mayBeMissing`.
// `text` with every `host` in it shown as `shown`.
std::string shownAs(std::string text, const std::string& host,
                    const std::string& shown) {
  // An empty host would match at every position, so the loop below must not see one.
  if (host.empty() || host == shown) return text;
  // The search resumes after the inserted text, so a shown path that itself contains host is not
  // replaced again.
  for (size_t at = text.find(host); at != std::string::npos;
       at = text.find(host, at + shown.size())) {
    text.replace(at, host.size(), shown);
  }
  return text;
}

void checkEntry(const CheckSetup& setup, std::string_view file, int line,
                const std::string& label, const std::string& host,
                const std::string& shown, bool directory, bool mayBeMissing,
                Need need, CheckReport& report) {
  const auto problem = [&](const std::string& text) {
    report.problem(file, line, label + ": " + shownAs(text, host, shown));
  };
  struct stat info;
  if (stat(host.c_str(), &info) != 0) {
    const bool missing = errno == ENOENT;
    // stat also gives ENOENT for a link whose target is gone. lstat then still finds the link, so
    // that case is reported even where the file may be missing.
    if (missing && mayBeMissing && lstat(host.c_str(), &info) != 0) return;
    problem(host + ": " + std::strerror(errno));
    return;
  }
  // Where a file is wanted, a device, pipe or socket fails the second test.
  if (directory != S_ISDIR(info.st_mode) ||
      (!directory && !S_ISREG(info.st_mode))) {
    problem(host +
            (directory ? " is not a directory" : " is not a regular file"));
    return;
  }
  const std::string access = accessProblem(setup.user, host, need);
  if (!access.empty()) problem(access);
}

}  // namespace

void checkDirectory(const CheckSetup& setup, std::string_view file, int line,
                    const std::string& label, std::string_view dosPath,
                    Need need, CheckReport& report, std::string_view written) {
  const std::string host =
      dosPath.empty() ? setup.directory : setup.fileSystem.hostPath(dosPath);
  std::string shown = host;
  if (!written.empty()) {
    const std::string asWritten = writtenHostPath(setup, written);
    // When the two differ in more than case, the resolved path is shown, since that is the one
    // tested.
    if (equalsIgnoringCase(asWritten, host)) shown = asWritten;
  }
  checkEntry(setup, file, line, label, host, shown, /*directory=*/true,
             /*mayBeMissing=*/false, need, report);
}

void checkFileIfThere(const CheckSetup& setup, std::string_view file, int line,
                      const std::string& label, std::string_view dosPath,
                      Need need, CheckReport& report) {
  const std::string host = setup.fileSystem.hostPath(dosPath);
  checkEntry(setup, file, line, label, host, host, /*directory=*/false,
             /*mayBeMissing=*/true, need, report);
}

std::string writtenHostPath(const CheckSetup& setup, std::string_view dosPath) {
  const SplitPath split = splitDosPath(dosPath);
  std::string path = split.absolute ? std::string() : setup.directory;
  for (const std::string& component : split.components) {
    path += "/" + component;
  }
  // Only an absolute path without components, or an empty server directory, leaves nothing here;
  // that is the root.
  return path.empty() ? "/" : path;
}

}  // namespace kolvex::ctl
