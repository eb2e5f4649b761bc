// itl_fork_release.hpp: descriptors whose locks a child of fork() must
// not keep.
//
// A flock (and an open-file-description lock) belongs to the open file
// description, which a plain fork() shares between parent and child. A
// writer that forks a worker and then dies would leave its index locked
// for as long as the worker lives. Every descriptor that carries such a
// lock is registered here; in the child, at fork, each registered number
// is made to refer to a description of the child's own, so that the
// child's copy never holds the parent's lock and the number stays valid
// (the objects that own it close it later as usual):
//   ItlEnForkRelease_Detach   the number refers to /dev/null afterwards
//                             (a writer's lock file: the child holds no
//                             lock);
//   ItlEnForkRelease_Reopen   the number refers to the same directory,
//                             opened anew (a kept index directory: the
//                             child's searches lock through their own).
// Registration costs a mutex; nothing is done per lock or per search. The
// child handler runs only async-signal-safe calls (openat, open, dup2,
// close). Thread-safe.
#ifndef ITL_FORK_RELEASE_HPP
#define ITL_FORK_RELEASE_HPP

enum ItlEnForkRelease {
  ItlEnForkRelease_Detach,
  ItlEnForkRelease_Reopen,
};

// Registers the open descriptor `fd` (>= 0) until itlForkForget(fd).
// Never throws: a descriptor that cannot be registered (no memory) is
// only not released in children. A fork() from another thread between the
// descriptor's open and this call leaves the child a copy that is not
// released: a descriptor that is to carry a lock is opened with
// itlForkOpen instead.
void itlForkRelease(int fd, ItlEnForkRelease how);
// Opens `path` (open(2) with `flags` and `mode`) and registers the new
// descriptor as itlForkRelease does, both under the registry's lock, so a
// fork() from another thread comes before the open (the child has no copy)
// or after the registration (the child's copy is released), never in
// between; the caller takes its lock afterwards. -1 with errno on failure,
// ENOMEM when the descriptor cannot be registered (nothing stays open).
// Never throws.
int itlForkOpen(char const* path, int flags, unsigned mode,
                ItlEnForkRelease how);
// Forgets `fd`; call it before closing the descriptor. Never throws.
void itlForkForget(int fd);

#endif  // ITL_FORK_RELEASE_HPP
