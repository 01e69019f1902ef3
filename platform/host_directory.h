// The names in a directory of the host, for the few places that must look
// at every entry rather than resolve one name.
#ifndef KOLVEX_PLATFORM_HOST_DIRECTORY_H_
#define KOLVEX_PLATFORM_HOST_DIRECTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kolvex {

// Sets *names to the names of the entries of the host directory
// `hostPath` (files, directories and others; without "." and ".."), in
// byte order. On failure *names is empty and the status says why.
[[nodiscard]] IoStatus listHostDirectory(const std::string& hostPath,
                                         std::vector<std::string>* names);

// One entry of the host's file systems, whatever names lead to it.
struct HostFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const HostFileId&) const = default;
};

// Where a host path leads once every link on the way is followed: the
// entry, the directory that holds it, and its own name there.
struct HostFilePlace {
  HostFileId entry;
  HostFileId directory;
  std::string name;
};
// None when the path leads to no entry.
std::optional<HostFilePlace> locateHostFile(const std::string& hostPath);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_HOST_DIRECTORY_H_
