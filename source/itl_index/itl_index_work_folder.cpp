// itl_index_work_folder.cpp: cycle folders, the tags of index objects in
// the working folder, and the judgement of dead work (see
// itl_index_work_folder.hpp for the records and the invariants).
#include "itl_index_work_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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
#include "itl_index_files.h"
#include "itl_index_name_folder.hpp"
#include "itl_index_work_place.hpp"
#include "itl_message_labels.hpp"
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
// nothing), never a whole one; a power cut may bring back its unsynced
// bytes as zeros (those at its end are passed over).
bool isCutRecord(std::string const& written, char const* magic) {
  size_t const last = written.find_last_not_of('\0');
  std::string const content =
      last == std::string::npos ? std::string() : written.substr(0, last + 1);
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
  std::string const cut = itlWorkNameOf(name, ITL_INDEX_WORK_TAG_NAME_BYTES);
  size_t const length = cut.size();
  size_t const suffix = std::strlen(kItlWorkOwnerSuffix);
  if (entry.size() <= length + suffix ||
      entry.compare(0, length, cut) != 0 ||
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

// The working folder `work` there again as `remake` says (its last
// component; the folder that holds it is the caller's).
// A folder of this process's own is never made again at its name: others
// may have made it meanwhile (or may make it between a making and a
// look), and what they make there is theirs; 24 naming it (ENOENT).
void makeAgain(std::string const& work, ItlEnWorkRemake remake) {
  if (remake == ItlEnWorkRemake::Never) return;
  if (remake == ItlEnWorkRemake::Exclusive)
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_mkdir_error,
                        work.c_str(), ENOENT);
  // Made meanwhile: "TMP_<name>" by a writer of the index (only writers
  // make entries in a closed working directory).
  if (itlWorkFileOpRefused("mkdir", work.c_str()) ||
      (mkdir(work.c_str(), 0777) != 0 && errno != EEXIST))
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_mkdir_error,
                        work.c_str(), errno);
}

// A failure of the judge that a destroy passes over: this process may
// not do what it needs (ItlEnWorkJudge).
struct PassedOver {};

// Whether `error` says that this process may not do it: a permission
// refused, or a read-only place.
bool isRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// Raises `reason` naming `path` and `error`, or PassedOver for a refusal.
[[noreturn]] void fail(ItlEnReasonCode reason, std::string const& path,
                       int error) {
  if (isRefusal(error)) throw PassedOver();
  itlRaiseFileFailure(ITL_WF_SOURCE, reason, path.c_str(), error);
}

// lstat of `path` into *st: false when nothing is there (no such file);
// a look that fails otherwise fails as above.
bool lookAt(std::string const& path, struct stat* st) {
  ItlEnLook const found = itlLook(path.c_str(), false, st);
  if (found == ItlEnLook_Failed)
    fail(ItlEnReasonCode_Io_open_error, path, errno);
  return found == ItlEnLook_There;
}

// The entries of the folder `path` ("." and ".." left out) into
// `entries`: false when no folder is there. A listing that fails raises 16
// naming it (PassedOver for a refusal): it never passes for a shorter
// one.
bool listOf(std::string const& path, std::vector<std::string>& entries) {
  entries.clear();
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(ItlEnReasonCode_Io_open_error, path, errno);
  }
  for (;;) {
    errno = 0;
    dirent const* e = readdir(d);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      entries.emplace_back(e->d_name);
  }
  int const error = errno;
  closedir(d);
  if (error != 0) fail(ItlEnReasonCode_Io_open_error, path, error);
  return true;
}

// What stands at the name of a record or a work file, looked at without
// following a link and without opening it.
enum class Entry {
  Missing,  // no such file
  File,     // a regular file
  Foreign,  // anything else: a folder, a socket, a FIFO, a device, a link
};

// The entry at `path`.
Entry entryAt(std::string const& path) {
  struct stat st;
  if (!lookAt(path, &st)) return Entry::Missing;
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
// cannot be read otherwise fails naming it.
Record recordAt(std::string const& path, char const* magic,
                std::string const& mine) {
  ItlClByteBuffer bytes;
  if (!itlReadWholeFile(path.c_str(), bytes)) {
    int const error = errno;
    if (error == ENOENT) return Record::Missing;
    if (error == EINVAL || error == 0) return Record::Other;
    fail(ItlEnReasonCode_Io_open_error, path, error);
  }
  std::string const content(reinterpret_cast<char const*>(bytes.data()),
                            bytes.size());
  if (content == mine) return Record::Mine;
  return isCutRecord(content, magic) ? Record::Cut : Record::Other;
}

// fsync of the folder `path`: 0, or the errno of the step that failed.
int syncFolder(std::string const& path) {
  int const dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int const error = fsync(dir) == 0 ? 0 : errno;
  close(dir);
  return error;
}

// Writes the record `text` into the locked record file `fd` from its
// start and syncs it, then the folder that holds it (open as `dir`, else
// named `folder`), so that no work made beside it afterwards outlives it
// in a power cut: 0, or the errno of the step that failed.
int writeRecordIn(int fd, std::string const& text, int dir,
                  std::string const& folder = std::string()) {
  if (ftruncate(fd, 0) != 0) return errno;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t const n = pwrite(fd, text.data() + done, text.size() - done,
                             static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return errno;
  if (dir < 0) return syncFolder(folder);
  return fsync(dir) == 0 ? 0 : errno;
}

int writeRecord(int fd, std::string const& text, std::string const& folder) {
  return writeRecordIn(fd, text, -1, folder);
}

// The entries of the folder `path`; a folder gone holds nothing.
std::vector<std::string> entriesOf(std::string const& path) {
  std::vector<std::string> names;
  listOf(path, names);
  return names;
}

void removeFile(std::string const& path) {
  if (itlFileOpRefused("unlink", path.c_str()) ||
      (unlink(path.c_str()) != 0 && errno != ENOENT))
    fail(ItlEnReasonCode_Io_remove_error, path, errno);
}

// Removes the folder `path` when it is empty: something made there
// meanwhile stays, with the folder. An entry of another kind at its name
// (a caller's file or link: ENOTDIR) holds no work and stays.
void removeFolderIfEmpty(std::string const& path) {
  if (itlFileOpRefused("unlink", path.c_str()))
    fail(ItlEnReasonCode_Io_remove_error, path, errno);
  if (rmdir(path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY &&
      errno != EEXIST && errno != ENOTDIR)
    fail(ItlEnReasonCode_Io_remove_error, path, errno);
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
      fail(ItlEnReasonCode_Io_remove_error, path, errno);
    fs::remove_all(path, error);
    if (error) fail(ItlEnReasonCode_Io_remove_error, path, error.value());
  }
  // What went is durable before the record goes: after a power cut no
  // engine file is found in a folder without its record.
  int const error = syncFolder(cycle);
  if (error != 0) fail(ItlEnReasonCode_Io_remove_error, cycle, error);
  removeFile(cycle + "/" + kOwnerFile);
  removeFolderIfEmpty(cycle);
}

// A record file looked at for a judge's lock.
struct Opened {
  int fd = -1;          // open for reading and writing, or -1
  bool unknown = false;  // -1 because this process may not open it
};

// Opens the record file `path` (a regular file when looked at) for a
// judge's lock, for reading and writing (a lock of a description open for
// reading alone does not hold on NFS): no descriptor when it is gone, no
// regular file now, or not this process's to open (another user's work, a
// read-only place: `unknown`, whose lock cannot be tested); another
// failure raises 16 naming it.
Opened openToJudge(std::string const& path) {
  Opened opened;
  int const fd = cosForkOpen(path.c_str(),
                             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    int const error = errno;
    if (isRefusal(error) || error == ETXTBSY) {
      opened.unknown = true;
      return opened;
    }
    if (error == ENOENT || error == ENOTDIR || error == ELOOP ||
        error == EISDIR || error == ENXIO)
      return opened;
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
  if (S_ISREG(st.st_mode)) opened.fd = fd;
  else closeLock(fd);
  return opened;
}

// What a judgement found of work that is not the judge's to take.
struct Found {
  bool others = false;  // live work of another process, or work it cannot
                        // tell (invariant 6)
  // The folder judged is not the index's (the temporary folder, where
  // everybody writes): only work of this process's user is taken there.
  bool onlyMine = false;
};

// Whether the judge may take an entry of the user `owner` (Found::onlyMine).
bool mayTake(Found const& found, uid_t owner) {
  return !found.onlyMine || voz_OwnedByMe(owner);
}

// The cycle folder `cycle` of the working folder looked at as `parent`
// taken when it is dead and the judge's (invariant 4).
void judgeCycle(std::string const& cycle, bool made, std::string const& mine,
                struct stat const& parent, Found& found) {
  // A file or a link of a cycle folder's name is a caller's.
  struct stat st;
  if (!lookAt(cycle, &st) || !S_ISDIR(st.st_mode) || !mayTake(found, st.st_uid))
    return;
  bool const mayRemove = mayRemoveFrom(parent, st);
  std::string const owner = cycle + "/" + kOwnerFile;
  Entry entry = Entry::Missing;
  try {
    entry = entryAt(owner);
  } catch (PassedOver const&) {
    // A cycle folder this process may not search: another's, untold.
    found.others = true;
    throw;
  }
  switch (entry) {
    case Entry::Foreign:
      return;  // a caller's folder named like a cycle's
    case Entry::Missing:
      // Killed before its record file: nothing in it yet (a maker alive
      // now makes its folder anew, invariant 2). Only a made folder is
      // sure to hold no folder of another's so named.
      if (made && mayRemove && entriesOf(cycle).empty())
        removeFolderIfEmpty(cycle);
      return;
    case Entry::File:
      break;
  }
  Opened const opened = openToJudge(owner);
  if (opened.fd < 0) {
    found.others = found.others || opened.unknown;
    return;
  }
  int const fd = opened.fd;
  try {
    if (!tryExclusive(fd)) {
      found.others = true;  // live: its maker's (this index has no other)
    } else if (mayRemove && itlHeldFileState(fd, owner) == 0) {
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
              std::string const& mine, struct stat const& parent,
              Found& found) {
  std::string const owner = folder + "/" + tag + kItlWorkOwnerSuffix;
  struct stat st;
  if (!lookAt(owner, &st) || !S_ISREG(st.st_mode) || !mayTake(found, st.st_uid))
    return;
  Opened const opened = openToJudge(owner);
  if (opened.fd < 0) {
    found.others = found.others || opened.unknown;
    return;
  }
  int const fd = opened.fd;
  try {
    if (!tryExclusive(fd)) {
      found.others = true;
    } else if (mayRemoveFrom(parent, st) &&
               itlHeldFileState(fd, owner) == 0) {
      Record const record = recordAt(owner, kWorkMagic, mine);
      // A record cut short names nobody: its tag's files (after a power
      // cut there may be some) are nobody else's either. An entry of a
      // work file's name of another kind is a caller's, and stays.
      if (record == Record::Mine || record == Record::Cut) {
        for (unsigned i = 0; i < kItlWorkFileSuffixCount; ++i) {
          char const* suffix = kItlWorkFileSuffixes[i];
          std::string const path =
              folder + "/" + tag + (suffix[0] == '.' ? "" : ".") + suffix;
          struct stat file;
          if (lookAt(path, &file) && S_ISREG(file.st_mode) &&
              mayTake(found, file.st_uid))
            removeFile(path);
        }
        // The work files' removal durable before the record's.
        int const error = syncFolder(folder);
        if (error != 0) fail(ItlEnReasonCode_Io_remove_error, folder, error);
        removeFile(owner);
      }
    }
  } catch (...) {
    closeLock(fd);
    throw;
  }
  closeLock(fd);
}

// Judges every cycle folder and tag of `name` in `work`; what it found of
// others' work.
Found judge(std::string const& work, bool made,
            std::string const& indexDirectory, char const* name,
            std::vector<std::string> const& inUse, std::string const& ownTag,
            ItlEnWorkJudge policy) {
  Found found;
  std::string const folder = withoutClosingSeparator(work);
  std::vector<std::string> entries;
  struct stat parent;
  try {
    // A folder the library makes is looked at as it stands (a link there
    // is a caller's); the temporary folder or a caller's as named.
    bool there = false;
    if (made) {
      there = lookAt(folder, &parent) && S_ISDIR(parent.st_mode);
    } else {
      ItlEnLook const look = itlLook(folder.c_str(), true, &parent);
      if (look == ItlEnLook_Failed)
        fail(ItlEnReasonCode_Io_open_error, folder, errno);
      there = look == ItlEnLook_There && S_ISDIR(parent.st_mode);
    }
    if (!there) return found;
    // Whose work may be taken (itl_index_work_place.hpp): any writer's
    // in a folder that is the index's; in another, such as the temporary
    // folder or a folder of this process's user that others may write in,
    // this process's user's work alone; a folder the library makes that
    // is another user's and not the index's is never entered.
    bool const indexs =
        ItlClWorkPlace(indexDirectory, itlFolderHolding(folder)).trusts(parent);
    if (made && !indexs && !voz_OwnedByMe(parent.st_uid)) return found;
    found.onlyMine = !indexs;
    if (!listOf(folder, entries)) return found;
  } catch (PassedOver const&) {
    found.others = true;  // nothing of it can be told
    return found;
  } catch (ItlClException const&) {
    if (policy == ItlEnWorkJudge::Destroy) throw;
    found.others = true;
    return found;
  }
  std::string const absolute = itlAbsoluteDirectory(indexDirectory);
  std::string const cycleRecord = recordText(kCycleMagic, absolute, name);
  std::string const workRecord = recordText(kWorkMagic, absolute, name);
  std::string const ownEntry =
      ownTag.empty() ? std::string() : ownTag + kItlWorkOwnerSuffix;
  std::sort(entries.begin(), entries.end());
  for (std::string const& entry : entries) {
    try {
      std::string const path = folder + "/" + entry;
      if (isCycleFolderName(entry, name)) {
        if (std::find(inUse.begin(), inUse.end(), path) == inUse.end())
          judgeCycle(path, made, cycleRecord, parent, found);
        continue;
      }
      if (entry == ownEntry) continue;
      std::string const tag = tagOfOwnerFile(entry, name);
      if (!tag.empty()) judgeTag(folder, tag, workRecord, parent, found);
    } catch (PassedOver const&) {
      // Not this process's to take: the next writer who may takes it.
    } catch (ItlClException const&) {
      // The next entry is judged: a failure here says nothing of whose
      // work this is (what cannot be told is marked so where it is met).
      if (policy == ItlEnWorkJudge::Destroy) throw;
    }
  }
  return found;
}

// The index's folder at `path` removed when empty and the index's (a
// look, and an rmdir, which never takes a folder holding anything).
// Never throws.
void removeIndexsFolderIfEmpty(std::string const& path,
                               std::string const& indexDirectory) {
  std::string const folder = withoutClosingSeparator(path);
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 ||
      !ItlClWorkPlace(indexDirectory, itlFolderHolding(folder)).trusts(st))
    return;
  if (!itlFileOpRefused("unlink", folder.c_str())) rmdir(folder.c_str());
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

std::string itlCycleFolderMake(std::string const& work, ItlEnWorkRemake remake,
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
  // made, locked, looked at, written or synced, 16.
  ItlEnReasonCode reason = ItlEnReasonCode_Io_open_error;
  // Makes and locks in turn that a judge took meanwhile (invariant 2), as
  // many as the lock helper's loop (cos_file_lock.hpp, rule 3).
  for (int attempt = 0; attempt < COS_LOCK_ATTEMPTS; ++attempt) {
    reason = ItlEnReasonCode_Io_mkdir_error;
    if (!makeCycleFolder(folder, name, &path)) {
      error = errno;
      // The working folder gone (removed by hand): made again as `remake`
      // says; else the caller's to give.
      if (remake != ItlEnWorkRemake::Never && error == ENOENT) {
        makeAgain(folder, remake);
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
    // The record, synced with the folder before the engine's first file:
    // after a power cut no engine file is found beside a record cut short
    // (such a folder would be nobody's to take).
    if (!text.empty()) error = writeRecord(fd, text, path);
    if (error != 0) {
      closeLock(fd);
      path = owner;
      break;
    }
    *lock = fd;
    return path;
  }
  itlRaiseFileFailure(ITL_WF_SOURCE, reason, path.c_str(), error);
}

void itlCycleFolderRelease(int* lock) {
  closeLock(*lock);
  *lock = -1;
}

void itlCycleFolderRemove(std::string const& cycle, int* lock) {
  std::vector<std::string> entries;
  std::error_code ignored;
  try {
    if (listOf(cycle, entries)) {
      for (std::string const& entry : entries)
        if (entry != kOwnerFile) fs::remove_all(cycle + "/" + entry, ignored);
      // What went is durable before the record goes (see removeCycle); a
      // folder whose removal cannot be made durable keeps its record.
      if (syncFolder(cycle) == 0) {
        unlink((cycle + "/" + kOwnerFile).c_str());
        rmdir(cycle.c_str());
      }
    }
  } catch (...) {
    // Left as it is: the next writer of the index takes it.
  }
  itlCycleFolderRelease(lock);
}

bool itlWorkFolderRemoveDeadWork(std::string const& work, bool made,
                                 std::string const& indexDirectory,
                                 char const* name,
                                 std::vector<std::string> const& inUse,
                                 std::string const& ownTag,
                                 ItlEnWorkJudge policy) {
  try {
    return judge(work, made, indexDirectory, name, inUse, ownTag, policy)
        .others;
  } catch (ItlClException const&) {
    if (policy == ItlEnWorkJudge::Destroy) throw;
    return true;
  }
}

void itlWorkFoldersRemoveDeadWork(std::string const& base,
                                  std::string const& indexDirectory,
                                  char const* name,
                                  std::vector<std::string> const& inUse,
                                  std::string const& ownTag,
                                  std::string const& keep,
                                  ItlEnWorkJudge policy,
                                  char const* folderName) {
  if (folderName == nullptr) folderName = name;
  ItlClWorkPlace const place(indexDirectory, base);
  std::string const shared = withoutClosingSeparator(base) + "/" +
                             ITL_INDEX_WORK_FOLDER_PREFIX + folderName;
  std::string const kept = withoutClosingSeparator(keep);
  for (ItlStWorkFolderFound const& f :
       itlWorkFoldersOf(place, folderName, true,
                        policy == ItlEnWorkJudge::Destroy)) {
    if (f.path == kept) continue;
    itlWorkFolderRemoveDeadWork(f.path, true, indexDirectory, name, inUse,
                                ownTag, policy);
    if (f.path == shared && policy != ItlEnWorkJudge::Destroy) continue;
    // A live writer's tag keeps its folder (invariant 3): it stays then;
    // so does a folder this process may not remove (another user's in a
    // sticky folder).
    try {
      removeFolderIfEmpty(f.path);
    } catch (PassedOver const&) {
    } catch (ItlClException const&) {
      if (policy == ItlEnWorkJudge::Destroy) throw;
    }
  }
}

void itlWorkFolderLook(std::string const& base,
                       std::string const& indexDirectory, char const* name,
                       char const* folderName) {
  ItlClWorkPlace const place(indexDirectory, base);
  for (ItlStWorkFolderFound const& f : itlWorkFoldersOf(
           place, folderName != nullptr ? folderName : name, true, true)) {
    try {
      std::vector<std::string> entries;
      if (!listOf(f.path, entries)) continue;
      for (std::string const& entry : entries) {
        if (entry.compare(0, std::strlen(name), name) != 0) continue;
        struct stat st;
        lookAt(f.path + "/" + entry, &st);
      }
    } catch (PassedOver const&) {
      // Nothing of it this process may take: the destroy passes over it.
    }
  }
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

void itlWorkFolderRemoveIfEmpty(std::string const& work,
                                std::string const& indexDirectory) {
  removeIndexsFolderIfEmpty(work, indexDirectory);
}

void itlRaiseWorkFolderMoved(std::string const& folder) {
  ItlClException e(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error);
  e.context(ITL_MSG_FILE_NAME) << ": " << folder << " (" << ESTALE << ")";
  e.context(ITL_MSG_CONTEXT)
      << ": the working folder this writer made for itself was moved away "
         "or replaced by another since its transaction began; nothing more "
         "goes there and the transaction is lost: roll it back, then give "
         "it again (the next transaction makes a new folder)";
  e.raise();
}

// ---------------------------------------------------------------------------
// ItlClWorkFolderHold

ItlClWorkFolderHold::~ItlClWorkFolderHold() { release(); }

namespace {

// Whether the looks `a` and `b` are of one folder as it was: device,
// inode, owner and mode.
bool sameFolder(struct stat const& a, struct stat const& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_uid == b.st_uid && a.st_mode == b.st_mode;
}

// Whether the entry `name` of the folder open as `dir` is the file open
// as `fd` (0), is another or gone (ESTALE), or cannot be looked at (its
// errno).
int heldIn(int dir, std::string const& name, int fd) {
  struct stat held, there;
  if (fstat(fd, &held) != 0) return errno;
  if (fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? ESTALE : errno;
  return held.st_dev == there.st_dev && held.st_ino == there.st_ino ? 0
                                                                    : ESTALE;
}

}  // namespace

bool ItlClWorkFolderHold::ownFolderThere() const {
  std::string const folder = iv_strPath.substr(0, iv_strPath.rfind('/'));
  struct stat st;
  if (itlFileOpRefused("stat", folder.c_str()) ||
      lstat(folder.c_str(), &st) != 0)
    return false;
  return sameFolder(st, iv_stFolder);
}

ItlEnWorkKept ItlClWorkFolderHold::keepOwn(std::string const& folder,
                                           std::string const& path,
                                           std::string const& record,
                                           std::string const& indexDirectory) {
  // The folder as it stands at the name (no link followed): the one the
  // writer made, its user's and written by nobody but its group, or gone
  // (a judge of another index of the name took it while it was empty;
  // another user's may stand there now).
  int const dir = open(folder.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    int const error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ELOOP)
      return ItlEnWorkKept::FolderGone;
    itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                        folder.c_str(), error);
  }
  struct stat look;
  if (fstat(dir, &look) != 0 || !S_ISDIR(look.st_mode) ||
      !voz_OwnedByMe(look.st_uid) || (look.st_mode & S_IWOTH) != 0) {
    close(dir);
    return ItlEnWorkKept::FolderGone;
  }
  std::string const name = path.substr(path.rfind('/') + 1);
  int error = ESTALE;
  for (int attempt = 0; attempt < COS_LOCK_ATTEMPTS; ++attempt) {
    int const fd = itlWorkFileOpRefused("open", path.c_str())
                       ? -1
                       : cosForkOpenAt(dir, name.c_str(),
                                       O_RDWR | O_CREAT | O_NOFOLLOW |
                                           O_NONBLOCK | O_CLOEXEC,
                                       kRecordMode);
    if (fd < 0) {
      error = errno;
      close(dir);
      // Removed while it was empty: no entry is made in a removed folder.
      if (error == ENOENT) return ItlEnWorkKept::FolderGone;
      if (error == EISDIR || error == ENXIO || error == ELOOP)
        return ItlEnWorkKept::TagHeld;
      itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                          path.c_str(), error);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !tryExclusive(fd)) {
      closeLock(fd);
      close(dir);
      return ItlEnWorkKept::TagHeld;
    }
    error = heldIn(dir, name, fd);
    if (error == 0) error = writeRecordIn(fd, record, dir);
    if (error == 0) {
      // Still at its name: else renamed away meanwhile, and what stands
      // there is somebody else's.
      struct stat now;
      if (lstat(folder.c_str(), &now) != 0 || !sameFolder(now, look)) {
        unlinkat(dir, name.c_str(), 0);
        closeLock(fd);
        close(dir);
        return ItlEnWorkKept::FolderGone;
      }
      iv_iFd = fd;
      iv_iFolderFd = dir;
      iv_stFolder = look;
      iv_stOwner = itlThisProcess();
      iv_strPath = path;
      iv_strIndexDirectory = indexDirectory;
      iv_bOwnFolder = true;
      return ItlEnWorkKept::Kept;
    }
    closeLock(fd);
    if (error != ESTALE) break;
  }
  close(dir);
  itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                      path.c_str(), error);
}

ItlEnWorkKept ItlClWorkFolderHold::keep(std::string const& work,
                                        ItlEnWorkRemake remake,
                                        std::string const& indexDirectory,
                                        char const* name,
                                        std::string const& tag, bool own) {
  std::string const folder = withoutClosingSeparator(work);
  std::string const path = folder + "/" + tag + kItlWorkOwnerSuffix;
  if (iv_iFd >= 0 && itlIsThisProcess(iv_stOwner) && path == iv_strPath) {
    // A folder of the writer's own that is no longer at its path (moved
    // away by a user who may rename its entries, or removed by hand):
    // nothing more goes into it, nor into what stands there now.
    if (iv_iFolderFd >= 0 && !ownFolderThere()) {
      release();
      return ItlEnWorkKept::FolderGone;
    }
    int const state = itlHeldFileState(iv_iFd, path);
    if (state == 0) return ItlEnWorkKept::Kept;
    if (state != ESTALE)
      itlRaiseFileFailure(ITL_WF_SOURCE, ItlEnReasonCode_Io_open_error,
                          path.c_str(), state);
  }
  release();
  std::string const record = recordOf(kWorkMagic, indexDirectory, name);
  if (own) return keepOwn(folder, path, record, indexDirectory);
  int error = ESTALE;
  // Makes and locks in turn that a judge took meanwhile (invariant 2), as
  // many as the lock helper's loop (cos_file_lock.hpp, rule 3).
  for (int attempt = 0; attempt < COS_LOCK_ATTEMPTS; ++attempt) {
    struct stat there;
    if (remake != ItlEnWorkRemake::Never && lstat(folder.c_str(), &there) != 0)
      makeAgain(folder, remake);
    int const fd = cosForkOpen(
        path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
        kRecordMode);
    if (fd < 0) {
      error = errno;
      if (error == ENOENT && remake != ItlEnWorkRemake::Never)
        continue;  // the folder went meanwhile
      // A caller's entry of the tag's name (a folder, a socket, a link):
      // never the tag's; another tag is taken.
      if (error == EISDIR || error == ENXIO || error == ELOOP)
        return ItlEnWorkKept::TagHeld;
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
      return ItlEnWorkKept::TagHeld;
    }
    // Alone on it: a new file, or one a dead process of the same tag
    // left; its record written again, and synced with the folder before
    // the tag's first work file.
    error = itlHeldFileState(fd, path);
    if (error == 0) error = writeRecord(fd, record, folder);
    if (error == 0) {
      iv_iFd = fd;
      iv_stOwner = itlThisProcess();
      iv_strPath = path;
      iv_strIndexDirectory = indexDirectory;
      iv_bOwnFolder = false;
      return ItlEnWorkKept::Kept;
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

bool ItlClWorkFolderHold::ownFolderMoved() const {
  return iv_iFd >= 0 && iv_iFolderFd >= 0 && itlIsThisProcess(iv_stOwner) &&
         !ownFolderThere();
}

void ItlClWorkFolderHold::release() {
  if (iv_iFd < 0) return;
  // The file goes while it is still held, by the process that holds it
  // (a child of fork() closes its copy: the tag is its parent's).
  bool const mine = itlIsThisProcess(iv_stOwner);
  std::string const folder = iv_strPath.substr(0, iv_strPath.rfind('/'));
  // The tag's work files went before (at the end of its transactions):
  // their removal durable before the record's, so that after a power cut
  // no work file is found without the record that names its index. In a
  // folder of the writer's own, through its descriptor, wherever it was
  // moved.
  if (mine && iv_iFolderFd >= 0) {
    std::string const name = iv_strPath.substr(iv_strPath.rfind('/') + 1);
    if (heldIn(iv_iFolderFd, name, iv_iFd) == 0 && fsync(iv_iFolderFd) == 0)
      unlinkat(iv_iFolderFd, name.c_str(), 0);
  } else if (mine && itlHeldFileState(iv_iFd, iv_strPath) == 0 &&
             syncFolder(folder) == 0) {
    unlink(iv_strPath.c_str());
  }
  closeLock(iv_iFd);
  // The writer's own folder goes once nothing is left in it (invariant
  // 6), where its path still leads to it: a writer starting meanwhile
  // makes one of its own.
  if (mine && iv_bOwnFolder && (iv_iFolderFd < 0 || ownFolderThere()))
    removeIndexsFolderIfEmpty(folder, iv_strIndexDirectory);
  if (iv_iFolderFd >= 0) close(iv_iFolderFd);
  iv_iFolderFd = -1;
  iv_stFolder = {};
  iv_iFd = -1;
  iv_stOwner = ItlStProcess();
  iv_strPath.clear();
  iv_strIndexDirectory.clear();
  iv_bOwnFolder = false;
}
