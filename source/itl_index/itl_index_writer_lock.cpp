// itl_index_writer_lock.cpp: the writer lock of an index (see the header
// for the lock file and the invariants).
#include "itl_index_writer_lock.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cos_file_lock.hpp"
#include "cos_filename.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_fork_release.hpp"
#include "itl_index_location.hpp"
#include "itl_index_name_folder.hpp"
#include "itl_index_work_folder.hpp"
#include "itl_managed_object.hpp"
#include "itl_message_labels.hpp"

#define ITL_WLK_ORIGIN "source/itl_index/itl_index_writer_lock"

namespace {

// What lock() gives for an entry of the lock file's name that is not the
// index's (itlIsIndexsOwnFile; never an errno).
constexpr int kNotAFile = -1;

// Whether an entry that is not the index's stands at `path` (a caller's
// link, FIFO, socket, device or folder of the lock file's name). Keeps
// errno.
bool foreignAt(std::string const& path) {
  int const error = errno;
  struct stat st;
  bool const foreign = lstat(path.c_str(), &st) == 0 && !itlIsIndexsOwnFile(st);
  errno = error;
  return foreign;
}

// The refusal of an entry of the lock file's name that is not the index's.
[[noreturn]] void refuseForeign(ItlClIndexLocation const& location) {
  itlRefuseIndexFile(location.getIndexDirectory().getAsCString(),
                     location.getIndexName(),
                     std::string(location.getIndexName()) +
                         ItlClIndexWriterLock::SUFFIX,
                     false);
}

// 16 with the context line "File name: <path> (<error>)".
[[noreturn]] void raiseUnusable(char const* origin, unsigned line,
                                std::string const& path, int error) {
  itlRaiseFileFailure(origin, line, ItlEnReasonCode_Io_open_error,
                      path.c_str(), error);
}

}  // namespace

ItlClIndexWriterLock::~ItlClIndexWriterLock() {
  releaseWork();
  itlDeleteObject(iv_pclWork);
  close();
  stopGiving();
}

void ItlClIndexWriterLock::startGiving(ItlClIndexLocation const& location,
                                       ItlClIndexLocation const& ownerOf) {
  itlGiveWhatIsMadeToTheOwner(location.getIndexDirectory().getAsCString(),
                              location.getIndexName(),
                              ownerOf.getIndexDirectory().getAsCString(),
                              ownerOf.getIndexName(), &iv_stGiven);
}

void ItlClIndexWriterLock::stopGiving() { itlStopGiving(&iv_stGiven); }

ItlEnWorkKept ItlClIndexWriterLock::keepWork(std::string const& work,
                                             ItlEnWorkRemake remake,
                                             std::string const& indexDirectory,
                                             char const* name,
                                             std::string const& tag,
                                             bool own) {
  // Kept for a writer alone: its last release lets it go.
  if (holders() == 0) return ItlEnWorkKept::Kept;
  // What the writer makes there its commits move into the index.
  itlGiveAlsoUnder(work, &iv_stGiven);
  if (iv_pclWork == nullptr) iv_pclWork = itlNewObject<ItlClWorkFolderHold>();
  return iv_pclWork->keep(work, remake, indexDirectory, name, tag, own);
}

bool ItlClIndexWriterLock::workMoved() const {
  return iv_pclWork != nullptr && iv_pclWork->ownFolderMoved();
}

void ItlClIndexWriterLock::releaseWork() {
  if (iv_pclWork != nullptr) iv_pclWork->release();
}

bool ItlClIndexWriterLock::keepsWork(std::string const& work,
                                     std::string const& tag) const {
  return iv_pclWork != nullptr && iv_pclWork->keeps(work, tag);
}

void ItlClIndexWriterLock::holdForNameMaps(
    ItlClIndexLocation const& location) {
  if (holdsForNameMaps()) return;
  acquire(location);
  iv_bNameMaps = true;
}

void ItlClIndexWriterLock::releaseNameMaps(
    ItlClIndexLocation const& location) {
  if (!holdsForNameMaps()) return;
  iv_bNameMaps = false;
  release(location);
}

std::string ItlClIndexWriterLock::pathOf(ItlClIndexLocation const& location) {
  return CosClFilename(location.getIndexDirectory(), location.getIndexName(),
                       SUFFIX)
      .getAsCString();
}

int ItlClIndexWriterLock::holders() const {
  return iv_iFd >= 0 && itlIsThisProcess(iv_stOwner) ? iv_iHolders : 0;
}

bool ItlClIndexWriterLock::inherited() const {
  return iv_iFd >= 0 && !itlIsThisProcess(iv_stOwner);
}

void ItlClIndexWriterLock::close() {
  // A descriptor inherited from a parent is closed without unlocking: the
  // flock belongs to the parent's description (invariant 3).
  cosLockClose(iv_iFd);
  iv_iFd = -1;
  iv_iHolders = 0;
  iv_bNameMaps = false;
  iv_stOwner = ItlStProcess();
}

int ItlClIndexWriterLock::lock(std::string const& path) {
  if (iv_iFd >= 0) close();  // a parent's, or one the index left
  // Through the lock helper (cos_file_lock.hpp): registered for its
  // release in a child of fork() with its open, before the flock
  // (invariant 3); never through a link, never waiting on a FIFO: only a
  // regular file is the lock file (a link's target, made or locked, would
  // be the caller's). One of two names (a snapshot made with "cp -al") is
  // locked as it is, never written: the snapshot's writers and the
  // index's then exclude each other, and the release takes this name
  // alone. A directory the process may read but not write: an existing
  // lock file still locks (its writes then fail on their own).
  int fd = -1;
  int const result = cosLockNamed([&] {
    fd = cosLockOpen(path.c_str(), COS_LOCK_MAKE | COS_LOCK_READER);
    if (fd < 0) return foreignAt(path) ? kNotAFile : errno != 0 ? errno : EIO;
    struct stat st;
    int state = fstat(fd, &st) != 0 ? (errno != 0 ? errno : EIO)
                : itlIsIndexsOwnFile(st) ? 0
                                         : kNotAFile;
    if (state == 0) {
      state = cosLock(fd, CosEnLockKind::WHOLE, true, false);
      if (state == EWOULDBLOCK) state = HELD_ELSEWHERE;
    }
    // Removed or replaced since the open: ESTALE, again.
    if (state == 0) state = itlHeldFileState(fd, path);
    if (state != 0) {
      cosLockClose(fd);
      fd = -1;
    }
    return state;
  });
  if (result != 0) return result;
  iv_iFd = fd;
  iv_stOwner = itlThisProcess();
  return 0;
}

void ItlClIndexWriterLock::acquire(ItlClIndexLocation const& location,
                                   ItlClIndexLocation const* ownerOf) {
  if (holders() > 0) {
    ++iv_iHolders;
    return;
  }
  if (inherited()) raiseInherited(location);
  std::string const path = pathOf(location);
  startGiving(location, ownerOf != nullptr ? *ownerOf : location);
  int const error = lock(path);
  if (error == 0) {
    iv_iHolders = 1;
    refuseWhoMayNotTake(location);
    return;
  }
  stopGiving();
  if (error == kNotAFile) refuseForeign(location);
  // A folder this process may not write in: said so plainly (3), rather
  // than as the lock file it cannot make.
  if (error == EACCES || error == EPERM || error == EROFS)
    itlRefuseFolderNotWritable(location.getIndexDirectory().getAsCString(),
                               location.getIndexName());
  if (error == HELD_ELSEWHERE) {
    ItlClException e(ITL_SOURCE(ITL_WLK_ORIGIN),
                     ItlEnReasonCode_Io_access_denied);
    e.context(ITL_MSG_INDEX_NAME) << ": " << location.getIndexName();
    e.context(ITL_MSG_CONTEXT)
        << ": the index is being updated or merged by another writer";
    e.context(ITL_MSG_FILE_NAME) << ": " << path;
    e.raise();
  }
  raiseUnusable(ITL_SOURCE(ITL_WLK_ORIGIN), path, error);
}

void ItlClIndexWriterLock::refuseWhoMayNotTake(
    ItlClIndexLocation const& location) {
  // Under the lock: no other writer's work in progress is taken for a
  // killed one's. Refused, the lock goes again, and with it the lock file
  // this writer made: nothing has changed.
  try {
    itlRefuseWriterWhoMayNotTake(location.getIndexDirectory().getAsCString(),
                                 location.getIndexName());
  } catch (...) {
    release(location);
    throw;
  }
}

bool ItlClIndexWriterLock::tryAcquire(ItlClIndexLocation const& location) {
  if (holders() > 0) {
    ++iv_iHolders;
    return true;
  }
  if (inherited()) return false;
  startGiving(location, location);
  std::string const path = pathOf(location);
  int const error = lock(path);
  if (error == 0) {
    iv_iHolders = 1;
    return true;
  }
  stopGiving();
  // Only a holder, a folder that is gone, a lock this process may not
  // take or an entry in the way: a look or open that failed otherwise
  // knows nothing of another holder, and what was to be done under the
  // lock is neither skipped nor waited for on that guess.
  switch (error) {
    case HELD_ELSEWHERE:
    case kNotAFile:
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
      return false;
    default:
      raiseUnusable(ITL_SOURCE(ITL_WLK_ORIGIN), path, error);
  }
}

void ItlClIndexWriterLock::release(ItlClIndexLocation const& location) {
  // Nothing of another process's: its lock, its work and its file stay
  // (the holders of a child's copy never release, see the hold).
  if (holders() == 0) return;
  if (--iv_iHolders > 0) return;
  // The writer's work is done: its tag goes before the lock, so the next
  // writer finds none of it live.
  releaseWork();
  // The file goes while it is still locked, and only when it is the one
  // held: an opener that waited for it finds it gone (invariant 1).
  std::string const path = pathOf(location);
  if (itlHeldFileState(iv_iFd, path) == 0) unlink(path.c_str());
  cosUnlock(iv_iFd, CosEnLockKind::WHOLE);
  close();
  stopGiving();
}

bool ItlClIndexWriterLock::holdsFileOf(
    ItlClIndexLocation const& location) const {
  return holders() > 0 && itlHeldFileState(iv_iFd, pathOf(location)) == 0;
}

void ItlClIndexWriterLock::checkHeld(ItlClIndexLocation const& location,
                                     char const* origin, unsigned line) const {
  std::string const path = pathOf(location);
  int const state = holders() > 0 ? itlHeldFileState(iv_iFd, path) : ESTALE;
  if (state == 0) return;
  // The look failed: nothing is known of the file, so nothing is said of
  // another writer; the commit stops all the same.
  if (state != ESTALE) raiseUnusable(origin, line, path, state);
  ItlClException e(origin, line, ItlEnReasonCode_Io_access_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << location.getIndexName();
  e.context(ITL_MSG_CONTEXT)
      << ": the writer lock file was removed or replaced while it was held, "
         "so another writer may have started; nothing was committed";
  e.context(ITL_MSG_FILE_NAME) << ": " << path;
  e.raise();
}

void ItlClIndexWriterLock::exchangeFile(ItlClIndexWriterLock& other) {
  std::swap(iv_iFd, other.iv_iFd);
  std::swap(iv_stOwner, other.iv_stOwner);
}

void ItlClIndexWriterLock::raiseInherited(
    ItlClIndexLocation const& location) const {
  ItlClException e(ITL_SOURCE(ITL_WLK_ORIGIN),
                   ItlEnReasonCode_Io_access_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << location.getIndexName();
  e.context(ITL_MSG_CONTEXT)
      << ": this index handle was made by process " << iv_stOwner.pid
      << ", which held the index's writer lock when this process ("
      << getpid()
      << ") was forked from it; the handle and its update, merge and "
         "migration handles write for that process alone; nothing was "
         "written: make an index handle in this process to write";
  e.context(ITL_MSG_FILE_NAME) << ": " << pathOf(location);
  e.raise();
}

ItlClIndexWriterHold::ItlClIndexWriterHold(ItlClIndexWriterLock* lock,
                                           ItlClIndexLocation const& location)
    : iv_pclLock(lock), iv_rclLocation(location) {
  if (iv_pclLock == nullptr) return;
  iv_pclLock->acquire(location);
  iv_stMaker = itlThisProcess();
}

ItlClIndexWriterHold::~ItlClIndexWriterHold() {
  // A child of fork() gives back nothing of its parent's hold.
  if (iv_pclLock != nullptr && itlIsThisProcess(iv_stMaker))
    iv_pclLock->release(iv_rclLocation);
}

bool ItlClIndexWriterHold::isOwn() const {
  return iv_pclLock == nullptr ||
         (itlIsThisProcess(iv_stMaker) && iv_pclLock->holders() > 0);
}

void ItlClIndexWriterHold::check(char const* origin, unsigned line) const {
  if (iv_pclLock == nullptr) return;
  if (isOwn()) return;
  ItlClException e(origin, line, ItlEnReasonCode_Io_access_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << iv_rclLocation.getIndexName();
  e.context(ITL_MSG_CONTEXT)
      << ": this handle holds the index's writer lock for process "
      << iv_stMaker.pid << ", which made it, not for this process ("
      << getpid()
      << ", a child of fork()), so another writer may have started; "
         "nothing was written";
  e.context(ITL_MSG_FILE_NAME)
      << ": " << ItlClIndexWriterLock::pathOf(iv_rclLocation);
  e.raise();
}
