/*
 * Cuts DOS paths by plain text rules, without asking a file system. The cutters return views into
 * the caller's text, which must outlive the result; the functions that change or split text return
 * copies. A drive prefix matters only to splitDosPath: elsewhere the colon is an ordinary
 * character.
 */
#include "platform/dos_path.h"

namespace kolvex {

namespace {

// Range tests on ASCII letters, so the locale plays no part and bytes above 0x7F pass unchanged.
char upperChar(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool isDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string_view fileNamePart(std::string_view path) {
  const size_t separator = lastSeparator(path);
  return separator == std::string_view::npos ? path
                                             : path.substr(separator + 1);
}

std::string_view directoryPart(std::string_view path) {
  const size_t separator = lastSeparator(path);
  return separator == std::string_view::npos ? std::string_view()
                                             : path.substr(0, separator + 1);
}

std::string_view cutAtFirstDot(std::string_view text) {
  return text.substr(0, text.find('.'));
}

std::string_view fromFirstDot(std::string_view text) {
  const size_t dot = text.find('.');
  return dot == std::string_view::npos ? std::string_view() : text.substr(dot);
}

std::string_view fromLastDot(std::string_view text) {
  const size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : text.substr(dot);
}

std::string_view cutAtLastDot(std::string_view text) {
  return text.substr(0, text.rfind('.'));
}

std::string withoutExtension(std::string_view path) {
  // The directory is split off first: in "/x/st.d/NAME.P01" the dot of "st.d" is not looked at,
  // and the result is "/x/st.d/NAME".
  return std::string(directoryPart(path)) +
         std::string(cutAtFirstDot(fileNamePart(path)));
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperChar(c);
  return result;
}

std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowerChar(c);
  return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  }
  return true;
}

SplitPath splitDosPath(std::string_view path) {
  SplitPath split;
  // A drive names a whole disk: what follows it is taken from the root.
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) {
    path.remove_prefix(2);
    split.absolute = true;
  }
  if (!path.empty() && isSeparator(path[0])) split.absolute = true;
  while (!path.empty()) {
    size_t end = path.find_first_of("\\/");
    if (end == std::string_view::npos) end = path.size();
    // end is 0 at a leading or doubled separator: nothing is stored, but the separator is still
    // removed below. "." and ".." are kept as components.
    if (end > 0) split.components.emplace_back(path.substr(0, end));
    // Skips the separator too, except after the last component, where end + 1 would run past the
    // text.
    path.remove_prefix(end < path.size() ? end + 1 : end);
  }
  return split;
}

}  // namespace kolvex
