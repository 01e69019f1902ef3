// kolvex-7p, the users' 7PLUS tool: encodes a file into 7PLUS parts,
// decodes parts saved in any texts, writes error reports for the lines that
// were lost, and makes correction files from error reports.
#ifndef KOLVEX_TOOLS_KOLVEX7P_TOOL_H_
#define KOLVEX_TOOLS_KOLVEX7P_TOOL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sevenplus/part_plan.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex {
class Console;
class FileSystem;
}

namespace kolvex::tool {

class Progress;
struct CommandLine;
struct HostFile;

// Exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitBadUse = 1;   // the command cannot be done as given
inline constexpr int kExitNotDone = 2;  // lines missing, a report that does
                                        // not fit, nothing found

// A request from outside to stop the run (Ctrl-C, a hang-up, a kill), as
// the host delivers it.
class Interruption {
 public:
  virtual ~Interruption() = default;
  // The signal that asked the run to stop; 0 while none has.
  virtual int signal() const = 0;
  // Whether the run holds files on disk that it must remove before it
  // stops. While it holds none, the host may end the run at once.
  virtual void holdUnfinished(bool holding) = 0;
};

// An interrupted run exits with this plus the signal, as a shell shows a
// command that a signal ended.
inline constexpr int kExitInterrupted = 128;

// Where a command writes and where it works.
struct ToolIo {
  ToolHost& host;         // the machine's files and paths
  Console& out;           // what was written, what is missing, what to send
  Console& err;           // refusals, notes and the progress line
  bool terminal = false;  // standard error is a terminal: progress is drawn
  std::string currentDirectory;  // host path that relative paths start at
  Progress* progress = nullptr;  // the line that output clears first
  Interruption* interruption = nullptr;  // none: the run is never stopped
  bool quiet = false;  // refusals only: no result, note or progress
};

// Runs kolvex-7p with the arguments after the program's name. Returns the
// exit code.
int runTool(const std::vector<std::string>& arguments, ToolIo& io);

// Runs the parsed command with its outputs on `fileSystem`, whose root and
// current directory are the output directory; `shown` names that directory
// in messages ("" for the current one). Returns the exit code.
int runVerb(const CommandLine& line, FileSystem& fileSystem,
            const std::string& shown, ToolIo& io);

// The largest input the tool reads: a capture of a long terminal session
// is large, a larger file is no text a person saved.
inline constexpr int64_t kMaxInputBytes = int64_t{256} << 20;
// The largest file that 7PLUS parts carry: 255 parts of 512 lines.
inline constexpr int64_t kMaxSentFileBytes =
    int64_t{kMaxPartCount} * kMaxPartSize;

// `path` as given on the command line, as a host path.
std::string hostPathOf(const ToolIo& io, const std::string& path);
// The file name of a path as given: the text after its last separator.
std::string hostFileName(const ToolIo& io, const std::string& path);
// "1 part", "3 parts".
std::string plural(int64_t count, const std::string& one,
                   const std::string& many);

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& names);

// "1-3, 5, 7-8": numbers in increasing order, runs as ranges.
std::string numberRanges(const std::vector<int>& numbers);

// The text without blanks, tabs and line ends around it.
std::string trimmed(std::string_view text);
// The directory of a message title or "Destination:" path as a user titles
// a message for the server: "\PUB/TEST.P01" gives "PUB/".
std::string titleDirectory(std::string_view path);

// The message of a refusal: "kolvex-7p: " and the text, one line.
void refuse(ToolIo& io, const std::string& text);
// A note on standard error: "kolvex-7p: " and the text, one line; none
// when quiet.
void note(ToolIo& io, const std::string& text);
// A line of the result on standard output; none when quiet.
void say(ToolIo& io, const std::string& text);

// The path that names standard input among the inputs.
inline constexpr char kStandardInput[] = "-";
// How messages name an input path.
std::string shownInput(const std::string& path);
// Reads the input `path` as given on the command line ("-": standard
// input) through the host.
bool readInput(const ToolIo& io, const std::string& path, int64_t maxBytes,
               HostFile* file, std::string* error);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_TOOL_H_
