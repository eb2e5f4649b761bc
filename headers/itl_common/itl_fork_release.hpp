// itl_fork_release.hpp: descriptors whose locks a child of fork() must
// not keep.
//
// A flock (and an open-file-description lock) belongs to the open file
// description, which a plain fork() shares between parent and child. A
// writer that forks a worker and then dies would leave its index locked
// for as long as the worker lives. Every descriptor that carries such a
// lock is registered here; in the child, at fork, each registered number
// is made to refer to /dev/null, so that the child's copy never holds the
// parent's lock and the number stays valid (the objects that own it close
// it later as usual, and open their own when the child locks):
//   ItlEnForkRelease_Detach   the number refers to /dev/null afterwards.
// Registration costs a mutex; nothing is done per lock or per search. The
// child handler runs only async-signal-safe calls (open, dup3, close).
// The registry is the lock helper's (cos_file_lock.hpp, rule 1), which
// the engine's build lock uses too. Thread-safe.
#ifndef ITL_FORK_RELEASE_HPP
#define ITL_FORK_RELEASE_HPP

#include <sys/types.h>

#include <cstdint>

enum ItlEnForkRelease {
  ItlEnForkRelease_Detach,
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

// The process an object was made in. A child of fork() has a copy of
// every object of its parent, locks, handles and work included, and must
// never act for the parent through them: an object that takes a lock or
// starts work records the process (itlThisProcess) and asks, before it
// acts on what it recorded, whether it still runs there. The process id
// alone does not tell (a child in a pid namespace of its own may have its
// parent's number): a count of the forks on the way to the process, kept
// by a handler of pthread_atfork, goes with it. Never throws; thread-safe.
struct ItlStProcess {
  pid_t pid = 0;
  uint64_t forks = 0;
};
ItlStProcess itlThisProcess();
// `process` is this one (false for a default-made one).
bool itlIsThisProcess(ItlStProcess const& process);
// The count of forks on the way to this process, without a system call:
// it changes in every child of fork(), never in the process itself (0
// when the handler could not be registered: then it says nothing).
uint64_t itlForkCount();

#endif  // ITL_FORK_RELEASE_HPP
