/*
 * Reads the configuration file into the run's settings and hands the remaining lines to the access
 * check. Comment lines are dropped, the first kSettingCount lines left are settings known by their
 * position, and the others are user lines. readSettings starts from the values the run already
 * has, so a setting whose line is missing keeps its value.
 */
#include "driver/config.h"

#include <memory>

#include "driver/access_check.h"
#include "driver/header_fields.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

constexpr size_t kMaxSysopCallLength = 9;

// The first white-space separated word of a line; empty when it has none.
std::string_view firstWord(std::string_view line) {
  const std::vector<std::string_view> words = splitWords(line);
  return words.empty() ? std::string_view() : words[0];
}

// '0' to '9' and 'A' to 'z' in character-code order.
bool isCallCharacter(char c) {
  // The range also takes in the signs between 'Z' and 'a', such as '_', while '.', '-' and blanks
  // end a call.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'z');
}

// Blanks at the start are not passed over, so an indented call gives an empty result.
// "DB0XYZ.#BAY.DEU.EU" gives "DB0XYZ".
std::string_view leadingCall(std::string_view line) {
  size_t end = 0;
  while (end < line.size() && isCallCharacter(line[end])) ++end;
  return line.substr(0, end);
}

// A blank line leaves the setting as it was.
void setWord(std::string_view line, std::string* setting) {
  const std::string_view word = firstWord(line);
  if (!word.empty()) *setting = std::string(word);
}

// Settings and the run context carry the settings under the same names.
template <typename From, typename To>
void copySettings(const From& from, To& to) {
  // Both directions go through this list, so a setting missing here would be read from the file
  // and never reach the run.
  to.messagesPerSpool = from.messagesPerSpool;
  to.partSize = from.partSize;
  to.minPartSize = from.minPartSize;
  to.spoolPath = from.spoolPath;
  to.fileDirectory = from.fileDirectory;
  to.ownBbs = from.ownBbs;
  to.storageDirectory = from.storageDirectory;
  to.queueLimit = from.queueLimit;
  to.sysopCall = from.sysopCall;
}

}  // namespace

// Reads an optional sign and the digits after it and stops at the first other character: " -12x"
// gives -12, and text without digits gives 0.
int32_t parseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Unsigned arithmetic wraps where a signed overflow would be undefined: "4294967297" gives 1.
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

void parseSettingLine(int number, std::string_view line, Settings* settings) {
  switch (number) {
    case 1:
      // A blank line sets 0 here, unlike the word settings. Only the low 16 bits are kept, so
      // 70000 becomes 4464.
      settings->messagesPerSpool = static_cast<int16_t>(parseNumber(line));
      break;
    case 2:
      settings->partSize = parseNumber(line);
      break;
    case 3:
      settings->minPartSize = parseNumber(line);
      break;
    case 4:
      setWord(line, &settings->spoolPath);
      break;
    case 5: {
      const std::string_view word = firstWord(line);
      if (word.empty()) break;
      // What follows the last separator is cut off: "\PUB\FILES\" gives "\PUB\FILES", but
      // "\PUB\FILES" gives "\PUB". A word without a separator is taken whole.
      const size_t separator = lastSeparator(word);
      settings->fileDirectory = upperCase(separator == std::string_view::npos
                                              ? word
                                              : word.substr(0, separator));
      break;
    }
    case 6: {
      const std::string_view call = leadingCall(line);
      if (!call.empty()) settings->ownBbs = upperCase(call);
      break;
    }
    case 7:
      // storedPath in the upload store puts file names straight behind this text, so the line must
      // carry its closing separator.
      setWord(line, &settings->storageDirectory);
      break;
    case 8:
      settings->queueLimit = static_cast<int16_t>(parseNumber(line));
      break;
    case 9: {
      const std::string_view word = firstWord(line);
      if (!word.empty()) {
        settings->sysopCall = upperCase(word.substr(0, kMaxSysopCallLength));
      }
      break;
    }
    default:
      break;
  }
}

void parseSettings(const std::vector<std::string>& lines, Settings* settings) {
  for (size_t i = 0; i < lines.size() && i < kSettingCount; ++i) {
    parseSettingLine(static_cast<int>(i) + 1, lines[i], settings);
  }
}

// The numbers returned are the line numbers parseSettingLine uses. Of the spool path only the
// directory part counts, so its file name may hold a dot.
std::vector<int> settingsHoldingDot(const Settings& settings) {
  std::vector<int> faulty;
  const auto holdsDot = [](std::string_view text) {
    return text.find('.') != std::string_view::npos;
  };
  if (holdsDot(directoryPart(settings.spoolPath))) faulty.push_back(4);
  if (holdsDot(settings.fileDirectory)) faulty.push_back(5);
  if (holdsDot(settings.storageDirectory)) faulty.push_back(7);
  return faulty;
}

Settings settingsOf(const RunContext& run) {
  Settings settings;
  copySettings(run, settings);
  return settings;
}

void applySettings(const Settings& settings, RunContext& run) {
  copySettings(settings, run);
}

// A line too long for one read comes as several entries with the same lineNumber, all but the
// first marked as continued. The limit counts entries, not lines.
std::vector<NumberedLine> readNumberedLines(File& file, size_t limit) {
  std::vector<NumberedLine> lines;
  std::string piece;
  int lineNumber = 1;
  bool continued = false;
  while (lines.size() < limit && readPlainLine(file, &piece)) {
    const bool ended = piece.ends_with('\n');
    NumberedLine line;
    // Taken before the text is cut at a NUL, so it can exceed the text's size: "ab", a NUL and
    // "cd" give length 5 and text "ab".
    line.length = piece.size() - (ended ? 1 : 0);
    // As readTextLine gives it: a NUL ends the text.
    line.text = piece.substr(0, piece.find('\0'));
    line.lineNumber = lineNumber;
    line.continued = continued;
    line.comment = line.text.starts_with('#');
    lines.push_back(std::move(line));
    continued = !ended;
    if (ended) ++lineNumber;
  }
  return lines;
}

ConfigurationLines readConfigurationLines(File& file) {
  ConfigurationLines lines;
  for (NumberedLine& line : readNumberedLines(file)) {
    // Dropped before the count, so comments do not shift the settings; a blank line does take a
    // setting's place.
    if (line.comment) continue;
    if (lines.settings.size() < static_cast<size_t>(kSettingCount)) {
      lines.settings.push_back(std::move(line.text));
    } else {
      lines.users.push_back(std::move(line.text));
    }
  }
  return lines;
}

std::vector<std::string> readSettings(RunContext& run) {
  std::unique_ptr<File> file;
  const IoStatus opened =
      openFile(run.fileSystem, kConfigurationPath, OpenMode::kRead,
               Translation::kText, kDefaultBufferSize, &file);
  if (!opened.ok()) {
    run.facts.addWhy(std::string(kConfigurationPath) +
                     " cannot be read: " + opened.detail);
    // The run keeps the settings it had, and without user lines checkAccess finds no one to let
    // in.
    return {};
  }
  ConfigurationLines lines = readConfigurationLines(*file);
  (void)file->close();
  Settings settings = settingsOf(run);
  parseSettings(lines.settings, &settings);
  applySettings(settings, run);
  return std::move(lines.users);
}

std::optional<std::string> readConfiguration(RunContext& run) {
  return checkAccess(run, readSettings(run));
}

}  // namespace kolvex
