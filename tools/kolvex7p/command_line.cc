/*
 * Turns the argument list into a CommandLine with the help of two constant tables, one of options
 * and one of verbs. A single pass from left to right looks up each option, reads its value and
 * stores it at once, while noting the option in a list. The verb may come after its options, so
 * whatever depends on it is checked over that list once the pass is done. The first failure ends
 * the parse and leaves in the line what was stored before it, so callers need a fresh line and
 * should use it only on success.
 */
#include "tools/kolvex7p/command_line.h"

#include <algorithm>
#include <string_view>

#include "codec/line_format.h"
#include "sevenplus/part_plan.h"

namespace kolvex::tool {

namespace {

// kNothing refuses a value; the other two demand a non-empty one, and kNumber also checks its
// range.
enum class Takes { kNothing, kText, kNumber };

struct Option {
  std::string_view name;
  Takes takes;
  std::string_view verbs;  // the verbs it belongs to, blank-separated
  // Inclusive bounds, read only for kNumber.
  int min = 0;
  int max = 0;
};

// A new row also needs its line in takeOption, which picks the field by name; without it the
// option would be accepted and then dropped.
constexpr Option kOptions[] = {
    {"--parts", Takes::kNumber, "encode", 1, kMaxPartCount},
    {"--part-lines", Takes::kNumber, "encode", 1, kMaxLinesPerPart},
    {"--name", Takes::kText, "encode"},
    {"-o", Takes::kText, "encode decode correct"},
    {"--force", Takes::kNothing, "encode decode correct"},
    {"-q", Takes::kNothing, "encode decode correct"},
    {"--quiet", Takes::kNothing, "encode decode correct"},
};

struct Verb {
  std::string_view name;
  size_t minFiles;
  size_t maxFiles;
  std::string_view files;  // what the files are, for messages
};

constexpr Verb kVerbs[] = {
    {"encode", 1, 1, "one FILE"},
    {"decode", 1, SIZE_MAX, "at least one FILE"},
    {"correct", 2, 2, "a FILE and a REPORT"},
};

// Compares whole words. For "decode" in "encode decode correct" the first word differs, the list
// shrinks to "decode correct", and the next one matches. The last word has no blank after it, so
// the list becomes empty and the loop ends.
bool belongsTo(const Option& option, std::string_view verb) {
  std::string_view verbs = option.verbs;
  while (!verbs.empty()) {
    const size_t blank = verbs.find(' ');
    if (verbs.substr(0, blank) == verb) return true;
    verbs = blank == std::string_view::npos ? "" : verbs.substr(blank + 1);
  }
  return false;
}

bool parseNumber(const std::string& text, const Option& option, int* value,
                 std::string* error) {
  // Four digits at most keep the number at 9999 or below, so the sum below cannot overflow.
  // Leading zeros count: "0012" is 12, "00012" is refused.
  const bool digits = !text.empty() && text.size() <= 4 &&
                      std::all_of(text.begin(), text.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  int number = 0;
  for (const char c : digits ? text : std::string()) {
    number = number * 10 + (c - '0');
  }
  if (!digits || number < option.min || number > option.max) {
    *error = std::string(option.name) + " takes a number from " +
             std::to_string(option.min) + " to " + std::to_string(option.max) +
             ", not \"" + text + "\"";
    return false;
  }
  *value = number;
  return true;
}

// Stores the value of `option` in the line.
bool takeOption(const Option& option, const std::string& value,
                CommandLine* line, std::string* error) {
  int number = 0;
  if (option.takes == Takes::kNumber &&
      !parseNumber(value, option, &number, error)) {
    return false;
  }
  // Repeating an option is no error, the last value wins: "--parts 2 --parts 3" leaves 3.
  if (option.name == "--parts") line->parts = number;
  if (option.name == "--part-lines") line->partLines = number;
  if (option.name == "--name") line->name = value;
  if (option.name == "-o") line->outputDirectory = value;
  if (option.name == "--force") line->force = true;
  if (option.name == "-q" || option.name == "--quiet") line->quiet = true;
  return true;
}

// Checks the parsed line against its verb.
bool checkLine(const CommandLine& line, const std::vector<const Option*>& given,
               std::string* error) {
  const Verb* verb = nullptr;
  for (const Verb& v : kVerbs) {
    if (v.name == line.verb) verb = &v;
  }
  if (!verb) {
    *error = line.verb.empty() ? "say what to do: encode, decode or correct"
                               : "unknown command \"" + line.verb +
                                     "\": encode, decode or correct";
    return false;
  }
  for (const Option* option : given) {
    if (!belongsTo(*option, line.verb)) {
      *error = std::string(option->name) + " is no option of " + line.verb;
      return false;
    }
  }
  if (line.parts && line.partLines) {
    *error = "give --parts or --part-lines, not both";
    return false;
  }
  if (line.files.size() < verb->minFiles ||
      line.files.size() > verb->maxFiles) {
    *error = line.verb + " takes " + std::string(verb->files);
    return false;
  }
  return true;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine* line, std::string* error) {
  std::vector<const Option*> given;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" counts as a word, and so does everything after "--", even "--parts".
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      if (line->verb.empty()) {
        line->verb = argument;
      } else {
        line->files.push_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      line->help = true;
      continue;
    }
    if (argument == "--version") {
      line->version = true;
      continue;
    }
    const size_t equals = argument.find('=');
    // Without a '=' this is the whole argument. Only the first one splits, so "--name=a=b" has the
    // value "a=b".
    const std::string name = argument.substr(0, equals);
    const Option* option = nullptr;
    for (const Option& o : kOptions) {
      if (o.name == name) option = &o;
    }
    if (!option) {
      *error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (option->takes == Takes::kNothing) {
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like: "-o --force" names a directory "--force".
      // The increment keeps the loop from reading it again.
      value = arguments[++i];
    } else {
      *error = name + " needs a value";
      return false;
    }
    if (option->takes != Takes::kNothing && value.empty()) {
      *error = name + " needs a value";
      return false;
    }
    if (!takeOption(*option, value, line, error)) return false;
    given.push_back(option);
  }
  // Help and version need no verb or files, but an option refused in the loop still fails the
  // line.
  if (line->help || line->version) return true;
  return checkLine(*line, given, error);
}

}  // namespace kolvex::tool
