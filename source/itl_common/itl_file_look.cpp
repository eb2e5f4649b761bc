// itl_file_look.cpp: the looks of itl_file_look.hpp.
#include "itl_file_look.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files/voz_file.hpp"
#include "itl_error.hpp"
#include "itl_file_identity.hpp"
#include "itl_message_labels.hpp"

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
  ItlEnLook const found = itlLook(path, follow, sb);
  if (found == ItlEnLook_Failed)
    itlRaiseFileFailure(sourceFile, line, ItlEnReasonCode_Io_open_error, path,
                        errno);
  return found == ItlEnLook_There;
}

ItlStFileIdentity itlFileIdentityChecked(char const* sourceFile,
                                         unsigned line, char const* path) {
  struct stat sb;
  if (!itlIsThere(sourceFile, line, path, true, &sb))
    return ItlStFileIdentity();
  return itlFileIdentityOf(sb);
}

void itlRaiseFileFailure(char const* sourceFile, unsigned line,
                         ItlEnReasonCode reason, char const* path, int error) {
  ItlClException e(sourceFile, line, reason);
  e.context(ITL_MSG_FILE_NAME) << ": " << path << " (" << error << ")";
  e.raise();
}
