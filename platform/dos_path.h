// Pieces of DOS paths as the rules of both programs cut them. Either kind of
// separator counts: '\' and '/' separate directories alike.
#ifndef KOLVEX_PLATFORM_DOS_PATH_H_
#define KOLVEX_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Position of the last '\' or '/', or npos.
size_t lastSeparator(std::string_view path);
// The text after the last separator; the whole path when it has none.
std::string_view fileNamePart(std::string_view path);
// The text up to and including the last separator; empty when it has none.
std::string_view directoryPart(std::string_view path);
// The text before the first '.'; the whole text when it has none.
std::string_view cutAtFirstDot(std::string_view text);
// The text from the first '.' on; empty when it has none.
std::string_view fromFirstDot(std::string_view text);
// The text from the last '.' on; empty when it has none.
std::string_view fromLastDot(std::string_view text);
// The text before the last '.'; the whole text when it has none.
std::string_view cutAtLastDot(std::string_view text);
// The path with its file name (never a directory) cut at the first '.'.
std::string withoutExtension(std::string_view path);

// ASCII case conversion; other bytes stay.
std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// A DOS path as the host resolves it: the drive dropped, split at both
// separators. `absolute` when it began with a drive or a separator: what
// follows a drive is taken from the root.
// Empty components (doubled separators) are dropped.
struct SplitPath {
  bool absolute = false;
  std::vector<std::string> components;
};
SplitPath splitDosPath(std::string_view path);

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_DOS_PATH_H_
