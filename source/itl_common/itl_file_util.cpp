// itl_file_util.cpp: the file helpers of itl_file_util.hpp.
#include "itl_file_util.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "cos_file.hpp"
#include "cos_file_maker.hpp"
#include "cos_memmgr.hpp"
#include "files/voz_file.hpp"
#include "files/voz_names.hpp"

namespace {
ItlFileOpTestHook gs_fileOpHook = nullptr;
ItlFileOpTestHook gs_workFileHook = nullptr;

bool refusedBy(ItlFileOpTestHook hook, char const* operation,
               char const* path) {
  int const answer = hook != nullptr ? hook(operation, path) : 0;
  if (answer == 0) return false;
  errno = answer > 1 ? answer : EIO;
  return true;
}
}  // namespace

void itlSetFileOpTestHook(ItlFileOpTestHook hook) {
  gs_fileOpHook = hook;
  // The engine's split of a file of two names before it writes it in
  // place asks the same hook ("copy").
  voz_setOwnNameTestHook(hook);
}

bool itlFileOpRefused(char const* operation, char const* path) {
  return refusedBy(gs_fileOpHook, operation, path);
}

void itlSetWorkFileTestHook(ItlFileOpTestHook hook) { gs_workFileHook = hook; }

bool itlWorkFileOpRefused(char const* operation, char const* path) {
  return refusedBy(gs_workFileHook, operation, path);
}

ItlClByteBuffer::~ItlClByteBuffer() { CosClMemoryManager::free(iv_pucData); }

uint8_t* ItlClByteBuffer::resize(uint32_t size) {
  CosClMemoryManager::free(iv_pucData);
  iv_pucData = nullptr;
  iv_uiSize = 0;
  iv_pucData = static_cast<uint8_t*>(
      CosClMemoryManager::allocate(size != 0 ? size : 1));
  iv_uiSize = size;
  return iv_pucData;
}

ItlClStdioFile::ItlClStdioFile(char const* name, char const* mode,
                               unsigned made)
    : iv_pFile(nullptr) {
  // The open(2) flags of fopen's `mode`; a file made takes `made` less the
  // umask.
  bool const both = std::strchr(mode, '+') != nullptr;
  int flags = both ? O_RDWR : O_RDONLY;
  if (mode[0] == 'w') flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  if (mode[0] == 'a') flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  // A stream that reads takes only a regular file (or a folder, whose
  // reads fail). One that writes from the start makes its file anew
  // (voz_openAnew): a regular file at the name is replaced, never written
  // through, and anything else there stays (EEXIST). One that appends
  // opens a file there without following a link and only when it is a
  // regular file it may write (cosOpenToWrite), or makes a missing one;
  // so does one that reads and writes ("r+"), which makes none.
  int const fd =
      (flags & O_ACCMODE) == O_RDONLY
          ? cosOpenNoWait(name, flags, 0666)
          : (flags & O_TRUNC) != 0
                ? voz_openAnew(name, flags | O_NONBLOCK | O_NOCTTY,
                               static_cast<mode_t>(made))
                : cosOpenToWrite(name, flags, made);
  if (fd < 0) return;
  iv_pFile = fdopen(fd, mode);
  if (iv_pFile == nullptr) {
    int const error = errno;
    close(fd);
    errno = error;
  }
}

bool ItlClStdioFile::syncAndClose() {
  FILE* file = iv_pFile;
  iv_pFile = nullptr;
  bool ok = std::fflush(file) == 0 && !itlFileOpRefused("fsync", "") &&
            fsync(fileno(file)) == 0;
  // The errno of the step that failed, past the close.
  int const error = errno;
  bool const closed = std::fclose(file) == 0;
  if (!ok) errno = error;
  return ok && closed;
}

bool itlReadWholeFile(char const* name, ItlClByteBuffer& content,
                      struct stat* sb) {
  // Opened without waiting and looked at before any read: a FIFO (or a
  // device) at a record's name would hold a plain open, or its read, for
  // good. Only a regular file is a record.
  struct stat st;
  int const fd = cosOpenNoWait(name, O_RDONLY, 0, &st);
  if (fd < 0) return false;
  if (!S_ISREG(st.st_mode)) {  // a folder: what a read of it would say
    close(fd);
    errno = EISDIR;
    return false;
  }
  bool ok = st.st_size >= 0 &&
            static_cast<uint64_t>(st.st_size) <= UINT32_MAX - 1;
  if (!ok) errno = 0;
  uint32_t const size = ok ? static_cast<uint32_t>(st.st_size) : 0;
  uint8_t* data = nullptr;
  try {
    if (ok) data = content.resize(size);
  } catch (...) {
    close(fd);  // memory ran out
    throw;
  }
  // `size` bytes, then the end: a file that shrank or grew meanwhile is
  // not whole (errno 0).
  uint32_t done = 0;
  while (ok) {
    uint8_t extra = 0;
    ssize_t const n = done < size ? read(fd, data + done, size - done)
                                  : read(fd, &extra, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
    } else if (done == size) {
      if (n != 0) {
        ok = false;
        errno = 0;
      }
      break;
    } else if (n == 0) {
      ok = false;
      errno = 0;
    } else {
      done += static_cast<uint32_t>(n);
    }
  }
  int const error = errno;
  close(fd);
  if (!ok) {
    errno = error;
    return false;
  }
  if (sb != nullptr) *sb = st;
  return true;
}

bool itlReadWholeFile(FILE* file, ItlClByteBuffer& content) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return false;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX - 1) {
    errno = 0;
    return false;
  }
  uint32_t size = static_cast<uint32_t>(st.st_size);
  uint8_t* data = content.resize(size);
  errno = 0;
  if (size != 0 && std::fread(data, 1, size, file) != size) {
    if (!std::ferror(file)) errno = 0;  // shorter meanwhile: not whole
    return false;
  }
  if (std::fgetc(file) == EOF && !std::ferror(file)) return true;
  if (!std::ferror(file)) errno = 0;  // grew meanwhile: not whole
  return false;
}

bool itlSyncParentDirectory(char const* path) {
  char const* slash = std::strrchr(path, '/');
  char directory[4097];
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else {
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= sizeof directory) return false;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  if (itlFileOpRefused("fsync", directory)) return false;
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

namespace {

// Writes all n bytes at p to out. False with errno (ENOSPC when the disk
// takes no byte).
bool writeAll(int out, char const* p, size_t n) {
  for (size_t done = 0; done < n;) {
    ssize_t put = write(out, p + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;  // no byte taken: a full disk
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool copyBytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!writeAll(out, buffer, static_cast<size_t>(got))) return false;
  }
}

// The whole of `in` through `edit`, written to `out`. False with errno.
bool copyEdited(int in, int out, std::string (*edit)(std::string const&)) {
  constexpr size_t kLimit = 1u << 20;
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (text.size() + static_cast<size_t>(got) > kLimit) {
      errno = EFBIG;
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  std::string const edited = edit(text);
  return writeAll(out, edited.data(), edited.size());
}

}  // namespace

bool itlCopyFileSynced(char const* from, char const* to, unsigned mode,
                       char const** failed,
                       std::string (*edit)(std::string const&)) {
  if (failed != nullptr) *failed = to;
  if (itlFileOpRefused("copy", to)) return false;
  // The source opened without waiting: a FIFO or a device is no file to
  // copy (EINVAL), a folder neither (EISDIR).
  struct stat st;
  int in = cosOpenNoWait(from, O_RDONLY, 0, &st);
  if (in >= 0 && !S_ISREG(st.st_mode)) {
    close(in);
    in = -1;
    errno = EISDIR;
  }
  if (in < 0) {
    if (failed != nullptr) *failed = from;
    return false;
  }
  // Written anew: a file at the name is never written through. Made
  // exclusively, it takes `mode` less the umask: under umask 022 nobody
  // but its user may write it.
  int out = voz_openAnew(to, O_WRONLY, static_cast<mode_t>(mode));
  if (out < 0) {
    int const error = errno;
    close(in);
    errno = error;
    return false;
  }
  bool ok = (edit != nullptr ? copyEdited(in, out, edit) : copyBytes(in, out)) &&
            !itlFileOpRefused("fsync", to) && fsync(out) == 0;
  // The errno of the step that failed (ENOSPC of a full disk, ...) is the
  // caller's to report, past the clean-up.
  int error = ok ? 0 : errno;
  close(in);
  if (close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(to);
    errno = error;
  }
  return ok;
}

ItlStFileIdentity itlFileIdentity(char const* path) {
  struct stat sb;
  if (path == nullptr || stat(path, &sb) != 0) return ItlStFileIdentity();
  return itlFileIdentityOf(sb);
}

bool itlStampSettled(int64_t modified, int64_t changed) {
  constexpr int64_t kNanos = 1000000000;
  timespec now;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  int64_t const latest = changed > modified ? changed : modified;
  bool const wholeSeconds = changed % kNanos == 0 && modified % kNanos == 0;
  int64_t const margin = wholeSeconds ? 3 * kNanos : kNanos / 10;
  return latest + margin <
         static_cast<int64_t>(now.tv_sec) * kNanos + now.tv_nsec;
}

bool itlFileStampSettled(struct stat const& sb) {
  constexpr int64_t kNanos = 1000000000;
  return itlStampSettled(
      static_cast<int64_t>(sb.st_mtim.tv_sec) * kNanos + sb.st_mtim.tv_nsec,
      static_cast<int64_t>(sb.st_ctim.tv_sec) * kNanos + sb.st_ctim.tv_nsec);
}

ItlStFileIdentity itlFileIdentityOf(struct stat const& sb) {
  ItlStFileIdentity identity;
  identity.device = static_cast<uint64_t>(sb.st_dev);
  identity.inode = static_cast<uint64_t>(sb.st_ino);
  identity.size = static_cast<uint64_t>(sb.st_size);
  identity.modified = static_cast<uint64_t>(sb.st_mtim.tv_sec) * 1000000000u +
                      static_cast<uint64_t>(sb.st_mtim.tv_nsec);
  return identity;
}

namespace {
std::atomic<ItlRandomWordTestHook> gs_randomWordHook{nullptr};
}  // namespace

void itlSetRandomWordTestHook(ItlRandomWordTestHook hook) {
  gs_randomWordHook = hook;
  // The engine's temporary names (a search's spill, its temporary folders)
  // are drawn from the same word.
  vozSetRandomWordTestHook(hook);
}

uint64_t itlRandomWord() {
  if (ItlRandomWordTestHook const hook = gs_randomWordHook) return hook();
  uint64_t word = 0;
  if (getrandom(&word, sizeof word, GRND_NONBLOCK) ==
      static_cast<ssize_t>(sizeof word))
    return word;
  // No entropy to be had at once: the clock, the process and a count,
  // mixed (splitmix64).
  static std::atomic<uint64_t> count{0};
  uint64_t z = static_cast<uint64_t>(
                   std::chrono::system_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(getpid()) << 32) ^
               (++count * 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
