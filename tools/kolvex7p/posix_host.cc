/*
 * Implements the tool's host on POSIX calls: input files, directory queries, threads and stop
 * signals. Named inputs pass through openRegularFile, which checks kind and size on the open
 * descriptor and fills in time and identity; the bytes are then read at once by readAll or
 * streamed through a ReadHandle. The signal handler and the run share two flags: while unfinished
 * files are held a signal is only noted, otherwise it ends the process at once. Threads started by
 * runBeside have these signals blocked, so they never run the handler for them.
 */
#include "tools/kolvex7p/posix_host.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/host_directory.h"
#include "platform/real_file_system.h"

namespace kolvex::tool {

namespace {

// Closes the descriptor when it goes.
class Descriptor {
 public:
  // Takes over the descriptor; -1 from a failed open is allowed and is not closed.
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

// Device and inode together tell files apart whatever path led to them, so two hard links to one
// file compare as the same.
FileIdentity identityFrom(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev),
          static_cast<uint64_t>(info.st_ino)};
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
      // A signal that arrives before any byte was read is no error, so the read is tried again. At
      // the end of the file n is 0, which is returned as success with a count of 0.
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
    // Must be called straight after the failed call, before another one can change errno.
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
  // The error text is taken before the close below, which may itself change errno.
  if (fd < 0 || ::fstat(fd, info) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Asked of the open descriptor and not of the path, so the file checked is the very one that is
  // read, even if the name is given to another in between.
  if (!S_ISREG(info->st_mode)) {
    *error = "not a regular file";
  } else if (info->st_size > maxBytes) {
    *error = "larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    // Time and identity are set only on success; after this the caller owns the descriptor.
    file->time = fileTimeFromHostTime(info->st_mtime);
    file->identity = identityFrom(*info);
    return fd;
  }
  ::close(fd);
  return -1;
}

// What the signal handler shares with the run; it may touch nothing else.
volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t holdingUnfinished = 0;

extern "C" void onStopSignal(int number) {
  // _exit may be called from a signal handler, where exit may not: it runs no destructors and
  // flushes no streams. SIGINT, which is 2, gives the status kExitInterrupted + 2.
  if (!holdingUnfinished) ::_exit(kExitInterrupted + number);
  // A later signal overwrites the number of an earlier one.
  caughtSignal = number;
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
    // Counted again while reading, since a pipe tells no size beforehand and a file may have grown
    // since it was opened. The test comes before the append: with a limit of 10 and 8 bytes held,
    // a read of 4 fails and the 8 stay.
    if (static_cast<int64_t>(file->bytes.size()) + count > maxBytes) {
      *error = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    file->bytes.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

// A thread that runs one piece of work; destroying it joins the thread.
class ThreadTask : public BesideTask {
 public:
  explicit ThreadTask(std::function<void()> work) : work_(std::move(work)) {}
  ~ThreadTask() override {
    // Joined before the members go, because the thread runs work_ from this object. Without a
    // started thread, thread_ names nothing that could be joined.
    if (started_) ::pthread_join(thread_, nullptr);
  }
  ThreadTask(const ThreadTask&) = delete;
  ThreadTask& operator=(const ThreadTask&) = delete;

  // False when no thread could be started.
  bool start() {
    // The thread gets a plain pointer to this task, so the object must stay where it is until the
    // join.
    started_ =
        ::pthread_create(&thread_, nullptr, &ThreadTask::run, this) == 0;
    return started_;
  }

 private:
  static void* run(void* task) {
    static_cast<ThreadTask*>(task)->work_();
    return nullptr;
  }

  std::function<void()> work_;
  pthread_t thread_{};
  bool started_ = false;
};

// The signals StopSignals handles, and so the ones a beside thread blocks.
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kStopSignals) sigaddset(&set, number);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted go on after the handler returns, instead of failing with
  // EINTR in the middle of a command.
  action.sa_flags = SA_RESTART;
  for (const int number : kStopSignals) {
    (void)::sigaction(number, &action, nullptr);
  }
}

int StopSignals::signal() const { return caughtSignal; }

// Letting go does not act on a signal caught during the hold; the run has to ask signal() for it.
void StopSignals::holdUnfinished(bool holding) {
  holdingUnfinished = holding ? 1 : 0;
}

bool PosixHost::readFile(const std::string& path, int64_t maxBytes,
                         HostFile* file, std::string* error) {
  struct stat info;
  Descriptor fd(openRegularFile(path, maxBytes, file, &info, error));
  if (fd.get() < 0) return false;
  if (info.st_size > 0) {
    // Saves regrowing the buffer; readAll still goes by the bytes it really gets.
    file->bytes.reserve(static_cast<size_t>(info.st_size));
  }
  return readAll(fd.get(), maxBytes, file, error);
}

bool PosixHost::openFile(const std::string& path, int64_t maxBytes,
                         HostFile* file, int64_t* size,
                         std::unique_ptr<File>* stream, std::string* error) {
  struct stat info;
  // Kept as a plain number, because the ReadHandle below takes it over and closes it along with
  // the stream.
  const int fd = openRegularFile(path, maxBytes, file, &info, error);
  if (fd < 0) return false;
  *size = info.st_size;
  *stream = std::make_unique<File>(std::make_unique<ReadHandle>(fd),
                                   OpenMode::kRead, Translation::kBinary,
                                   kStreamBufferSize);
  return true;
}

bool PosixHost::readStandardInput(int64_t maxBytes, HostFile* file,
                                  std::string* error) {
  struct stat info;
  // Input redirected from a file has a time and an identity like a named one. A pipe or a terminal
  // has neither, so it gets the present time and an empty identity.
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    file->time = fileTimeFromHostTime(info.st_mtime);
    file->identity = identityFrom(info);
  } else {
    file->time = fileTimeFromHostTime(std::time(nullptr));
    file->identity = {};
  }
  return readAll(STDIN_FILENO, maxBytes, file, error);
}

std::optional<FileIdentity> PosixHost::identityOf(const std::string& path) {
  struct stat info;
  // lstat identifies a symbolic link as itself, not as the file it leads to, whereas isDirectory
  // and isRegularFile follow it.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return identityFrom(info);
}

bool PosixHost::isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixHost::isRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

IoStatus PosixHost::listDirectory(const std::string& path,
                                  std::vector<std::string>* names) {
  return listHostDirectory(path, names);
}

std::unique_ptr<FileSystem> PosixHost::openDirectory(
    const std::string& directory) {
  return std::make_unique<RealFileSystem>(directory, directory);
}

std::unique_ptr<BesideTask> PosixHost::runBeside(std::function<void()> work) {
  auto task = std::make_unique<ThreadTask>(std::move(work));
  // The new thread inherits the mask in force when it starts.
  const sigset_t stops = stopSignalSet();
  // The caller's own mask, put back once the thread has started. Blocking before the start leaves
  // no moment in which the new thread could take a stop signal.
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &stops, &before);
  const bool started = task->start();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The work has not run in this case, and the caller must do it itself, as PartTexts::next does.
  if (!started) return nullptr;
  return task;
}

int PosixHost::processId() { return static_cast<int>(::getpid()); }

bool posixCurrentDirectory(std::string* directory) {
  char path[PATH_MAX];
  // Fails, leaving *directory as it was, when the path does not fit in PATH_MAX bytes with its
  // ending zero.
  if (::getcwd(path, sizeof path) == nullptr) return false;
  *directory = path;
  return true;
}

}  // namespace kolvex::tool
