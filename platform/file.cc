/*
 * Buffers a raw file handle in one block of memory, used for reading or for writing according to
 * the open mode. Readers consume readPos_ to readEnd_ and refill through fillBuffer; writers fill
 * up to writePos_, and their bytes reach the handle through writeThrough. bufferStart_ ties the
 * buffer to a file offset, so it must move whenever the buffer's contents do. The first failure is
 * kept and stops further reads and writes on the handle, so a writer may check once, at close().
 */
#include "platform/file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace kolvex {

// The buffer has at least 2 bytes, so that getCharSlow can hold a CR and the byte after it
// together.
File::File(std::unique_ptr<FileHandle> handle, OpenMode mode,
           Translation translation, size_t bufferSize)
    : handle_(std::move(handle)),
      mode_(mode),
      translation_(translation),
      buffer_(std::max<size_t>(bufferSize, 2)) {
  // An appending handle writes at the end by itself; the stream only needs
  // to know where that is, for tell().
  if (mode_ == OpenMode::kAppend) {
    int64_t end = 0;
    IoStatus status = handle_->size(&end);
    if (!status.ok()) fail(std::move(status));
    bufferStart_ = end;
  }
  // A reader keeps writePos_ at the end so putChar always takes the slow
  // path, which refuses to write.
  if (mode_ == OpenMode::kRead) writePos_ = buffer_.size();
}

File::~File() {
  if (handle_) flushWrites();
}

void File::fail(IoStatus status) {
  if (!error_) lastError_ = std::move(status);
  error_ = true;
}

// Refills the read buffer, keeping one unread character (a CR whose partner
// is not yet known) at its start. False when nothing new could be read.
bool File::fillBuffer() {
  if (!handle_ || mode_ != OpenMode::kRead || error_) return false;
  const size_t kept = readEnd_ - readPos_;
  if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + readPos_, kept);
  // The start moves by what was consumed, so tell() does not change: with readPos_ 4095 of 4096
  // bytes, one byte is kept, bufferStart_ grows by 4095 and readPos_ becomes 0. readEnd_ is set
  // before the read, so the kept byte stays readable if that fails.
  bufferStart_ += static_cast<int64_t>(readPos_);
  readPos_ = 0;
  readEnd_ = kept;
  size_t count = 0;
  IoStatus status =
      handle_->read(buffer_.data() + kept, buffer_.size() - kept, &count);
  if (!status.ok()) {
    fail(std::move(status));
    return false;
  }
  readEnd_ += count;
  return count > 0;
}

int File::getCharSlow() {
  if (readPos_ >= readEnd_ && !fillBuffer()) {
    atEnd_ = true;
    return kEof;
  }
  const unsigned char c = buffer_[readPos_];
  if (c != '\r' || translation_ == Translation::kBinary) {
    ++readPos_;
    return c;
  }
  // A CR directly before an LF is part of the line end.
  if (readPos_ + 1 >= readEnd_) fillBuffer();
  // Indexes are read afresh because the refill moves the CR to the front. With a 2-byte buffer,
  // "a\r\n" is loaded as "a\r", then "\r\n", and gives 'a' and '\n'. A CR that ends the file is
  // returned as it is.
  if (readPos_ + 1 < readEnd_ && buffer_[readPos_ + 1] == '\n') {
    readPos_ += 2;
    return '\n';
  }
  ++readPos_;
  return '\r';
}

size_t File::read(char* data, size_t size) {
  size_t done = 0;
  if (translation_ == Translation::kBinary) {
    while (done < size) {
      if (readPos_ >= readEnd_ && !fillBuffer()) {
        atEnd_ = true;
        break;
      }
      const size_t n = std::min(size - done, readEnd_ - readPos_);
      std::memcpy(data + done, buffer_.data() + readPos_, n);
      readPos_ += n;
      done += n;
    }
    return done;
  }
  while (done < size) {
    const int c = getChar();
    if (c == kEof) break;
    data[done++] = static_cast<char>(c);
  }
  return done;
}

bool File::flushWrites() {
  // The mode test is needed: a reader's writePos_ stands at the buffer's size, and without the
  // test the whole buffer would be written to the file.
  if (mode_ == OpenMode::kRead || writePos_ == 0) return !error_;
  writeThrough(std::string_view(buffer_.data(), writePos_));
  // Emptied even after a failure: the bytes are given up, error_ records it, and callers can count
  // on free room.
  writePos_ = 0;
  return !error_;
}

void File::putCharSlow(char c) {
  if (mode_ == OpenMode::kRead) {
    fail(IoStatus::failure(IoCode::kError, "file is open for reading"));
    return;
  }
  flushWrites();
  buffer_[writePos_++] = c;
}

void File::write(std::string_view text) {
  if (mode_ == OpenMode::kRead) {
    fail(IoStatus::failure(IoCode::kError, "file is open for reading"));
    return;
  }
  // What does not fit goes out with the buffer, and what is at least a
  // buffer's size goes straight to the handle: one call, no copy.
  if (text.size() > buffer_.size() - writePos_) {
    flushWrites();
    if (text.size() >= buffer_.size()) {
      writeThrough(text);
      return;
    }
  }
  // It fits now.
  if (text.empty()) return;
  // An empty view may carry a null pointer, which memcpy must not get even for zero bytes, hence
  // the return just before.
  std::memcpy(buffer_.data() + writePos_, text.data(), text.size());
  writePos_ += text.size();
}

void File::writeThrough(std::string_view text) {
  if (!error_) {
    IoStatus status = handle_->write(text.data(), text.size());
    if (!status.ok()) fail(std::move(status));
  }
  // Counted even when nothing was written, so after an error tell() still follows what the caller
  // has handed over.
  bufferStart_ += static_cast<int64_t>(text.size());
}

char* File::reserve(size_t minimum) {
  if (mode_ == OpenMode::kRead || minimum > buffer_.size()) {
    fail(IoStatus::failure(IoCode::kError, "no room to write in place"));
    return nullptr;
  }
  if (buffer_.size() - writePos_ < minimum) flushWrites();
  return buffer_.data() + writePos_;
}

void File::commit(size_t count) { writePos_ += count; }

void File::print(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    fail(IoStatus::failure(IoCode::kError, "bad format"));
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  // The length leaves out the closing zero: 255 characters fit in `small`, 256 need 257 bytes
  // here. The first call used up `args`, so the second formats from the copy.
  std::string large(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  large.resize(static_cast<size_t>(length));
  write(large);
}

int64_t File::tell() {
  if (!handle_) return -1;
  if (mode_ == OpenMode::kRead) {
    return bufferStart_ + static_cast<int64_t>(readPos_);
  }
  return bufferStart_ + static_cast<int64_t>(writePos_);
}

bool File::seek(int64_t offset) {
  if (!handle_ || offset < 0) {
    fail(IoStatus::failure(IoCode::kError, "bad seek"));
    return false;
  }
  // Buffered bytes belong at the old position and must go out before the handle moves. An earlier
  // error makes this fail too, so seeking never clears one.
  if (!flushWrites()) return false;
  IoStatus status = handle_->seek(offset);
  if (!status.ok()) {
    fail(std::move(status));
    return false;
  }
  bufferStart_ = offset;
  readPos_ = 0;
  readEnd_ = 0;
  atEnd_ = false;
  return true;
}

int64_t File::size() {
  if (!handle_ || !flushWrites()) return -1;
  int64_t bytes = 0;
  IoStatus status = handle_->size(&bytes);
  if (!status.ok()) {
    fail(std::move(status));
    return -1;
  }
  return bytes;
}

bool File::flush() { return handle_ && flushWrites(); }

bool File::sync() {
  if (!flush()) return false;
  IoStatus status = handle_->sync();
  if (!status.ok()) {
    fail(std::move(status));
    return false;
  }
  return true;
}

IoStatus File::close() {
  if (!handle_) return IoStatus::failure(IoCode::kError, "file is closed");
  flushWrites();
  // The handle is released even when the flush failed; error_ then also reports failures from long
  // before this call.
  handle_.reset();
  if (error_) return lastError_;
  return IoStatus::success();
}

IoStatus openFile(FileSystem& fileSystem, std::string_view path,
                  OpenMode mode, Translation translation, size_t bufferSize,
                  std::unique_ptr<File>* file) {
  file->reset();
  std::unique_ptr<FileHandle> handle;
  IoStatus status = fileSystem.open(path, mode, &handle);
  if (!status.ok()) return status;
  auto opened = std::make_unique<File>(std::move(handle), mode, translation,
                                       bufferSize);
  // The constructor cannot return a status, so a failed size query for an appending file shows up
  // here.
  if (opened->hasError()) return opened->lastError();
  *file = std::move(opened);
  return IoStatus::success();
}

}  // namespace kolvex
