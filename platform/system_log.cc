/*
 * Hands one log line to as many as three places. Log::write gives it to the system logger first,
 * then to the error console when the priority is not info, and last to the log file if a path was
 * set. appendLogLine returns its failure as text, which Log::write puts on the console, so its own
 * caller sees no error. Lines pass through unchanged: a caller with foreign bytes runs them
 * through printableText beforehand.
 */
#include "platform/system_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/console.h"

namespace kolvex {

namespace {

int syslogPriority(LogPriority priority) {
  switch (priority) {
    case LogPriority::kError:
      return LOG_ERR;
    case LogPriority::kWarning:
      return LOG_WARNING;
    case LogPriority::kInfo:
      break;
  }
  return LOG_INFO;
}

// Gives 24 characters for a four-digit year, such as 2026-12-20T12:34:56+0100, or an empty text
// when the local time cannot be had.
std::string localTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm fields = {};
  char text[40] = "";
  if (localtime_r(&now, &fields) != nullptr) {
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &fields);
  }
  return text;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void Syslog::write(std::string_view ident, LogPriority priority,
                   std::string_view line) {
  // openlog keeps the pointer it is given: the text must live until
  // closelog.
  const std::string name(ident);
  // A string_view need not end in a NUL, which "%s" relies on, hence the copy.
  const std::string text(line);
  ::openlog(name.c_str(), LOG_PID, LOG_DAEMON);
  ::syslog(syslogPriority(priority), "%s", text.c_str());
  ::closelog();
}

std::string CapturingSystemLog::text() const {
  std::string text;
  for (const Entry& entry : entries_) {
    text += entry.line;
    text += '\n';
  }
  return text;
}

std::string printableText(std::string_view text, size_t maxLength) {
  const bool cut = text.size() > maxLength;
  if (cut) text = text.substr(0, maxLength);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte such as 0xFF could give a negative index
    // into kHex. Byte 0x0A gives digits 0 and 10, so \x0A.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7e && c != '"') {
      printable += c;
    } else {
      printable += "\\x";
      printable += kHex[byte >> 4];
      printable += kHex[byte & 0xf];
    }
  }
  if (cut) printable += "...";
  return printable;
}

std::string logFileFromEnvironment() {
  const char* path = std::getenv(kLogFileVariable);
  return path == nullptr ? std::string() : std::string(path);
}

std::string appendLogLine(const std::string& path, std::string_view ident,
                          std::string_view line) {
  std::string record = localTimeStamp();
  record += ' ';
  record += ident;
  record += '[';
  record += std::to_string(::getpid());
  record += "]: ";
  record += line;
  record += '\n';
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
  const FdCloser file{::open(
      path.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644)};
  if (file.fd < 0) return path + ": " + std::strerror(errno);
  const char* data = record.data();
  size_t left = record.size();
  while (left > 0) {
    const ssize_t n = ::write(file.fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk instead of looping for
    // ever.
    if (n <= 0) return path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
    data += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

void Log::write(std::string_view ident, LogPriority priority,
                std::string_view line) {
  system_.write(ident, priority, line);
  if (priority != LogPriority::kInfo) {
    errors_.write(std::string(ident) + ": " + std::string(line) + "\n");
  }
  if (filePath_.empty()) return;
  const std::string error = appendLogLine(filePath_, ident, line);
  if (!error.empty()) {
    // This goes to the console for info lines too.
    errors_.write(std::string(ident) + ": cannot append to the log file " +
                  error + "\n");
  }
}

}  // namespace kolvex
