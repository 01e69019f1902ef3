#include "tools/kolvex7p/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kolvex::tool {

namespace {

// Closes the descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// What the signal handler shares with the run; it may touch nothing else.
volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t holdingUnfinished = 0;

extern "C" void onStopSignal(int number) {
  if (!holdingUnfinished) ::_exit(kExitInterrupted + number);
  caughtSignal = number;
}

// A host file open for reading, for a File to buffer.
class ReadHandle : public FileHandle {
 public:
  explicit ReadHandle(int fd) : fd_(fd) {}
  ~ReadHandle() override { ::close(fd_); }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;

  IoStatus read(char* data, size_t size, size_t* count) override {
    while (true) {
      const ssize_t n = ::read(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure();
      *count = static_cast<size_t>(n);
      return IoStatus::success();
    }
  }
  IoStatus write(const char*, size_t) override { return readOnly(); }
  IoStatus seek(int64_t offset) override {
    return ::lseek(fd_, offset, SEEK_SET) < 0 ? failure()
                                              : IoStatus::success();
  }
  IoStatus size(int64_t* bytes) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return failure();
    *bytes = info.st_size;
    return IoStatus::success();
  }
  IoStatus truncate(int64_t) override { return readOnly(); }
  IoStatus sync() override { return readOnly(); }
  IoStatus modificationTime(std::time_t* time) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return failure();
    *time = info.st_mtime;
    return IoStatus::success();
  }
  IoStatus setModificationTime(std::time_t) override { return readOnly(); }

 private:
  static IoStatus failure() {
    return IoStatus::failure(IoCode::kError, std::strerror(errno));
  }
  static IoStatus readOnly() {
    return IoStatus::failure(IoCode::kError, "open for reading only");
  }

  int fd_;
};

// Opens the regular file at `path` for reading, at most `maxBytes`
// bytes; -1 after setting *error.
int openRegularFile(const std::string& path, int64_t maxBytes, HostFile* file,
                    struct stat* info, std::string* error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, info) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (!S_ISREG(info->st_mode)) {
    *error = "not a regular file";
  } else if (info->st_size > maxBytes) {
    *error = "larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    file->time = fileTimeFromHostTime(info->st_mtime);
    file->identity = {info->st_dev, info->st_ino};
    return fd;
  }
  ::close(fd);
  return -1;
}

// Reads the open descriptor to its end, at most maxBytes.
bool readAll(int fd, int64_t maxBytes, HostFile* file, std::string* error) {
  file->bytes.clear();
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (count == 0) break;
    if (static_cast<int64_t>(file->bytes.size()) + count > maxBytes) {
      *error = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    file->bytes.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    (void)::sigaction(number, &action, nullptr);
  }
}

int StopSignals::signal() const { return caughtSignal; }

void StopSignals::holdUnfinished(bool holding) {
  holdingUnfinished = holding ? 1 : 0;
}

bool readHostFile(const std::string& path, int64_t maxBytes, HostFile* file,
                  std::string* error) {
  struct stat info;
  Descriptor fd(openRegularFile(path, maxBytes, file, &info, error));
  if (fd.get() < 0) return false;
  if (info.st_size > 0) {
    file->bytes.reserve(static_cast<size_t>(info.st_size));
  }
  return readAll(fd.get(), maxBytes, file, error);
}

bool openHostFile(const std::string& path, int64_t maxBytes, HostFile* file,
                  int64_t* size, std::unique_ptr<File>* stream,
                  std::string* error) {
  struct stat info;
  const int fd = openRegularFile(path, maxBytes, file, &info, error);
  if (fd < 0) return false;
  *size = info.st_size;
  *stream = std::make_unique<File>(std::make_unique<ReadHandle>(fd),
                                   OpenMode::kRead, Translation::kBinary,
                                   kStreamBufferSize);
  return true;
}

bool readStandardInput(int64_t maxBytes, HostFile* file, std::string* error) {
  struct stat info;
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    file->time = fileTimeFromHostTime(info.st_mtime);
    file->identity = {info.st_dev, info.st_ino};
  } else {
    file->time = fileTimeFromHostTime(std::time(nullptr));
    file->identity = {};
  }
  return readAll(STDIN_FILENO, maxBytes, file, error);
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void normaliseLineEnds(std::string* text) {
  const size_t size = text->size();
  char* data = text->data();
  // Most texts have no CR at all: nothing moves before the first.
  const char* firstCr = static_cast<char*>(std::memchr(data, '\r', size));
  if (!firstCr) return;
  size_t out = static_cast<size_t>(firstCr - data);
  for (size_t in = out; in < size; ++in) {
    if (data[in] != '\r') {
      data[out++] = data[in];
      continue;
    }
    data[out++] = '\n';
    if (in + 1 < size && data[in + 1] == '\n') ++in;
  }
  text->resize(out);
}

std::string formatFileTime(FileTime time) {
  if (time == 0) return "undated";
  const DosDateTime t = unpackFileTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string printableName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace kolvex::tool
