// Whether a given user may read, write or search a host path, from the
// path's owner, group and mode bits: the check runs as root or as the
// sysop, on behalf of the user the BBS runs kolvex as.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_USER_ACCESS_H_
#define KOLVEX_TOOLS_KOLVEXCTL_USER_ACCESS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex::ctl {

struct UserIdentity {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // the primary group among them
};

// The user of that name from the password database, with his groups;
// none (and *error says why) when there is none.
std::optional<UserIdentity> findUserByName(std::string_view name,
                                           std::string* error);
// The same by user id; the name is the number when the id has no entry.
UserIdentity findUserById(uid_t uid);

enum class Need {
  kReadFile,        // r on the file
  kWriteFile,       // w on the file
  kUseDirectory,    // r and x: list it and reach what is in it
  kWriteDirectory,  // w and x: create, rename and remove files in it
};

// Why `user` cannot do `need` on the existing host path: empty when he
// can. Every directory on the way must let him search it (x). Root may do
// anything but write on a read-only file system. ACLs are not read.
std::string accessProblem(const UserIdentity& user, const std::string& hostPath,
                          Need need);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_USER_ACCESS_H_
