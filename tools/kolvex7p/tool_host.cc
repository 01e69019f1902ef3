/*
 * Splits and joins host paths by their text alone, without asking the file system. nameStart finds
 * where the file name begins, and hostFileName and hostDirectoryOf both cut there; the path style
 * decides whether backslashes and drive letters count.
 */
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

namespace {

bool hasDrive(PathStyle style, std::string_view path) {
  if (style != PathStyle::kWindows || path.size() < 2 || path[1] != ':') {
    return false;
  }
  const char letter = path[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Where the file name of `path` starts.
size_t nameStart(PathStyle style, std::string_view path) {
  size_t start = hasDrive(style, path) ? 2 : 0;
  for (size_t i = start; i < path.size(); ++i) {
    if (isHostSeparator(style, path[i])) start = i + 1;
  }
  return start;
}

}  // namespace

bool isHostSeparator(PathStyle style, char c) {
  return c == '/' || (style == PathStyle::kWindows && c == '\\');
}

char hostSeparator(PathStyle style) {
  return style == PathStyle::kWindows ? '\\' : '/';
}

bool isAbsoluteHostPath(PathStyle style, std::string_view path) {
  return (!path.empty() && isHostSeparator(style, path[0])) ||
         hasDrive(style, path);
}

// In Windows style "C:x" and "\x" count as absolute and come back unchanged. A current directory
// of "/" gives "/x", not "//x".
std::string joinHostPath(PathStyle style, const std::string& current,
                         const std::string& path) {
  if (isAbsoluteHostPath(style, path)) return path;
  if (!current.empty() && isHostSeparator(style, current.back())) {
    return current + path;
  }
  return current + hostSeparator(style) + path;
}

std::string hostFileName(PathStyle style, const std::string& path) {
  return path.substr(nameStart(style, path));
}

// For "C:\a\x", start is 5 and root is 2; 5 is past root + 1, so the result is "C:\a". For "/x",
// start is 1, and the cut keeps "/".
std::string hostDirectoryOf(PathStyle style, const std::string& path) {
  const size_t start = nameStart(style, path);
  if (start == 0) return "";
  const size_t root = hasDrive(style, path) ? 2 : 0;
  // "/x", "C:\x" and "C:x" keep their root; "a/b" loses its last separator.
  if (start <= root + 1) return path.substr(0, start);
  return path.substr(0, start - 1);
}

}  // namespace kolvex::tool
