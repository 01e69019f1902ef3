/*
 * Keeps named texts in a map of shared strings; opening a name gives a handle that shares the
 * string and has its own position. Writes go straight into that string, so fileText and other
 * handles on it see them at once. Removing or renaming changes only the map, while setFile and
 * opening with kWrite put a fresh string under the name, which leaves earlier handles on the old
 * one.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace kolvex {

IoStatus MemoryFileHandle::read(char* data, size_t size, size_t* count) {
  // A seek may have gone past the end; without the test the unsigned subtraction would wrap to a
  // huge count.
  const size_t left = position_ < text_->size() ? text_->size() - position_ : 0;
  *count = std::min(size, left);
  std::memcpy(data, text_->data() + position_, *count);
  position_ += *count;
  return IoStatus::success();
}

IoStatus MemoryFileHandle::write(const char* data, size_t size) {
  // Taken anew at each write, since a seek may have moved the position and another handle may have
  // moved the end.
  if (append_) position_ = text_->size();
  // Grows but never shrinks, so overwriting keeps the tail. Writing 2 bytes at position 5 of a
  // 3-byte text gives 7 bytes, with NUL at 3 and 4.
  if (text_->size() < position_ + size) text_->resize(position_ + size);
  std::memcpy(text_->data() + position_, data, size);
  position_ += size;
  return IoStatus::success();
}

IoStatus MemoryFileHandle::seek(int64_t offset) {
  if (offset < 0) return IoStatus::failure(IoCode::kError, "negative seek");
  position_ = static_cast<size_t>(offset);
  return IoStatus::success();
}

IoStatus MemoryFileHandle::size(int64_t* bytes) {
  *bytes = static_cast<int64_t>(text_->size());
  return IoStatus::success();
}

IoStatus MemoryFileHandle::truncate(int64_t bytes) {
  // The position stays, even when it is now beyond the end; a larger size pads with NUL.
  text_->resize(static_cast<size_t>(std::max<int64_t>(bytes, 0)));
  return IoStatus::success();
}

IoStatus MemoryFileHandle::modificationTime(std::time_t* time) {
  *time = 0;
  return IoStatus::failure(IoCode::kError, "a file in memory has no time");
}

IoStatus MemoryFileHandle::setModificationTime(std::time_t) {
  return IoStatus::failure(IoCode::kError, "a file in memory has no time");
}

void MemoryFileSystem::setFile(std::string_view path, std::string text) {
  files_.insert_or_assign(std::string(path),
                          std::make_shared<std::string>(std::move(text)));
}

std::string MemoryFileSystem::fileText(std::string_view path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? std::string() : *it->second;
}

IoStatus MemoryFileSystem::open(std::string_view path, OpenMode mode,
                                std::unique_ptr<FileHandle>* file) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (mode == OpenMode::kRead) {
      return IoStatus::failure(IoCode::kNotFound,
                               std::string(path) + ": no such file");
    }
    it = files_.emplace(std::string(path), std::make_shared<std::string>())
             .first;
  } else if (mode == OpenMode::kWrite) {
    it->second = std::make_shared<std::string>();
  }
  *file = std::make_unique<MemoryFileHandle>(it->second,
                                             mode == OpenMode::kAppend);
  return IoStatus::success();
}

bool MemoryFileSystem::exists(std::string_view path) {
  return files_.find(path) != files_.end();
}

IoStatus MemoryFileSystem::remove(std::string_view path) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    return IoStatus::failure(IoCode::kNotFound, std::string(path));
  }
  files_.erase(it);
  return IoStatus::success();
}

IoStatus MemoryFileSystem::rename(std::string_view from, std::string_view to) {
  // Tested before the source, so a taken target gives kExists even when `from` is missing or is
  // the same name.
  if (exists(to)) return IoStatus::failure(IoCode::kExists, std::string(to));
  return replace(from, to);
}

IoStatus MemoryFileSystem::replace(std::string_view from, std::string_view to) {
  const auto it = files_.find(from);
  if (it == files_.end()) {
    return IoStatus::failure(IoCode::kNotFound, std::string(from));
  }
  // Held here because the erase destroys the map's pointer; erasing before inserting also lets a
  // name replace itself.
  std::shared_ptr<std::string> text = it->second;
  files_.erase(it);
  files_.insert_or_assign(std::string(to), std::move(text));
  return IoStatus::success();
}

std::unique_ptr<File> openMemoryFile(MemoryFileSystem& fileSystem,
                                     std::string_view path, OpenMode mode,
                                     Translation translation) {
  std::unique_ptr<File> file;
  // The reason for a failure is dropped here; a caller that needs it must use openFile.
  if (!openFile(fileSystem, path, mode, translation, kDefaultBufferSize, &file)
           .ok()) {
    return nullptr;
  }
  return file;
}

}  // namespace kolvex
