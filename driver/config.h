// kolvex.cfg: nine settings by position, then the user lines of the access
// check.
#ifndef KOLVEX_DRIVER_CONFIG_H_
#define KOLVEX_DRIVER_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/own_files.h"  // kConfigurationPath

namespace kolvex {

class File;
struct RunContext;

inline constexpr int kSettingCount = 9;

// The nine settings, under their run-context names.
struct Settings {
  int16_t messagesPerSpool = 0;
  int32_t partSize = 9424;
  int32_t minPartSize = 4092;
  std::string spoolPath;
  std::string fileDirectory;
  std::string ownBbs;
  std::string storageDirectory;
  int16_t queueLimit = 255;
  std::string sysopCall;
};

// The lines of kolvex.cfg without its comments, as read (at most 79
// characters each): the first nine are the settings, the rest user lines.
struct ConfigurationLines {
  std::vector<std::string> settings;
  std::vector<std::string> users;
};

// A decimal number as atoi reads it: white space skipped, an optional sign,
// the digits up to the first other character (none: 0), in 32-bit
// arithmetic that wraps.
int32_t parseNumber(std::string_view text);

// Reads setting line `number` (1 to 9) into *settings. A text setting on a
// line without a word, and ownBbs on a line that does not begin with a call
// character, keep their value.
void parseSettingLine(int number, std::string_view line, Settings* settings);
// Reads the setting lines in order into *settings; missing lines keep the
// values it holds.
void parseSettings(const std::vector<std::string>& lines, Settings* settings);

// The settings' numbers (4 spool path, 5 file directory, 7 storage
// directory) whose directories hold a '.', which every name cut at its first
// '.' would break. Empty when the settings are sound.
std::vector<int> settingsHoldingDot(const Settings& settings);

Settings settingsOf(const RunContext& run);
void applySettings(const Settings& settings, RunContext& run);

// One piece of kolvex.cfg as the server reads it: at most 79 characters
// (line end kept), cut at a NUL, with the number of the file's line it
// stands in.
struct NumberedLine {
  std::string text;
  int lineNumber = 0;       // from 1
  size_t length = 0;        // characters read, before the NUL cut
  bool continued = false;   // the rest of a longer line of the file
  bool comment = false;     // begins with '#': passed over
};
// Every piece of an open kolvex.cfg, comments too, at most `limit` of them.
std::vector<NumberedLine> readNumberedLines(File& file,
                                            size_t limit = SIZE_MAX);

// Splits the lines of an open kolvex.cfg, passing over its comments.
ConfigurationLines readConfigurationLines(File& file);

// Reads kolvex.cfg into the run's settings, then runs the access check on
// its user lines. Returns the user directory that replaces the file
// directory, or none. A missing or unreadable file leaves every setting at
// its value and gives none.
std::optional<std::string> readConfiguration(RunContext& run);
// The first half of it: the settings into the run, and the user lines for
// the access check, which the driver runs once it holds the lock.
std::vector<std::string> readSettings(RunContext& run);

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_CONFIG_H_
