#include "tools/kolvexctl/kolvexctl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string_view>

#include "platform/real_file_system.h"
#include "tools/kolvexctl/check_config.h"
#include "tools/kolvexctl/check_report.h"
#include "tools/kolvexctl/user_access.h"

namespace kolvex::ctl {

namespace {

constexpr char kUsage[] =
    "Usage: kolvexctl check [--user NAME] [--directory DIR]\n"
    "       kolvexctl --help | --version\n";

constexpr char kHelp[] =
    "kolvexctl: the sysop's command of the Kolvex 7PLUS file server.\n"
    "\n"
    "  kolvexctl check [--user NAME] [--directory DIR]\n"
    "      Reads kolvex.cfg and QUENDEL.CFG as kolvex and quendel read them,\n"
    "      shows each setting with the value the programs take, and lists\n"
    "      every problem: numbers that are not numbers or out of range,\n"
    "      paths that are missing or that the BBS's user cannot write, a '.'\n"
    "      in a directory, empty calls, shifted or over-long lines. Run it\n"
    "      after every change. Exit 0 when the setup is sound, 1 otherwise.\n"
    "      Run as root it checks for the owner of kolvex.cfg, else for the\n"
    "      user who runs it; --user NAME names the user the BBS runs kolvex\n"
    "      as.\n"
    "\n"
    "  --directory DIR  the server's directory, which holds kolvex.cfg\n"
    "                   (default: the current directory)\n"
    "\n"
    "See kolvexctl(8).\n";

constexpr char kVersion[] =
    "kolvexctl (Kolvex) " KOLVEX_VERSION
    "\n"
    "Copyright (c) 2026 the Kolvex authors; MIT License\n";

struct CommandLine {
  std::string command;
  std::map<std::string, std::string> options;  // "--user" -> "bbs"
};

// Splits the arguments into a command and its options, each option with a
// value; false (with *error) for anything else.
bool parseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine* line, std::string* error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) {
      if (!line->command.empty()) {
        *error = "one command only, not also \"" + argument + "\"";
        return false;
      }
      line->command = argument;
      continue;
    }
    if (i + 1 >= arguments.size()) {
      *error = argument + " needs a value";
      return false;
    }
    line->options[argument] = arguments[++i];
  }
  return true;
}

std::string absoluteDirectory(const std::string& given) {
  if (given.starts_with('/')) return given;
  char buffer[4096];
  const std::string current =
      getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
  return given.empty() || given == "." ? current : current + "/" + given;
}

// The user the check is for, and why that one.
std::optional<UserIdentity> checkedUser(const CommandLine& line,
                                        const std::string& directory,
                                        std::string* why, std::string* error) {
  const auto named = line.options.find("--user");
  if (named != line.options.end()) {
    *why = "named with --user";
    return findUserByName(named->second, error);
  }
  if (geteuid() != 0) {
    *why = "who runs this check";
    return findUserById(geteuid());
  }
  struct stat info;
  if (stat((directory + "/kolvex.cfg").c_str(), &info) == 0) {
    *why = "the owner of kolvex.cfg";
  } else if (stat(directory.c_str(), &info) == 0) {
    *why = "the owner of the server's directory";
  } else {
    *why = "who runs this check";
    info.st_uid = 0;
  }
  return findUserById(info.st_uid);
}

int runCheck(const CommandLine& line, std::string* out, std::string* errors) {
  for (const auto& [option, value] : line.options) {
    if (option != "--user" && option != "--directory") {
      *errors += "kolvexctl check: unknown option " + option + "\n" + kUsage;
      return kExitUsage;
    }
  }
  const auto given = line.options.find("--directory");
  const std::string directory =
      absoluteDirectory(given == line.options.end() ? "" : given->second);
  std::string why;
  std::string error;
  const std::optional<UserIdentity> user =
      checkedUser(line, directory, &why, &error);
  if (!user) {
    *errors += "kolvexctl check: " + error + "\n";
    return kExitUsage;
  }
  RealFileSystem fileSystem("/", directory);
  const CheckSetup setup{fileSystem, directory, *user};
  CheckReport report;
  *out += "checking " + directory + " for the user " + user->name + " (uid " +
          std::to_string(user->uid) + "), " + why + "\n";
  if (user->uid == 0) {
    report.note("kolvexctl", 0,
                "root may write everywhere: name the user the BBS runs "
                "kolvex as with --user NAME");
  }
  const std::optional<Settings> settings = checkKolvexConfig(setup, report);
  checkQuendelConfig(setup, settings, report);
  *out += report.text();
  const int problems = report.problemCount();
  if (problems == 0) {
    *out += "kolvexctl check: the setup is sound\n";
    return kExitSound;
  }
  *out += "kolvexctl check: " + std::to_string(problems) +
          (problems == 1 ? " problem\n" : " problems\n");
  return kExitProblems;
}

struct Command {
  std::string_view name;
  int (*run)(const CommandLine&, std::string* out, std::string* errors);
};
constexpr Command kCommands[] = {{"check", runCheck}};

}  // namespace

int runKolvexctl(const std::vector<std::string>& arguments, std::string* out,
                 std::string* errors) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    *out += kHelp;
    return kExitSound;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    *out += kVersion;
    return kExitSound;
  }
  CommandLine line;
  std::string error;
  if (!parseCommandLine(arguments, &line, &error)) {
    *errors += "kolvexctl: " + error + "\n" + kUsage;
    return kExitUsage;
  }
  for (const Command& command : kCommands) {
    if (command.name == line.command) return command.run(line, out, errors);
  }
  *errors += (line.command.empty()
                  ? std::string("kolvexctl: no command given\n")
                  : "kolvexctl: unknown command \"" + line.command + "\"\n") +
             kUsage;
  return kExitUsage;
}

}  // namespace kolvex::ctl
