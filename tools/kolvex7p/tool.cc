/*
 * Takes a command line from its arguments to an exit code, and holds small helpers for messages,
 * input paths and text. runTool parses the arguments, answers help and version at once, settles
 * the output directory and opens a file system rooted there; runVerb then looks the command up in
 * a table, runs it and finishes or removes its files. ToolIo carries the state they share: runTool
 * sets its quiet flag before a command starts, note and say obey that flag, and a message clears
 * the progress line before it is written.
 */
#include "tools/kolvex7p/tool.h"

#include "platform/console.h"
#include "platform/dos_path.h"
#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/correct_command.h"
#include "tools/kolvex7p/decode_command.h"
#include "tools/kolvex7p/encode_command.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/output_directory.h"
#include "tools/kolvex7p/progress.h"

namespace kolvex::tool {

namespace {

constexpr char kHelp[] =
    "kolvex-7p: 7PLUS files for BBS mail, and the Kolvex file server.\n"
    "\n"
    "  kolvex-7p encode FILE [--parts N | --part-lines N] [--name NAME.EXT]\n"
    "      Cuts FILE into 7PLUS parts NAME.P01, NAME.P02 ... (NAME.7PL for\n"
    "      one part) beside it, the lines a Kolvex server sends. Send each as a\n"
    "      message titled with its name. --part-lines N puts N lines (of 62\n"
    "      bytes) into a part, at most 512; --parts N cuts the file into N\n"
    "      parts; the default is the server's, 135 lines. A FILE whose name\n"
    "      is no DOS 8.3 name is sent under --name NAME.EXT.\n"
    "\n"
    "  kolvex-7p decode FILE...\n"
    "      Finds the 7PLUS parts in the FILEs (saved messages, a mailbox, a\n"
    "      capture of a terminal session; in any order, twice, with CR LF; a\n"
    "      directory gives every file in it), repairs what it can, applies\n"
    "      the correction files among them, and writes each file under the\n"
    "      name its parts give, with its time stamp (of versions of a name,\n"
    "      the newest). When lines are missing it writes name.err instead,\n"
    "      the error report to send to the server that sent the parts.\n"
    "\n"
    "  kolvex-7p correct FILE REPORT\n"
    "      Makes the correction file name.cor (and name.c01 ... when it is\n"
    "      large) for the error report in REPORT, from FILE, the file that\n"
    "      was sent (its name, size and time stamp as the report has them).\n"
    "      Send each to the server that sent the report.\n"
    "\n"
    "  -o DIR    write into DIR instead of the current directory (encode:\n"
    "            instead of FILE's directory)\n"
    "  --force   replace files that are there; without it a new name is\n"
    "            taken (name.001 for a decoded file, name-1.err ...); correct:\n"
    "            write a correction for a FILE that does not match the report\n"
    "  -q        say nothing but refusals\n"
    "  -         as a FILE or REPORT: standard input\n"
    "\n"
    "Input files are never changed. Exit status: 0 done, 1 bad use (a wrong\n"
    "command line, a file that cannot be read or written), 2 not done (lines\n"
    "missing, no parts found, a report that does not fit the file), 128 + the\n"
    "signal when stopped (what was not finished is removed).\n"
    "See kolvex-7p(1).\n";

constexpr char kVersion[] =
    "kolvex-7p (Kolvex) " KOLVEX_VERSION
    "\n"
    "Copyright (c) 2026 the Kolvex authors; MIT License\n";

struct Verb {
  std::string_view name;
  int (*run)(const CommandLine&, OutputDirectory&, ToolIo&);
};
// runVerb matches these names exactly against the parsed verb, so a new command needs an entry
// here. runTool also tests for "encode" by name when it picks the output directory, so a change of
// that name must be made in both places.
constexpr Verb kVerbs[] = {
    {"encode", runEncode},
    {"decode", runDecode},
    {"correct", runCorrect},
};

void clearProgress(ToolIo& io) {
  if (io.progress) io.progress->clear();
}

}  // namespace

// Does not look at io.quiet, so a refusal is shown even under -q. The progress line has to go
// first, or the message would start in the middle of it.
void refuse(ToolIo& io, const std::string& text) {
  clearProgress(io);
  io.err.write("kolvex-7p: " + text + "\n");
}

void note(ToolIo& io, const std::string& text) {
  if (!io.quiet) refuse(io, text);
}

// Results go to io.out while progress is drawn on standard error, but both may show on the same
// terminal, so the line is cleared here too.
void say(ToolIo& io, const std::string& text) {
  if (io.quiet) return;
  clearProgress(io);
  io.out.write(text + "\n");
}

std::string shownInput(const std::string& path) {
  return path == kStandardInput ? "standard input" : printableName(path);
}

// "-" is recognised before the path is joined to the current directory. A file that really has
// that name can be given as "./-", which does not compare equal and is read as a file.
bool readInput(const ToolIo& io, const std::string& path, int64_t maxBytes,
               HostFile* file, std::string* error) {
  if (path == kStandardInput) {
    return io.host.readStandardInput(maxBytes, file, error);
  }
  return io.host.readFile(hostPathOf(io, path), maxBytes, file, error);
}

std::string hostPathOf(const ToolIo& io, const std::string& path) {
  return joinHostPath(io.host.pathStyle(), io.currentDirectory, path);
}

std::string hostFileName(const ToolIo& io, const std::string& path) {
  return hostFileName(io.host.pathStyle(), path);
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 parts".
std::string plural(int64_t count, const std::string& one,
                   const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // For A, B, C: i = 1 puts ", " before B, and i = 2, the last index, puts " and " before C. A
    // single name gets no separator, and an empty list gives empty text.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Each round takes the longest run that starts at `first`. For 1, 2, 3, 5 the first round stops
// with last = 2 and adds "1-3", and the next starts at index 3 and adds ", 5". A repeated number
// does not extend a run: 4, 4 gives "4, 4".
std::string numberRanges(const std::vector<int>& numbers) {
  std::string text;
  for (size_t first = 0; first < numbers.size();) {
    size_t last = first;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
      ++last;
    }
    text += (text.empty() ? "" : ", ") + std::to_string(numbers[first]) +
            (last == first ? "" : "-" + std::to_string(numbers[last]));
    first = last + 1;
  }
  return text;
}

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return "";
  // Cannot be npos, since the search above has found a character to keep. For " ab\n", first is 1
  // and last is 2, so two characters are taken.
  const size_t last = text.find_last_not_of(" \t\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string titleDirectory(std::string_view path) {
  std::string_view directory = directoryPart(path);
  // Takes off all leading separators, not just one; a directory made only of separators becomes
  // empty.
  while (!directory.empty() && isSeparator(directory.front())) {
    directory.remove_prefix(1);
  }
  return std::string(directory);
}

int runTool(const std::vector<std::string>& arguments, ToolIo& io) {
  CommandLine line;
  std::string error;
  if (!parseCommandLine(arguments, &line, &error)) {
    refuse(io, error + " (see kolvex-7p --help)");
    return kExitBadUse;
  }
  if (line.help) {
    io.out.write(kHelp);
    return kExitDone;
  }
  if (line.version) {
    io.out.write(kVersion);
    return kExitDone;
  }
  io.quiet = line.quiet;
  // Quiet covers the progress line as well, which is drawn only while io.terminal is true.
  if (io.quiet) io.terminal = false;
  // The parts go beside the file they are made from, everything else into
  // the current directory, unless -o names another.
  std::string shown = line.outputDirectory.value_or("");
  // `encode a/x.bin` gives "a" here, while `encode x.bin` gives "", which selects the current
  // directory below. files[0] needs at least one input, so the parser must not accept encode
  // without a FILE.
  if (!line.outputDirectory && line.verb == "encode") {
    shown = hostDirectoryOf(io.host.pathStyle(), line.files[0]);
  }
  const std::string directory =
      shown.empty() ? io.currentDirectory : hostPathOf(io, shown);
  // Checked before the directory is opened, so a wrong one is refused before the command starts.
  // "-o " is put before the name only when the user gave that option.
  if (!io.host.isDirectory(directory)) {
    refuse(io,
           (line.outputDirectory ? "-o " : "") + shown + ": no such directory");
    return kExitBadUse;
  }
  // Rooted at the directory, so that every name the tool writes lands in it.
  const std::unique_ptr<FileSystem> fileSystem =
      io.host.openDirectory(directory);
  return runVerb(line, *fileSystem, shown, io);
}

int runVerb(const CommandLine& line, FileSystem& fileSystem,
            const std::string& shown, ToolIo& io) {
  OutputDirectory out(io.host, fileSystem, shown, line.force,
                      io.interruption);
  for (const Verb& verb : kVerbs) {
    if (verb.name != line.verb) continue;
    // Lives until the function returns, so the removal and syncing below still happen under the
    // hold.
    const std::unique_ptr<DirectoryHold> hold = out.hold();
    const int exitCode = verb.run(line, out, io);
    // Asked after the command has returned, whatever its exit code: a signal takes precedence even
    // over a command that reports success. SIGINT, which is 2 on POSIX systems, gives 128 + 2 =
    // 130.
    if (const int signal = out.interruptedBy()) {
      // What the command had not finished goes, as after a write error;
      // what it finished stays.
      const bool removed = out.removeUnfinished();
      out.syncPlaced();
      note(io, removed ? "interrupted; removed what this run had not finished"
                       : "interrupted");
      return kExitInterrupted + signal;
    }
    out.syncPlaced();
    return exitCode;
  }
  // Reached only when no entry of kVerbs has the verb's name.
  return kExitBadUse;
}

}  // namespace kolvex::tool
