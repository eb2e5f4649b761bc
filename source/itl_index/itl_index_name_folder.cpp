// itl_index_name_folder.cpp: the judgement of what lies under an index's
// name (see itl_index_name_folder.hpp): the look for what is in the way
// and the removal of the engine's leftovers.
//
// What is the engine's in its folder is the engine's own table
// (files/voz_enginefolder.hpp): every name the engine's writers give an
// entry there, final or work name, each with its kind (a regular file, a
// partitioned file, a folder) and what may lie inside it, from the same
// declarations its writers use. A symbolic link, a FIFO, a socket or a
// device is never the engine's, whatever its name. Beside the folder, the
// index's own files are judged by the list of their suffixes
// (itl_index_files.h) and by kind: the index writes regular files only,
// and a regular file is the index's whatever its count of names.
#include "itl_index_name_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/voz_enginefolder.hpp"
#include "files/voz_status.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_files.h"
#include "itl_message_labels.hpp"
#include "itl_voz_interface.hpp"

#define ITL_NAME_FOLDER_ORIGIN "source/itl_index/itl_index_name_folder"

namespace {

using Level = VozFolderLevel;

// The source position of the raise sites.
#define ITL_NF_SOURCE ITL_SOURCE(ITL_NAME_FOLDER_ORIGIN)

// What stands at `path`: nothing (false), else whether it is a folder.
bool lookAt(std::string const& path, bool* folder) {
  struct stat st;
  if (!itlIsThere(ITL_NF_SOURCE, path.c_str(), false, &st)) return false;
  *folder = S_ISDIR(st.st_mode);
  return true;
}

[[noreturn]] void raiseRemoval(std::string const& path, int error) {
  itlRaiseFileFailure(ITL_NF_SOURCE, ItlEnReasonCode_Io_remove_error,
                      path.c_str(), error);
}

// The file-operation test hook, asked by the engine's removal.
int askRemoval(char const* operation, char const* path) {
  return itlFileOpRefused(operation, path) ? 1 : 0;
}

// `dir` ending in '/'.
std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// 101 naming what the folder `where` holds that is not the index's
// (`why`), and what the caller can do.
[[noreturn]] void raiseInTheWay(std::string const& where, char const* name,
                                std::string const& why, bool taking) {
  ItlClException e(ITL_NF_SOURCE, ItlEnReasonCode_Index_invalid_name);
  e.context(ITL_MSG_INDEX_NAME) << ": " << name;
  e.context(ITL_MSG_DIRECTORY) << ": " << where;
  e.context(ITL_MSG_CONTEXT)
      << ": " << why
      << (taking ? kItlRefusedNameAdvice : kItlRefusedRemovalAdvice);
  e.raise();
}

}  // namespace

std::string itlEngineFolderInTheWay(std::string const& root) {
  bool folder = false;
  if (!lookAt(root, &folder)) return "";
  if (!folder) return "a file stands where the index keeps its folder";
  std::string entry, failed;
  if (voz_FirstForeignEntry(root, Level::Root, &entry, &failed) != 0)
    itlRaiseFileFailure(ITL_NF_SOURCE, ItlEnReasonCode_Io_open_error,
                        failed.c_str(), errno);
  if (entry.empty()) return "";
  return itlNotTheIndexs(entry);
}

std::string itlIndexFileInTheWay(std::string const& dir, char const* name) {
  static ItlTyIndexFileSuffix const kSuffixes[] = {ITL_INDEX_FILE_SUFFIXES};
  std::string const base = withSlash(dir) + name;
  for (char const* suffix : kSuffixes) {
    struct stat st;
    if (itlIsThere(ITL_NF_SOURCE, (base + suffix).c_str(), false, &st) &&
        !itlIsIndexsOwnFile(st))
      return std::string(name) + suffix;
  }
  return "";
}

void itlRefuseWhatIsInTheWay(std::string const& dir, char const* name,
                             bool taking) {
  std::string const root = withSlash(dir) + name;
  std::string const why = itlEngineFolderInTheWay(root);
  if (!why.empty()) raiseInTheWay(root, name, why, taking);
  itlRefuseIndexFileInTheWay(dir, name, taking);
}

void itlRefuseIndexFileInTheWay(std::string const& dir, char const* name,
                                bool taking) {
  std::string const entry = itlIndexFileInTheWay(dir, name);
  if (!entry.empty()) itlRefuseIndexFile(dir, name, entry, taking);
}

void itlRefuseIndexFile(std::string const& dir, char const* name,
                        std::string const& entry, bool taking) {
  // What stands there, in words: the index never made it, so moving it
  // away takes nothing of the index's.
  struct stat st;
  char const* kind = "an entry";
  if (lstat((withSlash(dir) + entry).c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) kind = "a file";
    else if (S_ISLNK(st.st_mode)) kind = "a symbolic link";
    else if (S_ISDIR(st.st_mode)) kind = "a folder";
    else if (S_ISFIFO(st.st_mode)) kind = "a FIFO";
    else if (S_ISSOCK(st.st_mode)) kind = "a socket";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = "a device";
  }
  raiseInTheWay(withSlash(dir), name,
                itlNotTheIndexs(entry) + " (" + kind +
                    ", which the index never makes at that name)",
                taking);
}

namespace {

// The failure of one of the engine's judged removals: 16 for a look or a
// listing, 23 for a removal, each naming the path and errno.
[[noreturn]] void raiseEngineRemoval(GTRSTATUS const& status) {
  if (status.retcode == VOZ_RC_OPEN)
    itlRaiseFileFailure(ITL_NF_SOURCE, ItlEnReasonCode_Io_open_error,
                        status.errfname1, status.system_errno);
  raiseRemoval(status.errfname1, status.system_errno);
}

}  // namespace

void itlEngineFolderRemove(std::string const& root) {
  // The engine's own removal, each step from the folder judged before it
  // (never through a link); the file-operation test hook is asked before
  // each removal.
  GTRSTATUS status{};
  if (voz_RemoveEngineEntries(root.c_str(), 0, &status, askRemoval) != 0)
    raiseEngineRemoval(status);
}

void itlDropOwnNameCopies(std::string const& dir, char const* name) {
  static ItlTyIndexFileSuffix const kCopies[] = {ITL_INDEX_OWN_COPY_SUFFIXES};
  std::string const base = withSlash(dir) + name;
  for (char const* suffix : kCopies) {
    std::string const path = base + suffix;
    struct stat st;
    // Another kind of entry at the name is a caller's: it stays.
    if (!itlIsThere(ITL_NF_SOURCE, path.c_str(), false, &st) ||
        !itlIsIndexsOwnFile(st))
      continue;
    if (itlFileOpRefused("unlink", path.c_str()) ||
        (unlink(path.c_str()) != 0 && errno != ENOENT))
      raiseRemoval(path, errno);
  }
  // The engine's, in its folder, each step from the folder judged before
  // it (never through a link).
  GTRSTATUS status{};
  if (voz_RemoveOwnNameCopies(base.c_str(), 0, &status, askRemoval) != 0)
    raiseEngineRemoval(status);
}

std::string itlAbsoluteDirectory(std::string const& dir) {
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) == nullptr)
    itlRaiseFileFailure(ITL_NF_SOURCE, ItlEnReasonCode_Io_open_error,
                        dir.c_str(), errno);
  std::string path = resolved;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}
