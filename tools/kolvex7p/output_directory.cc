/*
 * Writes the tool's results so that a file appears under its final name only once it is complete.
 * A caller picks a free name, has a work file created, fills it and hands it to place, which
 * flushes, closes and renames it. Names of work files, and of files placed within an open set, are
 * held as unfinished; removeUnfinished deletes them after a stop, and finishSet lets a complete
 * set stay. The Interruption, where there is one, is told when the first name is held and when the
 * last is released.
 */
#include "tools/kolvex7p/output_directory.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos_path.h"
#include "sevenplus/part_header.h"
#include "tools/kolvex7p/host_names.h"

namespace kolvex::tool {

namespace {

// The highest number tried for single names and for sets; past it the search gives up with no
// name.
constexpr int kMaxNumber = 999;

// The number replaces everything from the first dot on: "TEST.ZIP" with 2 gives "TEST.002".
std::string numbered(const std::string& name, int number) {
  char suffix[16];  // room for any int, which the compiler cannot rule out
  std::snprintf(suffix, sizeof suffix, ".%03d", number);
  return std::string(cutAtFirstDot(name)) + suffix;
}

// Writes every LF as CR LF: mail text on a host whose texts end so.
class CrLfHandle : public FileHandle {
 public:
  explicit CrLfHandle(std::unique_ptr<FileHandle> file)
      : file_(std::move(file)) {}
  IoStatus read(char* data, size_t size, size_t* count) override {
    return file_->read(data, size, count);
  }
  // Expects bare LFs: a CR LF handed in would go out as CR CR LF. The other calls pass straight
  // through, so offsets and sizes count the bytes on disk, added CRs included.
  IoStatus write(const char* data, size_t size) override {
    std::string text;
    text.reserve(size + size / 32);
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') text.push_back('\r');
      text.push_back(data[i]);
    }
    return file_->write(text.data(), text.size());
  }
  IoStatus seek(int64_t offset) override { return file_->seek(offset); }
  IoStatus size(int64_t* bytes) override { return file_->size(bytes); }
  IoStatus truncate(int64_t bytes) override { return file_->truncate(bytes); }
  IoStatus sync() override { return file_->sync(); }
  IoStatus modificationTime(std::time_t* time) override {
    return file_->modificationTime(time);
  }
  IoStatus setModificationTime(std::time_t time) override {
    return file_->setModificationTime(time);
  }

 private:
  std::unique_ptr<FileHandle> file_;
};

// The number goes before the first dot, because the extension tells the parts apart: "TEST.P02"
// with 1 gives "TEST-1.P02".
std::string withSetNumber(const std::string& name, int number) {
  return std::string(cutAtFirstDot(name)) + "-" + std::to_string(number) +
         std::string(fromFirstDot(name));
}

std::vector<std::string> withSetNumber(const std::vector<std::string>& names,
                                       int number) {
  std::vector<std::string> numberedSet;
  for (const std::string& name : names) {
    numberedSet.push_back(withSetNumber(name, number));
  }
  return numberedSet;
}

}  // namespace

bool isSafeOutputName(std::string_view name, PathStyle style) {
  return whatIsUnsafe(name, style).empty();
}

// Returns the first reason found, worded to follow the name in a message, or an empty string when
// the name is acceptable. The Windows rules apply only for that path style.
std::string whatIsUnsafe(std::string_view name, PathStyle style) {
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "holds a control character";
  }
  if (name.find("..") != std::string_view::npos) return "holds \"..\"";
  for (const char c : {'/', '\\', ':'}) {
    if (name.find(c) != std::string_view::npos) {
      return std::string("holds a '") + c + "'";
    }
  }
  if (name.empty()) return "is empty";
  // A name such as ".profile" ends here: numbering builds on the text before the first dot, which
  // would be empty.
  if (cutAtFirstDot(name).empty()) return "has no name before its first '.'";
  // What the header layer refuses besides.
  if (isUnsafeHeaderName(name)) return "is no file name";
  if (style == PathStyle::kWindows && isWindowsReservedName(name)) {
    return "Windows cannot hold as a file name";
  }
  return "";
}

OutputDirectory::OutputDirectory(ToolHost& host, FileSystem& fileSystem,
                                 std::string shownPath, bool force,
                                 Interruption* interruption)
    : host_(host),
      fileSystem_(fileSystem),
      shownPath_(std::move(shownPath)),
      force_(force),
      interruption_(interruption) {}

// Compares the file's identity, not its name, so an input is recognised under another spelling
// too. A name for which the host gives no identity is no input.
bool OutputDirectory::isInput(const std::string& name) {
  const std::optional<FileIdentity> identity =
      host_.identityOf(fileSystem_.hostPath(name));
  return identity &&
         std::find(inputs_.begin(), inputs_.end(), *identity) != inputs_.end();
}

// Without force every existing file blocks its name. With force only two kinds still do: an input
// of this run, and a file this run has placed, which a later result must not overwrite.
bool OutputDirectory::taken(const std::string& name) {
  if (!fileSystem_.exists(name)) return false;
  return !force_ || isInput(name) || placedByThisRun(name);
}

bool OutputDirectory::placedByThisRun(const std::string& name) const {
  return std::any_of(placed_.begin(), placed_.end(),
                     [&](const std::string& placed) {
                       // Case is ignored because some file systems treat TEST.P01 and test.p01 as
                       // one file.
                       return equalsIgnoringCase(placed, name);
                     });
}

std::string OutputDirectory::nameOnDisk(const std::string& name) {
  return hostFileName(host_.pathStyle(), fileSystem_.hostPath(name));
}

std::optional<std::string> OutputDirectory::numberedName(
    const std::string& name) {
  if (!taken(name)) return name;
  for (int number = 1; number <= kMaxNumber; ++number) {
    const std::string candidate = numbered(name, number);
    // Asks for mere existence, even under force: force replaces the plain name, not a numbered
    // one.
    if (!fileSystem_.exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// The set keeps its names or moves as a whole. If only TEST.P02 is taken, both parts become
// TEST-1.P01 and TEST-1.P02; a number is passed over when even one of its names exists.
std::optional<std::vector<std::string>> OutputDirectory::setNames(
    const std::vector<std::string>& names) {
  const auto anyTaken = [this](const std::vector<std::string>& set,
                               bool allowForce) {
    return std::any_of(set.begin(), set.end(), [&](const std::string& name) {
      return allowForce ? taken(name) : fileSystem_.exists(name);
    });
  };
  if (!anyTaken(names, true)) return names;
  for (int number = 1; number <= kMaxNumber; ++number) {
    std::vector<std::string> candidates = withSetNumber(names, number);
    if (!anyTaken(candidates, false)) return candidates;
  }
  return std::nullopt;
}

// The process id keeps runs apart and the counter keeps files within a run apart; the loop steps
// over a leftover of an earlier process with the same id.
std::string OutputDirectory::nextWorkName() {
  if (processId_ < 0) processId_ = host_.processId();
  std::string work;
  do {
    work = "kolvex-7p-" + std::to_string(processId_) + "-" +
           std::to_string(++workCount_) + ".tmp";
  } while (fileSystem_.exists(work));
  return work;
}

std::vector<std::string> OutputDirectory::numberedNamesThere(
    const std::string& name) {
  std::vector<std::string> there;
  if (fileSystem_.exists(name)) there.push_back(name);
  for (int number = 1; number <= kMaxNumber; ++number) {
    const std::string candidate = numbered(name, number);
    // Stops at the first gap: with .001 and .003 there, only .001 is reported. A missing plain
    // name does not stop the search.
    if (!fileSystem_.exists(candidate)) break;
    there.push_back(candidate);
  }
  return there;
}

// The first name stands for its set, so the other names in a returned set may not exist. The
// search ends at the first number whose first name is missing.
std::vector<std::vector<std::string>> OutputDirectory::setNamesThere(
    const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> there;
  if (names.empty()) return there;
  if (fileSystem_.exists(names[0])) there.push_back(names);
  for (int number = 1; number <= kMaxNumber; ++number) {
    if (!fileSystem_.exists(withSetNumber(names[0], number))) break;
    there.push_back(withSetNumber(names, number));
  }
  return there;
}

std::unique_ptr<File> OutputDirectory::openIfSized(const std::string& name,
                                                   int64_t size) {
  // Only a regular file: a FIFO there would block the open.
  if (!host_.isRegularFile(fileSystem_.hostPath(name))) return nullptr;
  std::unique_ptr<File> file;
  if (!openFile(fileSystem_, name, OpenMode::kRead, Translation::kBinary,
                kStreamBufferSize, &file)
           .ok() ||
      file->size() != size) {
    return nullptr;
  }
  return file;
}

// The size is compared first, so a file of another length is turned away without reading its
// content.
bool OutputDirectory::holds(const std::string& name, std::string_view bytes) {
  const std::unique_ptr<File> file =
      openIfSized(name, static_cast<int64_t>(bytes.size()));
  if (!file) return false;
  std::string there(bytes.size(), '\0');
  return file->read(there.data(), there.size()) == bytes.size() &&
         there == bytes;
}

IoStatus OutputDirectory::createWork(Translation translation,
                                     std::unique_ptr<File>* file,
                                     std::string* work) {
  *work = nextWorkName();
  // Held before it exists, so that a stop never leaves it behind.
  holdUnfinished(*work);
  const IoStatus status = openFile(fileSystem_, *work, OpenMode::kWrite,
                                   translation, kStreamBufferSize, file);
  // Nothing was opened, so the name is only released and no file is removed.
  if (!status.ok()) releaseUnfinished(*work);
  return status;
}

// Takes over the file and ends its work name either way: renamed on success, deleted on failure.
// Flushing and closing come before the rename, so an error in either keeps the result from
// appearing under its final name.
IoStatus OutputDirectory::place(std::unique_ptr<File> file,
                                const std::string& work,
                                const std::string& name,
                                Durability durability) {
  IoStatus status = IoStatus::success();
  const bool synced = durability == Durability::kSynced;
  if (!(synced ? file->sync() : file->flush())) {
    // The file may report failure without a stored error; a general one is made up then, so that
    // status cannot stay a success.
    status = file->lastError().ok()
                 ? IoStatus::failure(IoCode::kError, work + ": not written")
                 : file->lastError();
  }
  // Closed even after a failed flush, whose error is the one kept.
  const IoStatus closed = file->close();
  if (status.ok()) status = closed;
  if (status.ok()) {
    // Replacing is limited to force, and even then inputs and files placed by this run are
    // excluded, the same exceptions as in taken.
    status = force_ && !isInput(name) && !placedByThisRun(name)
                 ? fileSystem_.replace(work, name)
                 : fileSystem_.rename(work, name);
  }
  if (!status.ok()) {
    discard(work);
    return status;
  }
  // Inside a set the final name is held before the work name is released. In the reverse order the
  // list could be empty for a moment, and the Interruption would be told that nothing is
  // unfinished.
  if (inSet_) {
    setPlaced_.push_back(name);
    holdUnfinished(name);
  }
  releaseUnfinished(work);
  if (synced) lastPlaced_ = name;
  placed_.push_back(name);
  return status;
}

IoStatus OutputDirectory::placeBytes(std::string_view bytes,
                                     const std::string& name) {
  std::unique_ptr<File> work;
  std::string workName;
  const IoStatus created = createWork(Translation::kBinary, &work, &workName);
  if (!created.ok()) return created;
  work->write(bytes);
  return place(std::move(work), workName, name);
}

// On Windows the handle has to be wrapped before a File is built on it, so the steps of createWork
// are repeated here in the same order: name, hold, open, release on failure.
IoStatus OutputDirectory::createMailWork(std::unique_ptr<File>* file,
                                         std::string* work) {
  if (host_.pathStyle() != PathStyle::kWindows) {
    return createWork(Translation::kBinary, file, work);
  }
  *work = nextWorkName();
  holdUnfinished(*work);
  std::unique_ptr<FileHandle> handle;
  const IoStatus status = fileSystem_.open(*work, OpenMode::kWrite, &handle);
  if (!status.ok()) {
    releaseUnfinished(*work);
    return status;
  }
  *file = std::make_unique<File>(std::make_unique<CrLfHandle>(std::move(handle)),
                                 OpenMode::kWrite, Translation::kBinary,
                                 kStreamBufferSize);
  return status;
}

// Gives the bytes a mail file has on this host, matching what CrLfHandle writes: on Windows "a\nb"
// becomes "a\r\nb", elsewhere the text is unchanged.
std::string OutputDirectory::mailBytes(std::string_view text) const {
  if (host_.pathStyle() != PathStyle::kWindows) return std::string(text);
  std::string crLf;
  crLf.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') crLf.push_back('\r');
    crLf.push_back(c);
  }
  return crLf;
}

IoStatus OutputDirectory::placeMail(std::string_view text,
                                    const std::string& name) {
  return placeBytes(mailBytes(text), name);
}

// One directory sync, made through the last synced file, serves all files placed before it.
// Clearing the name makes a second call do nothing until another synced file is placed.
void OutputDirectory::syncPlaced() {
  if (lastPlaced_.empty()) return;
  (void)fileSystem_.syncDirectory(lastPlaced_);
  lastPlaced_.clear();
}

void OutputDirectory::discard(const std::string& work) {
  (void)fileSystem_.remove(work);
  releaseUnfinished(work);
}

// Also drops the name from the open set, so that finishSet does not deal with it again.
void OutputDirectory::remove(const std::string& name) {
  (void)fileSystem_.remove(name);
  const auto placed = std::find(setPlaced_.begin(), setPlaced_.end(), name);
  if (placed != setPlaced_.end()) setPlaced_.erase(placed);
  releaseUnfinished(name);
}

// From here to finishSet, each placed file stays held as unfinished, so a stop halfway removes the
// parts already in place as well.
void OutputDirectory::beginSet() {
  inSet_ = true;
  setPlaced_.clear();
}

void OutputDirectory::finishSet() {
  inSet_ = false;
  const std::vector<std::string> placed = std::move(setPlaced_);
  // A moved-from vector has no specified content, so it is emptied explicitly.
  setPlaced_.clear();
  for (const std::string& name : placed) releaseUnfinished(name);
}

int OutputDirectory::interruptedBy() const {
  return interruption_ ? interruption_->signal() : 0;
}

bool OutputDirectory::removeUnfinished() {
  // Works on a copy, because remove erases from unfinished_ during the loop.
  const std::vector<std::string> unfinished = unfinished_;
  for (const std::string& name : unfinished) remove(name);
  inSet_ = false;
  return !unfinished.empty();
}

void OutputDirectory::holdUnfinished(const std::string& name) {
  unfinished_.push_back(name);
  // Told only on the step from none to one; further names change nothing for the Interruption.
  if (interruption_ && unfinished_.size() == 1) {
    interruption_->holdUnfinished(true);
  }
}

void OutputDirectory::releaseUnfinished(const std::string& name) {
  const auto found = std::find(unfinished_.begin(), unfinished_.end(), name);
  // A name that is not held is ignored, so remove also works for a file whose set is already
  // finished.
  if (found == unfinished_.end()) return;
  unfinished_.erase(found);
  if (interruption_ && unfinished_.empty()) {
    interruption_->holdUnfinished(false);
  }
}

std::string OutputDirectory::shown(const std::string& name) const {
  // With no directory to show, messages carry the bare name.
  if (shownPath_.empty()) return name;
  return joinHostPath(host_.pathStyle(), shownPath_, name);
}

}  // namespace kolvex::tool
