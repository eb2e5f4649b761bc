// itl_fork_release.cpp: the registry of descriptors released in a child of
// fork() (see the header).
//
// The registry is a vector under a mutex. The prepare handler of
// pthread_atfork takes the mutex, so that no other thread changes the
// vector while the process forks; the parent handler gives it back; the
// child handler, running alone in the child, replaces each registered
// descriptor and gives the mutex back.
#include "itl_fork_release.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Entry {
  int fd;
  ItlEnForkRelease how;
};

std::mutex gs_mutex;
std::vector<Entry>* gs_pEntries = nullptr;  // made once, never freed
std::once_flag gs_once;

// The forks on the way to this process (itlForkCount): 1 in the first
// process, one more in each child. Lock-free, so the child handler may
// count before anything else runs there.
std::atomic<uint64_t> gs_forks{1};
void countFork() { gs_forks.fetch_add(1); }

void prepare() { gs_mutex.lock(); }
void parent() { gs_mutex.unlock(); }

// Makes `fd` refer to a description of the child's own.
void release(Entry const& e) {
  int const fresh = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fresh >= 0) {
    dup3(fresh, e.fd, O_CLOEXEC);
    close(fresh);
  } else {
    // No descriptor to put in its place: the child's copy goes.
    close(e.fd);
  }
}

void child() {
  countFork();
  if (gs_pEntries != nullptr)
    for (Entry const& e : *gs_pEntries) release(e);
  gs_mutex.unlock();
}

bool gs_bCounting = false;  // the handlers are registered

void install() {
  gs_pEntries = new (std::nothrow) std::vector<Entry>();
  gs_bCounting = pthread_atfork(prepare, parent, child) == 0;
}

}  // namespace

void itlForkRelease(int fd, ItlEnForkRelease how) {
  if (fd < 0) return;
  std::call_once(gs_once, install);
  std::lock_guard<std::mutex> lock(gs_mutex);
  if (gs_pEntries == nullptr) return;
  try {
    gs_pEntries->push_back({fd, how});
  } catch (...) {
    // Not registered: only its release in a child is lost.
  }
}

int itlForkOpen(char const* path, int flags, unsigned mode,
                ItlEnForkRelease how) {
  std::call_once(gs_once, install);
  std::lock_guard<std::mutex> lock(gs_mutex);
  int const fd = open(path, flags, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  try {
    if (gs_pEntries == nullptr) throw std::bad_alloc();
    gs_pEntries->push_back({fd, how});
  } catch (...) {
    close(fd);
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

void itlForkForget(int fd) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(gs_mutex);
  if (gs_pEntries == nullptr) return;
  auto it = std::find_if(gs_pEntries->begin(), gs_pEntries->end(),
                         [fd](Entry const& e) { return e.fd == fd; });
  if (it != gs_pEntries->end()) gs_pEntries->erase(it);
}

uint64_t itlForkCount() {
  std::call_once(gs_once, install);
  return gs_bCounting ? gs_forks.load(std::memory_order_relaxed) : 0;
}

ItlStProcess itlThisProcess() {
  ItlStProcess process;
  process.pid = getpid();
  process.forks = itlForkCount();
  return process;
}

bool itlIsThisProcess(ItlStProcess const& process) {
  return process.pid != 0 && process.forks == itlForkCount() &&
         process.pid == getpid();
}
