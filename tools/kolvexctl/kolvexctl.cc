/*
 * Runs one kolvexctl command line and returns its exit code. The arguments are split into a
 * command and its options, the command is looked up in a table, and its function gets both the
 * split line and a Context with the environment, the host and two texts to append output to. A
 * command first refuses options that are not its own, then checks its numbers, and reads
 * kolvex.cfg only after that. A clean that is no dry run, and an unlock when a spool file is set,
 * take the run lock before they read what they are about to change.
 */
#include "tools/kolvexctl/kolvexctl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/file.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "platform/dos_path.h"
#include "server/guess_state.h"
#include "server/own_files.h"
#include "tools/kolvexctl/check_config.h"
#include "tools/kolvexctl/check_report.h"
#include "tools/kolvexctl/ctl_log.h"
#include "tools/kolvexctl/remind_command.h"
#include "tools/kolvexctl/storage_report.h"
#include "tools/kolvexctl/storage_scan.h"
#include "tools/kolvexctl/user_access.h"

namespace kolvex::ctl {

namespace {

constexpr char kUsage[] =
    "Usage: kolvexctl check [--user NAME] [--directory DIR]\n"
    "       kolvexctl storage [--older-than DAYS] [--directory DIR]\n"
    "       kolvexctl clean --older-than DAYS [--late-copies DAYS] [--dry-run]\n"
    "                       [--wait SECONDS] [--directory DIR]\n"
    "       kolvexctl remind [--after HOURS] [--times N] [--dry-run]\n"
    "                        [--directory DIR]\n"
    "       kolvexctl unlock CALL [--wait SECONDS] [--directory DIR]\n"
    "       kolvexctl --help | --version\n";

// The defaults named in this text are set elsewhere: 120 seconds and 1 day in the numberOption
// calls of runClean, 24 hours and 3 reminders in those of runRemind. Change both places together.
constexpr char kHelp[] =
    "kolvexctl: the sysop's command of the Kolvex 7PLUS file server.\n"
    "\n"
    "  kolvexctl check [--user NAME] [--directory DIR]\n"
    "      Reads kolvex.cfg and QUENDEL.CFG as kolvex and quendel read them,\n"
    "      shows each setting with the value the programs take, and lists\n"
    "      every problem: numbers that are not numbers or out of range,\n"
    "      paths that are missing or that the BBS's user cannot write, a '.'\n"
    "      in a directory, empty calls, shifted or over-long lines. Run it\n"
    "      after every change. Exit 0 when the setup is sound, 1 otherwise.\n"
    "      Run as root it checks for the owner of kolvex.cfg, else for the\n"
    "      user who runs it; --user NAME names the user the BBS runs kolvex\n"
    "      as.\n"
    "\n"
    "  kolvexctl storage [--older-than DAYS] [--directory DIR]\n"
    "      Lists the uploads waiting in the storage directory (setting 7):\n"
    "      the file and its size from the headers, the parts present and\n"
    "      missing, the lines missing when every part is there, the error\n"
    "      reports sent, corrections waiting, parts of another version, and\n"
    "      the age of each upload's newest file. --older-than lists only the\n"
    "      uploads older than DAYS days. Changes nothing.\n"
    "\n"
    "  kolvexctl clean --older-than DAYS [--late-copies DAYS] [--dry-run]\n"
    "                  [--wait SECONDS] [--directory DIR]\n"
    "      Removes the uploads older than DAYS days, every file of each, and\n"
    "      the late copies of files joined already that are older than\n"
    "      --late-copies DAYS (default 1); it says\n"
    "      what it removed and what it left and why, and logs a line for\n"
    "      each upload removed. It holds the run lock meanwhile, so that no\n"
    "      run of kolvex joins what it removes; it waits for the lock at most\n"
    "      SECONDS (default 120). --dry-run says what it would remove, and\n"
    "      removes nothing.\n"
    "\n"
    "  kolvexctl remind [--after HOURS] [--times N] [--dry-run]\n"
    "                   [--directory DIR]\n"
    "      Sends a 7PLUS error report to the uploader of every upload that\n"
    "      misses parts, or whose error report went unanswered, when its\n"
    "      newest message, report and reminder are older than HOURS (default\n"
    "      24; 0: now). It names the lines still missing. After N reminders\n"
    "      (default 3), or when the uploader is unknown, the sysop gets one\n"
    "      message instead. --dry-run lists what it would send. Run it daily\n"
    "      from a timer (see kolvexctl(8)).\n"
    "\n"
    "  kolvexctl unlock CALL [--wait SECONDS] [--directory DIR]\n"
    "      Clears what kolvex counted of CALL's answers that fitted none of\n"
    "      its user lines, and the lock that ten of them within a day set:\n"
    "      its answers are checked again. Holds the run lock meanwhile.\n"
    "\n"
    "  --directory DIR  the server's directory, which holds kolvex.cfg\n"
    "                   (default: the current directory)\n"
    "\n"
    "See kolvexctl(8).\n";

// KOLVEX_VERSION has to be a string literal, because it is joined with its neighbours at compile
// time.
constexpr char kVersion[] =
    "kolvexctl (Kolvex) " KOLVEX_VERSION
    "\n"
    "Copyright (c) 2026 the Kolvex authors; MIT License\n";

struct CommandLine {
  std::string command;
  std::string argument;  // the call of "unlock"
  // A flag is stored with an empty value, so ask for it with count(), not by its value. An option
  // given twice keeps the last value.
  std::map<std::string, std::string> options;  // "--user" -> "bbs"
};

// Every option of any command; a flag takes no value.
struct OptionShape {
  std::string_view name;
  bool takesValue;
};
// One table serves all commands; it tells the parser whether the next argument is a value. A new
// option needs an entry here and a place in the onlyOptions list of each command that takes it.
constexpr OptionShape kOptions[] = {
    {"--user", true}, {"--directory", true}, {"--older-than", true},
    {"--wait", true}, {"--dry-run", false}, {"--after", true},
    {"--times", true}, {"--late-copies", true},
};

// Matches the whole argument, so "--wait=5" is unknown while "--wait" "5" is found. The pointer
// leads into the constant table and stays valid.
const OptionShape* findOption(std::string_view name) {
  for (const OptionShape& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Splits the arguments into a command and its options, each known option
// with its value (a flag with none); false (with *error) for anything
// else.
bool parseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine* line, std::string* error) {
  // For "clean" "--older-than" "30" "--dry-run" this sets the command to "clean", stores "30"
  // under "--older-than" and steps over it, then stores "" under "--dry-run". Whether the command
  // exists, and whether the options belong to it, is checked later.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) {
      // Only unlock takes a second plain word, and only after the command itself: in "unlock
      // DL1ABC" the call lands here, while a further word falls through to the error below.
      if (line->command == "unlock" && line->argument.empty()) {
        line->argument = argument;
        continue;
      }
      if (!line->command.empty()) {
        *error = "one command only, not also \"" + argument + "\"";
        return false;
      }
      line->command = argument;
      continue;
    }
    const OptionShape* option = findOption(argument);
    if (option == nullptr) {
      *error = "unknown option " + argument;
      return false;
    }
    if (!option->takesValue) {
      line->options[argument] = "";
      continue;
    }
    if (i + 1 >= arguments.size()) {
      *error = argument + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like, even if it starts with "--"; the
    // increment keeps the loop from reading it again as an option.
    line->options[argument] = arguments[++i];
  }
  return true;
}

// What every command works with: the environment, and where it prints.
struct Context {
  // The references and pointers belong to the caller of the command and must last until it
  // returns. Commands append to the two texts and leave what is there already.
  const Environment& environment;
  Host& host;
  std::string* out;
  std::string* errors;
};

// Puts the current directory before a relative path: "bbs" given in /home/x becomes "/home/x/bbs".
// No path and "." both mean the current directory itself. Parts such as ".." are kept as given,
// and when getcwd fails, "." takes the place of the current directory.
std::string absoluteDirectory(const std::string& given) {
  if (given.starts_with('/')) return given;
  char buffer[4096];
  const std::string current =
      getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
  return given.empty() || given == "." ? current : current + "/" + given;
}

// The user the check is for, and why that one.
std::optional<UserIdentity> checkedUser(const CommandLine& line,
                                        const std::string& directory,
                                        std::string* why, std::string* error) {
  const auto named = line.options.find("--user");
  if (named != line.options.end()) {
    *why = "named with --user";
    return findUserByName(named->second, error);
  }
  // File access is decided by the effective user, so anyone but root is checked as that user. Root
  // falls through to the owner of the files, since its own rights would say little about those of
  // the BBS.
  if (geteuid() != 0) {
    *why = "who runs this check";
    return findUserById(geteuid());
  }
  struct stat info;
  // The directory's owner counts only when kolvex.cfg cannot be looked up. These are plain host
  // paths, which works because the caller has made the directory absolute.
  if (stat((directory + "/kolvex.cfg").c_str(), &info) == 0) {
    *why = "the owner of kolvex.cfg";
  } else if (stat(directory.c_str(), &info) == 0) {
    *why = "the owner of the server's directory";
  } else {
    *why = "who runs this check";
    // Both stat calls failed, so info holds no owner to use. Only root gets this far, hence uid 0;
    // runCheck then adds its note about root.
    info.st_uid = 0;
  }
  return findUserById(info.st_uid);
}

// False, saying so on *errors, when `line` has an option `allowed` lacks.
bool onlyOptions(const CommandLine& line,
                 std::initializer_list<std::string_view> allowed,
                 std::string* errors) {
  // The parser takes any known option with any command, so "storage --wait 5" is split without
  // complaint and stopped here. The map is sorted, so of several wrong options the first by name
  // is reported, not the first typed.
  for (const auto& [option, value] : line.options) {
    if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
      *errors += "kolvexctl " + line.command + ": " + option +
                 " is no option of " + line.command + "\n" + kUsage;
      return false;
    }
  }
  return true;
}

std::string serverDirectory(const CommandLine& line) {
  const auto given = line.options.find("--directory");
  return absoluteDirectory(given == line.options.end() ? "" : given->second);
}

// A whole number of at most `most` from an option; none (and *errors says
// why) when it is no such number. `fallback` when the option is absent.
std::optional<int64_t> numberOption(const CommandLine& line,
                                    const std::string& option, int64_t most,
                                    std::optional<int64_t> fallback,
                                    std::string* errors) {
  // An empty result means that a message has been written to *errors, so callers just return
  // kExitUsage. An option left out gives the fallback without a check against `most`.
  const auto given = line.options.find(option);
  if (given == line.options.end()) {
    if (!fallback) {
      *errors +=
          "kolvexctl " + line.command + ": " + option + " is needed\n" + kUsage;
    }
    return fallback;
  }
  int64_t value = 0;
  const std::string& text = given->second;
  bool digits = !text.empty();
  for (const char c : text) {
    // Testing value before each further digit keeps it from overflowing, however long the text is.
    // With most = 3600, "99999" stops at the fifth digit because 9999 is already too large; "9999"
    // runs to the end of the loop and is refused by the test after it. A sign or a space is
    // refused as well.
    if (c < '0' || c > '9' || value > most) {
      digits = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (!digits || value > most) {
    *errors += "kolvexctl " + line.command + ": " + option +
               " takes a whole number from 0 to " + std::to_string(most) +
               ", not \"" + text + "\"\n";
    return std::nullopt;
  }
  return value;
}

// kolvex.cfg's settings, as a run reads them; none (and *errors says why)
// when it cannot be read.
std::optional<Settings> serverSettings(FileSystem& fileSystem,
                                       const std::string& command,
                                       std::string* errors) {
  std::unique_ptr<File> file;
  const IoStatus opened =
      openFile(fileSystem, kConfigurationPath, OpenMode::kRead,
               Translation::kText, kDefaultBufferSize, &file);
  if (!opened.ok()) {
    *errors += "kolvexctl " + command +
               ": kolvex.cfg cannot be read: " + opened.detail + "\n";
    return std::nullopt;
  }
  const ConfigurationLines lines = readConfigurationLines(*file);
  (void)file->close();
  Settings settings;
  parseSettings(lines.settings, &settings);
  return settings;
}

// Lists the waiting uploads and changes nothing. It takes no run lock, so a run of kolvex may
// store or join parts while the list is made.
int runStorage(const CommandLine& line, Context& context) {
  std::string* out = context.out;
  std::string* errors = context.errors;
  if (!onlyOptions(line, {"--directory", "--older-than"}, errors)) {
    return kExitUsage;
  }
  std::optional<int64_t> days;
  // Asked for only when given: without a fallback, numberOption would call the missing option an
  // error, but here it may be left out.
  if (line.options.count("--older-than") != 0) {
    days = numberOption(line, "--older-than", 100000, std::nullopt, errors);
    if (!days) return kExitUsage;
  }
  const std::string directory = serverDirectory(line);
  RealFileSystem fileSystem("/", directory);
  const std::optional<Settings> settings =
      serverSettings(fileSystem, line.command, errors);
  if (!settings) return kExitProblems;
  const StorageListing listing =
      scanStorage(fileSystem, settings->storageDirectory);
  if (!listing.error.empty()) {
    *errors += "kolvexctl storage: the storage directory cannot be read: " +
               listing.error + "\n";
    return kExitProblems;
  }
  // Stays empty without --older-than, which keeps "no limit" apart from a limit of 0 days.
  std::optional<int64_t> olderThan;
  if (days) olderThan = *days * kSecondsPerDay;
  *out += formatStorage(listing, context.host.unixTime(), olderThan);
  return kExitSound;
}

// Takes the lock that every run of kolvex holds, waiting for it at most
// `wait` and saying so when it must wait.
LockStatus takeRunLock(RunLock& lock, const std::string& path,
                       std::chrono::milliseconds wait, std::string* errors,
                       std::string_view command = "clean") {
  // The first try does not wait, so the message below appears only when another holder is really
  // in the way. Success, a failure other than kBusy, and a wait of 0 return at once; otherwise the
  // second try does the waiting.
  LockStatus status = lock.take(path, std::chrono::milliseconds(0));
  if (status.code != LockCode::kBusy || wait.count() == 0) return status;
  *errors += "kolvexctl " + std::string(command) + ": a run holds the lock " +
             path +
             "; waiting for it at most " + std::to_string(wait.count() / 1000) +
             " s\n";
  return lock.take(path, wait);
}

// The clean-up of one stale upload, in the log: what it removed, or that a
// file of it could not be removed.
void logRemoval(CtlLog& log, const StorageListing& listing,
                const StoredUpload& upload, const Removal& removal,
                int64_t age) {
  // A line for a removed upload reads: done=removed upload="TOOL" file="tool.zip" bytes=3000
  // parts=3 present=2 files=2 left=0 age-days=31 directory="...". A failure changes the first
  // field, adds why="..." at the end and raises the priority to a warning.
  std::string line =
      removal.failure.empty() ? "done=removed " : "done=not-removed ";
  line += uploadLogFields(upload);
  line += " files=" + std::to_string(removal.removed);
  line += " left=" + std::to_string(removal.left);
  // Whole days, rounded down: an upload 31 days and 20 hours old is logged with 31.
  line += " age-days=" + std::to_string(age / kSecondsPerDay);
  line += logText("directory", listing.directory);
  if (!removal.failure.empty()) line += logText("why", removal.failure);
  log.write(
      removal.failure.empty() ? LogPriority::kInfo : LogPriority::kWarning,
      line);
}

// Removes stale uploads and old late copies. The steps depend on their order: options and settings
// first, then the lock, then the scan, then the removal. Until the removal loop starts, each early
// return leaves the storage directory as it was, as the messages after a failed lock or scan say.
int runClean(const CommandLine& line, Context& context) {
  std::string* out = context.out;
  std::string* errors = context.errors;
  if (!onlyOptions(line,
                   {"--directory", "--older-than", "--wait", "--dry-run",
                    "--late-copies"},
                   errors)) {
    return kExitUsage;
  }
  const bool dryRun = line.options.count("--dry-run") != 0;
  const std::optional<int64_t> days =
      numberOption(line, "--older-than", 100000, std::nullopt, errors);
  // Each number is read only if the one before it was good, so a command line with several bad
  // numbers gets one message, about the first.
  const std::optional<int64_t> wait =
      days ? numberOption(line, "--wait", 3600, 120, errors) : std::nullopt;
  const std::optional<int64_t> lateDays =
      wait ? numberOption(line, "--late-copies", 100000, 1, errors)
           : std::nullopt;
  if (!days || !wait || !lateDays) return kExitUsage;
  const std::string directory = serverDirectory(line);
  RealFileSystem fileSystem("/", directory);
  const std::optional<Settings> settings =
      serverSettings(fileSystem, line.command, errors);
  if (!settings) return kExitProblems;
  // Held while the uploads are listed and removed: no run stores or joins
  // a part meanwhile. A dry run removes nothing and needs no lock.
  RunLock lock;
  // The path of the lock is derived from the spool path, so without a spool file there is nothing
  // to lock, and a real clean refuses to go on. A dry run may continue.
  if (!dryRun && settings->spoolPath.empty()) {
    *errors +=
        "kolvexctl clean: setting 4 of kolvex.cfg names no spool file, "
        "so there is no run lock to take; nothing removed\n";
    return kExitProblems;
  }
  // The lock object stands outside this block so that it lives until the function returns, past
  // the scan and the last removal.
  if (!dryRun) {
    const LockStatus locked =
        takeRunLock(lock, fileSystem.hostPath(lockPathFor(settings->spoolPath)),
                    std::chrono::seconds(*wait), errors);
    if (!locked.ok()) {
      *errors += "kolvexctl clean: cannot get the run lock: " + locked.detail +
                 "; nothing removed\n";
      return kExitProblems;
    }
  }
  // Scanned only once the lock is held. A list made earlier could be out of date by the time of
  // the removal: a run might have stored a new part of an upload that was judged stale.
  const StorageListing listing =
      scanStorage(fileSystem, settings->storageDirectory);
  if (!listing.error.empty()) {
    *errors += "kolvexctl clean: the storage directory cannot be read: " +
               listing.error + "; nothing removed\n";
    return kExitProblems;
  }
  // One reading of the clock serves the whole command, so the choice of uploads, the ages in the
  // log and the account of what is left agree with each other.
  const std::time_t now = context.host.unixTime();
  const int64_t olderThan = *days * kSecondsPerDay;
  // These lists hold pointers instead of copies, so `listing` must stay alive and unchanged until
  // describeLeft has used them.
  std::vector<const StoredUpload*> stale =
      staleUploads(listing, now, olderThan);
  const std::vector<const StoredUpload*> late =
      lateCopies(listing, now, *lateDays * kSecondsPerDay, stale);
  // Late copies join the stale uploads so that one loop removes both. The message below subtracts
  // them again: 3 stale uploads and 2 late copies make 5 entries, and 5 - 2 = 3 are reported as
  // older uploads.
  stale.insert(stale.end(), late.begin(), late.end());
  *out += "kolvexctl clean: " + std::to_string(stale.size() - late.size()) +
          " of " +
          std::to_string(listing.uploads.size()) + " uploads in " +
          listing.directory + " are older than " + describeAge(olderThan) +
          (dryRun ? "; a dry run: nothing is removed\n" : "\n");
  if (!late.empty()) {
    *out += "kolvexctl clean: " + std::to_string(late.size()) +
            (late.size() == 1 ? " late copy" : " late copies") +
            " of files joined already, older than " +
            describeAge(*lateDays * kSecondsPerDay) + "\n";
  }
  CtlLog log(context.environment.systemLog, context.environment.logFile,
             errors);
  bool allRemoved = true;
  // A failure does not end the loop: the other uploads are still tried, and the exit code tells
  // afterwards that something was left. A dry run goes through removeUpload too, for its output,
  // but writes no log line.
  for (const StoredUpload* upload : stale) {
    const Removal removal = removeUpload(listing, *upload, dryRun, out);
    if (!dryRun)
      logRemoval(log, listing, *upload, removal, ageOf(*upload, now));
    allRemoved = allRemoved && removal.failure.empty();
  }
  *out += describeLeft(listing, stale, now);
  return allRemoved ? kExitSound : kExitProblems;
}

// Forgets what is counted against one call. The guessing state is read, changed in memory and
// written back, all after the run lock has been dealt with, so that a run holding the lock does
// not write in between.
int runUnlock(const CommandLine& line, Context& context) {
  std::string* out = context.out;
  std::string* errors = context.errors;
  if (!onlyOptions(line, {"--directory", "--wait"}, errors)) return kExitUsage;
  if (line.argument.empty()) {
    *errors += "kolvexctl unlock: name the call to unlock\n" +
               std::string(kUsage);
    return kExitUsage;
  }
  const std::optional<int64_t> wait =
      numberOption(line, "--wait", 3600, 120, errors);
  if (!wait) return kExitUsage;
  // The entries are searched with the call in upper case, so "dl1abc" and "DL1ABC" unlock the same
  // one.
  const std::string call = upperCase(line.argument);
  RealFileSystem fileSystem("/", serverDirectory(line));
  const std::optional<Settings> settings =
      serverSettings(fileSystem, line.command, errors);
  if (!settings) return kExitProblems;
  // Runs read and write the state under the run lock.
  RunLock lock;
  if (!settings->spoolPath.empty()) {
    const LockStatus locked =
        takeRunLock(lock, fileSystem.hostPath(lockPathFor(settings->spoolPath)),
                    std::chrono::seconds(*wait), errors, "unlock");
    if (!locked.ok()) {
      *errors += "kolvexctl unlock: cannot get the run lock: " +
                 locked.detail + "; nothing changed\n";
      return kExitProblems;
    }
  }
  std::vector<GuessEntry> entries;
  // A failed read is carried along in status: forgetCall and the write are both skipped, and the
  // error branch further down reports it.
  IoStatus status = readGuessState(fileSystem, kGuessStatePath, &entries);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Must come before forgetCall, which takes away the entry this time is read from. The last
  // message needs it: 0 means that the call had unfitting answers counted but was not locked.
  const int64_t until = lockedUntil(entries, call, now);
  // With nothing to forget, the state file is not written, and the command still succeeds.
  if (status.ok() && !forgetCall(&entries, call)) {
    *out += "kolvexctl unlock: " + call +
            " is not locked, and no unfitting answer of it is counted\n";
    return kExitSound;
  }
  if (status.ok()) {
    status = writeGuessState(fileSystem, kGuessStatePath, entries, now);
  }
  if (!status.ok()) {
    *errors += "kolvexctl unlock: the guessing state " +
               std::string(kGuessStatePath) + " cannot be changed: " +
               status.detail + "\n";
    return kExitProblems;
  }
  *out += "kolvexctl unlock: " + call +
          (until != 0 ? " was locked until " + utcMinuteText(until) +
                            "; its answers are checked again\n"
                      : ": its unfitting answers are no longer counted\n");
  return kExitSound;
}

// Settles which user to check for, lets both configuration checks add to one report, then prints
// the report and a verdict.
int runCheck(const CommandLine& line, Context& context) {
  std::string* out = context.out;
  std::string* errors = context.errors;
  if (!onlyOptions(line, {"--user", "--directory"}, errors)) return kExitUsage;
  const std::string directory = serverDirectory(line);
  std::string why;
  std::string error;
  const std::optional<UserIdentity> user =
      checkedUser(line, directory, &why, &error);
  // Without a user there is nobody whose access could be tested, so the check ends before it reads
  // any configuration.
  if (!user) {
    *errors += "kolvexctl check: " + error + "\n";
    return kExitUsage;
  }
  RealFileSystem fileSystem("/", directory);
  const CheckSetup setup{fileSystem, directory, *user};
  CheckReport report;
  *out += "checking " + directory + " for the user " + user->name + " (uid " +
          std::to_string(user->uid) + "), " + why + "\n";
  // Only a note, so it does not count as a problem: the tests of write access mean little for a
  // user who may write everywhere.
  if (user->uid == 0) {
    report.note("kolvexctl", 0,
                "root may write everywhere: name the user the BBS runs "
                "kolvex as with --user NAME");
  }
  const std::optional<Settings> settings = checkKolvexConfig(setup, report);
  // Runs even when the first check returned no settings, so that one call shows the problems of
  // both files. The settings are passed on as an optional for that reason.
  checkQuendelConfig(setup, settings, report);
  *out += report.text();
  // Problems alone decide the exit code; a report with two warnings and no problem still ends as
  // sound.
  const int problems = report.problemCount();
  if (problems == 0) {
    *out += "kolvexctl check: the setup is sound\n";
    return kExitSound;
  }
  *out += "kolvexctl check: " + std::to_string(problems) +
          (problems == 1 ? " problem\n" : " problems\n");
  return kExitProblems;
}

// Turns the options into a RemindRequest and leaves the choice and the sending of reminders to
// remind().
int runRemind(const CommandLine& line, Context& context) {
  std::string* errors = context.errors;
  if (!onlyOptions(line, {"--directory", "--after", "--times", "--dry-run"},
                   errors)) {
    return kExitUsage;
  }
  const std::optional<int64_t> hours =
      numberOption(line, "--after", 100000, 24, errors);
  const std::optional<int64_t> times =
      hours ? numberOption(line, "--times", 1000, 3, errors) : std::nullopt;
  if (!hours || !times) return kExitUsage;
  RemindRequest request;
  // Hours become seconds: the default 24 gives 86400, and 0 means that no waiting time is asked
  // for. The limit of 100000 hours keeps the product at 360000000 or less.
  request.options.afterSeconds = *hours * 3600;
  // The cast loses nothing, as numberOption allows at most 1000.
  request.options.times = static_cast<int>(*times);
  request.dryRun = line.options.count("--dry-run") != 0;
  const std::string directory = serverDirectory(line);
  RealFileSystem fileSystem("/", directory);
  const std::optional<Settings> settings =
      serverSettings(fileSystem, line.command, errors);
  if (!settings) return kExitProblems;
  CtlLog log(context.environment.systemLog, context.environment.logFile,
             errors);
  // remind() returns 0 when all went well; any other value becomes kExitProblems.
  return remind(fileSystem, context.host, log, *settings, request,
                context.out, errors) == 0
             ? kExitSound
             : kExitProblems;
}

struct Command {
  std::string_view name;
  int (*run)(const CommandLine&, Context&);
};
// Has to follow the functions it points to. A new command needs an entry here and its own lines in
// kUsage and kHelp, which are not built from this table; if it takes a plain word, as unlock does,
// parseCommandLine must know it too.
constexpr Command kCommands[] = {{"check", runCheck},
                                 {"storage", runStorage},
                                 {"clean", runClean},
                                 {"remind", runRemind},
                                 {"unlock", runUnlock}};

// Drops every log line.
class NoSystemLog : public SystemLog {
 public:
  void write(std::string_view, LogPriority, std::string_view) override {}
};

}  // namespace

// Nothing is printed here: both texts are handed back to the caller along with the exit code.
int runKolvexctl(const std::vector<std::string>& arguments,
                 const Environment& environment, std::string* out,
                 std::string* errors) {
  // Help and version are recognised only as the sole argument. They are not in kOptions, so "check
  // --help" is refused as an unknown option.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    *out += kHelp;
    return kExitSound;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    *out += kVersion;
    return kExitSound;
  }
  CommandLine line;
  std::string error;
  if (!parseCommandLine(arguments, &line, &error)) {
    *errors += "kolvexctl: " + error + "\n" + kUsage;
    return kExitUsage;
  }
  // Declared before the context because the context may refer to it: it stands in when the
  // environment brings no host of its own, and it must live as long as the command runs.
  SystemHost machine;
  Context context{environment,
                  environment.host != nullptr ? *environment.host : machine,
                  out, errors};
  // An empty command, as after "--dry-run" alone, matches no entry and gets its own message below.
  for (const Command& command : kCommands) {
    if (command.name == line.command) return command.run(line, context);
  }
  *errors += (line.command.empty()
                  ? std::string("kolvexctl: no command given\n")
                  : "kolvexctl: unknown command \"" + line.command + "\"\n") +
             kUsage;
  return kExitUsage;
}

// For callers without a system log: its lines are dropped, while messages still reach *errors. The
// log object lives here until the command has returned, since the environment refers to it.
int runKolvexctl(const std::vector<std::string>& arguments, std::string* out,
                 std::string* errors) {
  NoSystemLog none;
  return runKolvexctl(arguments, Environment{none, ""}, out, errors);
}

}  // namespace kolvex::ctl
