/*
 * Reads directories and file identities straight from POSIX calls. The listing drops the two dot
 * entries and sorts the rest; the locator follows all links first, then stats the entry and its
 * parent, so different names of one file give the same device and inode.
 */
#include "platform/host_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace kolvex {

IoStatus listHostDirectory(const std::string& hostPath,
                           std::vector<std::string>* names) {
  names->clear();
  DIR* listing = ::opendir(hostPath.c_str());
  if (listing == nullptr) {
    const IoCode code = errno == ENOENT ? IoCode::kNotFound : IoCode::kError;
    return IoStatus::failure(code, hostPath + ": " + std::strerror(errno));
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(listing);
  // readdir promises no order, so the sort makes the result repeatable.
  std::sort(names->begin(), names->end());
  return IoStatus::success();
}

namespace {

std::optional<HostFileId> idOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return HostFileId{static_cast<uint64_t>(info.st_dev),
                    static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<HostFilePlace> locateHostFile(const std::string& hostPath) {
  if (hostPath.empty()) return std::nullopt;
  char* resolved = ::realpath(hostPath.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  const std::string real(resolved);
  // realpath allocated this buffer with malloc; the string above already holds a copy.
  std::free(resolved);
  const size_t slash = real.rfind('/');
  // "/srv/a.txt" splits into "/srv" and "a.txt"; for "/a.txt" the slash is at 0 and substr would
  // give an empty path, hence "/".
  const std::string directory =
      slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
  const std::optional<HostFileId> entry = idOf(real);
  const std::optional<HostFileId> holder = idOf(directory);
  if (!entry || !holder) return std::nullopt;
  return HostFilePlace{*entry, *holder,
                       slash == std::string::npos ? real : real.substr(slash + 1)};
}

}  // namespace kolvex
