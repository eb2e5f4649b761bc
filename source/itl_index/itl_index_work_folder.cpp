// itl_index_work_folder.cpp: cycle folders, the tags of index objects in
// the working folder, and the judgement of dead work (see
// itl_index_work_folder.hpp for the records and the invariants).
#include "itl_index_work_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cos_file_lock.hpp"
#include "files/voz_enginefolder.hpp"
#include "itl_docmap_files.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_fork_release.hpp"
#include "itl_index_name_folder.hpp"
#include "itl_name_maps.hpp"

#define ITL_WF_SOURCE ITL_SOURCE("source/itl_index/itl_index_work_folder")

char const* const kItlWorkFileSuffixes[] = {
    ITL_DOCMAP_EXT_XID, ITL_DOCMAP_EXT_XII, ITL_DOCMAP_EXT_XED,
    ITL_DOCMAP_EXT_XEI, ITL_DOCMAP_EXT_XEL, ITL_DOCMAP_EXT_TDM,
    ITL_DOCMAP_EXT_SDM, ITL_DOCMAP_EXT_TED, ITL_FIELD_MAP_SHADOW,
    ITL_NUMBER_MAP_SHADOW, ITL_STRING_MAP_SHADOW};
unsigned const kItlWorkFileSuffixCount =
    sizeof kItlWorkFileSuffixes / sizeof kItlWorkFileSuffixes[0];

namespace {

namespace fs = std::filesystem;

char const kOwnerFile[] = "owner";  // no '.': no engine work file's name
char const kCycleMagic[] = "ITL-CYCLE-OWNER 1";
char const kWorkMagic[] = "ITL-WORK-OWNER 1";

// The modes of the records and cycle folders, those of the index's own
// files and folders (the engine's: 0660, 0770), less the umask; in a
// setgid folder they take its group. A writer of the index's group
// (umask 002) opens a record to lock it and empties and removes a cycle
// folder, so the next writer takes a killed writer's work whoever ran it
// (invariant 5).
constexpr mode_t kRecordMode = 0660;
constexpr mode_t kCycleFolderMode = 0770;
// New names a cycle tries when the one it drew is taken.
constexpr int kCycleNameDraws = 100;

// The record of `magic` naming the index `name` in the absolute
// directory `absolute` (itlAbsoluteDirectory).
std::string recordText(char const* magic, std::string const& absolute,
                       char const* name) {
  return std::string(magic) + "\n" + absolute + "\n" + name + "\nend\n";
}

std::string recordOf(char const* magic, std::string const& indexDirectory,
                     char const* name) {
  return recordText(magic, itlAbsoluteDirectory(indexDirectory), name);
}

// A record cut short by a kill or a power cut: the beginning of one (or
// nothing), never a whole one.
bool isCutRecord(std::string const& content, char const* magic) {
  std::string const head = std::string(magic) + "\n";
  size_t const common = std::min(content.size(), head.size());
  if (content.compare(0, common, head, 0, common) != 0) return false;
  size_t const lines = static_cast<size_t>(
      std::count(content.begin(), content.end(), '\n'));
  bool const whole = lines == 4 && content.size() >= 5 &&
                     content.compare(content.size() - 5, 5, "\nend\n") == 0;
  return !whole;
}

// "<name>." and the six letters or digits of a cycle folder's name.
bool isCycleFolderName(std::string const& entry, char const* name) {
  size_t const length = std::strlen(name);
  if (entry.size() != length + 7 || entry.compare(0, length, name) != 0 ||
      entry[length] != '.')
    return false;
  for (size_t i = length + 1; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// The tag of a tag's lock file "<name>-<digits>-<digits>-<hex>.own" (or
// of the older layout without the hexadecimal part), or "".
std::string tagOfOwnerFile(std::string const& entry, char const* name) {
  size_t const length = std::strlen(name);
  size_t const suffix = std::strlen(kItlWorkOwnerSuffix);
  if (entry.size() <= length + suffix ||
      entry.compare(0, length, name) != 0 ||
      entry.compare(entry.size() - suffix, suffix, kItlWorkOwnerSuffix) != 0)
    return "";
  std::string const tag = entry.substr(0, entry.size() - suffix);
  // "-" and a run of characters of `ok` at `at` (at most `most` of them):
  // false, or `at` past it.
  auto part = [&tag](size_t& at, int (*ok)(int), size_t most) {
    if (at >= tag.size() || tag[at] != '-') return false;
    size_t const first = ++at;
    while (at < tag.size() && ok(static_cast<unsigned char>(tag[at])) != 0)
      ++at;
    return at > first && at - first <= most;
  };
  size_t at = length;
  if (!part(at, isdigit, 10) || !part(at, isdigit, 10)) return "";
  if (at == tag.size()) return tag;  // the older layout
  return part(at, isxdigit, 16) && at == tag.size() ? tag : "";
}

std::string withoutClosingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Takes the exclusive flock of `fd` without waiting: false when another
// description holds a lock of the file (or the flock fails).
bool tryExclusive(int fd) {
  return cosLock(fd, CosEnLockKind::WHOLE, true, false) == 0;
}

// Takes the exclusive flock of `fd`, waiting for it: false with errno when
// it fails.
bool lockWaiting(int fd) {
  int const error = cosLock(fd, CosEnLockKind::WHOLE, true, true);
  errno = error;
  return error == 0;
}

void closeLock(int fd) { cosLockClose(fd); }

// Whether this process may remove the entry looked at as `entry` from the
// folder `parent` looked at: in a sticky folder (the system's temporary
// folder) only the entry's owner, the folder's owner and a holder of
// CAP_FOWNER over the entry may (the rule the writers' start applies,
// voz_StickyKeeps). A judge passes over work it could empty there but
// never remove.
bool mayRemoveFrom(struct stat const& parent, struct stat const& entry) {
  return !voz_StickyKeeps(parent, entry);
}

// Makes a new cycle folder "<folder>/<name>." and six random letters or
// digits, of kCycleFolderMode less the umask (mkdtemp would make it 0700
// whatever the umask, closed to the index's group): true with its path in
// `*path`; false with errno and the last path tried there.
bool makeCycleFolder(std::string const& folder, char const* name,
                     std::string* path) {
  static char const kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int draw = 0; draw < kCycleNameDraws; ++draw) {
    uint64_t random = itlRandomWord();
    *path = folder + "/" + name + ".";
    for (int i = 0; i < 6; ++i, random /= sizeof kDigits - 1)
      *path += kDigits[random % (sizeof kDigits - 1)];
    if (itlWorkFileOpRefused("mkdir", path->c_str())) return false;
    if (mkdir(path->c_str(), kCycleFolderMode) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;  // errno EEXIST
}

// The made working folder `work` there again (its last component; the
// folder that holds it is the caller's).
void makeFolder(std::string const& work) {
  if (mkdir(work.c_str(), 0777) != 0 && errno != EEXIST)
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_mkdir_error,
                        work.c_str(), errno);
}

// What stands at the name of a record or a work file, looked at without
// following a link and without opening it.
enum class Entry {
  Missing,  // no such file
  File,     // a regular file
  Foreign,  // anything else: a folder, a socket, a FIFO, a device, a link
};

// The entry at `path`; a look that fails otherwise than with "no such
// file" raises 16 naming it.
Entry entryAt(std::string const& path) {
  struct stat st;
  if (!itlIsThere(ITL_WF_SOURCE, path.c_str(), false, &st))
    return Entry::Missing;
  return S_ISREG(st.st_mode) ? Entry::File : Entry::Foreign;
}

// What a record file holds for the judge.
enum class Record {
  Mine,     // the whole record of the judging index
  Cut,      // a record cut short (invariant 4)
  Missing,  // no such file
  Other,    // another index's record, or no record of ours at all
};

// The record at `path` (`mine` the judge's own). A file that is no regular
// file (a FIFO, a device) is opened without waiting and is Other; one that
// cannot be read otherwise raises 16 naming it.
Record recordAt(std::string const& path, char const* magic,
                std::string const& mine) {
  ItlClByteBuffer bytes;
  if (!itlReadWholeFile(path.c_str(), bytes)) {
    int const error = errno;
    if (error == ENOENT) return Record::Missing;
    if (error == EINVAL || error == 0) return Record::Other;
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                        path.c_str(), error);
  }
  std::string const content(reinterpret_cast<char const*>(bytes.data()),
                            bytes.size());
  if (content == mine) return Record::Mine;
  return isCutRecord(content, magic) ? Record::Cut : Record::Other;
}

// Writes the record `text` into the locked record file `fd` from its
// start. Best effort: a record that is missing or short is judged as
// invariant 4 says.
void writeRecord(int fd, std::string const& text) {
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text.data(), text.size(), 0);
}

// The entries of the folder `path` ("." and ".." left out); a folder gone
// holds nothing. A listing that fails raises 16 naming it.
std::vector<std::string> entriesOf(std::string const& path) {
  std::vector<std::string> names;
  itlListFolder(ITL_WF_SOURCE, path.c_str(), names);
  return names;
}

[[noreturn]] void raiseRemoval(std::string const& path, int error) {
  itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_remove_error,
                      path.c_str(), error);
}

void removeFile(std::string const& path) {
  if (itlFileOpRefused("unlink", path.c_str()) ||
      (unlink(path.c_str()) != 0 && errno != ENOENT))
    raiseRemoval(path, errno);
}

// Removes the folder `path` when it is empty: something made there
// meanwhile stays, with the folder. An entry of another kind at its name
// (a caller's file or link: ENOTDIR) holds no work and stays.
void removeFolderIfEmpty(std::string const& path) {
  if (itlFileOpRefused("unlink", path.c_str())) raiseRemoval(path, errno);
  if (rmdir(path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY &&
      errno != EEXIST && errno != ENOTDIR)
    raiseRemoval(path, errno);
}

// Removes the dead cycle folder `cycle` (its lock held): what is in it,
// its record last, so that a removal that stops half-way leaves a folder
// that still names its index; then the folder.
void removeCycle(std::string const& cycle) {
  for (std::string const& entry : entriesOf(cycle)) {
    if (entry == kOwnerFile) continue;
    std::string const path = cycle + "/" + entry;
    std::error_code error;
    if (itlFileOpRefused("unlink", path.c_str()))
      raiseRemoval(path, errno);
    fs::remove_all(path, error);
    if (error) raiseRemoval(path, error.value());
  }
  removeFile(cycle + "/" + kOwnerFile);
  removeFolderIfEmpty(cycle);
}

// Opens the record file `path` (a regular file when looked at) for a
// judge's lock, for reading and writing (a lock of a description open for
// reading alone does not hold on NFS): -1 when it is gone, no regular file
// now, or not this process's to open (another user's work, a read-only
// place); another failure raises 16 naming it.
int openToJudge(std::string const& path) {
  int const fd = cosForkOpen(path.c_str(),
                             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    int const error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ELOOP ||
        error == EACCES || error == EPERM || error == EROFS ||
        error == EISDIR || error == ENXIO || error == ETXTBSY)
      return -1;
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                        path.c_str(), error);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int const error = errno;
    closeLock(fd);
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                        path.c_str(), error);
  }
  if (S_ISREG(st.st_mode)) return fd;
  closeLock(fd);
  return -1;
}

// The cycle folder `cycle` of the working folder looked at as `parent`
// taken when it is dead and the judge's (invariant 4).
void judgeCycle(std::string const& cycle, bool made, std::string const& mine,
                struct stat const& parent) {
  // A file or a link of a cycle folder's name is a caller's.
  struct stat st;
  if (!itlIsThere(ITL_WF_SOURCE, cycle.c_str(), false, &st) ||
      !S_ISDIR(st.st_mode) || !mayRemoveFrom(parent, st))
    return;
  std::string const owner = cycle + "/" + kOwnerFile;
  switch (entryAt(owner)) {
    case Entry::Foreign:
      return;  // a caller's folder named like a cycle's
    case Entry::Missing:
      // Killed before its record file: nothing in it yet (a maker alive
      // now makes its folder anew, invariant 2). Only a made folder is
      // sure to hold no folder of another's so named.
      if (made && entriesOf(cycle).empty()) removeFolderIfEmpty(cycle);
      return;
    case Entry::File:
      break;
  }
  int const fd = openToJudge(owner);
  if (fd < 0) return;
  try {
    if (tryExclusive(fd) && itlHeldFileState(fd, owner) == 0) {
      bool take = false;
      switch (recordAt(owner, kCycleMagic, mine)) {
        case Record::Mine:
          take = true;
          break;
        case Record::Cut:
          take = entriesOf(cycle).size() == 1;  // the record alone
          break;
        case Record::Missing:
        case Record::Other:
          break;
      }
      if (take) removeCycle(cycle);
    }
  } catch (...) {
    closeLock(fd);
    throw;
  }
  closeLock(fd);
}

// The tag `tag` of the working folder `folder` looked at as `parent` taken
// when it is dead and the judge's (invariant 4).
void judgeTag(std::string const& folder, std::string const& tag,
              std::string const& mine, struct stat const& parent) {
  std::string const owner = folder + "/" + tag + kItlWorkOwnerSuffix;
  struct stat st;
  if (!itlIsThere(ITL_WF_SOURCE, owner.c_str(), false, &st) ||
      !S_ISREG(st.st_mode) || !mayRemoveFrom(parent, st))
    return;
  int const fd = openToJudge(owner);
  if (fd < 0) return;
  try {
    if (tryExclusive(fd) && itlHeldFileState(fd, owner) == 0) {
      Record const record = recordAt(owner, kWorkMagic, mine);
      // A record cut short names nobody: its tag's files (after a power
      // cut there may be some) are nobody else's either. An entry of a
      // work file's name of another kind is a caller's, and stays.
      if (record == Record::Mine || record == Record::Cut) {
        for (unsigned i = 0; i < kItlWorkFileSuffixCount; ++i) {
          char const* suffix = kItlWorkFileSuffixes[i];
          std::string const path =
              folder + "/" + tag + (suffix[0] == '.' ? "" : ".") + suffix;
          if (entryAt(path) == Entry::File) removeFile(path);
        }
        removeFile(owner);
      }
    }
  } catch (...) {
    closeLock(fd);
    throw;
  }
  closeLock(fd);
}

// `strict` false: an entry whose judgement fails is passed over.
void judge(std::string const& work, bool made,
           std::string const& indexDirectory, char const* name,
           std::vector<std::string> const& inUse, bool strict) {
  std::string const folder = withoutClosingSeparator(work);
  std::vector<std::string> entries;
  if (!itlListFolder(ITL_WF_SOURCE, folder.c_str(), entries)) return;
  struct stat parent;
  if (!itlIsThere(ITL_WF_SOURCE, folder.c_str(), true, &parent)) return;
  std::string const absolute = itlAbsoluteDirectory(indexDirectory);
  std::string const cycleRecord = recordText(kCycleMagic, absolute, name);
  std::string const workRecord = recordText(kWorkMagic, absolute, name);
  std::sort(entries.begin(), entries.end());
  for (std::string const& entry : entries) {
    try {
      std::string const path = folder + "/" + entry;
      if (isCycleFolderName(entry, name)) {
        if (std::find(inUse.begin(), inUse.end(), path) == inUse.end())
          judgeCycle(path, made, cycleRecord, parent);
        continue;
      }
      std::string const tag = tagOfOwnerFile(entry, name);
      if (!tag.empty()) judgeTag(folder, tag, workRecord, parent);
    } catch (ItlClException const&) {
      if (strict) throw;
    }
  }
}

}  // namespace

void itlCycleFolderMarkOwner(std::string const& cycle,
                             std::string const& indexDirectory,
                             char const* name) {
  std::string text;
  try {
    text = recordOf(kCycleMagic, indexDirectory, name);
  } catch (ItlClException const&) {
    return;  // an index directory that cannot be resolved: no record
  }
  ItlClStdioFile file((cycle + "/" + kOwnerFile).c_str(), "wb");
  if (file.get() != nullptr)
    std::fwrite(text.data(), 1, text.size(), file.get());
}

std::string itlCycleFolderMake(std::string const& work, bool made,
                               std::string const& indexDirectory,
                               char const* name, int* lock) {
  *lock = -1;
  std::string const folder = withoutClosingSeparator(work);
  std::string text;
  try {
    text = recordOf(kCycleMagic, indexDirectory, name);
  } catch (ItlClException const&) {
    // An index directory that cannot be resolved: no record (the folder
    // is taken as invariant 4 says).
  }
  std::string path;
  int error = ESTALE;
  // A folder that cannot be made is 24; a record file that cannot be
  // made, locked or looked at, 16.
  ItlEnReasonCode reason = ItlEnReasonCode_Io_open_error;
  // Makes and locks in turn that a judge took meanwhile (invariant 2), as
  // many as the lock helper's loop (cos_file_lock.hpp, rule 3).
  for (int attempt = 0; attempt < COS_LOCK_ATTEMPTS; ++attempt) {
    reason = ItlEnReasonCode_Io_mkdir_error;
    if (!makeCycleFolder(folder, name, &path)) {
      error = errno;
      // The working folder gone (removed by hand): a made one is made
      // again; another is the caller's to give.
      if (made && error == ENOENT) {
        makeFolder(folder);
        continue;
      }
      break;
    }
    reason = ItlEnReasonCode_Io_open_error;
    // The lock is the record file's, made empty: a judge takes the folder
    // only with it (invariant 1), never one without it that holds it.
    std::string const owner = path + "/" + kOwnerFile;
    int const fd = cosForkOpen(
        owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
        kRecordMode);
    if (fd < 0) {
      error = errno;
      // Taken as dead before its record file (or one made there by
      // another): a folder of its own again.
      if (error == ENOENT || error == EEXIST) continue;
      path = owner;
      break;
    }
    // Waits while a judge holds it; a judge that took it leaves the
    // descriptor on a removed file (invariant 2).
    if (!lockWaiting(fd)) {
      error = errno;
      closeLock(fd);
      path = owner;
      break;
    }
    error = itlHeldFileState(fd, owner);
    if (error != 0) {
      closeLock(fd);
      if (error == ESTALE) continue;
      path = owner;
      break;
    }
    if (!text.empty()) writeRecord(fd, text);
    *lock = fd;
    return path;
  }
  itlRaiseFileFailure(ITL_WF_SOURCE, reason, path.c_str(), error);
}

void itlCycleFolderRelease(int* lock) {
  closeLock(*lock);
  *lock = -1;
}

void itlWorkFolderRemoveDeadWork(std::string const& work, bool made,
                                 std::string const& indexDirectory,
                                 char const* name,
                                 std::vector<std::string> const& inUse,
                                 bool strict) {
  try {
    judge(work, made, indexDirectory, name, inUse, strict);
  } catch (ItlClException const&) {
    if (strict) throw;
  }
}

void itlWorkFolderRemoveOwnWork(std::string const& work,
                                std::string const& indexDirectory,
                                char const* name,
                                std::vector<std::string> const& inUse) {
  std::string const folder = withoutClosingSeparator(work);
  judge(folder, true, indexDirectory, name, inUse, true);
  // A live writer's tag keeps the folder (invariant 3): it stays then.
  removeFolderIfEmpty(folder);
}

bool itlWorkTagHeldElsewhere(std::string const& work,
                             std::string const& tag) {
  std::string const path =
      withoutClosingSeparator(work) + "/" + tag + kItlWorkOwnerSuffix;
  int const fd = cosForkOpen(path.c_str(),
                             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st;
  bool const held =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !tryExclusive(fd);
  closeLock(fd);
  return held;
}

void itlWorkFolderRemoveIfEmpty(std::string const& work) {
  std::string const folder = withoutClosingSeparator(work);
  if (!itlFileOpRefused("unlink", folder.c_str())) rmdir(folder.c_str());
}

// ---------------------------------------------------------------------------
// ItlClWorkFolderHold

ItlClWorkFolderHold::~ItlClWorkFolderHold() { release(); }

bool ItlClWorkFolderHold::keep(std::string const& work, bool made,
                               std::string const& indexDirectory,
                               char const* name, std::string const& tag) {
  std::string const folder = withoutClosingSeparator(work);
  std::string const path = folder + "/" + tag + kItlWorkOwnerSuffix;
  if (iv_iFd >= 0 && itlIsThisProcess(iv_stOwner) && path == iv_strPath) {
    int const state = itlHeldFileState(iv_iFd, path);
    if (state == 0) return true;
    if (state != ESTALE)
      itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                          path.c_str(), state);
  }
  release();
  std::string const record = recordOf(kWorkMagic, indexDirectory, name);
  int error = ESTALE;
  // Makes and locks in turn that a judge took meanwhile (invariant 2), as
  // many as the lock helper's loop (cos_file_lock.hpp, rule 3).
  for (int attempt = 0; attempt < COS_LOCK_ATTEMPTS; ++attempt) {
    if (made) makeFolder(folder);
    int const fd = cosForkOpen(
        path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
        kRecordMode);
    if (fd < 0) {
      error = errno;
      if (error == ENOENT && made) continue;  // the folder went meanwhile
      // A caller's entry of the tag's name (a folder, a socket, a link):
      // never the tag's; another tag is taken.
      if (error == EISDIR || error == ENXIO || error == ELOOP) return false;
      break;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      error = errno;
      closeLock(fd);
      break;
    }
    // Another process holds the tag (its own: one in another pid
    // namespace or on another host that made the same name), or a judge
    // is taking it, or the name is a caller's FIFO or device: never
    // shared (invariant 1), another tag is taken.
    if (!S_ISREG(st.st_mode) || !tryExclusive(fd)) {
      closeLock(fd);
      return false;
    }
    // Alone on it: a new file, or one a dead process of the same tag
    // left; its record written again.
    error = itlHeldFileState(fd, path);
    if (error == 0) {
      writeRecord(fd, record);
      iv_iFd = fd;
      iv_stOwner = itlThisProcess();
      iv_strPath = path;
      return true;
    }
    closeLock(fd);
    if (error != ESTALE) break;
  }
  itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                      path.c_str(), error);
}

bool ItlClWorkFolderHold::keeps(std::string const& work,
                                std::string const& tag) const {
  return iv_iFd >= 0 && itlIsThisProcess(iv_stOwner) &&
         iv_strPath ==
             withoutClosingSeparator(work) + "/" + tag + kItlWorkOwnerSuffix;
}

void ItlClWorkFolderHold::release() {
  if (iv_iFd < 0) return;
  // The file goes while it is still held, by the process that holds it
  // (a child of fork() closes its copy: the tag is its parent's).
  if (itlIsThisProcess(iv_stOwner) &&
      itlHeldFileState(iv_iFd, iv_strPath) == 0)
    unlink(iv_strPath.c_str());
  closeLock(iv_iFd);
  iv_iFd = -1;
  iv_stOwner = ItlStProcess();
  iv_strPath.clear();
}
