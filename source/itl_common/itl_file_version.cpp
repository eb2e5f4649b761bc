// itl_file_version.cpp: ItlClFileVersion (see the header).
#include "itl_file_version.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "itl_file_util.hpp"

bool ItlClFileVersion::read(char const* path, ItlStFileRead& read) {
  ItlClByteBuffer bytes;
  struct stat sb;
  if (!itlReadWholeFile(path, bytes, &sb)) return false;
  read.content.assign(reinterpret_cast<char const*>(bytes.data()),
                      bytes.size());
  read.identity = itlFileIdentityOf(sb);
  read.settled = itlFileStampSettled(sb);
  return true;
}

void ItlClFileVersion::note(ItlStFileRead& read) {
  iv_stIdentity = read.identity;
  iv_bSettled = read.settled;
  iv_bKnown = true;
  iv_strContent.clear();
  if (!read.settled) iv_strContent.swap(read.content);
}

void ItlClFileVersion::noteWritten(char const* path, std::string content) {
  struct stat sb;
  if (stat(path, &sb) != 0) {
    forget();
    return;
  }
  ItlStFileRead read;
  read.identity = itlFileIdentityOf(sb);
  read.settled = itlFileStampSettled(sb);
  if (!read.settled) read.content = std::move(content);
  note(read);
}

void ItlClFileVersion::noteMissing() {
  iv_stIdentity = ItlStFileIdentity();
  // A file made later has an inode: nothing can pass for the absence.
  iv_bSettled = true;
  iv_bKnown = true;
  iv_strContent.clear();
}

void ItlClFileVersion::forget() {
  iv_stIdentity = ItlStFileIdentity();
  iv_bSettled = false;
  iv_bKnown = false;
  iv_strContent.clear();
}

bool ItlClFileVersion::isCurrent(char const* path,
                                 ItlStFileIdentity const& now, int* error) {
  if (error != nullptr) *error = 0;
  if (!iv_bKnown || now != iv_stIdentity) return false;
  if (iv_bSettled) return true;
  // A stamp taken within the clock's granularity proves nothing: the
  // bytes decide.
  ItlStFileRead fresh;
  if (!read(path, fresh)) {
    // Gone, or changing while read (errno 0): another file.
    if (error != nullptr && errno != ENOENT && errno != ENOTDIR)
      *error = errno;
    return false;
  }
  if (fresh.identity != iv_stIdentity || fresh.content != iv_strContent)
    return false;
  // The same bytes under a stamp that is settled now: a later file cannot
  // carry it, and the identity alone tells from here on.
  if (fresh.settled) {
    iv_bSettled = true;
    std::string().swap(iv_strContent);
  }
  return true;
}
