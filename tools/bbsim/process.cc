/*
 * Runs a program as a child process with a pipe on its standard output and error, and turns its
 * end into a ProcessResult. The parent reads the pipe first and then waits for the exit, both
 * against one deadline; a child still running at that point is killed and reaped. The child
 * reports a failure before or at exec through exit codes 126 and 127, which the parent then checks
 * against the file system. The argument and environment arrays only point into the caller's
 * strings and environ, so those must stay unchanged until exec.
 */
#include "tools/bbsim/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

namespace bbsim {

namespace {

// Reads what the child writes until it closes its end or the time is up.
void collectOutput(int fd, std::chrono::steady_clock::time_point deadline,
                   ProcessResult* result) {
  char buffer[4096];
  while (true) {
    // The cast drops fractions, so with 0.4 ms left the count is 0 and the time is up.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result->timedOut = true;
      return;
    }
    pollfd poller{fd, POLLIN, 0};
    int ready = poll(&poller, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that ran out of time goes back to the check at the top, the one place here that sets
    // timedOut.
    if (ready <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes means that no process holds the write end any more, including processes
    // the child started itself.
    if (n <= 0) return;
    result->output.append(buffer, static_cast<size_t>(n));
  }
}

// bbsim's environment with the variables of `settings` ("NAME=value") put
// in place of those of the same name; null-terminated for execve. The texts
// live in `settings` and in environ.
std::vector<char*> environmentWith(const std::vector<std::string>& settings) {
  std::vector<char*> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    bool replaced = false;
    for (const std::string& setting : settings) {
      const size_t equals = setting.find('=');
      // Both prefixes include the '=', so "TZ=UTC" replaces an inherited "TZ=..." but leaves
      // "TZDIR=..." alone.
      if (variable.substr(0, equals + 1) == setting.substr(0, equals + 1)) {
        replaced = true;
      }
    }
    if (!replaced) variables.push_back(*entry);
  }
  for (const std::string& setting : settings) {
    variables.push_back(const_cast<char*>(setting.c_str()));
  }
  variables.push_back(nullptr);
  return variables;
}

}  // namespace

ProcessResult runProgram(const std::string& program,
                         const std::vector<std::string>& argv,
                         const std::string& workingDirectory,
                         int timeoutSeconds,
                         const std::vector<std::string>& environment) {
  ProcessResult result;
  // Everything the child needs is prepared before fork: after it, the child
  // only calls functions that are safe there.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  std::vector<char*> variables = environmentWith(environment);
  int pipeEnds[2];
  // Close-on-exec drops both pipe ends in the program; the copies that dup2 makes lack the flag
  // and survive as its output.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  pid_t child = fork();
  if (child < 0) {
    result.error = std::string("fork: ") + std::strerror(errno);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return result;
  }
  if (child == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(program.c_str(), arguments.data(), variables.data());
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be run or flushed twice.
    _exit(127);
  }
  // While the parent held its own write end, read would never report the end of the output and
  // every run would last until the deadline.
  close(pipeEnds[1]);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  collectOutput(pipeEnds[0], deadline, &result);
  close(pipeEnds[0]);
  int status = 0;
  // A program can close its output and keep running, so the wait is polled each millisecond
  // against the same deadline.
  while (!result.timedOut) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) result.timedOut = true;
    if (!result.timedOut) usleep(1000);
  }
  if (result.timedOut) {
    kill(child, SIGKILL);
    // The blocking wait after the kill collects the child, so no zombie is left.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  result.started = true;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    // A program may also exit with 126 or 127 by itself. The run counts as not started only if a
    // check here finds a cause; otherwise the code stands as the program's own.
    if (result.exitCode == 126 || result.exitCode == 127) {
      // The child's own codes: it could not enter the directory or exec.
      if (access(program.c_str(), X_OK) != 0) {
        result.started = false;
        result.error = program + " cannot be run";
      } else if (result.exitCode == 126 &&
                 access(workingDirectory.c_str(), X_OK) != 0) {
        result.started = false;
        result.error = "no directory " + workingDirectory;
      }
    }
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string describeResult(const ProcessResult& result) {
  if (!result.started) return "not started: " + result.error;
  // Tested before the signal, because a run killed at the deadline normally carries the number of
  // SIGKILL too.
  if (result.timedOut) return "timed out, killed";
  if (result.signal != 0) {
    return "killed by signal " + std::to_string(result.signal);
  }
  return "exit " + std::to_string(result.exitCode);
}

}  // namespace bbsim
