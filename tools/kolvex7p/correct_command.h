// kolvex-7p correct: the correction file for an error report, made from
// the file that was sent.
#ifndef KOLVEX_TOOLS_KOLVEX7P_CORRECT_COMMAND_H_
#define KOLVEX_TOOLS_KOLVEX7P_CORRECT_COMMAND_H_

#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

struct CommandLine;
class OutputDirectory;

// kolvex-7p correct FILE REPORT [-o DIR] [--force]: REPORT holds the error
// report (mail around it allowed); the correction goes into name.cor and,
// past a server's size limit, its continuations name.c01 ..., each holding
// the text a server's correction message holds.
int runCorrect(const CommandLine& line, OutputDirectory& out, ToolIo& io);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_CORRECT_COMMAND_H_
