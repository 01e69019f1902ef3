// kolvexctl, the sysop's command: checks the setup of a Kolvex server and
// reports (and cleans up) what waits in its storage directory.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_KOLVEXCTL_H_
#define KOLVEX_TOOLS_KOLVEXCTL_KOLVEXCTL_H_

#include <string>
#include <vector>

namespace kolvex {
class SystemLog;
}

namespace kolvex::ctl {

// Exit codes: 0 all is well, 1 problems found (or a clean-up failed), 2 a
// wrong command line.
inline constexpr int kExitSound = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

// What kolvexctl works with besides its arguments: where its log lines
// go (the system log, and the file KOLVEX_LOG names; empty for none).
struct Environment {
  SystemLog& systemLog;
  std::string logFile;
};

// Runs kolvexctl with the arguments after the program's name, writing what
// it prints to *out and *errors. Returns the exit code.
int runKolvexctl(const std::vector<std::string>& arguments,
                 const Environment& environment, std::string* out,
                 std::string* errors);
// The same, with its log lines dropped.
int runKolvexctl(const std::vector<std::string>& arguments, std::string* out,
                 std::string* errors);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_KOLVEXCTL_H_
