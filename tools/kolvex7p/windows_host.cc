/*
 * Connects the tool to Windows: reading input files and standard input, telling files apart,
 * listing directories, stop events, arguments and console output. Text is UTF-8 inside the tool
 * and converted to UTF-16 at each Win32 call that takes or gives names. Both ways of reading a
 * file by path go through openRegularFile, which refuses what is no disk file or is too large
 * before any byte is read. The console handler and the run share two atomics: the run says whether
 * it holds unfinished output, the handler leaves the signal for it to find.
 */
#include "tools/kolvex7p/windows_host.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "tools/kolvex7p/host_names.h"
#include "tools/kolvex7p/windows_file_system.h"

namespace kolvex::tool {

namespace {

// Closes the handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // Only INVALID_HANDLE_VALUE, the failure value of CreateFileW, counts as no handle. A call that
  // reports failure with null needs its own check.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The volume's serial number and the file's index on that volume together identify a file,
// whatever path led to it.
FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

std::wstring wideOf(std::string_view utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  // Otherwise the first call measures and the second converts; as the length is given, no
  // terminator is counted.
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), size);
  return wide;
}

// Reads the open handle to its end (or a pipe's), at most maxBytes.
bool readAll(HANDLE handle, int64_t maxBytes, HostFile* file,
             std::string* error) {
  file->bytes.clear();
  char buffer[64 * 1024];
  while (true) {
    DWORD count = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &count, nullptr)) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_BROKEN_PIPE) break;  // the writer has gone
      *error = windowsErrorText(failure);
      return false;
    }
    if (count == 0) break;
    // Tested before appending, so the content never exceeds the limit. With a limit of 100000, a
    // first chunk of 65536 bytes is kept and a second full one refused, as 131072 is too many.
    // This also catches pipes, whose size is not known beforehand.
    if (static_cast<int64_t>(file->bytes.size()) + count > maxBytes) {
      *error = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    file->bytes.append(buffer, count);
  }
  return true;
}

FileTime fileTimeOf(const FILETIME& time) {
  return fileTimeFromHostTime(hostTimeOfFileTime(
      uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime));
}

// What the console's handler shares with the run.
constexpr int kSignalHangUp = 1;
constexpr int kSignalInterrupt = 2;
// Atomic because Windows calls the handler on a thread of its own while the run goes on.
std::atomic<int> caughtSignal{0};
std::atomic<bool> holdingUnfinished{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  const int number =
      event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? kSignalInterrupt
                                                          : kSignalHangUp;
  // With nothing unfinished there is nothing to remove, so the process ends at once; Ctrl+C then
  // exits with kExitInterrupted + 2.
  if (!holdingUnfinished) ExitProcess(kExitInterrupted + number);
  // From here on the run has to notice the signal by asking signal(). For Ctrl+C the handler
  // returns TRUE, which keeps Windows from ending the process before the run has cleaned up.
  caughtSignal = number;
  if (number == kSignalHangUp) {
    // Windows ends the process when this returns: give the run a few
    // seconds to remove what it had not finished and return.
    for (int wait = 0; wait < 40 && holdingUnfinished; ++wait) Sleep(100);
    // Reached when the run lets go of its unfinished output, or after 40 waits of 100 ms, about 4
    // seconds, if it does not.
    ExitProcess(kExitInterrupted + number);
  }
  return TRUE;
}

}  // namespace

// The handler and its two flags belong to the process, not to this object, so all instances would
// share them.
StopSignals::StopSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int StopSignals::signal() const { return caughtSignal; }

void StopSignals::holdUnfinished(bool holding) { holdingUnfinished = holding; }

std::wstring widePath(std::string_view path) { return wideOf(nameAsUtf8(path)); }

std::string utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                          nullptr, 0, nullptr, nullptr);
  // The size covers the text alone, since its length was passed; std::string keeps its own
  // terminator.
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The common errors get fixed English texts, worded as on a POSIX system; the rest come from
// Windows in the system's language.
std::string windowsErrorText(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_TOO_LARGE:
      return "File too large";
    default:
      break;
  }
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of
  // &text and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, for which
  // no arguments are given here.
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = size > 0 ? utf8Of({text, size}) : "";
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break, which would break up the line they are
  // put into: "The handle is invalid.\r\n" becomes "The handle is invalid".
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' ||
          message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

namespace {

// Opens the regular file at `path` for reading, at most `maxBytes`
// bytes; INVALID_HANDLE_VALUE after setting *error.
HANDLE openRegularFile(const std::string& path, int64_t maxBytes,
                       HostFile* file, int64_t* size, std::string* error) {
  const std::wstring wide = widePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = windowsErrorText(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "not a regular file";
    return INVALID_HANDLE_VALUE;
  }
  // All sharing is granted, so a file that another program has open for writing can still be read
  // if that program shares it.
  const HANDLE handle = CreateFileW(
      wide.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = windowsErrorText(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  // A device (CON, NUL, a pipe) is refused without waiting on it.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info)) {
    *error = "not a regular file";
  } else {
    *size = static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 |
                                 info.nFileSizeLow);
    // A file of exactly maxBytes is accepted. Time and identity are filled in only on this path,
    // and the caller then owns the handle; the refusals fall through to the CloseHandle below.
    if (*size <= maxBytes) {
      file->time = fileTimeOf(info.ftLastWriteTime);
      file->identity = identityFrom(info);
      return handle;
    }
    *error = "larger than " + std::to_string(maxBytes) + " bytes";
  }
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool WindowsHost::readFile(const std::string& path, int64_t maxBytes,
                           HostFile* file, std::string* error) {
  int64_t size = 0;
  Handle handle(openRegularFile(path, maxBytes, file, &size, error));
  if (!handle.valid()) return false;
  // Room for the size found at opening saves growing the string in steps. readAll applies the
  // limit again, because the file may have grown since.
  file->bytes.reserve(static_cast<size_t>(size));
  return readAll(handle.get(), maxBytes, file, error);
}

bool WindowsHost::openFile(const std::string& path, int64_t maxBytes,
                           HostFile* file, int64_t* size,
                           std::unique_ptr<File>* stream, std::string* error) {
  const HANDLE handle = openRegularFile(path, maxBytes, file, size, error);
  if (handle == INVALID_HANDLE_VALUE) return false;
  *stream = std::make_unique<File>(windowsFileHandle(handle, path),
                                   OpenMode::kRead, Translation::kBinary,
                                   kStreamBufferSize);
  return true;
}

bool WindowsHost::readStandardInput(int64_t maxBytes, HostFile* file,
                                    std::string* error) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION info;
  // Input redirected from a file has that file's time and identity. A pipe or the keyboard has
  // neither and gets the present time and an empty identity. The handle belongs to the process and
  // is not closed.
  if (input != nullptr && input != INVALID_HANDLE_VALUE &&
      GetFileType(input) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(input, &info)) {
    file->time = fileTimeOf(info.ftLastWriteTime);
    file->identity = identityFrom(info);
  } else {
    file->time = fileTimeFromHostTime(std::time(nullptr));
    file->identity = {};
  }
  return readAll(input, maxBytes, file, error);
}

// Lets callers see that two differently written paths, say "a.txt" and ".\A.TXT", are one file.
// There is no identity when nothing is there or it cannot be opened.
std::optional<FileIdentity> WindowsHost::identityOf(const std::string& path) {
  // Neither read nor written: backup semantics opens a directory too, and a
  // link is taken for itself.
  Handle handle(CreateFileW(
      widePath(path).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) {
    return std::nullopt;
  }
  return identityFrom(info);
}

bool WindowsHost::isDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsHost::isRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

IoStatus WindowsHost::listDirectory(const std::string& path,
                                    std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW(widePath(joinHostPath(PathStyle::kWindows, path, "*")).c_str(),
                     &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Directories normally list at least "." and "..", but the root of a drive has neither, so an
    // empty one finds nothing at all.
    if (error == ERROR_FILE_NOT_FOUND) return IoStatus::success();  // empty
    return IoStatus::failure(
        error == ERROR_PATH_NOT_FOUND ? IoCode::kNotFound : IoCode::kError,
        path + ": " + windowsErrorText(error));
  }
  // The search has delivered its first entry already, so the body runs before FindNextFileW is
  // asked.
  do {
    const std::string name = utf8Of(found.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Sorted by bytes, since the order Windows gives depends on the file system: "B.txt" comes
  // before "a.txt".
  std::sort(names->begin(), names->end());
  return IoStatus::success();
}

std::unique_ptr<FileSystem> WindowsHost::openDirectory(
    const std::string& directory) {
  return std::make_unique<WindowsFileSystem>(directory);
}

int WindowsHost::processId() { return static_cast<int>(GetCurrentProcessId()); }

std::vector<std::string> windowsArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program's name. The wide command line is split rather than the
  // narrow argv, which could not hold names outside the code page.
  for (int i = 1; wide != nullptr && i < count; ++i) {
    arguments.push_back(utf8Of(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

bool windowsCurrentDirectory(std::string* directory) {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return false;
  std::wstring wide(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, wide.data());
  if (length == 0 || length >= size) return false;
  wide.resize(length);
  *directory = utf8Of(wide);
  return true;
}

bool isConsole(unsigned long standardHandle) {
  DWORD mode = 0;
  // The mode can be read only from a console, so output sent to a file or pipe gives false.
  return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

void WindowsConsole::write(std::string_view text) {
  const HANDLE handle = GetStdHandle(standardHandle_);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  // A console takes UTF-16, which shows the text properly whatever its code page; a file or pipe
  // gets the bytes unchanged below.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = wideOf(nameAsUtf8(text));
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace kolvex::tool
