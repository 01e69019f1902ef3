// QUENDEL.CFG, read with Quendel's own line reader and parser.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/header_fields.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "shifter/queue_lock.h"
#include "shifter/shifter.h"
#include "tools/kolvexctl/check_config.h"
#include "tools/kolvexctl/config_words.h"

namespace kolvex::ctl {

namespace {

// Serves both as the name to open, resolved against the server's directory, and as the label in
// the report.
constexpr char kFile[] = "QUENDEL.CFG";
// Quendel reads no further than its spool path; a longer look is useless.
constexpr int kMaxLines = 100000;

// The piece that Quendel takes its spool path from, as it reads it, and
// the line of the file it stands in (0: Quendel finds none).
struct SpoolLine {
  // Counts lines of the file, not pieces, so the rest of a long comment keeps the number of the
  // line it was cut from.
  int lineNumber = 0;
  // Still ends in its newline, unless the piece was cut or the file ends without one.
  std::string text;
};

// The bytes of QUENDEL.CFG, or none (and *error says why) when Quendel
// could not read it either.
std::optional<std::string> readQuendelConfig(const CheckSetup& setup,
                                             std::string* error) {
  // The name goes through Quendel's own path rules, so the check opens the file that a run would
  // open.
  const quendel::HostDirectories host{"/", setup.directory};
  const std::string path = quendel::resolvePath(host, kFile).hostPath;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Reading a directory fails and opening a pipe can block, so both are turned away before the
  // stream is opened.
  if (!S_ISREG(info.st_mode)) {
    *error = path + ": not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A failed open sets the fail bit without the end bit and is caught here. An empty file passes
  // and gives an empty string, which is later reported as holding no spool file.
  if (!in && !in.eof()) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  return bytes.str();
}

// Walks the pieces Quendel reads up to its spool path, reporting the lines
// of more than 78 characters on the way.
SpoolLine findSpoolLine(const std::string& bytes, CheckReport& report) {
  std::istringstream in(bytes);
  std::string piece;
  SpoolLine found;
  int lineNumber = 1;
  size_t length = 0;
  int pieces = 0;
  while (lineNumber <= kMaxLines && quendel::readPlainLine(in, &piece)) {
    // A piece without a newline was cut at 79 characters or is the end of the file. A line of 91
    // characters comes as 79 and then 12 with the newline; `length` adds up to 91, as the newline
    // is left out.
    const bool ended = piece.back() == '\n';
    // Looks at pieces, as Quendel does: the rest of a long comment no longer begins with '#' and
    // is therefore taken as the spool line.
    if (found.lineNumber == 0 && piece.front() != '#') {
      found = {lineNumber, piece};
    }
    length += piece.size() - (ended ? 1 : 0);
    ++pieces;
    // More of the same line follows, so the line number must not move yet. At the end of the file
    // an unended piece is the whole rest and is handled as a finished line.
    if (!ended && in.peek() != std::char_traits<char>::eof()) continue;
    if (pieces > 1) {
      report.problem(kFile, lineNumber,
                     std::to_string(length) +
                         " characters: quendel reads 79 at a time, so the "
                         "rest counts as another line");
    }
    // Leaves only after the whole line is read, so that a spool line that is itself too long is
    // still reported.
    if (found.lineNumber != 0) break;
    ++lineNumber;
    length = 0;
    pieces = 0;
  }
  return found;
}

// Both programs resolve their paths alike; compare where they land.
bool sameSpoolFile(const CheckSetup& setup, const std::string& quendelPath,
                   const std::string& kolvexPath) {
  const quendel::HostDirectories host{"/", setup.directory};
  const std::string fromQuendel =
      quendel::resolvePath(host, quendelPath).hostPath;
  const std::string fromKolvex = setup.fileSystem.hostPath(kolvexPath);
  // Names in the same directory that differ only in case count as one file, such as MAIL.IMP and
  // mail.imp; a directory must match exactly.
  return fromQuendel == fromKolvex ||
         (directoryPart(fromQuendel) == directoryPart(fromKolvex) &&
          equalsIgnoringCase(fileNamePart(fromQuendel),
                             fileNamePart(fromKolvex)));
}

}  // namespace

void checkQuendelConfig(const CheckSetup& setup,
                        const std::optional<Settings>& settings,
                        CheckReport& report) {
  std::string error;
  const std::optional<std::string> bytes = readQuendelConfig(setup, &error);
  if (!bytes) {
    report.problem(kFile, 0,
                   "cannot be read: " + error +
                       "; quendel exits 1 and moves "
                       "nothing");
    return;
  }
  // Having read the file here does not show that the user in the setup can, so his rights are
  // checked separately.
  checkFileIfThere(setup, kFile, 0, "the file itself", kFile, Need::kReadFile,
                   report);
  const SpoolLine line = findSpoolLine(*bytes, report);
  std::istringstream in(*bytes);
  std::string spoolPath;
  // Parses the bytes a second time from the start: the walk above gives the line number for the
  // report, this call the path as Quendel takes it.
  if (!quendel::readSpoolPath(in, &spoolPath)) {
    report.problem(kFile, line.lineNumber,
                   line.lineNumber == 0
                       ? "holds no line but comments: quendel finds no spool "
                         "file and exits 1"
                       : "the first line that is not a comment holds no "
                         "word: quendel finds no spool file and exits 1");
    return;
  }
  const int at = line.lineNumber;
  report.value(kFile, at, "spool file: " + quoted(spoolPath));
  const std::string_view content = lineContent(line.text);
  if (splitWords(content).size() > 1) {
    report.problem(kFile, at,
                   "only the first word counts: the rest of " +
                       quoted(content) + " is passed over");
  }
  if (quendel::directoryHoldsDot(spoolPath)) {
    report.problem(kFile, at,
                   "the spool file's directory holds a '.': quendel exits 1 "
                   "and moves nothing");
    // Such a run moves nothing, so the comparison and the directory checks are left out.
    return;
  }
  // Without settings, or with an empty spool path in them, there is nothing to compare with.
  if (settings && !settings->spoolPath.empty() &&
      !sameSpoolFile(setup, spoolPath, settings->spoolPath)) {
    report.problem(kFile, at,
                   "names another spool file than setting 4 of kolvex.cfg (" +
                       quoted(settings->spoolPath) + ")");
  }
  checkDirectory(setup, kFile, at, "spool file", directoryPart(spoolPath),
                 Need::kWriteDirectory, report);
  checkFileIfThere(setup, kFile, at, "lock file", quendel::lockName(spoolPath),
                   Need::kWriteFile, report);
}

}  // namespace kolvex::ctl
