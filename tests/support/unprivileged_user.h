// The identity the permission tests take when they run as root, who may read and write any file:
// the tests and CI run as root, and a read-only or unreadable book only refuses an ordinary user.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>

namespace vbm::test {

struct UserIds {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user "nobody" with its own group; nothing when the system has no such user.
inline std::optional<UserIds> UnprivilegedUser() {
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return UserIds{entry->pw_uid, entry->pw_gid};
}

// Becomes that user for good, the supplementary groups dropped first (they could still grant
// access); for a child process only. True when it worked.
inline bool BecomeUser(const UserIds& ids) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(ids.gid) == 0 && ::setuid(ids.uid) == 0 && ::getuid() == ids.uid &&
         ::geteuid() == ids.uid;
}

}  // namespace vbm::test
