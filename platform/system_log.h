// The log of the programs: syslog(3) with facility daemon, standard error
// for failures, and a file that the environment may name.
#ifndef KOLVEX_PLATFORM_SYSTEM_LOG_H_
#define KOLVEX_PLATFORM_SYSTEM_LOG_H_

#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

class Console;

// Syslog's priorities, those the programs use.
enum class LogPriority { kError, kWarning, kInfo };

// The system's logger. `ident` names the program in each entry.
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(std::string_view ident, LogPriority priority,
                     std::string_view line) = 0;
};

// syslog(3), facility daemon, with the process id; the journal picks it up
// on a systemd machine. Without a syslog daemon the entry is lost quietly.
class Syslog : public SystemLog {
 public:
  void write(std::string_view ident, LogPriority priority,
             std::string_view line) override;
};

// Keeps every entry, for tests.
class CapturingSystemLog : public SystemLog {
 public:
  struct Entry {
    std::string ident;
    LogPriority priority;
    std::string line;
  };
  void write(std::string_view ident, LogPriority priority,
             std::string_view line) override {
    entries_.push_back({std::string(ident), priority, std::string(line)});
  }
  const std::vector<Entry>& entries() const { return entries_; }
  // The lines alone, each followed by a line end.
  std::string text() const;

 private:
  std::vector<Entry> entries_;
};

// `text` for a line of a log or a report: bytes outside printable ASCII, and
// '"', become \xHH, so that the line stays one line. Cut to `maxLength`
// bytes of the text first, then "..." follows.
std::string printableText(std::string_view text, size_t maxLength = 240);

// The environment variable that names a file to which every log line is
// appended as well.
inline constexpr char kLogFileVariable[] = "KOLVEX_LOG";
// Its value; empty when it is not set.
std::string logFileFromEnvironment();

// Appends "<local time> <ident>[<pid>]: <line>\n" to the host file `path`
// in one write, so that lines of runs at the same time never mix. A FIFO
// without a reader is never waited for. Returns the host's error text, or
// an empty text on success.
std::string appendLogLine(const std::string& path, std::string_view ident,
                          std::string_view line);

// Where a program's log lines go: each to the system log and to the log
// file when one is named; a failure's line (priority error or warning) also
// to `errors` (standard error) as "<ident>: <line>". A log file that cannot
// be written is said on `errors`.
class Log {
 public:
  Log(SystemLog& system, Console& errors, std::string filePath)
      : system_(system), errors_(errors), filePath_(std::move(filePath)) {}

  void write(std::string_view ident, LogPriority priority,
             std::string_view line);

 private:
  SystemLog& system_;
  Console& errors_;
  std::string filePath_;
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_SYSTEM_LOG_H_
