// itl_index_commit.cpp: the one commit of an index: prepare, mark,
// install, and the recovery of an interrupted commit (see the header for
// the mark's layout and the states).
#include "itl_index_commit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "build/voz_journal.hpp"
#include "calls/voz_gtrstage.hpp"
#include "cos_file_lock.hpp"
#include "files/voz_bigendian.hpp"
#include "files/voz_status.hpp"
#include "itl_docname_mapping.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_fork_release.hpp"
#include "itl_index.hpp"
#include "itl_index_file.hpp"
#include "itl_index_files.h"
#include "itl_index_name_folder.hpp"
#include "itl_index_private.hpp"
#include "itl_kernel_interface.hpp"
#include "itl_message_labels.hpp"
#include "itl_name_maps.hpp"
#include "itl_voz_interface.hpp"

#define ITL_CMT_ORIGIN "source/itl_index/itl_index_commit"

namespace {

constexpr uint32_t kMagic = 0x49434D54u;  // "ICMT"
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeadSize = 16;
char const kMarkSuffix[] = ITL_INDEX_COMMIT_MARK_SUFFIX;
char const kMarkTempSuffix[] = ITL_INDEX_COMMIT_MARK_TEMP_SUFFIX;

using Step = ItlClIndexCommit::Step;

std::string basePath(ItlClIndexLocation const& location) {
  std::string dir = location.getIndexDirectory().getAsCString();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + location.getIndexName();
}

std::string basePath(ItlClIndex const& index) {
  return basePath(index.getLocation());
}

// Whether `path` is there; a look that fails otherwise than with "no such
// file" raises 16 naming it: no step is taken or skipped on a guess.
bool exists(std::string const& path) {
  return itlIsThere(ITL_SOURCE(ITL_CMT_ORIGIN), path.c_str(), false);
}

// Raises `reason` with the context line "File name: <path> (<errno>)", the
// errno of the call that failed (28 for a full disk, ...).
#define ITL_CMT_RAISE(reason, path)                                  \
  itlRaiseFileFailure(ITL_SOURCE(ITL_CMT_ORIGIN), reason, (path).c_str(), \
                      errno)

// fsync of the index directory (through the test hook).
void syncDirectory(std::string const& anyPath) {
  if (!itlSyncParentDirectory(anyPath.c_str()))
    ITL_CMT_RAISE(ItlEnReasonCode_Io_write_error, anyPath);
}

bool suffixOk(std::string const& s) {
  if (s.size() < 2 || s.size() > ItlClIndexCommit::MAX_SUFFIX || s[0] != '.')
    return false;
  for (char c : s)
    if (c == '/' || c == '\0') return false;
  return true;
}

bool stepOk(Step const& s) {
  switch (s.kind) {
    case ItlClIndexCommit::STEP_ENGINE:
      return s.from.empty() && s.to.empty();
    case ItlClIndexCommit::STEP_RENAME:
      return suffixOk(s.from) && suffixOk(s.to);
    case ItlClIndexCommit::STEP_REMOVE:
      return suffixOk(s.from) && s.to.empty();
    default:
      return false;
  }
}

// Writes the mark: temporary name, fsync, rename, directory fsync. A
// failure before the rename leaves no mark; after it the mark stands.
void writeMark(std::string const& base, std::vector<Step> const& steps) {
  std::vector<uint8_t> bytes = ItlClIndexCommit::encodeMark(steps);
  std::string temp = base + kMarkTempSuffix, mark = base + kMarkSuffix;
  bool written = false;
  if (!itlFileOpRefused("write", temp.c_str())) {
    ItlClStdioFile file(temp.c_str(), "wb");
    written = file.get() != nullptr &&
              std::fwrite(bytes.data(), 1, bytes.size(), file.get()) ==
                  bytes.size() &&
              file.syncAndClose();
  }
  if (!written || itlFileOpRefused("rename", mark.c_str()) ||
      std::rename(temp.c_str(), mark.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    errno = error;
    ITL_CMT_RAISE(ItlEnReasonCode_Io_write_error, mark);
  }
  syncDirectory(mark);
}

// Runs the steps of a mark (each idempotent), then removes the mark.
void install(ItlClIndexLocation const& location,
             std::vector<Step> const& steps) {
  std::string base = basePath(location);
  for (Step const& s : steps) {
    std::string from = base + s.from;
    if (s.kind == ItlClIndexCommit::STEP_ENGINE) {
      GTRSTATUS status{};
      vozInstallPendingCommit(location.getIndexName(),
                              location.getEngineIndexDirectory().c_str(),
                              &status);
      ItlClVozInterface::handleVozError(ITL_SOURCE(ITL_CMT_ORIGIN), status);
      continue;
    }
    if (s.kind == ItlClIndexCommit::STEP_RENAME) {
      if (!exists(from)) continue;  // done before a crash
      std::string to = base + s.to;
      // ENOENT: a reader's recovery has just run the same step.
      if (itlFileOpRefused("rename", to.c_str()) ||
          (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT))
        ITL_CMT_RAISE(ItlEnReasonCode_Io_rename_error, from);
    } else {
      if (itlFileOpRefused("unlink", from.c_str()) ||
          (unlink(from.c_str()) != 0 && errno != ENOENT))
        ITL_CMT_RAISE(ItlEnReasonCode_Io_remove_error, from);
    }
    syncDirectory(from);
  }
  std::string mark = base + kMarkSuffix;
  if (itlFileOpRefused("unlink", mark.c_str()) ||
      (unlink(mark.c_str()) != 0 && errno != ENOENT))
    ITL_CMT_RAISE(ItlEnReasonCode_Io_remove_error, mark);
  syncDirectory(mark);
}

// 101 when a file of the index's name is not a regular file (a caller's
// link, FIFO, socket or folder): the recovery never reads, renames or
// removes one as the commit's.
void refuseWhatIsNotTheIndexs(ItlClIndexLocation const& location) {
  itlRefuseIndexFileInTheWay(location.getIndexDirectory().getAsCString(),
                             location.getIndexName(), false);
}

// The refusal (3) of this process as the finisher of the decided commit
// whose mark stands at `location`, unraised; null when it may finish it
// (itlRefuseFinisherWhoMayNotTake: the rules of the index's folders leave
// it what the install replaces and removes, and it may open the commit
// lock file for writing). Asked before the exclusive lock, so that one
// that may not finish never starts an install it would leave half done. A
// look that fails tells nothing: null, and the install's own failure
// stands.
std::exception_ptr finisherRefusal(ItlClIndexLocation const& location) {
  try {
    itlRefuseFinisherWhoMayNotTake(location.getIndexDirectory().getAsCString(),
                                   location.getIndexName(),
                                   basePath(location) + kMarkSuffix);
  } catch (ItlClException const& e) {
    if (e.getReasonCode() == ItlEnReasonCode_Permission_denied)
      return std::current_exception();
  }
  return nullptr;
}

// The steps that finishing the mark `mark` of the index at `location`
// runs, read after the index's files are judged by kind (101 for a
// caller's FIFO or link there, never read). 16 naming it when it cannot be
// read; 103 when it does not decode (a mark becomes visible whole: one
// that does not decode is damage).
std::vector<Step> stepsToRun(ItlClIndexLocation const& location,
                             std::string const& mark) {
  refuseWhatIsNotTheIndexs(location);
  ItlClByteBuffer content;
  if (!itlReadWholeFile(mark.c_str(), content))
    ITL_CMT_RAISE(ItlEnReasonCode_Io_read_error, mark);
  std::vector<Step> steps;
  if (!ItlClIndexCommit::decodeMark(content.data(), content.size(), steps))
    itlRaise(ITL_SOURCE(ITL_CMT_ORIGIN), ItlEnReasonCode_Index_corrupted,
             ITL_MSG_FILE_NAME, mark.c_str());
  // An engine step whose engine folder is not there at all: a clear of an
  // earlier release removed the index's contents after the commit was
  // decided and left its mark. Installed, the name maps would stand
  // beside no engine and every call answer 103; the clear came last, so
  // of the commit only what a clear keeps is run (its configuration step,
  // as ItlClIndexCommit::abandon does), and the mark goes. (A commit puts
  // its engine's parts and pending journal in that folder before its
  // mark: no commit of this release leaves such a mark.)
  if (!steps.empty() && steps.front().kind == ItlClIndexCommit::STEP_ENGINE &&
      itlLook(basePath(location).c_str(), false) == ItlEnLook_Absent) {
    std::vector<Step> kept;
    for (Step const& s : steps)
      if (s.kind == ItlClIndexCommit::STEP_RENAME &&
          s.to == ITL_INDEX_CONFIG_SUFFIX)
        kept.push_back(s);
    steps.swap(kept);
  }
  return steps;
}

// Finishes the mark of the index at `location` when there is one: its
// steps again, then the mark goes. REQUIRES: the exclusive lock held.
void finishMark(ItlClIndexLocation const& location) {
  std::string mark = basePath(location) + kMarkSuffix;
  if (!exists(mark)) return;
  install(location, stepsToRun(location, mark));
}

// Whether the files of the index at `location`, beside the standing mark
// of a decided commit, hold one whole commit as they are: the old one
// while no step of the install has run (the engine's journal still
// pending, every rename's prepared file there; a removal runs after all
// of those, so its file is as the old commit left it), or the new one
// once every step has run (no pending journal, none being rolled
// forward, no prepared or removed file left); between the two (an install
// cut short) they are a blend. A reader that may not finish the commit
// answers from them so, writing nothing: the engine's search open finds
// no journal to roll forward in either. REQUIRES: a commit lock held, so
// that no install runs meanwhile.
bool wholeAsItStands(ItlClIndexLocation const& location) {
  std::string const base = basePath(location);
  bool everyRun = true, moveRun = false, anyMove = false, removalRun = false;
  for (Step const& s : stepsToRun(location, base + kMarkSuffix)) {
    bool run = false;
    if (s.kind == ItlClIndexCommit::STEP_ENGINE) {
      char const* name = location.getIndexName();
      std::string const engine = location.getEngineIndexDirectory();
      GTRSTATUS status{};
      int const rolling = vozDecidedCommitExists(name, engine.c_str(), &status);
      ItlClVozInterface::handleVozError(ITL_SOURCE(ITL_CMT_ORIGIN), status);
      if (rolling != 0) return false;
      int const pending = vozPendingCommitExists(name, engine.c_str(), &status);
      ItlClVozInterface::handleVozError(ITL_SOURCE(ITL_CMT_ORIGIN), status);
      run = pending == 0;
    } else {
      run = !exists(base + s.from);
    }
    everyRun = everyRun && run;
    if (s.kind == ItlClIndexCommit::STEP_REMOVE) {
      removalRun = removalRun || run;
    } else {
      anyMove = true;
      moveRun = moveRun || run;
    }
  }
  return everyRun || (anyMove ? !moveRun : !removalRun);
}

// The commit lock file of the index `name` in `directory` ("" the current
// one).
std::string lockPathOf(char const* directory, char const* name) {
  std::string dir = directory != nullptr ? directory : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name + ITL_INDEX_COMMIT_LOCK_SUFFIX;
}

// 16 with the context line "File name: <lock file> (<errno>)": the lock
// file cannot be opened or locked; 101 for an entry of its name that is
// not a regular file (the index's files are: a caller's link, FIFO or
// socket is never locked, followed or waited on).
[[noreturn]] void raiseUnlockable(char const* directory, char const* name,
                                  int error) {
  std::string const path = lockPathOf(directory, name);
  if (error == EINVAL) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      itlRefuseIndexFile(directory != nullptr ? directory : "", name,
                         std::string(name) + ITL_INDEX_COMMIT_LOCK_SUFFIX,
                         false);
  }
  itlRaiseFileFailure(ITL_SOURCE(ITL_CMT_ORIGIN),
                      ItlEnReasonCode_Io_open_error, path.c_str(), error);
}

// 100: the index of a reader's index object is gone (destroyed, renamed or
// moved away).
[[noreturn]] void raiseNotFound(ItlClIndexLocation const& location) {
  ItlClException e(ITL_SOURCE(ITL_CMT_ORIGIN), ItlEnReasonCode_Index_not_found);
  e.resetContext(location.getIndexName());
  e.raise();
}

// 15 for a clear a killed process left that this reader's index object
// settled once and that still stands (another process holds the name).
[[noreturn]] void raiseClearPending(ItlClIndexLocation const& location) {
  ItlClException e(ITL_SOURCE(ITL_CMT_ORIGIN),
                   ItlEnReasonCode_Io_access_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << location.getIndexName();
  e.context(ITL_MSG_CONTEXT)
      << ": the index is being cleared by another process";
  e.raise();
}

// A commit of a writer that holds the index's writer lock through a file
// its path no longer names is refused (15); one made without the lock
// (the tests of the commit alone) is not asked.
void checkWriterLock(ItlClIndex const& index) {
  ItlClIndexWriterLock const& lock = index.getWriterLock();
  if (lock.holders() > 0)
    lock.checkHeld(index.getLocation(), ITL_SOURCE(ITL_CMT_ORIGIN));
}

// The lock files whose exclusive lock this thread holds (device, inode,
// descriptor); almost always none, so a shared lock asks nothing then.
// Plain storage: thread-local storage with a destructor would be gone
// before the static objects that still take locks at exit. The first
// entries lie in a fixed array; more (an administration that touches many
// places) in a block of the heap, given back when the list shrinks to the
// array again. An entry that cannot be made fails the lock: a lock missing
// from the list would let this thread's shared locks wait for itself.
struct HeldDirectory {
  dev_t device;
  ino_t inode;
  int fd;
};
constexpr int kHeldFirst = 16;
thread_local HeldDirectory tl_heldFirst[kHeldFirst];
thread_local HeldDirectory* tl_heldMore = nullptr;
thread_local int tl_heldMoreCapacity = 0;
thread_local int tl_heldCount = 0;

HeldDirectory& heldAt(int i) {
  return i < kHeldFirst ? tl_heldFirst[i] : tl_heldMore[i - kHeldFirst];
}

// False with errno when `fd` cannot be listed.
bool noteExclusive(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (tl_heldCount == kHeldFirst + tl_heldMoreCapacity) {
    int const capacity =
        tl_heldMoreCapacity == 0 ? kHeldFirst : 2 * tl_heldMoreCapacity;
    void* more = std::realloc(tl_heldMore, static_cast<size_t>(capacity) *
                                               sizeof(HeldDirectory));
    if (more == nullptr) {
      errno = ENOMEM;
      return false;
    }
    tl_heldMore = static_cast<HeldDirectory*>(more);
    tl_heldMoreCapacity = capacity;
  }
  heldAt(tl_heldCount++) = {st.st_dev, st.st_ino, fd};
  return true;
}

void forgetExclusive(int fd) {
  for (int i = tl_heldCount; i-- > 0;)
    if (heldAt(i).fd == fd) {
      for (int j = i + 1; j < tl_heldCount; ++j) heldAt(j - 1) = heldAt(j);
      --tl_heldCount;
      break;
    }
  if (tl_heldCount <= kHeldFirst && tl_heldMore != nullptr) {
    std::free(tl_heldMore);
    tl_heldMore = nullptr;
    tl_heldMoreCapacity = 0;
  }
}

// Whether this thread holds the exclusive lock of the index `name` in
// `directory`, told by the identity of its lock file. A file that is not
// there is not held; a look that fails otherwise raises 16 (taken for "not
// held", a wait could be a wait for this very thread).
bool heldExclusiveHere(char const* directory, char const* name) {
  if (tl_heldCount == 0) return false;
  std::string const path = lockPathOf(directory, name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    int const error = errno;
    if (error == ENOENT || error == ENOTDIR) return false;
    raiseUnlockable(directory, name, error);
  }
  for (int i = 0; i < tl_heldCount; ++i)
    if (heldAt(i).device == st.st_dev && heldAt(i).inode == st.st_ino)
      return true;
  return false;
}

// The index of `location` exists: its configuration is there and no
// administration hides it (itl_index.hpp).
bool indexIsThere(ItlClIndexLocation const& location) {
  std::string base = basePath(location);
  if (!exists(base + ITL_INDEX_CONFIG_SUFFIX)) return false;
  return !exists(base + ITL_INDEX_ADMIN_MARK_SUFFIX) ||
         !itlIndexAdminHidesIndex(location.getIndexDirectory().getAsCString(),
                                  location.getIndexName());
}

// Removes what a commit that never reached its mark prepared.
void dropPrepared(ItlClIndex const& index) {
  GTRSTATUS status{};
  vozDropPendingCommit(index.getName(),
                       index.getLocation().getEngineIndexDirectory().c_str(),
                       &status);
  index.getIndexFileMgr().notifyDropPrepared();
}

}  // namespace

ItlClIndexCommitLock::ItlClIndexCommitLock(ItlClIndex const& index,
                                           bool exclusive)
    : ItlClIndexCommitLock(index.getLocation(), exclusive) {}

ItlClIndexCommitLock::ItlClIndexCommitLock(
    ItlClIndexLocation const& location, bool exclusive) {
  char const* directory = location.getIndexDirectory().getAsCString();
  char const* name = location.getIndexName();
  if (exclusive) {
    openAndLock(directory, name, true, true);
    return;
  }
  // An administration that holds the exclusive lock reads under it (the
  // engine's calls of a rename, destroy or copy take the shared one): a
  // second description's shared lock would wait for this thread forever.
  if (heldExclusiveHere(directory, name)) return;
  lockForReading(location, directory);
}

std::string ItlClIndexCommitLock::pathOf(char const* directory,
                                         char const* name) {
  return lockPathOf(directory, name);
}

void ItlClIndexCommitLock::makeFile(char const* directory, char const* name,
                                    char const* like) {
  std::string const path = lockPathOf(directory, name);
  bool made = false;
  int const fd =
      ItlClKeptDirectory::lockFileOpen(path.c_str(), true, false, &made);
  if (fd < 0) raiseUnlockable(directory, name, errno);
  struct stat old;
  if (made && like != nullptr && lstat(like, &old) == 0 &&
      S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 0666) != 0) {
    int const error = errno;
    ItlClKeptDirectory::lockFileClose(fd);
    raiseUnlockable(directory, name, error);
  }
  ItlClKeptDirectory::lockFileClose(fd);
}

void ItlClIndexCommitLock::removeHeldFile(char const* directory,
                                          char const* name) {
  if (!heldExclusiveHere(directory, name)) return;
  std::string const path = lockPathOf(directory, name);
  if (itlFileOpRefused("unlink", path.c_str()) ||
      (unlink(path.c_str()) != 0 && errno != ENOENT))
    ITL_CMT_RAISE(ItlEnReasonCode_Io_remove_error, path);
}

void ItlClIndexCommitLock::lockForReading(ItlClIndexLocation const& location,
                                          char const* directory) {
  // A search: the kept lock file, no open per search. A commit of the same
  // object takes its exclusive lock on an open of its own, never
  // converting this description's shared lock.
  ItlClKeptDirectory& kept = location.getKeptDirectory();
  // A nested lock: the outer one has looked for a mark, and none can
  // appear while it is held (a mark is written under the exclusive lock).
  bool const outermost = kept.heldShared() == 0;
  bool settled = false;
  char const* name = location.getIndexName();
  std::string const lockFile = lockPathOf(directory, name);
  // Gives back what the loop below holds.
  auto unlock = [&] {
    if (iv_pclKept != nullptr) kept.unlockShared();
    iv_pclKept = nullptr;
    release();
  };
  for (;;) {
    // A reader never makes the lock file: the index's writers do.
    if (kept.lockShared(directory, lockFile.c_str(), false, iv_stStamp)) {
      iv_pclKept = &kept;
      if (!outermost ||
          kept.unchangedFor(ItlClKeptDirectory::COMMIT_MARK, iv_stStamp))
        return;
    } else {
      int const error = kept.lastError();
      // Unlocked, a commit could free the block pages this reader reads,
      // or install beside it: refused.
      if (error != ENOENT && error != ENOTDIR)
        raiseUnlockable(directory, name, error);
      // No lock file: no index there (an index object's is gone, 100, as
      // below; the calls under the lock report what is wrong with a
      // directory that is not there), or one made before its writers made
      // one, locked through its directory as it was then.
      if (!indexIsThere(location)) {
        if (location.isIndexObject() &&
            exists(*directory != '\0' ? directory : "."))
          raiseNotFound(location);
        return;
      }
      if (!lockFolder(directory, lockFile, false)) continue;
    }
    // The directory changed: the index may have been renamed, moved or
    // destroyed since this reader loaded it. Its files are gone or going:
    // no such index, rather than a failure on a missing file or an empty
    // answer. A look that fails gives back the lock before it raises (the
    // destructor of a lock under construction does not run).
    bool there = true, clearing = false, marked = false;
    try {
      there = !location.isIndexObject() || indexIsThere(location);
      // A clear whose doer was killed left the index half cleared (a
      // running clear's mark never outlives its exclusive lock).
      clearing = there && location.isIndexObject() &&
                 itlIndexAdminClearPending(directory, location.getIndexName());
      marked = there && !clearing && exists(basePath(location) + kMarkSuffix);
    } catch (...) {
      unlock();
      throw;
    }
    if (!there) {
      unlock();
      raiseNotFound(location);
    }
    // The index object finishes a pending clear, or waits while another
    // process does, and looks again.
    if (clearing) {
      unlock();
      if (settled) raiseClearPending(location);
      settled = true;
      location.getIndexObject()->settlePendingClear();
      continue;
    }
    if (marked) {
      // A commit was decided (its mark stands) and its writer died or
      // failed before the install ended: the engine may be new and the
      // name maps old. Finished first, under the exclusive lock (one
      // process at a time; a live installer is waited for), then looked at
      // again. A process that may not finish it (another user's commit,
      // in a folder whose rules keep the index's files from it) writes
      // nothing: it reads the whole commit the files hold, the old or the
      // new one, under this shared lock (no install runs while it is
      // held), and where they hold none it is refused, told whose call
      // finishes the commit.
      std::exception_ptr refusal;
      bool whole = false;
      try {
        refusal = finisherRefusal(location);
        whole = refusal != nullptr && wholeAsItStands(location);
      } catch (...) {
        unlock();
        throw;
      }
      if (refusal == nullptr) {
        // Its lock file is made only beside the index's configuration: one
        // gone meanwhile went with its index (a destroy), and there is no
        // mark to finish.
        unlock();
        bool const configured =
            exists(basePath(location) + ITL_INDEX_CONFIG_SUFFIX);
        ItlClIndexCommitLock exclusive(directory, name, true, configured);
        if (exclusive.iv_iFd >= 0) finishMark(location);
        continue;
      }
      if (!whole) {
        unlock();
        std::rethrow_exception(refusal);
      }
    }
    // Another process may have created the index again (with another
    // layout) or written its configuration: every such change changes the
    // directory, so the configuration is looked at here, and read again
    // when its file was replaced, before this reader reads with it.
    try {
      if (location.isIndexObject())
        location.getIndexObject()->refreshConfiguration();
    } catch (...) {
      unlock();
      throw;
    }
    // A mark that stands is looked at again by the next reader: its
    // writer's user may finish it, or an install cut short may move it on
    // without a change of the directory.
    if (iv_pclKept != nullptr && !marked)
      kept.noteChecked(ItlClKeptDirectory::COMMIT_MARK, iv_stStamp, true);
    return;
  }
}

bool ItlClIndexCommitLock::lockFolder(char const* directory,
                                      std::string const& lockFile,
                                      bool exclusive) {
  char const* const dir =
      directory != nullptr && *directory != '\0' ? directory : ".";
  // Registered for its release in a child of fork() with its open (the
  // lock helper, cos_file_lock.hpp).
  int const fd = cosForkOpen(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  int error = fd < 0 ? errno : 0;
  if (error == 0) error = cosLock(fd, CosEnLockKind::WHOLE, exclusive, true);
  if (error != 0) {
    if (fd >= 0) ItlClKeptDirectory::lockFileClose(fd);
    // No such directory: nothing to lock. No lock of a folder on this
    // volume (NFS, EBADF; ENOLCK): read as before, unlocked.
    if (error == ENOENT || error == ENOTDIR || error == EBADF ||
        error == ENOLCK || error == EOPNOTSUPP)
      return true;
    itlRaiseFileFailure(ITL_SOURCE(ITL_CMT_ORIGIN),
                        ItlEnReasonCode_Io_open_error, dir, error);
  }
  int& held = exclusive ? iv_iFolderFd : iv_iFd;
  held = fd;
  iv_bFolder = !exclusive;
  iv_stOwner = itlThisProcess();
  // A writer made the lock file meanwhile: locked through it instead.
  if (!exclusive && exists(lockFile)) {
    release();
    return false;
  }
  return true;
}

ItlClIndexCommitLock::ItlClIndexCommitLock(char const* directory,
                                           char const* name, bool exclusive,
                                           bool make) {
  openAndLock(directory, name, exclusive, make);
}

void ItlClIndexCommitLock::openAndLock(char const* directory,
                                       char const* name, bool exclusive,
                                       bool make) {
  std::string const path = lockPathOf(directory, name);
  bool made = false;
  // A file removed or replaced while the lock was waited for (a destroy,
  // a rename) is opened again, a few times at most (the lock helper's
  // loop, cos_file_lock.hpp).
  int const error = cosLockNamed([&] {
    bool const refused = exclusive && itlFileOpRefused("lock", path.c_str());
    // Registered for its release in a child of fork() with its open,
    // before the announcement and the lock: a child that another thread
    // makes meanwhile keeps neither when this process dies.
    iv_iFd = refused ? -1
                     : ItlClKeptDirectory::lockFileOpen(path.c_str(), make,
                                                        !exclusive, &made);
    if (iv_iFd < 0) return errno != 0 ? errno : EIO;
    // An exclusive lock is listed before it is taken, and fails when it
    // cannot be.
    bool const listed = exclusive && noteExclusive(iv_iFd);
    if (exclusive && !listed) {
      int const unlisted = errno != 0 ? errno : ENOMEM;
      release();
      return unlisted;
    }
    iv_bExclusive = exclusive;
    iv_stOwner = itlThisProcess();
    // A writer announces itself before it waits, so that later shared
    // lockers wait behind it; a shared locker waits behind an announced
    // writer (itl_kept_directory.hpp, invariant 5).
    if (exclusive) ItlClKeptDirectory::announceWriter(iv_iFd);
    else ItlClKeptDirectory::waitForWriters(iv_iFd);
    int const state = ItlClKeptDirectory::lock(iv_iFd, exclusive)
                          ? itlHeldFileState(iv_iFd, path)
                          : errno;
    if (state == 0) return 0;
    if (listed) forgetExclusive(iv_iFd);
    release();
    return state;
  });
  if (error == 0) {
    if (!exclusive) ItlClKeptDirectory::countShared(1);
    // The first lock of an index made before its lock file: readers
    // that found none lock its directory, as all did then; this writer
    // waits for them and keeps those that come before the file out.
    if (made && exclusive) lockFolder(directory, path, true);
    return;
  }
  // No index there (no directory; a lock file not to be made that is
  // gone) holds nothing to protect: the calls under the lock report it.
  // Any other failure (no descriptor left, an I/O error) would let a
  // reader finish a mark beside this writer, or a writer install beside
  // this recovery: refused.
  if (!exclusive || error == ENOENT || error == ENOTDIR ||
      (!make && error == ESTALE))
    return;
  raiseUnlockable(directory, name, error);
}

void ItlClIndexCommitLock::release() {
  bool const own = itlIsThisProcess(iv_stOwner);
  // The lock of the directory of an index made before its lock file.
  if (iv_iFolderFd >= 0) {
    if (own) cosUnlock(iv_iFolderFd, CosEnLockKind::WHOLE);
    ItlClKeptDirectory::lockFileClose(iv_iFolderFd);
    iv_iFolderFd = -1;
  }
  if (iv_iFd < 0) return;
  // Given back explicitly, not only by the close: a child of fork() made
  // meanwhile shares the description, and would keep the lock and the
  // announcement for as long as it keeps its copy. Never from a child:
  // they are the parent's.
  if (own && iv_bFolder) {
    cosUnlock(iv_iFd, CosEnLockKind::WHOLE);
  } else if (own) {
    if (iv_bExclusive) ItlClKeptDirectory::withdrawWriter(iv_iFd);
    ItlClKeptDirectory::unlock(iv_iFd);
  }
  ItlClKeptDirectory::lockFileClose(iv_iFd);
  iv_iFd = -1;
  iv_bFolder = false;
}

ItlClIndexCommitLock::~ItlClIndexCommitLock() {
  if (iv_iFd >= 0 && !iv_bFolder) {
    if (iv_bExclusive) forgetExclusive(iv_iFd);
    else ItlClKeptDirectory::countShared(-1);
  }
  release();
  if (iv_pclKept != nullptr) iv_pclKept->unlockShared();
}

bool ItlClIndexCommitLock::unchangedFor(
    ItlClKeptDirectory::Watcher watcher) const {
  return iv_pclKept != nullptr && iv_pclKept->unchangedFor(watcher, iv_stStamp);
}

void ItlClIndexCommitLock::noteChecked(ItlClKeptDirectory::Watcher watcher,
                                       bool verified) const {
  if (iv_pclKept != nullptr)
    iv_pclKept->noteChecked(watcher, iv_stStamp, verified);
}

ItlClIndexCommit::ItlClIndexCommit(ItlClIndex& index) : iv_rclIndex(index) {}

void ItlClIndexCommit::commitUpdate() { run(false); }

void ItlClIndexCommit::commitMerge() { run(true); }

void ItlClIndexCommit::run(bool merge) {
  ItlClKernelInterface& kernel = iv_rclIndex.getKernelInterface();
  ItlClIndexFileMgr& files = iv_rclIndex.getIndexFileMgr();
  auto rollbackFiles = [&] {
    try {
      if (merge) files.notifyRollbackMergeTransaction();
      else files.notifyRollbackTransaction();
    } catch (...) {
      // The first failure is the one reported.
    }
  };
  std::string base = basePath(iv_rclIndex);
  std::string mark = base + kMarkSuffix;
  std::vector<Step> steps;
  // Held from the mark to the end of the install (see the header).
  std::unique_ptr<ItlClIndexCommitLock> lock;
  // A commit without an open transaction is refused by the kernel (6)
  // before anything is prepared: no file hears a rollback it never began.
  bool const open = merge ? kernel.isMergeOpen() : kernel.isUpdateOpen();
  // A writer whose lock file was removed from outside commits nothing:
  // another writer may hold the index (asked again before the mark).
  checkWriterLock(iv_rclIndex);
  bool lockLost = false;
  // 1. Prepare: nothing live changes.
  try {
    if (merge) kernel.prepareCommitMerge();
    else kernel.prepareCommitUpdate();
    GTRSTATUS pending{};
    if (vozPendingCommitExists(
            iv_rclIndex.getName(),
            iv_rclIndex.getLocation().getEngineIndexDirectory().c_str(),
            &pending) > 0)
      steps.push_back({STEP_ENGINE, "", ""});
    ItlClVozInterface::handleVozError(ITL_SOURCE(ITL_CMT_ORIGIN), pending);
    std::vector<ItlStIndexFileStep> fileSteps;
    files.notifyPrepareCommit(merge, fileSteps);
    for (bool removals : {false, true})
      for (ItlStIndexFileStep const& f : fileSteps)
        if (f.to.empty() == removals)
          steps.push_back({removals ? STEP_REMOVE : STEP_RENAME, f.from, f.to});
    if (steps.size() > MAX_STEPS)
      ItlClException(ITL_SOURCE(ITL_CMT_ORIGIN), ItlEnReasonCode_Index_corrupted)
          .raise();
    if (!steps.empty()) {
      syncDirectory(mark);
      lock = std::make_unique<ItlClIndexCommitLock>(iv_rclIndex, true);
      lockLost = true;
      checkWriterLock(iv_rclIndex);
      lockLost = false;
      // 2. The commit point.
      writeMark(base, steps);
    }
  } catch (...) {
    // A failed look is no answer: a mark that may stand keeps what it
    // names (the next load finishes it, or the next writer's start removes
    // what no mark names).
    ItlEnLook const marked = itlLook(mark.c_str(), false);
    if (marked == ItlEnLook_There) {
      // The mark stands: the commit has happened; the next load or update
      // start finishes it.
      try {
        if (merge) files.notifyCommitMergeTransaction();
        else files.notifyCommitTransaction();
      } catch (...) {
      }
      throw;
    }
    if (!open) throw;
    // The prepared files of a writer that lost its lock may be the other
    // writer's (the names are fixed): they stay for the holder's start.
    if (!lockLost && marked == ItlEnLook_Absent) dropPrepared(iv_rclIndex);
    rollbackFiles();
    throw;
  }
  // 3. Install.
  std::exception_ptr failure;
  try {
    if (!steps.empty()) install(iv_rclIndex.getLocation(), steps);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.reset();
  // 4. The files end their transaction in memory.
  try {
    if (merge) files.notifyCommitMergeTransaction();
    else files.notifyCommitTransaction();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void ItlClIndexCommit::commitPrepared(
    std::vector<ItlStIndexFileStep> const& fileSteps) {
  std::string base = basePath(iv_rclIndex);
  std::string mark = base + kMarkSuffix;
  std::vector<Step> steps;
  // Held from the mark to the end of the install, as in run().
  std::unique_ptr<ItlClIndexCommitLock> lock;
  auto dropFiles = [&] {
    for (ItlStIndexFileStep const& f : fileSteps)
      if (!f.to.empty()) unlink((base + f.from).c_str());
  };
  try {
    for (bool removals : {false, true})
      for (ItlStIndexFileStep const& f : fileSteps)
        if (f.to.empty() == removals)
          steps.push_back({removals ? STEP_REMOVE : STEP_RENAME, f.from, f.to});
    if (steps.empty()) return;
    for (Step const& s : steps)
      if (!stepOk(s))
        ItlClException(ITL_SOURCE(ITL_CMT_ORIGIN),
                       ItlEnReasonCode_Invalid_argument)
            .raise();
    if (steps.size() > MAX_STEPS)
      ItlClException(ITL_SOURCE(ITL_CMT_ORIGIN), ItlEnReasonCode_Index_corrupted)
          .raise();
    syncDirectory(mark);
    lock = std::make_unique<ItlClIndexCommitLock>(iv_rclIndex, true);
    checkWriterLock(iv_rclIndex);
    writeMark(base, steps);
  } catch (...) {
    if (itlLook(mark.c_str(), false) == ItlEnLook_Absent) dropFiles();
    throw;
  }
  install(iv_rclIndex.getLocation(), steps);
}

bool ItlClIndexCommit::markExists() const {
  // A mark that may stand (a failed look) counts: what it names is kept.
  return itlLook(markPath(iv_rclIndex).c_str(), false) != ItlEnLook_Absent;
}

void ItlClIndexCommit::recover(ItlClIndex const& index, bool updating) {
  std::string base = basePath(index);
  std::string mark = base + kMarkSuffix;
  // Before anything reads the files (a FIFO would hold the reader for
  // good) or the recovery finishes or removes the work of a commit.
  refuseWhatIsNotTheIndexs(index.getLocation());
  // The look is made without the lock: only a mark needs it (a writer or
  // a reader may be installing it right now: the lock waits for the end
  // of that install, and the mark is looked for again under it). For a
  // reader, a mark written after the look belongs to a live writer and is
  // left alone. For a writer (`updating`, the writer lock held) none can
  // appear after it: only the holder of the writer lock writes one. And a
  // mark is removed last, so one that is gone has no step left to run.
  if (exists(mark)) {
    // One that may not finish it changes nothing: a reader's shared lock
    // then answers from the whole commit the files hold, or refuses as a
    // writer is refused here.
    std::exception_ptr const refusal = finisherRefusal(index.getLocation());
    if (refusal) {
      if (!updating && index.getWriterLock().holders() == 0) return;
      std::rethrow_exception(refusal);
    }
    ItlClIndexCommitLock lock(index, true);
    finishMark(index.getLocation());
  }
  if (!updating) return;
  dropUndecided(index);
  // The writer's working folder kept for its work, and what killed writers
  // of this index left there taken away.
  index.keepWorkFolder();
  // The writer writes in the reading the index is read in, as its files
  // now are (no other writer changes them while this one holds the lock).
  ItlClIndexCommitLock lock(index, false);
  index.settleReading();
}

void ItlClIndexCommit::settle(ItlClIndex const& index) {
  recover(index, false);
  dropUndecided(index);
}

void ItlClIndexCommit::abandon(ItlClIndex const& index) {
  std::string const base = basePath(index);
  std::string const mark = base + kMarkSuffix;
  refuseWhatIsNotTheIndexs(index.getLocation());
  if (exists(mark)) {
    // Its steps onto the configuration; of a mark that cannot be read or
    // decoded, the one such step a commit makes (every writer's start
    // removes the prepared files no mark names, so a prepared
    // configuration beside a mark is that mark's).
    ItlClByteBuffer content;
    std::vector<Step> steps;
    if (!itlReadWholeFile(mark.c_str(), content) ||
        !decodeMark(content.data(), content.size(), steps))
      steps = {{STEP_RENAME, ITL_INDEX_CONFIG_PREPARED_SUFFIX,
                ITL_INDEX_CONFIG_SUFFIX}};
    for (Step const& s : steps) {
      if (s.kind != STEP_RENAME || s.to != ITL_INDEX_CONFIG_SUFFIX) continue;
      std::string const from = base + s.from, to = base + s.to;
      if (!exists(from)) continue;  // done before a crash
      if (itlFileOpRefused("rename", to.c_str()) ||
          (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT))
        ITL_CMT_RAISE(ItlEnReasonCode_Io_rename_error, from);
      syncDirectory(to);
    }
    if (itlFileOpRefused("unlink", mark.c_str()) ||
        (unlink(mark.c_str()) != 0 && errno != ENOENT))
      ITL_CMT_RAISE(ItlEnReasonCode_Io_remove_error, mark);
    syncDirectory(mark);
  }
  std::string const temp = base + kMarkTempSuffix;
  if (exists(temp) && (itlFileOpRefused("unlink", temp.c_str()) ||
                       (unlink(temp.c_str()) != 0 && errno != ENOENT)))
    ITL_CMT_RAISE(ItlEnReasonCode_Io_remove_error, temp);
}

void ItlClIndexCommit::dropUndecided(ItlClIndex const& index) {
  std::string const base = basePath(index);
  // What a commit that never reached its mark left needs no commit lock,
  // so that an update's start never waits for the searches: only a holder
  // of the writer lock makes these files (the mark's temporary file, the
  // engine's pending journal and its new parts, the prepared files), and
  // no reader reads them (searches and lookups open live names; the
  // engine's search open rolls forward its installed journal alone).
  std::string temp = base + kMarkTempSuffix;
  if (exists(temp) && (itlFileOpRefused("unlink", temp.c_str()) ||
                       (unlink(temp.c_str()) != 0 && errno != ENOENT)))
    ITL_CMT_RAISE(ItlEnReasonCode_Io_remove_error, temp);
  GTRSTATUS status{};
  vozDropPendingCommit(index.getName(),
                       index.getLocation().getEngineIndexDirectory().c_str(),
                       &status);
  ItlClVozInterface::handleVozError(ITL_SOURCE(ITL_CMT_ORIGIN), status);
  index.getIndexFileMgr().notifyDropPrepared();
}

void ItlClIndexCommit::refreshNameMaps(ItlClIndex const& index) {
  ItlClIndexCommitLock lock(index, false);
  // Every commit changes the index directory: unchanged since the maps'
  // last full check, their files are the ones they read.
  bool const unchanged = lock.unchangedFor(ItlClKeptDirectory::NAME_MAPS);
  bool const fields = index.getFieldNameMap().refreshForRead(unchanged);
  bool const attributes =
      index.getAttributeNameMap().refreshForRead(unchanged);
  if (!unchanged)
    lock.noteChecked(ItlClKeptDirectory::NAME_MAPS, fields && attributes);
}

void ItlClIndexCommit::refreshDocumentNames(ItlClDocumentNameMapping& mapping,
                                            ItlClIndexCommitLock const& lock) {
  // Every commit changes the index directory: unchanged since the map's
  // last full check, its files are the ones it read.
  bool const unchanged = lock.unchangedFor(ItlClKeptDirectory::DOCUMENT_NAMES);
  bool const checked = mapping.refreshForRead(unchanged);
  if (!unchanged)
    lock.noteChecked(ItlClKeptDirectory::DOCUMENT_NAMES, checked);
}

void ItlClIndexCommit::refreshDocumentNames(
    ItlClIndexLocation const& location, ItlClDocumentNameMapping& mapping) {
  if (mapping.isTransactionOpen()) return;
  // Maps open and no entry of the index directory changed since their last
  // full check: no commit was decided since (its mark changes the
  // directory), so the open files are the last commit's. A lookup reads
  // them through its open descriptors, which a commit never writes (it
  // renames new files over them), so it needs no lock.
  if (mapping.isReadOpen() &&
      location.getKeptDirectory().unchangedFor(
          ItlClKeptDirectory::DOCUMENT_NAMES,
          ItlClKeptDirectory::stampOf(
              location.getIndexDirectory().getAsCString())))
    return;
  ItlClIndexCommitLock lock(location, false);
  refreshDocumentNames(mapping, lock);
}

std::string ItlClIndexCommit::markPath(ItlClIndex const& index) {
  return basePath(index) + kMarkSuffix;
}

std::vector<uint8_t> ItlClIndexCommit::encodeMark(
    std::vector<Step> const& steps) {
  size_t size = kHeadSize + 4;
  for (Step const& s : steps) size += 4 + s.from.size() + s.to.size();
  std::vector<uint8_t> out(size, 0);
  voz_putBE32(out.data(), kMagic);
  voz_putBE16(out.data() + 4, kVersion);
  voz_putBE16(out.data() + 6, static_cast<uint16_t>(steps.size()));
  voz_putBE32(out.data() + 8, static_cast<uint32_t>(size));
  uint8_t* p = out.data() + kHeadSize;
  for (Step const& s : steps) {
    p[0] = static_cast<uint8_t>(s.kind);
    p[1] = static_cast<uint8_t>(s.from.size());
    p[2] = static_cast<uint8_t>(s.to.size());
    std::memcpy(p + 4, s.from.data(), s.from.size());
    std::memcpy(p + 4 + s.from.size(), s.to.data(), s.to.size());
    p += 4 + s.from.size() + s.to.size();
  }
  voz_putBE32(out.data() + size - 4, voz_JnlCrc32(out.data(), size - 4));
  return out;
}

bool ItlClIndexCommit::decodeMark(uint8_t const* bytes, size_t size,
                                  std::vector<Step>& steps) {
  steps.clear();
  if (bytes == nullptr || size < kHeadSize + 4 ||
      voz_getBE32(bytes) != kMagic || voz_getBE16(bytes + 4) != kVersion ||
      voz_getBE32(bytes + 8) != size || voz_getBE32(bytes + 12) != 0 ||
      voz_getBE32(bytes + size - 4) != voz_JnlCrc32(bytes, size - 4))
    return false;
  uint16_t count = voz_getBE16(bytes + 6);
  if (count == 0 || count > MAX_STEPS) return false;
  size_t at = kHeadSize, end = size - 4;
  // Kinds must come in the order engine, renames, removals.
  int phase = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (end - at < 4 || bytes[at + 3] != 0) return false;
    size_t a = bytes[at + 1], b = bytes[at + 2];
    if (end - at - 4 < a + b) return false;
    Step s{static_cast<char>(bytes[at]),
           std::string(reinterpret_cast<char const*>(bytes + at + 4), a),
           std::string(reinterpret_cast<char const*>(bytes + at + 4 + a), b)};
    int kindPhase = s.kind == STEP_ENGINE ? 0 : s.kind == STEP_RENAME ? 1 : 2;
    if (!stepOk(s) || kindPhase < phase || (i > 0 && s.kind == STEP_ENGINE))
      return false;
    phase = kindPhase;
    steps.push_back(std::move(s));
    at += 4 + a + b;
  }
  if (at != end) {
    steps.clear();
    return false;
  }
  return true;
}
