// itl_file_look.cpp: the looks of itl_file_look.hpp.
#include "itl_file_look.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/voz_file.hpp"
#include "itl_error.hpp"
#include "itl_file_identity.hpp"
#include "itl_file_util.hpp"
#include "itl_message_labels.hpp"

// Any engine result other than there or absent counts as Failed, so an unfamiliar outcome is
// reported as a failure and never taken for absence.
ItlEnLook itlLook(char const* path, bool follow, struct stat* sb) {
  // The engine's look, which draws the same line.
  switch (voz_lookPath(path, follow, sb)) {
    case VOZ_LOOK_THERE: return ItlEnLook_There;
    case VOZ_LOOK_ABSENT: return ItlEnLook_Absent;
    default: return ItlEnLook_Failed;
  }
}

bool itlIsThere(char const* sourceFile, unsigned line, char const* path,
                bool follow, struct stat* sb) {
  // A failed look raises with the current errno, so callers only ever see true (there) or false
  // (absent); a missing path is not an error here.
  ItlEnLook const found = itlLook(path, follow, sb);
  if (found == ItlEnLook_Failed)
    itlRaiseFileFailure(sourceFile, line, ItlEnReasonCode_Io_open_error, path,
                        errno);
  return found == ItlEnLook_There;
}

ItlStFileIdentity itlFileIdentityChecked(char const* sourceFile,
                                         unsigned line, char const* path) {
  struct stat sb;
  // Links are followed; a missing file yields a default ItlStFileIdentity instead of an error.
  if (!itlIsThere(sourceFile, line, path, true, &sb))
    return ItlStFileIdentity();
  return itlFileIdentityOf(sb);
}

// Returns 0 while the descriptor and the name still lead to the same device and inode, ESTALE when
// the name leads elsewhere or nowhere, else the failing errno (EIO if errno was 0).
int itlHeldFileState(int fd, std::string const& path) {
  struct stat held, named;
  if (fstat(fd, &held) != 0) return errno != 0 ? errno : EIO;
  if (itlFileOpRefused("stat", path.c_str()) ||
      stat(path.c_str(), &named) != 0) {
    int const error = errno != 0 ? errno : EIO;
    // ENOENT or ENOTDIR mean the name no longer reaches the held file, so they count as stale
    // rather than as an I/O error.
    return error == ENOENT || error == ENOTDIR ? ESTALE : error;
  }
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? 0
                                                                     : ESTALE;
}

bool itlListFolder(char const* sourceFile, unsigned line, char const* path,
                   std::vector<std::string>& entries) {
  entries.clear();
  DIR* d = opendir(path);
  if (d == nullptr) {
    // A missing folder, or a path through a non-folder, returns false with entries empty; any
    // other open failure raises.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    itlRaiseFileFailure(sourceFile, line, ItlEnReasonCode_Io_open_error, path,
                        errno);
  }
  for (;;) {
    // Zeroed before each readdir because a null result means the end when errno stays 0 and an
    // error otherwise.
    errno = 0;
    dirent* e = readdir(d);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      entries.emplace_back(e->d_name);
  }
  // The errno of the listing, not of the close.
  int const error = errno;
  closedir(d);
  if (error != 0)
    itlRaiseFileFailure(sourceFile, line, ItlEnReasonCode_Io_open_error, path,
                        error);
  return true;
}

void itlRaiseFileFailure(char const* sourceFile, unsigned line,
                         ItlEnReasonCode reason, char const* path, int error) {
  ItlClException e(sourceFile, line, reason);
  e.setSystemError(error);
  // The context reads as the label, then ": path (errno)", for example ": /a/b (13)".
  e.context(ITL_MSG_FILE_NAME) << ": " << path << " (" << error << ")";
  e.raise();
}
