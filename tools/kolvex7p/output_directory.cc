#include "tools/kolvex7p/output_directory.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos_path.h"
#include "sevenplus/part_header.h"

namespace kolvex::tool {

namespace {

constexpr int kMaxNumber = 999;

std::string numbered(const std::string& name, int number) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03d", number);
  return std::string(cutAtFirstDot(name)) + suffix;
}

std::string withSetNumber(const std::string& name, int number) {
  return std::string(cutAtFirstDot(name)) + "-" + std::to_string(number) +
         std::string(fromFirstDot(name));
}

}  // namespace

bool isSafeOutputName(std::string_view name) {
  if (isUnsafeHeaderName(name)) return false;
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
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

IoStatus OutputDirectory::createWork(Translation translation,
                                     std::unique_ptr<File>* file,
                                     std::string* work) {
  do {
    *work = "kolvex-7p-" + std::to_string(host_.processId()) + "-" +
            std::to_string(++workCount_) + ".tmp";
  } while (fileSystem_.exists(*work));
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
