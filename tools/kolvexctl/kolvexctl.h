// kolvexctl, the sysop's command: checks the setup of a Kolvex server and
// reports (and cleans up) what waits in its storage directory.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_KOLVEXCTL_H_
#define KOLVEX_TOOLS_KOLVEXCTL_KOLVEXCTL_H_

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/system_log.h"

namespace kolvex::ctl {

// Exit codes: 0 all is well, 1 problems found (or a clean-up failed), 2 a
// wrong command line.
inline constexpr int kExitSound = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

// What kolvexctl asks of the machine besides files: the clock, the lock
// wait, and the log (the system's, and the KOLVEX_LOG file when named).
struct CtlMachine {
  Host& host;
  SystemLog& systemLog;
  std::string logFile;
};

// Runs kolvexctl with the arguments after the program's name, writing what
// it prints to *out and *errors. Returns the exit code.
int runKolvexctl(const std::vector<std::string>& arguments,
                 CtlMachine& machine, std::string* out, std::string* errors);
// The same on the real machine: its clock, syslog and KOLVEX_LOG.
int runKolvexctl(const std::vector<std::string>& arguments, std::string* out,
                 std::string* errors);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_KOLVEXCTL_H_
