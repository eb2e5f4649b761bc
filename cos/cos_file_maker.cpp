// The umask of this process, learnt without setting it here, and the
// giving of what a process makes for another user to that user, with the
// access the place gives (see cos_file_maker.hpp). Asked by the index
// library's judgement of a writer (the umask) and by every maker of a file
// or folder (the giving).
#include "cos_file_maker.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cos_file_lock.hpp"

namespace {

// The "Umask:" line of the kernel's status file: -1 when it has none or
// cannot be read.
int umaskFromStatus() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return -1;
  int mask = -1;
  char line[256];
  while (mask < 0 && std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1)
      mask = static_cast<int>(value & 0777);
  }
  std::fclose(status);
  return mask;
}

// The umask a forked child reports: the child has a umask of its own,
// inherited, which it may set without touching this process's. -1 with
// errno when no child could be made or it told nothing.
int umaskFromChild() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t const pid = fork();
  if (pid < 0) {
    int const error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return -1;
  }
  if (pid == 0) {
    // Nothing but calls safe after a fork of a process with threads.
    mode_t const old = umask(0);
    unsigned char const told[2] = {static_cast<unsigned char>(old >> 8 & 1),
                                   static_cast<unsigned char>(old & 0377)};
    _exit(write(fds[1], told, sizeof told) == sizeof told ? 0 : 1);
  }
  close(fds[1]);
  unsigned char told[2];
  size_t got = 0;
  while (got < sizeof told) {
    ssize_t const n = read(fds[0], told + got, sizeof told - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  // A SIGCHLD set to be ignored reaps the child itself (ECHILD here): its
  // answer is in the pipe all the same.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof told) {
    errno = ECHILD;
    return -1;
  }
  return (told[0] << 8 | told[1]) & 0777;
}

// A place whose made entries go to another user.
struct Place {
  int token;
  std::string path;  // without a trailing '/', repeated '/' as one
  CosStMadeFor to;
  mode_t mask;  // the maker's umask, learnt when the place was named
};

std::mutex& placesLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Place>& places() {
  static std::vector<Place> all;
  return all;
}

// The files cosOpenMade made in a place and not given yet (device and
// inode), under placesLock: the only files cosGiveMade gives.
struct Made {
  dev_t dev;
  ino_t ino;
};

std::vector<Made>& made() {
  static std::vector<Made> all;
  return all;
}

// Takes the file `st` describes out of made(): whether it was there.
bool takeMade(struct stat const& st) {
  std::lock_guard<std::mutex> hold(placesLock());
  for (auto it = made().begin(); it != made().end(); ++it) {
    if (it->dev != st.st_dev || it->ino != st.st_ino) continue;
    made().erase(it);
    return true;
  }
  return false;
}

// `path` with each run of '/' as one and no trailing '/' (but "/").
std::string plain(char const* path) {
  std::string out;
  for (char const* p = path; *p != '\0'; ++p)
    if (*p != '/' || out.empty() || out.back() != '/') out += *p;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Whether `path` is `place`, below it, or begins with it and a '.'.
bool holds(std::string const& place, std::string const& path) {
  if (path.compare(0, place.size(), place) != 0) return false;
  if (path.size() == place.size()) return true;
  char const next = path[place.size()];
  return next == '/' || next == '.' || place == "/";
}

// The place that holds `path`: false when none does.
bool placeOf(char const* path, CosStMadeFor* to, mode_t* mask,
             std::string* place = nullptr) {
  std::lock_guard<std::mutex> hold(placesLock());
  if (places().empty() || path == nullptr) return false;
  std::string const p = plain(path);
  for (auto it = places().rbegin(); it != places().rend(); ++it) {
    if (!holds(it->path, p)) continue;
    *to = it->to;
    *mask = it->mask;
    if (place != nullptr) *place = it->path;
    return true;
  }
  return false;
}

// Whether the user `to` names is of the group `gid`: its own group, the
// place's, or one its entry in the user database lists.
bool memberOf(CosStMadeFor const& to, gid_t gid) {
  if (gid == to.gid) return true;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(to.uid, &pw, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr)
    return false;
  if (pw.pw_gid == gid) return true;
  std::vector<gid_t> groups(64);
  int n = static_cast<int>(groups.size());
  if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<size_t>(n));
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0)
      return false;
  }
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// The folder part of `path` ("." where it names none) and, in *name
// where asked, its last entry.
std::string folderPart(std::string const& path, std::string* name = nullptr) {
  size_t const slash = path.rfind('/');
  if (name != nullptr)
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Opens the folder `path` names its last entry in (following links on
// the way, as the maker's open did) and sets *name to that entry: the
// descriptor, or -1 with errno.
int openFolderOf(char const* path, std::string* name) {
  return open(folderPart(plain(path), name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool sameEntry(struct stat const& a, struct stat const& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open as `dir` is the folder the place's path names
// (`place`), one below it, or, for the place's files beside it
// ("<dir>/<name>.ini"), the folder that holds it: its own folders, root's
// private work folder among them, by the folders' identities, walked up
// from `dir` through "..". A link at the place's own name is no folder of
// the place's.
bool withinPlace(int dir, std::string const& place) {
  struct stat own, beside, at;
  // The place's own folder as it stands, never a link put at its name.
  bool const named = lstat(place.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
  std::string const holder = folderPart(place);
  if (fstat(dir, &at) != 0) return false;
  if (stat(holder.c_str(), &beside) == 0 && sameEntry(at, beside)) return true;
  if (!named) return false;
  int fd = dup(dir);
  for (int depth = 0; fd >= 0 && depth < 64; ++depth) {
    if (fstat(fd, &at) != 0) break;
    if (sameEntry(at, own)) {
      close(fd);
      return true;
    }
    int const up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = up;
    struct stat next;
    if (fd < 0 || fstat(fd, &next) != 0 || sameEntry(next, at)) break;
  }
  if (fd >= 0) close(fd);
  return false;
}

// Whether the entry `st` describes (just made, open) stands at `path`
// itself, in the place's own folders or in a folder where the place's
// user could have made it: 0, or EEXIST. A folder on the way swapped for
// a link leads the maker elsewhere (the entry is then not in the folder
// the path names now, or in one neither the place's nor its user's, a
// folder of root's say); giving such an entry away would hand another
// user a file of root's making where that user could never have made
// one.
int standsInPlace(struct stat const& st, char const* path,
                  CosStMadeFor const& to, std::string const& place) {
  std::string name;
  int const dir = openFolderOf(path, &name);
  if (dir < 0) return errno == ENOENT ? EEXIST : errno;
  struct stat in, at;
  int error = fstat(dir, &in) != 0 ? errno : 0;
  if (error == 0 && fstatat(dir, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0)
    error = errno == ENOENT ? EEXIST : errno;
  // One name for a file (cosGiveMade checked), one parent for a folder:
  // the entry found here is the one made only if it stands here.
  if (error == 0 && !sameEntry(at, st)) error = EEXIST;
  bool const own = error == 0 && withinPlace(dir, place);
  close(dir);
  if (error != 0 || own) return error;
  mode_t const wx = in.st_uid == to.uid     ? S_IWUSR | S_IXUSR
                    : memberOf(to, in.st_gid) ? S_IWGRP | S_IXGRP
                                              : S_IWOTH | S_IXOTH;
  return (in.st_mode & wx) == wx ? 0 : EEXIST;
}

// Removes the entry just made at `path` (described by `st`) again, only
// when the name still leads to it: never another's entry that a swapped
// folder put in its way.
void removeMade(char const* path, struct stat const& st) {
  std::string name;
  int const dir = openFolderOf(path, &name);
  if (dir < 0) return;
  struct stat at;
  if (fstatat(dir, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameEntry(at, st))
    unlinkat(dir, name.c_str(), 0);
  close(dir);
}

}  // namespace

int cosProcessUmask() {
  int const mask = umaskFromStatus();
  return mask >= 0 ? mask : umaskFromChild();
}

mode_t cosMadeMode(mode_t made, mode_t mask, CosStMadeFor const& to) {
  bool const folder = S_ISDIR(made);
  mode_t const place = folder ? to.folderMode : to.fileMode;
  mode_t mode = made & 0700;
  for (mode_t const someone : {mode_t{070}, mode_t{007}}) {
    // An entry asked private (0600, 0700) shows none of the bits the
    // umask let through; where the umask took them all, what was asked
    // cannot be told, and the place's entries tell it.
    bool const askedNone =
        (place & someone & ~mask) != 0 && (made & someone) == 0;
    if (!askedNone) mode |= place & someone;
  }
  return mode | (folder ? place & S_ISGID : 0);
}

int cosGiveMadeUnder(char const* place, CosStMadeFor const& to) {
  // Learnt once, here: a umask that cannot be learnt is taken as the
  // widest, so that the made entries take the place's access whole.
  int const learnt = cosProcessUmask();
  mode_t const mask = learnt >= 0 ? static_cast<mode_t>(learnt) : 0777;
  static int next = 0;
  std::lock_guard<std::mutex> hold(placesLock());
  places().push_back({++next, plain(place), to, mask});
  return next;
}

void cosStopGivingMade(int token) {
  std::lock_guard<std::mutex> hold(placesLock());
  for (auto it = places().begin(); it != places().end(); ++it) {
    if (it->token != token) continue;
    places().erase(it);
    return;
  }
}

int cosGiveMade(int fd, char const* path) {
  CosStMadeFor to;
  mode_t mask;
  std::string place;
  if (!placeOf(path, &to, &mask, &place)) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  // Another user's entry found at the name is never given away, and
  // nothing written to it is ours to judge here.
  if (st.st_uid != geteuid()) return 0;
  // Only what this call made: a file this process's user owns that
  // cosOpenMade did not just make here (one found at the name, reached
  // through a link or a swapped folder, a hard link planted there) is
  // refused, never given nor written.
  if (!S_ISDIR(st.st_mode)) {
    bool const ours = takeMade(st);
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_nlink != 1) return EMLINK;
    if (!ours) return EEXIST;
  }
  if (int const elsewhere = standsInPlace(st, path, to, place))
    return elsewhere;
  if ((st.st_uid != to.uid || st.st_gid != to.gid) &&
      fchown(fd, to.uid, to.gid) != 0)
    return errno;
  // The mode after the owner: a change of owner may clear the setgid bit.
  mode_t const mode = cosMadeMode(st.st_mode, mask, to);
  if (mode == (st.st_mode & 07777) && st.st_uid == to.uid &&
      st.st_gid == to.gid)
    return 0;
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

int cosOpenMade(char const* path, int flags, unsigned mode,
                int (*opener)(char const*, int, unsigned)) {
  int const all = flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int const fd = opener != nullptr ? opener(path, all, mode)
                                   : open(path, all, static_cast<mode_t>(mode));
  if (fd < 0) return fd;
  CosStMadeFor to;
  mode_t mask;
  struct stat st;
  if (!placeOf(path, &to, &mask)) return fd;
  bool const known = fstat(fd, &st) == 0;
  int error = known ? 0 : errno;
  if (known) {
    {
      std::lock_guard<std::mutex> hold(placesLock());
      made().push_back({st.st_dev, st.st_ino});
    }
    error = cosGiveMade(fd, path);
  }
  if (error == 0) return fd;
  if (opener != nullptr) cosForkForget(fd);
  close(fd);
  // The name this call made, never another's.
  if (known) removeMade(path, st);
  errno = error;
  return -1;
}

int cosCheckFound(int fd, char const* path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  CosStMadeFor to;
  mode_t mask;
  if (!placeOf(path, &to, &mask)) return 0;
  // Written for another user: only a file of one name that this process's
  // user does not own (it would own only what it made, and gave away).
  if (st.st_nlink != 1) return EMLINK;
  return st.st_uid == geteuid() && st.st_uid != to.uid ? EEXIST : 0;
}

int cosOpenToWrite(char const* path, int flags, unsigned mode) {
  int const truncate = flags & O_TRUNC;
  int const open_flags = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW |
                         O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Another opener may make or remove the name between the two opens:
  // a few turns, then the last failure.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = open(path, open_flags);
    if (fd >= 0) {
      int const refused = cosCheckFound(fd, path);
      if (refused == 0 && (truncate == 0 || ftruncate(fd, 0) == 0)) return fd;
      int const error = refused != 0 ? refused : errno;
      close(fd);
      errno = error;
      return -1;
    }
    if (errno != ENOENT || (flags & O_CREAT) == 0) return -1;
    fd = cosOpenMade(path, open_flags & ~(O_NOFOLLOW | O_CLOEXEC), mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int cosGiveMadeFolder(char const* path) {
  CosStMadeFor to;
  mode_t mask;
  if (!placeOf(path, &to, &mask)) return 0;
  int const fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int const error = cosGiveMade(fd, path);
  close(fd);
  return error;
}
