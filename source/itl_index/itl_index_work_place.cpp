// itl_index_work_place.cpp: the writers of an index and the folders of
// its working directory they may work in (see itl_index_work_place.hpp).
#include "itl_index_work_place.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/voz_enginefolder.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_files.h"

#define ITL_WP_SOURCE ITL_SOURCE("source/itl_index/itl_index_work_place")

namespace {

// Mode bits that let a class of users write in a folder (making,
// renaming and removing its entries takes writing and searching).
constexpr mode_t kGroupWrites = S_IWGRP | S_IXGRP;
constexpr mode_t kOthersWrite = S_IWOTH | S_IXOTH;

bool has(mode_t mode, mode_t bits) { return (mode & bits) == bits; }

// Whether the user `uid` is a member of the group `gid`, as the system's
// accounts say: a user without an account belongs to no group here.
bool memberOf(uid_t uid, gid_t gid) {
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr)
    return false;
  if (pw.pw_gid == gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  for (int attempt = 0; attempt < 4; ++attempt) {
    int n = count;
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) >= 0) {
      groups.resize(static_cast<size_t>(n));
      return std::find(groups.begin(), groups.end(), gid) != groups.end();
    }
    count = n > count ? n : count * 2;
    groups.resize(static_cast<size_t>(count));
  }
  return false;
}

// "TMP_" and the name of the index as a folder of its own carries it.
constexpr size_t kOwnFolderNameBytes =
    255 - (sizeof ITL_INDEX_WORK_FOLDER_PREFIX - 1) -
    (sizeof ITL_INDEX_OWN_WORK_FOLDER_SEPARATOR - 1) -
    ITL_INDEX_OWN_WORK_FOLDER_DIGITS;

std::string ownFolderPrefix(char const* name) {
  return std::string(ITL_INDEX_WORK_FOLDER_PREFIX) +
         itlWorkNameOf(name, kOwnFolderNameBytes) +
         ITL_INDEX_OWN_WORK_FOLDER_SEPARATOR;
}

// New names a folder of its own tries when the one it drew is taken.
constexpr int kOwnFolderDraws = 100;

// The access list of a folder, as the system keeps it in the extended
// attribute "system.posix_acl_access" (all integers little-endian):
//   off   size  field
//     0      4  version, 2
//     4   8 * n entries: tag (2), permissions (2), user or group id (4)
// Tags: 0x01 the owner, 0x02 a named user, 0x04 the owning group, 0x08 a
// named group, 0x10 the mask, 0x20 others. Permissions: 4 read, 2 write,
// 1 search. The mask limits the named entries and the owning group's.
// A folder's default list, "system.posix_acl_default", has the same
// layout: the list each entry made in it starts with (its owning-group
// entry the new entry's group's, its others' entry everybody's).
char const kAclAccess[] = "system.posix_acl_access";
char const kAclDefault[] = "system.posix_acl_default";
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclUser = 0x02;
constexpr uint16_t kAclOwningGroup = 0x04;
constexpr uint16_t kAclGroup = 0x08;
constexpr uint16_t kAclMask = 0x10;
constexpr uint16_t kAclOthers = 0x20;
constexpr uint16_t kAclWriteSearch = 0x02 | 0x01;

uint32_t littleEndian(unsigned char const* at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | at[i];
  return value;
}

// Whether the folder is sticky and root's or this process's user's: only
// they, and an entry's owner, may rename or remove its entries.
bool stickyOfRootOrMine(struct stat const& st) {
  return (st.st_mode & S_ISVTX) != 0 &&
         (st.st_uid == 0 || voz_OwnedByMe(st.st_uid));
}

}  // namespace

ItlClWorkPlace::ItlClWorkPlace(std::string const& indexDirectory,
                               std::string const& base)
    : iv_strIndexDirectory(indexDirectory), iv_strBase(base) {}

namespace {

// stat of the folder `path` into *st, once (`*looked`): whether a folder
// is there (a look that fails leaves it unknown).
bool lookAtFolder(std::string const& path, bool* looked, bool* known,
                  struct stat* st) {
  if (!*looked) {
    *looked = true;
    *known = !path.empty() &&
             itlLook(path.c_str(), true, st) == ItlEnLook_There &&
             S_ISDIR(st->st_mode);
  }
  return *known;
}

}  // namespace

// The looks are made at their first need: a search of a folder of this
// process's user that nobody else may write in needs neither.
void ItlClWorkPlace::lookAtIndex() const {
  lookAtFolder(iv_strIndexDirectory, &iv_bIndexLooked, &iv_bIndexKnown,
               &iv_stIndex);
}

void ItlClWorkPlace::lookAtBase() const {
  lookAtFolder(iv_strBase, &iv_bBaseLooked, &iv_bBaseKnown, &iv_stBase);
}

bool itlIsPrivateFolder(struct stat const& st) {
  return S_ISDIR(st.st_mode) && voz_OwnedByMe(st.st_uid) &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string itlFolderHolding(std::string const& path) {
  size_t const slash = path.rfind('/');
  return slash == std::string::npos ? "."
         : slash == 0              ? "/"
                                   : path.substr(0, slash);
}

bool ItlClWorkPlace::writer(uid_t uid) const {
  if (uid == 0 || voz_OwnedByMe(uid)) return true;
  lookAtIndex();
  if (!iv_bIndexKnown) return false;
  if (uid == iv_stIndex.st_uid) return true;
  if ((iv_stIndex.st_mode & S_ISVTX) != 0) return false;
  if (has(iv_stIndex.st_mode, kOthersWrite)) return true;
  return has(iv_stIndex.st_mode, kGroupWrites) &&
         memberOf(uid, iv_stIndex.st_gid);
}

gid_t ItlClWorkPlace::newEntryGroup() const {
  lookAtBase();
  return iv_bBaseKnown && (iv_stBase.st_mode & S_ISGID) != 0
             ? iv_stBase.st_gid
             : getegid();
}

bool ItlClWorkPlace::groupWrites(gid_t gid) const {
  lookAtIndex();
  if (!iv_bIndexKnown || (iv_stIndex.st_mode & S_ISVTX) != 0) return false;
  return has(iv_stIndex.st_mode, kOthersWrite) ||
         (has(iv_stIndex.st_mode, kGroupWrites) && gid == iv_stIndex.st_gid);
}

bool ItlClWorkPlace::othersWrite() const {
  lookAtIndex();
  return iv_bIndexKnown && (iv_stIndex.st_mode & S_ISVTX) == 0 &&
         has(iv_stIndex.st_mode, kOthersWrite);
}

bool ItlClWorkPlace::othersMayChange(struct stat const& st) const {
  if ((st.st_mode & S_IWGRP) != 0 && !groupWrites(st.st_gid)) return true;
  return (st.st_mode & S_IWOTH) != 0 && !othersWrite();
}

bool ItlClWorkPlace::changedByWritersOnly(struct stat const& st) const {
  return writer(st.st_uid) && !othersMayChange(st);
}

bool ItlClWorkPlace::listLetsOthersWrite(char const* list, char const* path,
                                         int fd) const {
  std::array<unsigned char, 4 + 8 * 64> bytes;
  ssize_t const n =
      path != nullptr ? lgetxattr(path, list, bytes.data(), bytes.size())
                      : fgetxattr(fd, list, bytes.data(), bytes.size());
  if (n < 0)
    return !(errno == ENODATA || errno == ENOTSUP || errno == ENOSYS);
  size_t const size = static_cast<size_t>(n);
  if (size < 4 || (size - 4) % 8 != 0 ||
      littleEndian(bytes.data(), 4) != kAclVersion)
    return true;
  bool const inherited = list == kAclDefault;
  uint16_t mask = 07;
  for (size_t at = 4; at < size; at += 8)
    if (littleEndian(bytes.data() + at, 2) == kAclMask)
      mask = static_cast<uint16_t>(littleEndian(bytes.data() + at + 2, 2));
  for (size_t at = 4; at < size; at += 8) {
    uint16_t const tag =
        static_cast<uint16_t>(littleEndian(bytes.data() + at, 2));
    uint16_t perm = static_cast<uint16_t>(littleEndian(bytes.data() + at + 2, 2));
    if (tag != kAclOthers) perm &= mask;
    uint32_t const id = littleEndian(bytes.data() + at + 4, 4);
    if ((perm & kAclWriteSearch) != kAclWriteSearch) continue;
    if (tag == kAclUser && !writer(static_cast<uid_t>(id))) return true;
    if (tag == kAclGroup && !groupWrites(static_cast<gid_t>(id))) return true;
    // The mode of a folder shows its own owning group's and others'
    // rights; a default list gives them to what is made in it.
    if (inherited && tag == kAclOwningGroup && !groupWrites(newEntryGroup()))
      return true;
    if (inherited && tag == kAclOthers && !othersWrite()) return true;
  }
  return false;
}

bool ItlClWorkPlace::aclLetsOthersWrite(char const* path, int fd) const {
  return listLetsOthersWrite(kAclAccess, path, fd) ||
         listLetsOthersWrite(kAclDefault, path, fd);
}

int itlDefaultGroupRights(char const* path) {
  std::array<unsigned char, 4 + 8 * 64> bytes;
  ssize_t const n = lgetxattr(path, kAclDefault, bytes.data(), bytes.size());
  if (n < 0 && (errno == ENODATA || errno == ENOTSUP || errno == ENOSYS))
    return -1;
  if (n < 4 || (n - 4) % 8 != 0) return 0;
  uint16_t mask = 07, group = 0;
  for (size_t at = 4; at < static_cast<size_t>(n); at += 8) {
    uint16_t const tag =
        static_cast<uint16_t>(littleEndian(bytes.data() + at, 2));
    uint16_t const perm =
        static_cast<uint16_t>(littleEndian(bytes.data() + at + 2, 2) & 07);
    if (tag == kAclMask) mask = perm;
    if (tag == kAclOwningGroup) group = perm;
  }
  return (group & mask) << 3;
}

bool itlDropAccessLists(int fd) {
  for (char const* list : {kAclAccess, kAclDefault})
    if (fremovexattr(fd, list) != 0 && errno != ENODATA &&
        errno != ENOTSUP && errno != ENOSYS)
      return false;
  return true;
}

bool ItlClWorkPlace::closed() const {
  if (iv_iClosed < 0) {
    lookAtBase();
    iv_iClosed = iv_bBaseKnown && changedByWritersOnly(iv_stBase) &&
                         !aclLetsOthersWrite(iv_strBase.c_str())
                     ? 1
                     : 0;
  }
  return iv_iClosed == 1;
}

std::string ItlClWorkPlace::aboveWhy(std::string const& path,
                                     struct stat const& st) const {
  if (!S_ISDIR(st.st_mode)) return path + " is no folder";
  if (st.st_uid != 0 && !voz_OwnedByMe(st.st_uid))
    return path + " belongs to user " +
           std::to_string(st.st_uid) +
           ", who may rename what lies in it";
  if ((st.st_mode & S_ISVTX) != 0) return "";
  if (othersMayChange(st))
    return path +
           " may be written in by users who do not write the index";
  if (listLetsOthersWrite(kAclAccess, path.c_str(), -1))
    return path +
           " has an access list that lets users who do not write the "
           "index write in it";
  return "";
}

bool ItlClWorkPlace::judgeKeeps() const {
  lookAtBase();
  if (!iv_bBaseKnown) {
    iv_strWhy = iv_strBase + " cannot be looked at";
    return false;
  }
  if (!closed() && !stickyOfRootOrMine(iv_stBase)) {
    iv_strWhy =
        changedByWritersOnly(iv_stBase) &&
                !listLetsOthersWrite(kAclAccess, iv_strBase.c_str(), -1)
            ? iv_strBase +
                  " has a default access list that lets users who do not "
                  "write the index write in what is made in it (setfacl -k)"
            : iv_strBase +
                  " lets users who do not write the index rename what lies "
                  "in it (give it the sticky bit, owned by root or you)";
    return false;
  }
  // The path walked as the kernel resolves it: every folder a name of it
  // is looked up in (the folder holding a link decides who may replace
  // the link; the link's owner may point it elsewhere in a sticky one).
  std::vector<std::string> folders;
  if (!walk(&folders)) return false;
  for (std::string const& above : folders) {
    struct stat st;
    if (stat(above.c_str(), &st) != 0) {
      iv_strWhy = above + " cannot be looked at";
      return false;
    }
    iv_strWhy = aboveWhy(above, st);
    if (!iv_strWhy.empty()) return false;
  }
  return true;
}

namespace {

// The components of `path` ("" and "." left out), first to last.
std::vector<std::string> componentsOf(std::string const& path) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t const slash = std::min(path.find('/', at), path.size());
    std::string const part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  return parts;
}

// The kernel's limit of links followed in one path (ELOOP past it).
constexpr int kMostLinks = 40;

}  // namespace

bool ItlClWorkPlace::walk(std::vector<std::string>* folders) const {
  std::string absolute = iv_strBase;
  if (absolute.empty() || absolute[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) {
      iv_strWhy = iv_strBase + " cannot be resolved";
      return false;
    }
    absolute = std::string(here) + "/" + absolute;
  }
  std::vector<std::string> left = componentsOf(absolute);
  std::reverse(left.begin(), left.end());  // the next one last
  std::string at = "/";
  int links = 0;
  while (!left.empty()) {
    std::string const part = left.back();
    left.pop_back();
    if (part == "..") {
      at = itlFolderHolding(at);
      continue;
    }
    if (std::find(folders->begin(), folders->end(), at) == folders->end())
      folders->push_back(at);
    std::string const path = (at == "/" ? "" : at) + "/" + part;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      iv_strWhy = path + " cannot be looked at";
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      at = path;
      continue;
    }
    // A link only root or this process's user may point elsewhere.
    if (st.st_uid != 0 && !voz_OwnedByMe(st.st_uid)) {
      iv_strWhy = path + " is a link of user " + std::to_string(st.st_uid) +
                  ", who may point it elsewhere";
      return false;
    }
    std::vector<char> target(PATH_MAX + 1);
    ssize_t const n = readlink(path.c_str(), target.data(), PATH_MAX);
    if (n <= 0 || ++links > kMostLinks) {
      iv_strWhy = iv_strBase + " cannot be resolved";
      return false;
    }
    std::string const to(target.data(), static_cast<size_t>(n));
    if (to[0] == '/') at = "/";
    std::vector<std::string> const more = componentsOf(to);
    left.insert(left.end(), more.rbegin(), more.rend());
  }
  return true;
}

bool ItlClWorkPlace::keeps() const {
  if (iv_iKeeps < 0) iv_iKeeps = judgeKeeps() ? 1 : 0;
  return iv_iKeeps == 1;
}

std::string const& ItlClWorkPlace::whyNotKept() const {
  keeps();
  return iv_strWhy;
}

bool ItlClWorkPlace::mayWrite() const {
  lookAtBase();
  return iv_bBaseKnown &&
         faccessat(AT_FDCWD, iv_strBase.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool ItlClWorkPlace::trusts(struct stat const& st) const {
  if (!S_ISDIR(st.st_mode) || othersMayChange(st)) return false;
  return writer(st.st_uid) || closed();
}

ItlEnWorkFolderUse ItlClWorkPlace::use(std::string const& path) const {
  struct stat st;
  ItlEnLook const found = itlLook(path.c_str(), false, &st);
  if (found == ItlEnLook_Absent) return ItlEnWorkFolderUse::Missing;
  if (found == ItlEnLook_Failed) return ItlEnWorkFolderUse::Unusable;
  if (!S_ISDIR(st.st_mode))
    return voz_OwnedByMe(st.st_uid) ? ItlEnWorkFolderUse::Foreign
                                    : ItlEnWorkFolderUse::Others;
  if (!trusts(st) || aclLetsOthersWrite(path.c_str()))
    return ItlEnWorkFolderUse::Others;
  return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0
             ? ItlEnWorkFolderUse::Usable
             : ItlEnWorkFolderUse::Unusable;
}

std::string itlWorkNameOf(char const* name, size_t bytes) {
  std::string text = name != nullptr ? name : "";
  if (text.size() > bytes) text.resize(bytes);
  return text;
}

bool itlIsOwnWorkFolderName(std::string const& entry, char const* name) {
  std::string const prefix = ownFolderPrefix(name);
  if (entry.size() != prefix.size() + ITL_INDEX_OWN_WORK_FOLDER_DIGITS ||
      entry.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    char const c = entry[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f'))
      return false;
  }
  return true;
}

std::string itlOwnWorkFolderName(std::string const& base, char const* name) {
  std::string folder = base;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  char digits[ITL_INDEX_OWN_WORK_FOLDER_DIGITS + 1];
  static_assert(ITL_INDEX_OWN_WORK_FOLDER_DIGITS == 16, "64 bits");
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(itlRandomWord()));
  return folder + "/" + ownFolderPrefix(name) + digits;
}

std::string itlOwnWorkFolderMake(ItlClWorkPlace const& place,
                                 char const* name) {
  std::string path;
  int error = EEXIST;
  for (int draw = 0; draw < kOwnFolderDraws; ++draw) {
    path = itlOwnWorkFolderName(place.base(), name);
    if (itlWorkFileOpRefused("mkdir", path.c_str())) {
      error = errno;
      break;
    }
    // The index's own files' rights for its group (0770 less the umask)
    // where the group's members write the index, so that they take a
    // killed writer's work; the owner's alone elsewhere. Under a default
    // list (which the kernel takes in place of the umask) it is made 0700,
    // so that no entry of the list lets anybody in before it goes, and
    // given the rights the list gives its group afterwards.
    bool const group = place.groupWrites(place.newEntryGroup());
    int const listed = itlDefaultGroupRights(place.base().c_str());
    bool const inherits = listed >= 0;
    if (mkdir(path.c_str(), group && !inherits ? 0770 : 0700) != 0) {
      error = errno;
      if (error == EEXIST) continue;  // somebody's: never used
      break;
    }
    // What stands at the name now, never followed: the folder made, or,
    // when a judge of another index took it while it was empty, nothing
    // or somebody else's (another name then).
    if (itlWorkFileOpRefused("open", path.c_str())) {
      error = errno;
      break;
    }
    int const fd =
        open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      if (error == ENOENT || error == ENOTDIR || error == ELOOP) continue;
      break;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      error = errno;
      close(fd);
      break;
    }
    if (!S_ISDIR(st.st_mode) || !voz_OwnedByMe(st.st_uid)) {
      close(fd);
      error = EEXIST;
      continue;
    }
    // The lists inherited from the working directory's default one go
    // (the folder is private: what is made in it inherits nothing); a
    // group other than the one foreseen (a file system that gives every
    // entry its folder's group) keeps no rights unless it writes the
    // index. On the descriptor, never by path.
    bool ok = itlDropAccessLists(fd);
    if (ok && (st.st_mode & 0077) != 0 && !place.groupWrites(st.st_gid) &&
        fchmod(fd, st.st_mode & 07700) != 0)
      ok = false;
    if (ok && group && inherits && place.groupWrites(st.st_gid) &&
        fchmod(fd, (st.st_mode & 07700) | static_cast<mode_t>(listed)) != 0)
      ok = false;
    if (!ok) {
      error = errno;
      close(fd);
      break;
    }
    close(fd);
    return path;
  }
  itlRaiseFileFailure(ITL_WP_SOURCE, ItlEnReasonCode_Io_mkdir_error,
                      path.c_str(), error);
}

std::vector<ItlStWorkFolderFound> itlWorkFoldersOf(
    ItlClWorkPlace const& place, char const* name, bool shared,
    bool strict) {
  std::vector<ItlStWorkFolderFound> found;
  std::string base = place.base();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::vector<std::string> entries;
  DIR* d = opendir(base.c_str());
  if (d == nullptr) {
    int const error = errno;
    if (error == ENOENT || error == ENOTDIR || !strict ||
        error == EACCES || error == EPERM)
      return found;
    itlRaiseFileFailure(ITL_WP_SOURCE, ItlEnReasonCode_Io_open_error,
                        base.c_str(), error);
  }
  std::string const sharedName =
      std::string(ITL_INDEX_WORK_FOLDER_PREFIX) + (name != nullptr ? name : "");
  for (;;) {
    errno = 0;
    dirent const* e = readdir(d);
    if (e == nullptr) break;
    std::string const entry = e->d_name;
    if ((shared && entry == sharedName) || itlIsOwnWorkFolderName(entry, name))
      entries.push_back(entry);
  }
  int const error = errno;
  closedir(d);
  if (error != 0) {
    if (!strict) return {};
    itlRaiseFileFailure(ITL_WP_SOURCE, ItlEnReasonCode_Io_open_error,
                        base.c_str(), error);
  }
  std::sort(entries.begin(), entries.end());
  for (std::string const& entry : entries) {
    ItlStWorkFolderFound f;
    f.path = base + "/" + entry;
    ItlEnLook const look = itlLook(f.path.c_str(), false, &f.look);
    if (look == ItlEnLook_Failed && strict)
      itlRaiseFileFailure(ITL_WP_SOURCE, ItlEnReasonCode_Io_open_error,
                          f.path.c_str(), errno);
    // The index's, or a folder of this process's user's (whose own work
    // alone its judges take where others may write in it).
    if (look == ItlEnLook_There && S_ISDIR(f.look.st_mode) &&
        (place.trusts(f.look) || voz_OwnedByMe(f.look.st_uid)))
      found.push_back(f);
  }
  return found;
}
