#include "tools/kolvex7p/output_directory.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos_path.h"
#include "sevenplus/part_header.h"
#include "tools/kolvex7p/host_names.h"

namespace kolvex::tool {

namespace {

constexpr int kMaxNumber = 999;

std::string numbered(const std::string& name, int number) {
  char suffix[8];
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

std::string withSetNumber(const std::string& name, int number) {
  return std::string(cutAtFirstDot(name)) + "-" + std::to_string(number) +
         std::string(fromFirstDot(name));
}

}  // namespace

bool isSafeOutputName(std::string_view name, PathStyle style) {
  if (isUnsafeHeaderName(name)) return false;
  if (style == PathStyle::kWindows && isWindowsReservedName(name)) {
    return false;
  }
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string whyUnsafe(std::string_view name, PathStyle style) {
  if (isSafeOutputName(name, PathStyle::kPosix) &&
      style == PathStyle::kWindows && isWindowsReservedName(name)) {
    return "which Windows cannot hold as a file name";
  }
  return "which would lead out of the output directory";
}

OutputDirectory::OutputDirectory(ToolHost& host, FileSystem& fileSystem,
                                 std::string shownPath, bool force)
    : host_(host),
      fileSystem_(fileSystem),
      shownPath_(std::move(shownPath)),
      force_(force) {}

bool OutputDirectory::isInput(const std::string& name) {
  const std::optional<FileIdentity> identity =
      host_.identityOf(fileSystem_.hostPath(name));
  return identity &&
         std::find(inputs_.begin(), inputs_.end(), *identity) != inputs_.end();
}

bool OutputDirectory::taken(const std::string& name) {
  if (!fileSystem_.exists(name)) return false;
  return !force_ || isInput(name);
}

std::optional<std::string> OutputDirectory::numberedName(
    const std::string& name) {
  if (!taken(name)) return name;
  for (int number = 1; number <= kMaxNumber; ++number) {
    const std::string candidate = numbered(name, number);
    if (!fileSystem_.exists(candidate)) return candidate;
  }
  return std::nullopt;
}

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
    std::vector<std::string> candidates;
    for (const std::string& name : names) {
      candidates.push_back(withSetNumber(name, number));
    }
    if (!anyTaken(candidates, false)) return candidates;
  }
  return std::nullopt;
}

std::string OutputDirectory::nextWorkName() {
  std::string work;
  do {
    work = "kolvex-7p-" + std::to_string(host_.processId()) + "-" +
           std::to_string(++workCount_) + ".tmp";
  } while (fileSystem_.exists(work));
  return work;
}

IoStatus OutputDirectory::createWork(Translation translation,
                                     std::unique_ptr<File>* file,
                                     std::string* work) {
  *work = nextWorkName();
  return openFile(fileSystem_, *work, OpenMode::kWrite, translation,
                  kStreamBufferSize, file);
}

IoStatus OutputDirectory::place(std::unique_ptr<File> file,
                                const std::string& work,
                                const std::string& name) {
  IoStatus status = IoStatus::success();
  if (!file->sync()) {
    status = file->lastError().ok()
                 ? IoStatus::failure(IoCode::kError, work + ": not written")
                 : file->lastError();
  }
  const IoStatus closed = file->close();
  if (status.ok()) status = closed;
  if (status.ok()) {
    status = force_ && !isInput(name) ? fileSystem_.replace(work, name)
                                      : fileSystem_.rename(work, name);
  }
  if (!status.ok()) {
    discard(work);
    return status;
  }
  lastPlaced_ = name;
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

IoStatus OutputDirectory::createMailWork(std::unique_ptr<File>* file,
                                         std::string* work) {
  if (host_.pathStyle() != PathStyle::kWindows) {
    return createWork(Translation::kBinary, file, work);
  }
  *work = nextWorkName();
  std::unique_ptr<FileHandle> handle;
  const IoStatus status = fileSystem_.open(*work, OpenMode::kWrite, &handle);
  if (!status.ok()) return status;
  *file = std::make_unique<File>(std::make_unique<CrLfHandle>(std::move(handle)),
                                 OpenMode::kWrite, Translation::kBinary,
                                 kStreamBufferSize);
  return status;
}

IoStatus OutputDirectory::placeMail(std::string_view text,
                                    const std::string& name) {
  std::unique_ptr<File> work;
  std::string workName;
  const IoStatus created = createMailWork(&work, &workName);
  if (!created.ok()) return created;
  work->write(text);
  return place(std::move(work), workName, name);
}

void OutputDirectory::syncPlaced() {
  if (lastPlaced_.empty()) return;
  (void)fileSystem_.syncDirectory(lastPlaced_);
  lastPlaced_.clear();
}

void OutputDirectory::discard(const std::string& work) {
  (void)fileSystem_.remove(work);
}

void OutputDirectory::remove(const std::string& name) {
  (void)fileSystem_.remove(name);
}

std::string OutputDirectory::shown(const std::string& name) const {
  if (shownPath_.empty()) return name;
  return joinHostPath(host_.pathStyle(), shownPath_, name);
}

}  // namespace kolvex::tool
