/*
 * Gives tests real directories and files on the host. Failures to create or write are recorded as
 * non-fatal test failures, so the test goes on after them, while the reading helpers quietly
 * return an empty result. TempDir owns its directory from construction to destruction, and an
 * empty path means that it has none.
 */
#include "testing/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace kolvex::testing {

namespace {

#ifndef _WIN32
// $TMPDIR when it is set and holds no '.', else /tmp: names in these
// directories are cut at their first '.'.
std::string temporaryBase() {
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0' ||
      std::string_view(base).find('.') != std::string_view::npos) {
    return "/tmp";
  }
  return base;
}
#endif

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
  // Windows has no mkdtemp: a random name, taken when it is free.
  std::error_code error;
  const std::string base = std::filesystem::temp_directory_path(error).string();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        base + "\\kolvex-" + std::to_string(random() % 1000000000);
    // False means either that the name is taken or that creation failed; both lead to another
    // random name, up to 100 times.
    if (std::filesystem::create_directory(path, error)) {
      path_ = path;
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary directory in " << base;
#else
  // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
  // holds the real name.
  std::string pattern = temporaryBase() + "/kolvex-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory " << pattern;
    return;
  }
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  // Nothing was created, so there is nothing to remove.
  if (path_.empty()) return;
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::at(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void writeFile(const std::string& path, std::string_view content) {
  const std::filesystem::path parent =
      std::filesystem::path(path).parent_path();
  std::error_code error;
  // An error here is not checked, because the fopen below then fails and reports it.
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot create " << path;
    return;
  }
  const bool written =
      std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // fclose comes first so that the file is closed even after a short write; buffered data may also
  // fail only at this point.
  if (std::fclose(file) != 0 || !written)
    ADD_FAILURE() << "cannot write " << path;
}

// A missing file and an empty one give the same result; fileExists tells them apart.
std::string readFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string content;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    content.append(buffer, n);
  }
  std::fclose(file);
  return content;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string listNames(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing directory sets the error at once and ends the loop; an error midway keeps the names
  // read so far.
  for (std::filesystem::directory_iterator it(directory, error), end;
       !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined.push_back(' ');
    joined += name;
  }
  return joined;
}

// A directory that already exists is no error.
void makeDirectory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    ADD_FAILURE() << "cannot create directory " << path << ": "
                  << error.message();
}

// A CR already present is kept, so "a\r\n" becomes "a\r\r\n".
std::string crLf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace kolvex::testing
