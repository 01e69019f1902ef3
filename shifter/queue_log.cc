/*
 * Builds the log lines and sends each one to syslog, to the error stream when it is above info,
 * and to the log file when one is named. Paths and reasons are quoted first, so a line feed in a
 * name cannot split a line. A failed append is told only on the error stream; the caller learns
 * nothing of it.
 */
#include "shifter/queue_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quendel {

namespace {

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that 0xFF gives the digits 15 and 15, hence \xFF, and not a negative index. A
    // backslash is printable and stays as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7e && c != '"') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out + "\"";
}

int syslogPriority(Priority priority) {
  switch (priority) {
    case Priority::kError:
      return LOG_ERR;
    case Priority::kWarning:
      return LOG_WARNING;
    case Priority::kInfo:
      break;
  }
  return LOG_INFO;
}

// "<local time> quendel[<pid>]: <line>\n" appended in one write; a FIFO
// without a reader fails at once. The error text, or empty.
std::string appendLine(const std::string& path, const std::string& line) {
  const std::time_t now = std::time(nullptr);
  std::tm fields = {};
  char stamp[40] = "";
  // Without a local time the stamp stays empty and the line is still written.
  if (localtime_r(&now, &fields) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &fields);
  }
  const std::string record = std::string(stamp) + " " + kIdent + "[" +
                             std::to_string(getpid()) + "]: " + line + "\n";
  const int fd = open(
      path.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  size_t done = 0;
  std::string error;
  // A short write goes on with the rest. A return of 0 sets no errno, so it is reported as a full
  // disk.
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return error;
}

}  // namespace

void SystemQueueLog::write(Priority priority, const std::string& line) {
  openlog(kIdent, LOG_PID, LOG_DAEMON);
  // The line goes through "%s", as a '%' in a path would otherwise be read as a format.
  syslog(syslogPriority(priority), "%s", line.c_str());
  closelog();
  if (priority != Priority::kInfo && errors_ != nullptr) {
    *errors_ << kIdent << ": " << line << "\n";
  }
  if (logFile_.empty()) return;
  const std::string error = appendLine(logFile_, line);
  if (!error.empty() && errors_ != nullptr) {
    *errors_ << kIdent << ": cannot append to the log file " << error << "\n";
  }
}

std::string movedLine(std::string_view from, std::string_view to) {
  return "done=moved from=" + quoted(from) + " to=" + quoted(to);
}

std::string notMovedLine(std::string_view from, std::string_view to,
                         std::string_view why) {
  return "done=not-moved from=" + quoted(from) + " to=" + quoted(to) +
         " why=" + quoted(why);
}

std::string refusedLine(std::string_view why) {
  return "done=refused exit=1 why=" + quoted(why);
}

}  // namespace quendel
