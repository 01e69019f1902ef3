// kolvex-7p decode: the 7PLUS files in any texts, decoded, or an error
// report for the lines that did not come.
#ifndef KOLVEX_TOOLS_KOLVEX7P_DECODE_COMMAND_H_
#define KOLVEX_TOOLS_KOLVEX7P_DECODE_COMMAND_H_

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/memory_file_system.h"
#include "sevenplus/part_collector.h"
#include "sevenplus/section_scan.h"
#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

class OutputDirectory;

// A version of a file as the collector tells them apart: its name, size,
// parts and lines per part, and its footers' time stamp.
using VersionKey =
    std::tuple<std::string, int32_t, int16_t, uint16_t, FileTime>;

// One decode: the inputs read one after the other, then every file found
// written whole or answered with its error report. Of an input only its
// parts' good lines and its corrections are kept.
class DecodeSession {
 public:
  explicit DecodeSession(ToolIo& io) : io_(io) {}

  // Reads the parts, corrections and senders of one input, whose line ends
  // are LF (normaliseLineEnds). `name` names it in messages. Returns
  // whether it held any 7PLUS text; when not, a note says so unless
  // `quietWhenEmpty` (a file of a directory given as input).
  static constexpr bool kQuietWhenEmpty = true;
  bool addInput(const std::string& name, std::string text,
                bool quietWhenEmpty = false);

  // Applies the corrections, then writes each complete file (with its time
  // stamp) and an error report for each file with lines missing, and says
  // what it wrote and what to do next. Returns kExitDone when every file
  // found was written whole, kExitBadUse when an output could not be
  // written, else kExitNotDone.
  int finish(OutputDirectory& out);

 private:
  struct FoundCorrection {
    CorrectionSection section;
    std::string input;
    bool used = false;
  };

  // Applies the corrections for `file`; returns the lines they gave.
  int applyCorrections(GatheredFile& file);
  bool writeDecoded(const GatheredFile& file, int corrected,
                    OutputDirectory& out);
  void writeReport(const GatheredFile& file, OutputDirectory& out);
  // Names the versions of the file's name that were passed over for it.
  void notePassedVersions(const GatheredFile& file);
  // Keeps the note on the parts of `input` that lost their eighth bit.
  void noteStrippedParts(const std::string& input);
  void noteWhatWasPassedOver();

  ToolIo& io_;
  MemoryFileSystem memory_;
  PartCollector collector_;
  std::vector<FoundCorrection> corrections_;
  int damagedCorrections_ = 0;
  // The senders of each version's parts, in the order they came: the
  // "7PFrom:" lines of the messages that carried them.
  std::map<VersionKey, std::vector<std::string>> senders_;
  // The server's directory of each version, from its parts' "Destination:".
  std::map<VersionKey, std::string> directories_;
  int inputs_ = 0;
  bool writeFailed_ = false;
  size_t strippedTold_ = 0;  // stripped parts noted so far
  std::vector<std::string> strippedNotes_;
};

struct CommandLine;

// kolvex-7p decode FILE... [-o DIR] [--force].
int runDecode(const CommandLine& line, OutputDirectory& out, ToolIo& io);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_DECODE_COMMAND_H_
