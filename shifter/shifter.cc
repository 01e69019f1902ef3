#include "shifter/shifter.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

ConfigStatus readConfig(const HostDirectories& host, std::string* spoolPath) {
  const std::string path = resolvePath(host, kConfigName).hostPath;
  // Opening a FIFO would wait for a writer, for ever: only a regular file
  // can be read.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return ConfigStatus::kCannotOpen;
  }
  std::ifstream config(path, std::ios::in | std::ios::binary);
  if (!config.is_open()) return ConfigStatus::kCannotOpen;
  return readSpoolPath(config, spoolPath) ? ConfigStatus::kFound
                                          : ConfigStatus::kNoSpoolPath;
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
// the directory that the path resolves to.
bool moveOnto(const HostDirectories& host, const std::string& from,
              std::string_view target) {
  return renameNoReplace(from, resolvePath(host, target).hostPath);
}

}  // namespace

int shiftOverflowFiles(const HostDirectories& host,
                       std::string_view spoolPath) {
  int moved = 0;
  std::string target(spoolPath);
  for (int32_t n = 1;; ++n) {
    std::string overflow = overflowName(spoolPath, n);
    ResolvedPath source = resolvePath(host, overflow);
    if (!source.exists) break;
    // A failed move is passed over: the next file then finds this one still
    // in its place, so it stays too, and no file ever lands on another.
    if (moveOnto(host, source.hostPath, target)) ++moved;
    target = overflow;
    if (n == INT32_MAX) break;
  }
  return moved;
}

int runShifter(const std::string& root, const std::string& currentDirectory,
               std::chrono::milliseconds lockWait, std::ostream* errors) {
  HostDirectories host{root, currentDirectory};
  std::string spoolPath;
  if (readConfig(host, &spoolPath) != ConfigStatus::kFound) {
    return kExitNoSpoolPath;
  }
  if (directoryHoldsDot(spoolPath)) return kExitNoSpoolPath;
  // Held to the end: no run of the server writes, and the BBS imports
  // nothing, while the queue moves.
  QueueLock lock;
  std::string reason;
  if (lock.take(resolvePath(host, lockName(spoolPath)).hostPath, lockWait,
                &reason) != LockStatus::kLocked) {
    if (errors != nullptr) {
      *errors << "quendel: cannot lock the spool queue: " << reason
              << "; nothing moved\n";
    }
    return kExitNotLocked;
  }
  // The BBS has not yet taken the spool file: nothing moves.
  if (resolvePath(host, spoolPath).exists) return kExitDone;
  shiftOverflowFiles(host, spoolPath);
  return kExitDone;
}

}  // namespace quendel
