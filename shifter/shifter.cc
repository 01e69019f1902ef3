#include "shifter/shifter.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace quendel {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// White space as the C library's isspace sees it in the "C" locale.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string joinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool entryExists(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The first name in sorted order that equals `name` without regard to case,
// or none (also when the directory cannot be read).
std::optional<std::string> findIgnoringCase(const std::string& directory,
                                            std::string_view name) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!equalsIgnoringCase(candidate, name)) continue;
    if (!best || candidate < *best) best = std::string(candidate);
  }
  return best;
}

// Splits a DOS path into its components; the drive is dropped, and a path
// with a drive or a leading separator counts as absolute.
std::vector<std::string_view> splitDosPath(std::string_view path,
                                           bool* absolute) {
  *absolute = false;
  if (path.size() >= 2 && path[1] == ':') {
    path.remove_prefix(2);
    *absolute = true;
  }
  if (!path.empty() && isSeparator(path.front())) *absolute = true;
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

ResolvedPath resolvePath(const HostDirectories& host,
                         std::string_view dosPath) {
  bool absolute = false;
  std::vector<std::string_view> components = splitDosPath(dosPath, &absolute);
  ResolvedPath resolved{absolute ? host.root : host.currentDirectory, true};
  for (std::string_view component : components) {
    std::string exact = joinHostPath(resolved.hostPath, component);
    if (resolved.exists && entryExists(exact)) {
      resolved.hostPath = exact;
      continue;
    }
    std::optional<std::string> match;
    if (resolved.exists) match = findIgnoringCase(resolved.hostPath, component);
    if (match) {
      resolved.hostPath = joinHostPath(resolved.hostPath, *match);
    } else {
      // Nothing of this name: it and what follows it are used as written.
      resolved.hostPath = exact;
      resolved.exists = false;
    }
  }
  return resolved;
}

bool readPlainLine(std::istream& in, std::string* line) {
  line->clear();
  while (line->size() < static_cast<size_t>(kMaxLineLength)) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\r' && in.peek() == '\n') c = in.get();
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

std::string_view firstWord(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !isBlank(line[end])) ++end;
  return line.substr(start, end - start);
}

bool readSpoolPath(std::istream& in, std::string* spoolPath) {
  std::string line;
  while (readPlainLine(in, &line)) {
    if (line.front() == '#') continue;
    *spoolPath = std::string(firstWord(line));
    return !spoolPath->empty();
  }
  return false;
}

ConfigStatus readConfig(const HostDirectories& host, std::string* spoolPath,
                        std::string* reason) {
  const std::string path = resolvePath(host, kConfigName).hostPath;
  std::string why;
  // Opening a FIFO would wait for a writer, for ever: only a regular file
  // can be read.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  }
  std::ifstream config;
  if (why.empty()) {
    config.open(path, std::ios::in | std::ios::binary);
    if (!config.is_open()) why = std::strerror(errno);
  }
  if (!why.empty()) {
    if (reason != nullptr) *reason = path + ": " + why;
    return ConfigStatus::kCannotOpen;
  }
  return readSpoolPath(config, spoolPath) ? ConfigStatus::kFound
                                          : ConfigStatus::kNoSpoolPath;
}

bool holdsJunk(std::string_view spoolPath) {
  for (const char c : spoolPath) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) return true;
  }
  return false;
}

bool directoryHoldsDot(std::string_view spoolPath) {
  size_t last = spoolPath.find_last_of("\\/");
  if (last == std::string_view::npos) return false;
  return spoolPath.substr(0, last).find('.') != std::string_view::npos;
}

std::string overflowName(std::string_view spoolPath, int32_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string name(spoolPath.substr(0, spoolPath.find('.')));
  name += '.';
  name += digits;
  return name;
}

bool linkThenUnlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) == 0) return true;
  // Keep one name only, or the queue would hold the same messages twice.
  unlink(to.c_str());
  return false;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EINVAL || errno == ENOSYS) return linkThenUnlink(from, to);
  return false;
}

namespace {

// Moves the entry at host path `from` onto the DOS path `target`. An entry
// that answers to the target's name in any case is what the target resolves
// to, so the rename refuses it; a new name is formed exactly as written, in
// the directory that the path resolves to. The move goes to `log`.
bool moveOnto(const HostDirectories& host, const std::string& from,
              std::string_view target, QueueLog* log) {
  const std::string to = resolvePath(host, target).hostPath;
  if (renameNoReplace(from, to)) {
    if (log != nullptr) log->write(Priority::kInfo, movedLine(from, to));
    return true;
  }
  const int error = errno;
  if (log != nullptr) {
    log->write(Priority::kWarning,
               notMovedLine(from, to, to + ": " + std::strerror(error)));
  }
  return false;
}

// Why no spool file of `spoolPath` can be shifted; empty when one can.
std::string spoolPathProblem(const HostDirectories& host,
                             std::string_view spoolPath) {
  if (holdsJunk(spoolPath)) {
    return "the spool file of " + std::string(kConfigName) +
           " holds a control character or a byte above 126";
  }
  if (directoryHoldsDot(spoolPath)) {
    return "the spool file's directory holds a '.': " + std::string(spoolPath);
  }
  const size_t last = spoolPath.find_last_of("\\/");
  if (last == std::string_view::npos) return {};
  const std::string directory =
      resolvePath(host, spoolPath.substr(0, last + 1)).hostPath;
  struct stat info;
  if (stat(directory.c_str(), &info) != 0) {
    return "the spool file's directory " + directory + ": " +
           std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "the spool file's directory " + directory + " is not a directory";
  }
  return {};
}

}  // namespace

int shiftOverflowFiles(const HostDirectories& host,
                       std::string_view spoolPath, QueueLog* log) {
  int moved = 0;
  std::string target(spoolPath);
  for (int32_t n = 1;; ++n) {
    std::string overflow = overflowName(spoolPath, n);
    ResolvedPath source = resolvePath(host, overflow);
    if (!source.exists) break;
    // A failed move is passed over: the next file then finds this one still
    // in its place, so it stays too, and no file ever lands on another.
    if (moveOnto(host, source.hostPath, target, log)) ++moved;
    target = overflow;
    if (n == INT32_MAX) break;
  }
  return moved;
}

int runShifter(const std::string& root, const std::string& currentDirectory,
               std::chrono::milliseconds lockWait, QueueLog* log) {
  HostDirectories host{root, currentDirectory};
  const auto refuse = [log](int exitCode, const std::string& why) {
    if (log != nullptr) log->write(Priority::kError, refusedLine(why));
    return exitCode;
  };
  std::string spoolPath;
  std::string reason;
  switch (readConfig(host, &spoolPath, &reason)) {
    case ConfigStatus::kCannotOpen:
      return refuse(kExitNoSpoolPath, "cannot read " + reason);
    case ConfigStatus::kNoSpoolPath:
      return refuse(kExitNoSpoolPath,
                    std::string(kConfigName) +
                        " names no spool file: it holds only comments, or "
                        "the first other line is empty");
    case ConfigStatus::kFound:
      break;
  }
  const std::string problem = spoolPathProblem(host, spoolPath);
  if (!problem.empty()) return refuse(kExitNoSpoolPath, problem);
  // Held to the end: no run of the server writes, and the BBS imports
  // nothing, while the queue moves.
  QueueLock lock;
  if (lock.take(resolvePath(host, lockName(spoolPath)).hostPath, lockWait,
                &reason) != LockStatus::kLocked) {
    return refuse(kExitNotLocked,
                  "cannot lock the spool queue: " + reason + "; nothing moved");
  }
  // The BBS has not yet taken the spool file: nothing moves.
  if (resolvePath(host, spoolPath).exists) return kExitDone;
  shiftOverflowFiles(host, spoolPath, log);
  return kExitDone;
}

const char* informationFor(int argc, const char* const* argv) {
  if (argc != 2) return nullptr;
  const std::string_view argument = argv[1];
  if (argument == "--help") return kHelpText;
  if (argument == "--version") return kVersionText;
  return nullptr;
}

}  // namespace quendel
