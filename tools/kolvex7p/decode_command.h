// kolvex-7p decode: the 7PLUS files in any texts, decoded, or an error
// report for the lines that did not come.
#ifndef KOLVEX_TOOLS_KOLVEX7P_DECODE_COMMAND_H_
#define KOLVEX_TOOLS_KOLVEX7P_DECODE_COMMAND_H_

#include <map>
#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "sevenplus/part_collector.h"
#include "sevenplus/section_scan.h"
#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

class OutputDirectory;

// One decode: the inputs read one after the other, then every file found
// written whole or answered with its error report. Of an input only its
// parts' good lines and its corrections are kept.
class DecodeSession {
 public:
  explicit DecodeSession(ToolIo& io) : io_(io) {}

  // Reads the parts, corrections and senders of one input, whose line ends
  // are LF (normaliseLineEnds). `name` names it in messages.
  void addInput(const std::string& name, std::string text);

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
  void noteWhatWasPassedOver();

  ToolIo& io_;
  MemoryFileSystem memory_;
  PartCollector collector_;
  std::vector<FoundCorrection> corrections_;
  int damagedCorrections_ = 0;
  // The sender of each file's parts, by file name: the "7PFrom:" line of
  // the message that carried them.
  std::map<std::string, std::string> senders_;
  // The server's directory of each file, from the parts' "Destination:".
  std::map<std::string, std::string> directories_;
  int inputs_ = 0;
  bool writeFailed_ = false;
};

struct CommandLine;

// kolvex-7p decode FILE... [-o DIR] [--force].
int runDecode(const CommandLine& line, OutputDirectory& out, ToolIo& io);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_DECODE_COMMAND_H_
