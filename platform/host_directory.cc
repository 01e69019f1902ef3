/*
 * Gathers a host directory's entry names in one opendir and readdir pass, then sorts them, because
 * readdir promises no order.
 */
#include "platform/host_directory.h"

#include <dirent.h>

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
  // RealFileSystem searches held listings with binary_search and lower_bound, which need this
  // order; capitals come before small letters.
  std::sort(names->begin(), names->end());
  return IoStatus::success();
}

}  // namespace kolvex
