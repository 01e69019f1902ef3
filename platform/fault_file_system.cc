#include "platform/fault_file_system.h"

#include "platform/dos_path.h"
#include "platform/forwarding_file_handle.h"

namespace kolvex {

namespace {

// Writes and reads draw on the file system's budgets.
class FaultFileHandle : public ForwardingFileHandle {
 public:
  FaultFileHandle(std::unique_ptr<FileHandle> target, FaultFileSystem& owner,
                  std::string path)
      : ForwardingFileHandle(std::move(target)),
        owner_(owner),
        path_(std::move(path)) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    if (!owner_.allowRead(size)) {
      *count = 0;
      return IoStatus::failure(IoCode::kError, path_ + ": read fails (test)");
    }
    IoStatus status = target().read(data, size, count);
    owner_.takeReadBudget(*count);
    return status;
  }
  IoStatus write(const char* data, size_t size) override {
    if (!owner_.takeWriteBudget(size)) {
      return IoStatus::failure(IoCode::kNoSpace, path_ + ": disk full (test)");
    }
    return target().write(data, size);
  }

 private:
  FaultFileSystem& owner_;
  std::string path_;
};

// A suffix may be written with either separator; host paths use '/'.
bool endsWithIgnoringCase(std::string_view hostPath, std::string suffix) {
  for (char& c : suffix) {
    if (c == '\\') c = '/';
  }
  return suffix.size() <= hostPath.size() &&
         equalsIgnoringCase(hostPath.substr(hostPath.size() - suffix.size()),
                            suffix);
}

IoStatus injectedFailure(std::string_view what, const std::string& path) {
  return IoStatus::failure(IoCode::kError,
                           path + ": " + std::string(what) + " fails (test)");
}

}  // namespace

bool FaultFileSystem::takeWriteBudget(size_t size) {
  if (writeBudget_ < 0) return true;
  if (size > static_cast<uint64_t>(writeBudget_)) {
    writeBudget_ = 0;  // a full disk stays full
    return false;
  }
  writeBudget_ -= static_cast<int64_t>(size);
  return true;
}

bool FaultFileSystem::allowRead(size_t size) const {
  return readBudget_ < 0 || size <= static_cast<uint64_t>(readBudget_);
}

void FaultFileSystem::takeReadBudget(size_t count) {
  if (readBudget_ >= 0) readBudget_ -= static_cast<int64_t>(count);
}

bool FaultFileSystem::matches(const std::vector<std::string>& suffixes,
                              std::string_view path) {
  const std::string host = target_.hostPath(path);
  for (const std::string& suffix : suffixes) {
    if (endsWithIgnoringCase(host, suffix)) return true;
  }
  return false;
}

IoStatus FaultFileSystem::open(std::string_view path, OpenMode mode,
                               std::unique_ptr<FileHandle>* file) {
  file->reset();
  if (matches(failOpenSuffixes_, path)) {
    return injectedFailure("open", target_.hostPath(path));
  }
  std::unique_ptr<FileHandle> opened;
  IoStatus status = target_.open(path, mode, &opened);
  if (!status.ok()) return status;
  *file = std::make_unique<FaultFileHandle>(std::move(opened), *this,
                                            target_.hostPath(path));
  return IoStatus::success();
}

bool FaultFileSystem::exists(std::string_view path) {
  return target_.exists(path);
}

IoStatus FaultFileSystem::remove(std::string_view path) {
  IoStatus status = target_.remove(path);
  if (status.ok()) log_.push_back("remove " + std::string(path));
  return status;
}

IoStatus FaultFileSystem::rename(std::string_view from, std::string_view to) {
  return move(false, from, to);
}

IoStatus FaultFileSystem::replace(std::string_view from, std::string_view to) {
  return move(true, from, to);
}

IoStatus FaultFileSystem::move(bool replacing, std::string_view from,
                               std::string_view to) {
  const std::string verb = replacing ? "replace" : "rename";
  if (matches(failMoveSuffixes_, to)) {
    return injectedFailure(verb, target_.hostPath(to));
  }
  IoStatus status =
      replacing ? target_.replace(from, to) : target_.rename(from, to);
  if (status.ok()) {
    log_.push_back(verb + " " + std::string(from) + " " + std::string(to));
  }
  return status;
}

std::string FaultFileSystem::hostPath(std::string_view path) {
  return target_.hostPath(path);
}

}  // namespace kolvex
