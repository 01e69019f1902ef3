// Quendel's log: a line for each move and each refusal, to syslog(3)
// (facility daemon, ident "quendel"), to standard error for refusals, and
// appended to the file that KOLVEX_LOG names.
#ifndef QUENDEL_SHIFTER_QUEUE_LOG_H_
#define QUENDEL_SHIFTER_QUEUE_LOG_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quendel {

inline constexpr char kIdent[] = "quendel";
inline constexpr char kLogFileVariable[] = "KOLVEX_LOG";

enum class Priority { kError, kWarning, kInfo };

class QueueLog {
 public:
  virtual ~QueueLog() = default;
  virtual void write(Priority priority, const std::string& line) = 0;
};

// The machine's log. Lines at error or warning also go to `errors` as
// "quendel: <line>"; with `logFile` not empty every line is appended there
// as "<local time> quendel[<pid>]: <line>", in one write.
class SystemQueueLog : public QueueLog {
 public:
  SystemQueueLog(std::ostream* errors, std::string logFile)
      : errors_(errors), logFile_(std::move(logFile)) {}
  void write(Priority priority, const std::string& line) override;

 private:
  std::ostream* errors_;
  std::string logFile_;
};

// Keeps the lines, for tests.
class CapturingQueueLog : public QueueLog {
 public:
  void write(Priority priority, const std::string& line) override {
    priorities_.push_back(priority);
    lines_.push_back(line);
  }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<Priority>& priorities() const { return priorities_; }

 private:
  std::vector<Priority> priorities_;
  std::vector<std::string> lines_;
};

// The lines. Paths and reasons are quoted, with bytes outside printable
// ASCII and '"' written as \xHH.
std::string movedLine(std::string_view from, std::string_view to);
std::string notMovedLine(std::string_view from, std::string_view to,
                         std::string_view why);
std::string refusedLine(std::string_view why);

}  // namespace quendel

#endif  // QUENDEL_SHIFTER_QUEUE_LOG_H_
