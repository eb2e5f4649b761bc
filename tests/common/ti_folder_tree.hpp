// ti_folder_tree.hpp: every entry below a folder (kind and mode, owner,
// inode and bytes) and the differences of two such pictures, for tests
// that show a refused call changed nothing of what others own.
#ifndef TESTS_COMMON_TI_FOLDER_TREE_HPP
#define TESTS_COMMON_TI_FOLDER_TREE_HPP

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "ti_test_util.hpp"

namespace titree {

// What an entry is: kind and mode, owner, inode and bytes.
struct Entry {
  mode_t mode;
  uid_t uid;
  gid_t gid;
  ino_t inode;
  std::string bytes;
  bool operator==(Entry const& o) const {
    return mode == o.mode && uid == o.uid && gid == o.gid &&
           inode == o.inode && bytes == o.bytes;
  }
};

// Every entry below `root` (links not followed), by its path below it.
inline std::map<std::string, Entry> treeOf(std::string const& root) {
  std::map<std::string, Entry> all;
  for (auto const& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    all[e.path().lexically_relative(root).string()] = {
        st.st_mode, st.st_uid, st.st_gid, st.st_ino,
        S_ISREG(st.st_mode) ? readFile(e.path().string()) : ""};
  }
  return all;
}

// The differences of two pictures, one word each ("" when none).
inline std::string changes(std::map<std::string, Entry> const& before,
                           std::map<std::string, Entry> const& after) {
  std::string out;
  for (auto const& [path, entry] : before) {
    auto const it = after.find(path);
    if (it == after.end()) out += " removed " + path;
    else if (!(it->second == entry)) out += " changed " + path;
  }
  for (auto const& [path, entry] : after)
    if (before.count(path) == 0) out += " made " + path;
  return out;
}

}  // namespace titree

#endif  // TESTS_COMMON_TI_FOLDER_TREE_HPP
