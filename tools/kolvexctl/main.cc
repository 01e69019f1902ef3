// kolvexctl: the sysop's command; see kolvexctl.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system_log.h"
#include "tools/kolvexctl/kolvexctl.h"

int main(int argc, char** argv) {
  // With argc 0 both ends are argv and the list is empty; otherwise the program's name is left
  // out.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                           argv + argc);
  kolvex::Syslog syslog;
  const kolvex::ctl::Environment environment{syslog,
                                             kolvex::logFileFromEnvironment()};
  std::string out;
  std::string errors;
  const int exitCode =
      kolvex::ctl::runKolvexctl(arguments, environment, &out, &errors);
  // The texts are written by size once the run is over, all of out before errors.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(errors.data(), 1, errors.size(), stderr);
  return exitCode;
}
