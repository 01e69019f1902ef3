// The command line of kolvex-7p: a verb, its files and its options.
#ifndef KOLVEX_TOOLS_KOLVEX7P_COMMAND_LINE_H_
#define KOLVEX_TOOLS_KOLVEX7P_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

namespace kolvex::tool {

struct CommandLine {
  std::string verb;                            // encode, decode, correct
  std::vector<std::string> files;              // as given
  std::optional<int> parts;                    // --parts N
  std::optional<int> partLines;                // --part-lines N
  std::optional<std::string> name;             // --name NAME.EXT
  std::optional<std::string> outputDirectory;  // -o DIR
  bool force = false;                          // --force
  bool quiet = false;                          // -q, --quiet
  bool help = false;                           // --help anywhere
  bool version = false;                        // --version anywhere
};

// Parses the arguments after the program's name: the first word that is no
// option is the verb, the others are files; options may stand anywhere,
// with their value after a blank or a '=', and "--" ends them. Checks that
// each option belongs to the verb and the files to their count. False,
// with a one-line *error, for anything else.
bool parseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine* line, std::string* error);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_COMMAND_LINE_H_
