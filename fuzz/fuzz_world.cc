/*
 * Builds a throwaway directory tree, runs the server inside it through a file system that checks
 * paths, and turns what is on disk into maps that can be compared. A ScratchWorld fills its
 * ScratchDir, records the state of everything beside the world, and on each run writes the message
 * as a host file and hands the server the jail. The jail asks its target for the host path,
 * compares that with the root and only then forwards the call. Snapshots are plain path-to-content
 * maps, so later checks need no disk access. The world must be complete before its baseline is
 * taken, which is why the constructor does that last.
 */
#include "fuzz/fuzz_world.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "server/work_files.h"

namespace kolvex::fuzz {

namespace {

namespace fs = std::filesystem;

// $TMPDIR, else memory (/dev/shm) where it can be written, so that the
// syncs of a run cost nothing, else /tmp.
std::string temporaryBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if ((tmp == nullptr || *tmp == '\0') &&
      access("/dev/shm", W_OK | X_OK) == 0) {
    base = "/dev/shm";
  }
  // Every name of the server is cut at its first '.', so the world's own
  // path holds none.
  if (base.find('.') != std::string::npos) base = "/tmp";
  return base;
}

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '.';
}

// The work name of a copy between disks: "kolvex-" and six characters
// from mkstemp.
bool isCopyWorkName(std::string_view name) {
  // The prefix has 7 characters, so 7 + 6 gives the 13. The dot is excluded below because
  // isNameCharacter lets it through.
  if (name.size() != 13 || !name.starts_with("kolvex-")) return false;
  for (char c : name.substr(7)) {
    if (!isNameCharacter(c) || c == '.') return false;
  }
  return true;
}

std::string entryText(const fs::directory_entry& entry) {
  std::error_code error;
  // Links are followed by both tests, so a dangling link is neither kind and becomes "<other>"
  // instead of stopping the snapshot.
  if (entry.is_directory(error)) return "<dir>";
  if (!entry.is_regular_file(error)) return "<other>";
  return readHostFile(entry.path().string());
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = temporaryBase() + "/kolvexfuzzXXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` holds the real path only after this call.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, error);
}

std::string ScratchDir::at(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

bool writeHostFile(const std::string& path, std::string_view content) {
  std::error_code error;
  // A failure here is not looked at, because the open below then fails too and gives the false.
  fs::create_directories(fs::path(path).parent_path(), error);
  // O_NONBLOCK: a FIFO in the file's place fails at once, or is refused
  // below, instead of waiting for a reader that never comes.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat info;
  // Asked of the open descriptor rather than the path, so the answer is about the very file that
  // will be written.
  bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const char* data = content.data();
  size_t left = content.size();
  // write may take only part of the data, so the loop moves on by what was taken. An interrupted
  // call is repeated; any other error, or a count of 0, ends the loop as a failure.
  while (written && left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) {
      data += n;
      left -= static_cast<size_t>(n);
    }
  }
  // close stands first so that the descriptor is released even when `written` is already false.
  return ::close(fd) == 0 && written;
}

std::string readHostFile(const std::string& path) {
  // A directory cannot be read, and a FIFO would block.
  std::error_code error;
  // A missing file also ends here, so callers cannot tell it from an empty one.
  if (!fs::is_regular_file(path, error)) return std::string();
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

Snapshot snapshot(const std::string& directory) {
  Snapshot entries;
  std::error_code error;
  // A directory that cannot be opened gives an empty snapshot, and an error during the walk ends
  // it with the entries gathered so far.
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative =
        fs::relative(it->path(), directory, error).string();
    entries[relative] = entryText(*it);
  }
  return entries;
}

// Goes through both maps in path order, losses and changes first, then additions: {a:1, b:2}
// against {b:3, c:4} gives "-a ~b +c".
std::string snapshotChanges(const Snapshot& before, const Snapshot& after) {
  std::string changes;
  auto note = [&changes](char sign, const std::string& path) {
    if (!changes.empty()) changes += ' ';
    changes += sign;
    changes += path;
  };
  for (const auto& [path, content] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      note('-', path);
    } else if (it->second != content) {
      note('~', path);
    }
  }
  for (const auto& [path, content] : after) {
    if (before.count(path) == 0) note('+', path);
  }
  return changes;
}

namespace {

bool isWorkFile(const std::string& path) {
  // Only the last component counts, so a file below a directory with a work name is not itself a
  // work file.
  const std::string name = fs::path(path).filename().string();
  return isWorkFileName(name) || isCopyWorkName(name);
}

}  // namespace

bool holdsWorkFile(const Snapshot& entries) {
  for (const auto& [path, content] : entries) {
    if (isWorkFile(path)) return true;
  }
  return false;
}

Snapshot withoutWorkFiles(Snapshot entries) {
  std::erase_if(entries,
                [](const auto& entry) { return isWorkFile(entry.first); });
  return entries;
}

// For example "x\n@@A.TXT\r\nhi\n@@bad name\nzz\n" gives one file, A.TXT with "hi\n": "x" comes
// before any name, and the blank makes the second name unsound, so "zz" is dropped.
std::vector<NamedFile> splitNamedFiles(std::string_view data) {
  std::vector<NamedFile> files;
  bool keeping = false;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    // The line keeps its LF, so contents are joined byte for byte; a last line without LF runs to
    // the end of the data.
    end = end == std::string_view::npos ? data.size() : end + 1;
    const std::string_view line = data.substr(start, end - start);
    if (line.starts_with("@@")) {
      std::string_view name = line.substr(2);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.remove_suffix(1);
      }
      bool sound = !name.empty() && name.size() <= 12;
      for (char c : name) sound = sound && isNameCharacter(c);
      // An unsound name also ends the file before it, otherwise its lines would be added to that
      // file.
      keeping = sound;
      if (sound) files.push_back({std::string(name), std::string()});
    } else if (keeping) {
      files.back().content.append(line);
    }
    start = end;
  }
  return files;
}

JailFileSystem::JailFileSystem(FileSystem& target, std::string root,
                               bool abortOnEscape)
    : target_(target),
      root_(fs::path(root).lexically_normal().string()),
      abortOnEscape_(abortOnEscape) {}

bool JailFileSystem::inside(std::string_view path) {
  const std::string host = target_.hostPath(path);
  const std::string normal = fs::path(host).lexically_normal().string();
  // Normalising has already resolved "..", so "/t/world/../outside" is compared as "/t/outside".
  // The added slash keeps a sibling such as "/t/world0" from passing as part of "/t/world".
  if (normal == root_ || normal.starts_with(root_ + "/")) return true;
  escapes_.push_back(std::string(path) + " -> " + normal);
  if (abortOnEscape_) {
    std::fprintf(stderr, "path leaves the world: %s\n",
                 escapes_.back().c_str());
    std::abort();
  }
  return false;
}

IoStatus JailFileSystem::open(std::string_view path, OpenMode mode,
                              std::unique_ptr<FileHandle>* file) {
  // Cleared before the check, so a refused open leaves the caller with no handle from an earlier
  // one.
  file->reset();
  const char* modeName = mode == OpenMode::kRead    ? "r "
                         : mode == OpenMode::kWrite ? "w "
                                                    : "a ";
  // Recorded before the check, so opened() lists refused paths as well.
  opened_.push_back(modeName + std::string(path));
  if (!inside(path)) {
    return IoStatus::failure(IoCode::kError, "outside the world");
  }
  return target_.open(path, mode, file);
}

bool JailFileSystem::exists(std::string_view path) {
  // A refused path looks missing to the caller; only escapes() tells the difference.
  return inside(path) && target_.exists(path);
}

IoStatus JailFileSystem::remove(std::string_view path) {
  if (!inside(path)) {
    return IoStatus::failure(IoCode::kError, "outside the world");
  }
  return target_.remove(path);
}

IoStatus JailFileSystem::rename(std::string_view from, std::string_view to) {
  // When `from` is refused, `to` is not checked, so one call records at most one escape.
  if (!inside(from) || !inside(to)) {
    return IoStatus::failure(IoCode::kError, "outside the world");
  }
  return target_.rename(from, to);
}

IoStatus JailFileSystem::replace(std::string_view from, std::string_view to) {
  if (!inside(from) || !inside(to)) {
    return IoStatus::failure(IoCode::kError, "outside the world");
  }
  return target_.replace(from, to);
}

IoStatus JailFileSystem::syncDirectory(std::string_view path) {
  if (!inside(path)) {
    return IoStatus::failure(IoCode::kError, "outside the world");
  }
  return target_.syncDirectory(path);
}

std::string JailFileSystem::hostPath(std::string_view path) {
  return target_.hostPath(path);
}

std::unique_ptr<DirectoryHold> JailFileSystem::holdDirectory(
    std::string_view directory) {
  return target_.holdDirectory(directory);
}

std::string fixturePath(std::string_view name) {
  return std::string(KOLVEX_FUZZ_DIR) + "/fixtures/" + std::string(name);
}

std::string seedPath(std::string_view target, std::string_view name) {
  return std::string(KOLVEX_FUZZ_DIR) + "/corpus/" + std::string(target) + "/" +
         std::string(name);
}

// Members are built in the order of their declaration: the jail needs real_, and both need root_.
// They go in reverse, so the run context is gone before the file systems it was given, and the
// directory is removed last.
ScratchWorld::ScratchWorld(bool abortOnEscape)
    : root_(scratch_.at("world")),
      real_(root_, root_),
      jail_(real_, root_, abortOnEscape),
      host_(1 << 20, CalendarDate{1995, 3, 5}) {
  for (const char* sub : {"files", "store", "spool", "msg"}) {
    std::error_code error;
    fs::create_directories(at(sub), error);
  }
  // The lock file beside the spool file, as the first run leaves it.
  writeHostFile(at("spool/MAIL.LCK"), "");
  writeHostFile(scratch_.at("outside/SECRET.TXT"), "not for the server\n");
  writeHostFile(scratch_.at("outside/store/TEST.P01"), "not a stored part\n");
  writeConfiguration(kWorldSettings);
  outsideBefore_ = snapshot(scratch_.path());
  // '0' follows '/' in byte order, so the range from "world" up to "world0" takes in the world and
  // every "world/..." entry, while "outside/..." stays.
  outsideBefore_.erase(outsideBefore_.lower_bound("world"),
                       outsideBefore_.lower_bound("world0"));
}

std::string ScratchWorld::at(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void ScratchWorld::writeConfiguration(std::string_view text) {
  writeHostFile(at("kolvex.cfg"), text);
}

bool ScratchWorld::copyFixture(std::string_view name,
                               std::string_view relative) {
  const std::string path = at(relative);
  if (!writeHostFile(path, readHostFile(fixturePath(name)))) return false;
  // One time stamp for every copy, so that runs write the same footers.
  const struct timespec times[2] = {{kFixtureTime, 0}, {kFixtureTime, 0}};
  // Set after the file is written and closed, since writing would move the time stamp again.
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

RunContext& ScratchWorld::newRun() {
  // Destroys the context before it, so references from an earlier newRun() or lastRun() end here.
  // The host and the console are shared by all runs of this world.
  run_ = std::make_unique<RunContext>(jail_, host_, console_);
  return *run_;
}

int ScratchWorld::runOn(std::string_view message) {
  return runOn(message, jail_);
}

int ScratchWorld::runOn(std::string_view message, FileSystem& fileSystem,
                        const Handlers& handlers) {
  writeHostFile(at("msg/IN.MSG"), message);
  // The count passed below is 2 because it leaves out the closing null.
  const char* const argv[] = {"/usr/bin/kolvex", "msg/IN.MSG", nullptr};
  // Kept in the member rather than a local, so that lastRun() can still be examined after the
  // server returns.
  run_ = std::make_unique<RunContext>(fileSystem, host_, console_);
  return runServer(2, argv, *run_, handlers);
}

std::string ScratchWorld::outsideChanges() const {
  Snapshot now = snapshot(scratch_.path());
  // Must cut the same range as the constructor, or the server's own files would be reported as
  // additions.
  now.erase(now.lower_bound("world"), now.lower_bound("world0"));
  return snapshotChanges(outsideBefore_, now);
}

}  // namespace kolvex::fuzz
