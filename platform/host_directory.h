// The names in a directory of the host, for the few places that must look
// at every entry rather than resolve one name.
#ifndef KOLVEX_PLATFORM_HOST_DIRECTORY_H_
#define KOLVEX_PLATFORM_HOST_DIRECTORY_H_

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kolvex {

// Sets *names to the names of the entries of the host directory
// `hostPath` (files, directories and others; without "." and ".."), in
// byte order. On failure *names is empty and the status says why.
[[nodiscard]] IoStatus listHostDirectory(const std::string& hostPath,
                                         std::vector<std::string>* names);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_HOST_DIRECTORY_H_
