// Starting the real programs: each run is a separate process in the
// server's directory, started with fork and execv, never through a shell.
#ifndef BBSIM_PROCESS_H_
#define BBSIM_PROCESS_H_

#include <string>
#include <vector>

namespace bbsim {

struct ProcessResult {
  bool started = false;   // false: the program could not be started at all
  int exitCode = -1;      // the exit code when the program exited
  int signal = 0;         // the signal that ended it, or 0
  bool timedOut = false;  // killed after the time limit
  std::string output;     // what it wrote to standard output and error
  std::string error;      // why it could not be started
};

// Runs `program` with the argument vector `argv` (argv[0] included) in the
// directory `workingDirectory`, and waits for it, at most `timeoutSeconds`.
// The environment is bbsim's, with each "NAME=value" of `environment` in
// place of a variable of that name.
ProcessResult runProgram(const std::string& program,
                         const std::vector<std::string>& argv,
                         const std::string& workingDirectory,
                         int timeoutSeconds,
                         const std::vector<std::string>& environment = {});

// "exit 0", "killed by signal 11", "timed out", "not started: ...".
std::string describeResult(const ProcessResult& result);

}  // namespace bbsim

#endif  // BBSIM_PROCESS_H_
