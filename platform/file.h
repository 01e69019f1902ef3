// A buffered stream on an open file, with the text mode of the BBS's host.
#ifndef KOLVEX_PLATFORM_FILE_H_
#define KOLVEX_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace kolvex {

enum class Translation {
  kText,    // reading turns CR LF into LF (a lone CR stays); writing adds nothing
  kBinary,  // bytes as they are
};

// A fully buffered stream over a FileHandle, like a C stream: reads and
// writes go through one buffer of the size given at opening, errors are
// sticky (hasError, like ferror) and a read that meets the end sets atEnd
// (like feof). Positions are byte offsets in the file itself, so in text
// mode a CR LF pair counts as two bytes there and as one character when read.
class File {
 public:
  static constexpr int kEof = -1;

  File(std::unique_ptr<FileHandle> handle, OpenMode mode,
       Translation translation, size_t bufferSize);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Flushes what is buffered; a failure there is lost, so writers call
  // close() and look at its result.
  ~File();

  // Next character as 0..255, or kEof at the end or after a read error.
  int getChar() {
    if (readPos_ < readEnd_) {
      const unsigned char c = buffer_[readPos_];
      if (c != '\r' || translation_ == Translation::kBinary) {
        ++readPos_;
        return c;
      }
    }
    return getCharSlow();
  }
  // Reads up to `size` characters; fewer only at the end or on an error.
  size_t read(char* data, size_t size);

  // For line readers that scan the buffer themselves: the unread bytes now
  // buffered, as they stand in the file (CR LF untranslated), refilling the
  // buffer when it is empty; empty at the end (which sets atEnd) or after an
  // error. consume(n) takes n of them as read.
  std::string_view buffered() {
    if (readPos_ == readEnd_ && !fillBuffer()) {
      atEnd_ = true;
      return {};
    }
    return std::string_view(buffer_.data() + readPos_, readEnd_ - readPos_);
  }
  void consume(size_t count) { readPos_ += count; }

  void putChar(char c) {
    if (writePos_ < buffer_.size()) {
      buffer_[writePos_++] = c;
    } else {
      putCharSlow(c);
    }
  }
  void write(std::string_view text);
  // For writers that build their bytes in place: room for `minimum` bytes
  // at the end of the write buffer, flushing it first when it has less.
  // Null (and hasError) when the stream is for reading or its buffer is
  // smaller than `minimum`. Bytes put there count as written only with
  // commit(count), count at most `minimum` and before any other call.
  char* reserve(size_t minimum);
  void commit(size_t count);
  // The size of the buffer, the most that reserve() can give.
  size_t bufferSize() const { return buffer_.size(); }
  // Formatted output as printf writes it.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Byte offset of the next character to be read or written; -1 on error.
  int64_t tell();
  // Moves to a byte offset; clears atEnd. False (and hasError) on failure.
  bool seek(int64_t offset);
  // Size of the file in bytes, written data included; -1 on error.
  int64_t size();

  // Writes the buffer out. False when this or an earlier write failed.
  bool flush();
  // flush(), then makes the data durable.
  bool sync();
  // Flushes and closes the handle; afterwards only the destructor may run.
  [[nodiscard]] IoStatus close();

  bool hasError() const { return error_; }
  Translation translation() const { return translation_; }
  bool atEnd() const { return atEnd_; }
  // Status of the first failure, for messages.
  const IoStatus& lastError() const { return lastError_; }

  FileHandle& handle() { return *handle_; }

 private:
  int getCharSlow();
  void putCharSlow(char c);
  bool fillBuffer();
  bool flushWrites();
  // Hands `text` to the handle after every byte before it, and counts it as
  // written.
  void writeThrough(std::string_view text);
  void fail(IoStatus status);

  std::unique_ptr<FileHandle> handle_;
  OpenMode mode_;
  Translation translation_;
  // Storage left uninitialised: the stream reads only bytes it has put
  // there, and a large buffer costs nothing for the part it never uses.
  // (A plain new[], which every host's library has.)
  class Buffer {
   public:
    explicit Buffer(size_t size) : bytes_(new char[size]), size_(size) {}
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    char& operator[](size_t i) { return bytes_[i]; }

   private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
  };

  Buffer buffer_;
  size_t readPos_ = 0;    // next buffered character to read
  size_t readEnd_ = 0;    // end of the buffered characters
  size_t writePos_ = 0;   // bytes buffered for writing
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  bool error_ = false;
  bool atEnd_ = false;
  IoStatus lastError_;
};

// Opens `path` on `fileSystem` as a File with a buffer of `bufferSize`
// bytes (at least 1). On failure *file is null and the status says why.
[[nodiscard]] IoStatus openFile(FileSystem& fileSystem, std::string_view path,
                                OpenMode mode, Translation translation,
                                size_t bufferSize,
                                std::unique_ptr<File>* file);

// Default buffer for files that no rule sizes.
inline constexpr size_t kDefaultBufferSize = 4096;
// Buffer of the streams that carry a whole file (the request's file, the
// spool file, stored parts, a decoded file): large enough that the calls
// cost little beside the copying, small enough that a run of a few such
// streams stays well under 4 MiB.
inline constexpr size_t kStreamBufferSize = 64 * 1024;

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_FILE_H_
