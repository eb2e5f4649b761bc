// itl_kept_directory.hpp: the commit lock file of an index, kept open by
// its index object for the shared lock of its searches, and the stamp that
// tells a reader whether anything in the index directory changed since it
// last looked.
//
// A search holds the commit lock of its index shared (see the commit lock
// of the index) and checks, under it, whether a commit replaced the name
// maps it read. Opening the lock file and looking at every map file each
// time cost more than many searches themselves; the object instead keeps
// one open description of the lock file, and reads the directory's own
// stamp (one stat) to learn whether the files need a look at all.
//
// The lock. The commit lock of an index is a regular file beside it,
// "<index directory>/<name>.cml" (ITL_INDEX_COMMIT_LOCK_SUFFIX), never a
// folder: on NFS a lock is a lock of the server's only on a regular file,
// and an exclusive one only through a description open for writing. So
// the file is opened for reading and writing (lockFileOpen; a reader that
// may not write there opens it read-only: a shared lock needs no more),
// and locked with open-file-description locks (fcntl F_OFD_SETLK) of one
// byte each, which NFS carries to the server as they are:
//   byte LOCK_BYTE      the lock: read-locked by every shared holder,
//                       write-locked by the exclusive one;
//   byte ANNOUNCE_BYTE  a writer's announcement (invariant 5).
// (A flock of the file would not do: NFS emulates it by a lock of the
// whole file, with which a byte's announcement would conflict.) The file
// is empty, made by the first lock that may make it, and stays as long as
// the index (itl_index_files.h).
//
// Invariants:
//   1. The kept description is this process's own: a child of fork()
//      inherits the parent's description (and with it the parent's lock),
//      so a child never locks through it; it opens one of its own. A
//      killed process's lock thus always goes with the process.
//   2. The description names the lock file now at the path: every shared
//      lock compares, under the lock, the device and inode at the path with
//      the description's, unless the directory's stamp is the settled one
//      of the last full check (a file removed or replaced changes the
//      directory); a file replaced or removed under the same path is
//      opened again (the lock of a stale file would exclude nobody).
//   3. Every commit of an index creates, renames into or removes entries
//      of the index directory (its mark, its renames), which sets the
//      directory's change time. A stamp (device, inode, size, modification
//      and change time) unchanged since a reader's full check therefore
//      means that no file of the index was replaced since then, provided
//      the stamp was older than the file system's timestamp granularity
//      when it was taken: a stamp taken within it may be shared by a change
//      in the same clock tick, and is not trusted (the next search looks at
//      the files again). Stamps are set by this host's clock (or one kept in
//      step with it).
//   4. Nested shared locks of one object take and release the lock once.
//   5. A writer waiting for the exclusive lock is not kept out by later
//      shared lockers. The lock has no queue: while any shared holder
//      remains, an exclusive lock waits, and a new shared one is granted at
//      once, so searches that follow one another without a pause would keep
//      a commit out for good. A writer therefore announces itself before it
//      waits: a read lock of byte ANNOUNCE_BYTE of its own open description
//      of the lock file, held until its exclusive lock is given back
//      (announceWriter, withdrawWriter). An outermost shared lock first
//      asks whether such a lock stands on any other description
//      (F_OFD_GETLK of a write lock of the byte) and, while one does, waits
//      before it takes its lock (waitForWriters). The look is a system
//      call, as dear as a third of the lock itself, so an object looks at
//      most once a tick of the coarse monotonic clock (1-10 ms): within the
//      tick of a look that found no writer, its next shared locks go on
//      without one. So the writer gets in once the shared holders it found,
//      and those that came within a tick after it, have ended; the shared
//      lockers go on after its lock. Nobody takes a write lock of the byte,
//      so an announcement never fails or waits. The kernel drops the lock
//      with the description's last reference, so a killed writer leaves no
//      announcement behind (unless a child of fork(), made while it waited
//      or held the lock, keeps the description open after the writer's
//      death). A shared lock taken by a thread that holds another one
//      already (nested in the same object, or through another object) never
//      waits: the writer may be waiting for exactly that one. And no shared
//      locker waits longer than ANNOUNCED_WAIT_MS for an announcement: past
//      it, it takes its lock as it did before announcements (a writer
//      whose shared holders outlast that wait may then wait for later ones
//      too), so a holder of the shared lock that waits for another thread's
//      search (a callback under a search) never deadlocks with the writer.
// Not thread-safe: one index object serves one thread at a time, as the
// rest of it does.
#ifndef ITL_KEPT_DIRECTORY_HPP
#define ITL_KEPT_DIRECTORY_HPP

#include <cstdint>
#include <string>

// What a directory looked like: zero (valid false) when unknown.
struct ItlStDirectoryStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds since the epoch
  bool valid = false;
  bool sameAs(ItlStDirectoryStamp const& o) const {
    return valid && o.valid && device == o.device && inode == o.inode &&
           size == o.size && modified == o.modified && changed == o.changed;
  }
};

class ItlClKeptDirectory {
 public:
  // What a reader checks against the directory's stamp: the name maps'
  // files, the document-name map's files, the absence of a commit's mark.
  enum Watcher {
    NAME_MAPS = 0,
    DOCUMENT_NAMES = 1,
    COMMIT_MARK = 2,
    WATCHERS = 3
  };

  ItlClKeptDirectory() = default;
  // Closes the description (its lock goes with it). Never throws.
  ~ItlClKeptDirectory();
  ItlClKeptDirectory(ItlClKeptDirectory const&) = delete;
  ItlClKeptDirectory& operator=(ItlClKeptDirectory const&) = delete;

  // Takes the shared lock of the lock file `lockFile` of an index in the
  // directory `directory` ("" the current one), opening the file when it
  // is not open in this process or when the path names another file now;
  // `make`: a missing file is made. False: the file cannot be opened or
  // locked; nothing is held, and lastError() tells why (ENOENT: the file
  // or the directory is not there; EINVAL: an entry of the file's name
  // that is not a regular file). True: held until unlockShared; `stamp` is
  // the directory's, taken under the lock.
  bool lockShared(char const* directory, char const* lockFile, bool make,
                  ItlStDirectoryStamp& stamp);
  // REQUIRES: a lockShared that returned true.
  void unlockShared();
  // The errno of the last lockShared that returned false.
  int lastError() const { return iv_iLastError; }
  // Shared locks held now by this process through this object (nested
  // ones count once each).
  int heldShared() const;

  // ---- The lock file and its locks (see above) ----
  // The byte of a description of the lock file that a waiting writer
  // read-locks, the byte that is the lock, and the longest a shared
  // locker waits for announcements.
  static constexpr long ANNOUNCE_BYTE = 0;
  static constexpr long LOCK_BYTE = 1;
  static constexpr int ANNOUNCED_WAIT_MS = 10000;
  // Opens the lock file `path` for its lock, registered for its release
  // in a child of fork() (itl_fork_release.hpp): for reading and writing,
  // made when missing and `make` (`*made` tells whether this open made
  // it); read-only when the process may not write it and `shared` (a
  // shared lock needs no more). Never through a link, never waiting on a
  // FIFO. The descriptor, or -1 with errno (EINVAL: an entry of the name
  // that is not a regular file). Close it with lockFileClose, which gives
  // back nothing: unlock first.
  static int lockFileOpen(char const* path, bool make, bool shared,
                          bool* made = nullptr);
  static void lockFileClose(int fd);
  // Takes the lock of `fd` (a description of a lock file): shared or
  // exclusive, waiting while another description holds it in the way.
  // False with errno (never EINTR). unlock gives it back; never fails.
  static bool lock(int fd, bool exclusive);
  static void unlock(int fd);
  // Announces a writer about to wait for the exclusive lock of `fd`, a
  // description of the lock file that the writer opened for that lock
  // alone. False when the kernel refuses the lock: the writer then waits
  // unannounced. Lasts until withdrawWriter on the same description or its
  // last close.
  static bool announceWriter(int fd);
  static void withdrawWriter(int fd);
  // Before a shared lock of `fd` (a description of the lock file): waits
  // while another description holds an announcement, unless this thread
  // holds a shared lock already (see countShared); at most
  // ANNOUNCED_WAIT_MS in all. A failing check waits for nothing. False
  // when it did not look (this thread holds a shared lock).
  static bool waitForWriters(int fd);
  // This thread's shared locks of indexes, outermost ones only
  // (lockShared and unlockShared keep it; a shared lock of a description
  // of its own adds 1 while held and -1 when given back).
  static void countShared(int delta);

  // `stamp` (taken under the shared lock) is the one `watcher` remembered
  // at its last full check, and that one was trusted: the files it looks
  // at have not changed since.
  bool unchangedFor(Watcher watcher, ItlStDirectoryStamp const& stamp) const;
  // After a full check of `watcher`'s files under the lock that gave
  // `stamp`: remembered, trusted when old enough (invariant 3).
  // `verified` false (the watcher's state was not checked against its
  // files): forgotten.
  void noteChecked(Watcher watcher, ItlStDirectoryStamp const& stamp,
                   bool verified);
  // Forgets every remembered stamp (the index name changed).
  void forgetStamps();
  // Closes the description and forgets the stamps (the index moved).
  // REQUIRES: no shared lock held.
  void reset();

  // The directory's stamp of `fd` or `path` (valid false on failure).
  static ItlStDirectoryStamp stampOf(int fd);
  static ItlStDirectoryStamp stampOf(char const* path);
  // A stamp not newer than the margin of the timestamp granularity before
  // the coarse clock's now (invariant 3).
  static bool isSettled(ItlStDirectoryStamp const& stamp);

 private:
  void close();
  // Records `error` for lastError(); false.
  bool failed(int error);

  int iv_iFd = -1;                   // the lock file's description
  uint64_t iv_uiForks = 0;  // itlForkCount() of the process that opened it
  uint64_t iv_uiDevice = 0, iv_uiInode = 0;  // of iv_iFd
  std::string iv_strPath;                    // what iv_iFd was opened as
  int iv_iDepth = 0;                         // shared locks held
  int iv_iLastError = 0;                     // of the last failed lock
  // The coarse clock's tick (ns) when lockShared last looked for a waiting
  // writer and found none left (invariant 5); -1 never.
  int64_t iv_iWritersLookedAt = -1;
  ItlStDirectoryStamp iv_astSeen[WATCHERS];
  bool iv_abTrusted[WATCHERS] = {};
};

#endif  // ITL_KEPT_DIRECTORY_HPP
