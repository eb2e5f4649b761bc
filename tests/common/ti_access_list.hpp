// ti_access_list.hpp: an access-list entry that lets another user write
// in a folder (or, from its default list, in what is made in it), set
// through the system's extended attributes directly (no access-list
// library or tool needed).
//
//   std::string const failure = tiacl::letWrite(folder, uid);
//   if (failure == "unsupported") ...  // the file system keeps none
#ifndef TESTS_COMMON_TI_ACCESS_LIST_HPP
#define TESTS_COMMON_TI_ACCESS_LIST_HPP

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace tiacl {

// Gives the folder `path` the access list "user::rwx, user:<uid>:rwx,
// group::r-x, mask::rwx, other::r-x" (its mode's other bits stay as they
// are): "", "unsupported" when the file system keeps no access lists, or
// the failure. Layout: version 2, then entries of tag, permissions (two
// bytes each) and id (four), little-endian.
// `list`: the attribute set, the folder's access list or (`letWriteIn`)
// its default one, which what is made in the folder inherits.
inline std::string letWrite(std::string const& path, uid_t uid,
                            char const* list = "system.posix_acl_access") {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "cannot look at " + path;
  unsigned const other = st.st_mode & 07;
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  } const entries[] = {{0x01, 07, 0xFFFFFFFFu},
                       {0x02, 07, static_cast<uint32_t>(uid)},
                       {0x04, 05, 0xFFFFFFFFu},
                       {0x10, 07, 0xFFFFFFFFu},
                       {0x20, static_cast<uint16_t>(other), 0xFFFFFFFFu}};
  std::string bytes;
  auto put = [&bytes](uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
      bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (Entry const& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  if (setxattr(path.c_str(), list, bytes.data(), bytes.size(), 0) == 0)
    return "";
  if (errno == ENOTSUP || errno == EOPNOTSUPP) return "unsupported";
  return "cannot set the access list of " + path + " (" +
         std::to_string(errno) + ")";
}

// The default list "user::rwx, user:<uid>:rwx, group::r-x, mask::rwx,
// other::<the folder's others' bits>" on the folder `path` (as
// "setfacl -d -m u:<uid>:rwx" leaves it): what is made in it afterwards
// lets that user write. Answers as letWrite.
inline std::string letWriteIn(std::string const& path, uid_t uid) {
  return letWrite(path, uid, "system.posix_acl_default");
}

// Whether the entry `path` has an access list or a default list.
inline bool hasList(std::string const& path) {
  char byte;
  return lgetxattr(path.c_str(), "system.posix_acl_access", &byte, 0) >= 0 ||
         lgetxattr(path.c_str(), "system.posix_acl_default", &byte, 0) >= 0;
}

}  // namespace tiacl

#endif  // TESTS_COMMON_TI_ACCESS_LIST_HPP
