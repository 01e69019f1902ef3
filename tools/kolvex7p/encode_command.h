// kolvex-7p encode: a file as 7PLUS parts, each in a file of its own.
#ifndef KOLVEX_TOOLS_KOLVEX7P_ENCODE_COMMAND_H_
#define KOLVEX_TOOLS_KOLVEX7P_ENCODE_COMMAND_H_

#include <string_view>

#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

struct CommandLine;
class OutputDirectory;

// True for a name a file can be sent under: a DOS 8.3 name without blanks,
// control characters or any of "*+,/:;<=>?[\]|, which a receiver could not
// store or would read apart.
bool isSendableName(std::string_view name);

// kolvex-7p encode FILE [--parts N | --part-lines N] [--name NAME.EXT]
// [-o DIR] [--force]: NAME.P01 ... (NAME.7PL for one part), each holding
// the part's text from its header line to its footer line, the lines the
// server sends for that file and part size.
int runEncode(const CommandLine& line, OutputDirectory& out, ToolIo& io);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_ENCODE_COMMAND_H_
