/*
 * Decides from stat data whether a given user could use a path, without switching to that user. A
 * lookup by name or id fills a UserIdentity with the uid and the full group list. accessProblem
 * then makes the path absolute, checks search permission on the directories above it, and checks
 * the mode bits of the path itself. Writes are finally checked against the mount flags. The first
 * obstacle found is returned as a sentence, and an empty string means there is none.
 */
#include "tools/kolvexctl/user_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kolvex::ctl {

namespace {

UserIdentity identityOf(const passwd& entry) {
  UserIdentity user;
  user.name = entry.pw_name;
  user.uid = entry.pw_uid;
  user.gid = entry.pw_gid;
  int count = 16;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // getgrouplist returns -1 when the array is too small, so the array grows and the call repeats.
  // On success count holds the number of groups stored, which the resize below trims to.
  while (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count) + 16);
    count = static_cast<int>(groups.size());
  }
  groups.resize(static_cast<size_t>(count));
  user.groups = groups;
  // permits looks only at groups, not at gid, so the primary group has to be in the list.
  if (std::find(groups.begin(), groups.end(), entry.pw_gid) == groups.end()) {
    user.groups.push_back(entry.pw_gid);
  }
  return user;
}

std::string userName(uid_t uid) {
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  // Any failure, including an entry too large for the buffer, falls back to the number, so a
  // message can still be built.
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  group entry;
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

// "owner root, group bbs, mode 0750"
std::string ownership(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o",
                static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + userName(info.st_uid) + ", group " +
         groupName(info.st_gid) + ", mode " + mode;
}

// The mode bit of the class `user` falls in: owner, else group, else other.
// `shift` picks read (2), write (1) or search (0).
bool permits(const UserIdentity& user, const struct stat& info, int shift) {
  if (user.uid == 0) {
    // Root skips the class bits. Only executing a non-directory (shift 0) still needs at least one
    // x bit set.
    return shift != 0 || S_ISDIR(info.st_mode) || (info.st_mode & 0111) != 0;
  }
  // Exactly one class counts, even if a later one would allow more: an owner facing mode 0077 is
  // refused. For a group member asking to write with 0750, the shift is 3 + 1 and the bit found is
  // 0.
  int classShift = 0;  // other
  if (info.st_uid == user.uid) {
    classShift = 6;
  } else if (std::find(user.groups.begin(), user.groups.end(), info.st_gid) !=
             user.groups.end()) {
    classShift = 3;
  }
  return (info.st_mode >> (classShift + shift)) & 1;
}

bool onReadOnlyFileSystem(const std::string& path) {
  struct statvfs info;
  return statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

std::string absolute(const std::string& path) {
  // searchProblem walks the path from its slashes, so a relative path needs the working directory
  // in front for its parents to be checked.
  if (path.starts_with('/')) return path;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return path;
  return std::string(buffer) + "/" + path;
}

// Every directory above `path` must let the user search it.
std::string searchProblem(const UserIdentity& user, const std::string& path) {
  // Starting at index 1 skips the leading slash; "/a/b/c" yields "/a" and "/a/b". The last
  // component is left to accessProblem, and "/" is checked after the loop.
  for (size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    const std::string directory = path.substr(0, end);
    struct stat info;
    // A directory that can't be examined is passed over here; the stat of the whole path in
    // accessProblem reports the failure.
    if (stat(directory.c_str(), &info) != 0) continue;
    if (!permits(user, info, 0)) {
      return "the user " + user.name + " cannot enter " + directory + " (" +
             ownership(info) + ")";
    }
  }
  struct stat root;
  if (stat("/", &root) == 0 && !permits(user, root, 0)) {
    return "the user " + user.name + " cannot enter / (" + ownership(root) +
           ")";
  }
  return {};
}

}  // namespace

std::optional<UserIdentity> findUserByName(std::string_view name,
                                           std::string* error) {
  const std::string wanted(name);
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const int result =
      getpwnam_r(wanted.c_str(), &entry, buffer.data(), buffer.size(), &found);
  // getpwnam_r returns its error number directly instead of through errno. Zero with a null result
  // means that no entry matches, so no reason is appended.
  if (result != 0 || found == nullptr) {
    *error = "no user " + wanted +
             (result != 0 ? std::string(": ") + std::strerror(result)
                          : std::string());
    return std::nullopt;
  }
  return identityOf(*found);
}

UserIdentity findUserById(uid_t uid) {
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return identityOf(*found);
  }
  // Without an entry groups stays empty, so the default gid 0 grants nothing and only the owner
  // and other classes can apply.
  UserIdentity user;
  user.name = std::to_string(uid);
  user.uid = uid;
  return user;
}

std::string accessProblem(const UserIdentity& user, const std::string& hostPath,
                          Need need) {
  const std::string path = absolute(hostPath);
  // Parents come first, so a closed directory is named before anything is said about the path
  // inside it.
  std::string problem = searchProblem(user, path);
  if (!problem.empty()) return problem;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return path + ": " + std::strerror(errno);
  }
  const bool writes = need == Need::kWriteFile || need == Need::kWriteDirectory;
  const char* what = "";
  bool allowed = true;
  switch (need) {
    case Need::kReadFile:
      allowed = permits(user, info, 2);
      what = "read";
      break;
    case Need::kWriteFile:
      allowed = permits(user, info, 1);
      what = "write";
      break;
    case Need::kUseDirectory:
      allowed = permits(user, info, 2) && permits(user, info, 0);
      what = "list";
      break;
    case Need::kWriteDirectory:
      allowed = permits(user, info, 1) && permits(user, info, 0);
      what = "write in";
      break;
  }
  if (!allowed) {
    return "the user " + user.name + " cannot " + what + " " + path + " (" +
           ownership(info) + ")";
  }
  // Mode bits don't show a read-only mount, and root passes permits for writes, so this check
  // applies to root too.
  if (writes && onReadOnlyFileSystem(path)) {
    return path + " is on a read-only file system";
  }
  return {};
}

}  // namespace kolvex::ctl
