// Quendel, the spool queue shifter: once the BBS has taken the spool file, it
// moves the numbered overflow files one place down into its place.
#ifndef QUENDEL_SHIFTER_SHIFTER_H_
#define QUENDEL_SHIFTER_SHIFTER_H_

#include <chrono>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "shifter/queue_lock.h"
#include "shifter/queue_log.h"

namespace quendel {

inline constexpr int kMaxLineLength = 79;
inline constexpr char kConfigName[] = "QUENDEL.CFG";

// Exit codes of the program.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoSpoolPath = 1;
inline constexpr int kExitNotLocked = 1;

// Where DOS paths land on the host: one that begins with a separator (or a
// drive) starts at `root`, any other at `currentDirectory`. Both are host
// paths; the program uses "/" and ".".
struct HostDirectories {
  std::string root;
  std::string currentDirectory;
};

// A DOS path resolved against the entries on the host. `exists` tells
// whether any entry (file, directory or other) answers to the whole path.
struct ResolvedPath {
  std::string hostPath;
  bool exists = false;
};

// Resolves `dosPath`: '\' and '/' both separate, a leading drive ("C:") is
// dropped and the rest taken from the root, doubled separators count once.
// Each component takes the entry of exactly that name, else the first entry
// in sorted order whose name matches without regard to ASCII case, else is
// used as written.
ResolvedPath resolvePath(const HostDirectories& host, std::string_view dosPath);

// Reads the next line of a text-mode stream as a C program does with an
// 80-byte buffer: up to and including the next LF, but at most 79
// characters, so the rest of a longer line comes as the next line. A CR
// directly before an LF reads as that LF; a lone CR stays. Returns false,
// with *line empty, when the input ends before the first character.
[[nodiscard]] bool readPlainLine(std::istream& in, std::string* line);

// The first run of non-blank characters of `line` after leading white
// space; empty when there is none. A NUL ends the line's text.
std::string_view firstWord(std::string_view line);

// Reads lines, passing over comments ('#' as the first character), up to the
// first other line, and sets *spoolPath to its first word. Lines after it are
// not read. Returns false when there is no such line or it holds no word.
[[nodiscard]] bool readSpoolPath(std::istream& in, std::string* spoolPath);

enum class ConfigStatus { kFound, kCannotOpen, kNoSpoolPath };

// Opens QUENDEL.CFG in the current directory and reads the spool path.
// Anything but a regular file (a directory, a FIFO) cannot be opened;
// *reason then names the path and why.
[[nodiscard]] ConfigStatus readConfig(const HostDirectories& host,
                                      std::string* spoolPath,
                                      std::string* reason = nullptr);

// True when `spoolPath` holds a control character or a byte above 126:
// QUENDEL.CFG is then no text the sysop wrote, and no spool file is meant.
bool holdsJunk(std::string_view spoolPath);

// True when the directory part of `spoolPath` (up to its last separator)
// holds a '.': overflow names are cut at the first '.', so they would then
// fall outside the spool file's directory.
bool directoryHoldsDot(std::string_view spoolPath);

// The name of overflow file n: `spoolPath` cut before its first '.', then
// '.' and n with at least three digits ("MAIL.001", "MAIL.1000").
std::string overflowName(std::string_view spoolPath, int32_t n);

// Renames host path `from` to `to`; fails, changing nothing, when an entry
// named `to` exists. Returns true when the entry moved.
[[nodiscard]] bool renameNoReplace(const std::string& from,
                                   const std::string& to);

// The same by a hard link and removal of the old name, for file systems
// without an atomic no-replace rename. Moves files only.
[[nodiscard]] bool linkThenUnlink(const std::string& from,
                                  const std::string& to);

// Moves overflow file 1 onto `spoolPath`, 2 onto 1, and so on, up to the
// first missing number. A move fails, leaving both entries as they were,
// when any entry answers to the target's name (in any case); the walk then
// goes on with the next number, so nothing is ever overwritten. Each move,
// and each move that fails, is logged to `log` when there is one. Returns
// the number of files moved.
int shiftOverflowFiles(const HostDirectories& host, std::string_view spoolPath,
                       QueueLog* log = nullptr);

// One run of the program: reads QUENDEL.CFG, takes the lock beside the
// spool file (waiting at most `lockWait`) and, when no entry is at the spool
// path, shifts the overflow files. Returns kExitNoSpoolPath when QUENDEL.CFG
// cannot be opened, holds no spool path, names one that holds junk, or one
// in a directory that is missing or whose path holds a '.';
// kExitNotLocked when the lock cannot be taken; then nothing is moved, and
// `log` gets a line that says why. Otherwise kExitDone, whether files were
// moved or not.
int runShifter(const std::string& root, const std::string& currentDirectory,
               std::chrono::milliseconds lockWait = kLockWait,
               QueueLog* log = nullptr);

inline constexpr char kHelpText[] =
    "Usage: quendel\n"
    "       quendel --help | --version\n"
    "\n"
    "Run in the directory that holds QUENDEL.CFG after every import of the\n"
    "spool file: when the spool file is gone, quendel moves its overflow\n"
    "files one place down (001 to the spool file, 002 to 001, ...). Other\n"
    "arguments are ignored. Each move and each refusal is logged to syslog\n"
    "(facility daemon) and, when KOLVEX_LOG names a file, to that file;\n"
    "refusals also to standard error. See quendel(8).\n";
inline constexpr char kVersionText[] =
    "quendel (Kolvex) " KOLVEX_VERSION "\n"
    "Copyright (c) 2026 the Kolvex authors; MIT License\n";

// What quendel prints for a command line of only --help or --version; none
// for any other, which runs as always (its arguments are ignored).
const char* informationFor(int argc, const char* const* argv);

}  // namespace quendel

#endif  // QUENDEL_SHIFTER_SHIFTER_H_
