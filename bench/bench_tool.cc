// The timing runner and the I/O floors of bench/report.sh.
//
//   kolvex_bench_tool time DIR OUT COMMAND [ARG...]
//       runs COMMAND in DIR with its standard output to OUT (created new)
//       and prints the wall time in nanoseconds from fork to exit, and the
//       peak resident size in KiB (as GNU time's %M reads it).
//   kolvex_bench_tool copy IN OUT_BYTES OUT
//       the encode's floor: reads IN whole and writes OUT_BYTES bytes to the
//       new file OUT, in 1 MiB calls.
//   kolvex_bench_tool join MESSAGE STORED_PART WORK DECODED_BYTES OUT PART...
//       the join's floor: the store of the last part (MESSAGE copied to the
//       work file 7psave in the current directory, synced, renamed to
//       STORED_PART, its directory synced), then every PART (STORED_PART among
//       them) read whole, DECODED_BYTES written to WORK, synced, renamed to
//       OUT, OUT's directory synced, and every PART unlinked. Calls of 1 MiB.
//
// Only plain POSIX calls, the fewest a program doing that work can make.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kCallBytes = 1 << 20;

[[noreturn]] void die(const char* what, const std::string& path) {
  std::fprintf(stderr, "kolvex_bench_tool: %s %s: %s\n", what, path.c_str(),
               std::strerror(errno));
  std::exit(1);
}

std::vector<char>& buffer() {
  static std::vector<char> bytes(kCallBytes, 'x');
  return bytes;
}

// Reads the file whole; its size.
size_t readAll(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open", path);
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer().data(), kCallBytes);
    if (n < 0) die("read", path);
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  return total;
}

// Writes `bytes` bytes to a new file; the open descriptor.
int writeNew(const std::string& path, size_t bytes) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("open", path);
  while (bytes > 0) {
    const size_t size = bytes < kCallBytes ? bytes : kCallBytes;
    const ssize_t n = ::write(fd, buffer().data(), size);
    if (n <= 0) die("write", path);
    bytes -= static_cast<size_t>(n);
  }
  return fd;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncDirectoryOf(const std::string& path) {
  const std::string directory = directoryOf(path);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) die("sync", directory);
  ::close(fd);
}

void syncClose(int fd, const std::string& path) {
  if (::fsync(fd) != 0 || ::close(fd) != 0) die("sync", path);
}

void moveInto(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) die("rename", from);
  syncDirectoryOf(to);
}

int copyFloor(char** args) {
  readAll(args[0]);
  const int fd = writeNew(args[2], std::strtoull(args[1], nullptr, 10));
  if (::close(fd) != 0) die("close", args[2]);
  return 0;
}

int joinFloor(int count, char** args) {
  const std::string message = args[0], stored = args[1], work = args[2];
  const size_t decodedBytes = std::strtoull(args[3], nullptr, 10);
  const std::string out = args[4];
  const std::string storeWork = "7psave";
  syncClose(writeNew(storeWork, readAll(message)), storeWork);
  moveInto(storeWork, stored);
  for (int i = 5; i < count; ++i) readAll(args[i]);
  syncClose(writeNew(work, decodedBytes), work);
  moveInto(work, out);
  for (int i = 5; i < count; ++i) {
    if (::unlink(args[i]) != 0) die("unlink", args[i]);
  }
  return 0;
}

int64_t nanosecondsNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int timeCommand(char** args) {
  const char* directory = args[0];
  const char* out = args[1];
  const int64_t start = nanosecondsNow();
  const pid_t child = ::fork();
  if (child < 0) die("fork", "");
  if (child == 0) {
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::chdir(directory) != 0) {
      die("prepare", out);
    }
    ::execvp(args[2], args + 2);
    die("exec", args[2]);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) < 0) die("wait", "");
  const int64_t elapsed = nanosecondsNow() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kolvex_bench_tool: %s failed\n", args[2]);
    return 1;
  }
  std::printf("%lld %ld\n", static_cast<long long>(elapsed), usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "time" && argc >= 5) return timeCommand(argv + 2);
  if (mode == "copy" && argc == 5) return copyFloor(argv + 2);
  if (mode == "join" && argc >= 8) return joinFloor(argc - 2, argv + 2);
  std::fprintf(stderr,
               "usage: kolvex_bench_tool time DIR OUT COMMAND [ARG...]\n"
               "       kolvex_bench_tool copy IN OUT_BYTES OUT\n"
               "       kolvex_bench_tool join MESSAGE STORED_PART WORK "
               "DECODED_BYTES OUT PART...\n");
  return 2;
}
