/*
 * Answers questions about the machine through Linux and POSIX calls: free memory, date, steady
 * clock and processes. Free memory comes from /proc/meminfo first and from sysconf when that gives
 * nothing; if both fail, the answer is 0.
 */
#include "platform/host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kolvex {

namespace {

// MemAvailable of /proc/meminfo in bytes, or -1 when the kernel gives none.
int64_t memAvailableFromProc() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo == nullptr) return -1;
  int64_t bytes = -1;
  char line[256];
  static constexpr char kKey[] = "MemAvailable:";
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
    char* end = nullptr;
    const long long kib = std::strtoll(line + sizeof kKey - 1, &end, 10);
    // An unmoved `end` means no digits were found, and the result stays -1. The value is in KiB:
    // 2048 becomes 2097152 bytes.
    if (end != line + sizeof kKey - 1 && kib >= 0) bytes = kib * 1024;
    break;
  }
  std::fclose(meminfo);
  return bytes;
}

}  // namespace

int64_t SystemHost::freeMemory() {
  const int64_t available = memAvailableFromProc();
  if (available >= 0) return available;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<int64_t>(pages) * pageSize;
}

CalendarDate SystemHost::today() {
  const std::time_t now = std::time(nullptr);
  std::tm fields = {};
  if (localtime_r(&now, &fields) == nullptr) return {};
  // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 mean January 2000.
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

int64_t Host::monotonicMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int Host::processId() { return static_cast<int>(::getpid()); }

// Signal 0 only tests for existence. Zero and negative ids are refused first because kill() takes
// them as process groups.
bool Host::processRuns(int pid) {
  // A process of another user answers EPERM: it runs all the same.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kolvex
