/*
 * Gives the tool's outputs a file system over one Windows directory. A name first goes through
 * hostPath, which places it in the directory and takes over the spelling of a file that is there,
 * and then to the wide-character call. Open files are held by a handle class that closes them when
 * destroyed. Win32 errors are folded into a few IoCode values together with a text that names the
 * path. The time conversions at the namespace level serve the host code as well.
 */
#include "tools/kolvex7p/windows_file_system.h"

#include <windows.h>

#include "tools/kolvex7p/host_names.h"
#include "tools/kolvex7p/tool_host.h"
#include "tools/kolvex7p/windows_host.h"

namespace kolvex::tool {

namespace {

constexpr int64_t kEpochTicks = 116444736000000000;  // 1601 to 1970
// A tick is 100 ns, so ten million make a second.
constexpr int64_t kTicksPerSecond = 10000000;

// Callers branch on these codes, so errors with the same meaning share one. Whatever is not
// listed, such as a denied access, becomes kError and is told apart only by its text.
IoCode codeOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return IoCode::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return IoCode::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return IoCode::kNoSpace;
    default:
      return IoCode::kError;
  }
}

// The default argument reads GetLastError at the call, so this must come directly after the failed
// API call; another Win32 call in between could overwrite the error.
IoStatus failure(const std::string& path, DWORD error = GetLastError()) {
  return IoStatus::failure(codeOf(error), path + ": " + windowsErrorText(error));
}

class WindowsFileHandle : public FileHandle {
 public:
  WindowsFileHandle(HANDLE handle, std::string path)
      : handle_(handle), path_(std::move(path)) {}
  ~WindowsFileHandle() override { CloseHandle(handle_); }
  WindowsFileHandle(const WindowsFileHandle&) = delete;
  WindowsFileHandle& operator=(const WindowsFileHandle&) = delete;

  IoStatus read(char* data, size_t size, size_t* count) override {
    DWORD got = 0;
    // ReadFile counts in a DWORD, so one call asks for at most 1 GiB and may return less than
    // `size`. Success with a count of 0 is the end of the file.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    if (!ReadFile(handle_, data, want, &got, nullptr)) {
      *count = 0;
      return failure(path_);
    }
    *count = got;
    return IoStatus::success();
  }

  IoStatus write(const char* data, size_t size) override {
    // Goes on until all is written, in chunks that fit a DWORD: 2.5 GiB goes out as 1, 1 and 0.5
    // GiB. After a failure the chunks before it remain in the file.
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, data, chunk, &written, nullptr)) {
        return failure(path_);
      }
      data += written;
      size -= written;
    }
    return IoStatus::success();
  }

  IoStatus seek(int64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) {
      return failure(path_);
    }
    return IoStatus::success();
  }

  IoStatus size(int64_t* bytes) override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return failure(path_);
    *bytes = size.QuadPart;
    return IoStatus::success();
  }

  // SetEndOfFile cuts at the file pointer, so the pointer is moved there and then put back, but
  // not beyond the new end: cut to 200 bytes, a position of 500 becomes 200 and one of 100 stays.
  // An error of the cut is reported before one of the way back.
  IoStatus truncate(int64_t bytes) override {
    LARGE_INTEGER here;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle_, zero, &here, FILE_CURRENT)) {
      return failure(path_);
    }
    IoStatus status = seek(bytes);
    if (status.ok() && !SetEndOfFile(handle_)) status = failure(path_);
    const IoStatus back = seek(std::min<int64_t>(here.QuadPart, bytes));
    return status.ok() ? back : status;
  }

  IoStatus sync() override {
    if (!FlushFileBuffers(handle_)) return failure(path_);
    return IoStatus::success();
  }

  IoStatus modificationTime(std::time_t* time) override {
    FILETIME written;
    if (!GetFileTime(handle_, nullptr, nullptr, &written)) {
      return failure(path_);
    }
    *time = hostTimeOfFileTime(uint64_t{written.dwHighDateTime} << 32 |
                               written.dwLowDateTime);
    return IoStatus::success();
  }

  IoStatus setModificationTime(std::time_t time) override {
    const uint64_t ticks = fileTimeOfHostTime(time);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // The two null arguments leave the creation and last access times as they are.
    if (!SetFileTime(handle_, nullptr, nullptr, &written)) {
      return failure(path_);
    }
    return IoStatus::success();
  }

 private:
  HANDLE handle_;
  std::string path_;
};

}  // namespace

std::unique_ptr<FileHandle> windowsFileHandle(void* handle, std::string path) {
  return std::make_unique<WindowsFileHandle>(static_cast<HANDLE>(handle),
                                             std::move(path));
}

// Fractions of a second are dropped: 15000000 ticks after the start of 1970 give 1.
std::time_t hostTimeOfFileTime(uint64_t fileTime) {
  return static_cast<std::time_t>(
      (static_cast<int64_t>(fileTime) - kEpochTicks) / kTicksPerSecond);
}

// FILETIME cannot go below 1601, so an earlier time becomes 0 instead of wrapping to a huge
// unsigned number.
uint64_t fileTimeOfHostTime(std::time_t time) {
  const int64_t ticks = static_cast<int64_t>(time) * kTicksPerSecond + kEpochTicks;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

WindowsFileSystem::WindowsFileSystem(std::string directory)
    : directory_(std::move(directory)) {}

// Every operation of this class gets its path here, so the same name leads to the same file in all
// of them.
std::string WindowsFileSystem::hostPath(std::string_view path) {
  std::string name = nameAsUtf8(path);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  const std::string host = isAbsoluteHostPath(PathStyle::kWindows, name)
                               ? name
                               : joinHostPath(PathStyle::kWindows, directory_, name);
  // A file there is named as it is on the disk, whatever case was asked
  // (a name with wildcards would find another).
  if (host.find_first_of("*?") != std::string::npos) return host;
  // Only the last component takes the disk's spelling; the directory part stays as asked. With
  // Test.zip on the disk, "out/TEST.ZIP" becomes "out\Test.zip" below the directory. A name that
  // is not found is returned as asked, which is what a file about to be created needs.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(widePath(host).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return host;
  FindClose(search);
  return joinHostPath(PathStyle::kWindows,
                      hostDirectoryOf(PathStyle::kWindows, host),
                      utf8Of(found.cFileName));
}

IoStatus WindowsFileSystem::open(std::string_view path, OpenMode mode,
                                 std::unique_ptr<FileHandle>* file) {
  // Reset first, so that the caller holds no handle after any failure below.
  file->reset();
  const std::string host = hostPath(path);
  const std::wstring wide = widePath(host);
  DWORD access = GENERIC_READ;
  DWORD creation = OPEN_EXISTING;
  // CREATE_ALWAYS empties a file that is there. Appending keeps it, and FILE_APPEND_DATA without
  // the general write right puts each write at the end, wherever the pointer stands.
  if (mode == OpenMode::kWrite) {
    access = GENERIC_READ | GENERIC_WRITE;
    creation = CREATE_ALWAYS;
  } else if (mode == OpenMode::kAppend) {
    access = GENERIC_READ | FILE_APPEND_DATA;
    creation = OPEN_ALWAYS;
  }
  // Asked before opening, because CreateFileW refuses a directory with "access denied", which
  // codeOf would turn into kError.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return IoStatus::failure(IoCode::kNotRegularFile,
                             host + ": not a regular file");
  }
  // While the handle is open others may read, rename or delete the file, but cannot open it for
  // writing.
  const HANDLE handle = CreateFileW(
      wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
      creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failure(host);
  // Owned from here on, so the refusal of a device below closes the handle too.
  auto opened = std::make_unique<WindowsFileHandle>(handle, host);
  // A device (CON, a pipe) is no file to read or write.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return IoStatus::failure(IoCode::kNotRegularFile,
                             host + ": not a regular file");
  }
  *file = std::move(opened);
  return IoStatus::success();
}

bool WindowsFileSystem::exists(std::string_view path) {
  return GetFileAttributesW(widePath(hostPath(path)).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

IoStatus WindowsFileSystem::remove(std::string_view path) {
  const std::string host = hostPath(path);
  if (!DeleteFileW(widePath(host).c_str())) return failure(host);
  return IoStatus::success();
}

IoStatus WindowsFileSystem::move(std::string_view from, std::string_view to,
                                 bool replace) {
  const std::string source = hostPath(from);
  const std::string target = hostPath(to);
  // Write-through makes the call return only once the move is on the disk. Copying is not allowed
  // by the flags, so a move to another volume fails rather than turning into a copy that could
  // stop halfway.
  const DWORD flags =
      MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(widePath(source).c_str(), widePath(target).c_str(),
                   flags)) {
    // Kept before anything else is called. The message names the file that is in the way: the
    // target when it exists already, otherwise the source.
    const DWORD error = GetLastError();
    return failure(codeOf(error) == IoCode::kExists ? target : source, error);
  }
  return IoStatus::success();
}

IoStatus WindowsFileSystem::rename(std::string_view from, std::string_view to) {
  return move(from, to, false);
}

IoStatus WindowsFileSystem::replace(std::string_view from,
                                    std::string_view to) {
  return move(from, to, true);
}

}  // namespace kolvex::tool
