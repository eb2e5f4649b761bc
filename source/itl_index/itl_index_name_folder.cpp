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
// (itl_index_files.h) and by kind: the index writes regular files only.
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

// One entry of a folder: its name and kind (lstat: a link to a folder is
// no folder of the engine's).
struct Entry {
  std::string name;
  bool folder;
  VozEntryKind kind;
};

// The entries of folder `path` but "." and "..", in name order. A folder
// that cannot be listed whole, or an entry that cannot be looked at, is 16
// naming it (itlListFolder): a shorter listing would pass for a folder
// that holds less. A folder or an entry gone meanwhile holds nothing, and
// is left out.
std::vector<Entry> listFolder(std::string const& path) {
  std::vector<std::string> names;
  std::vector<Entry> entries;
  if (!itlListFolder(ITL_NF_SOURCE, path.c_str(), names)) return entries;
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    struct stat st;
    if (!itlIsThere(ITL_NF_SOURCE, (path + "/" + name).c_str(), false, &st))
      continue;
    entries.push_back(
        {std::move(name), S_ISDIR(st.st_mode), voz_EntryKindOf(st.st_mode)});
  }
  return entries;
}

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

// The folder `path` goes when it is empty; one that holds anything stays.
void removeFolderIfEmpty(std::string const& path) {
  if (itlFileOpRefused("unlink", path.c_str())) raiseRemoval(path, errno);
  if (rmdir(path.c_str()) == 0 || errno == ENOENT || errno == ENOTEMPTY ||
      errno == EEXIST)
    return;
  raiseRemoval(path, errno);
}

void removeFile(std::string const& path) {
  if (itlFileOpRefused("unlink", path.c_str()) ||
      (unlink(path.c_str()) != 0 && errno != ENOENT))
    raiseRemoval(path, errno);
}

// Removes the engine's entries of the folder `path` at `at`, each with
// the engine's entries inside it, then each folder so emptied.
void removeEngineEntries(std::string const& path, Level at) {
  for (Entry const& e : listFolder(path)) {
    Level inside;
    if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) continue;
    std::string const child = path + "/" + e.name;
    if (!e.folder) {
      removeFile(child);
      continue;
    }
    removeEngineEntries(child, inside);
    removeFolderIfEmpty(child);
  }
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
        !S_ISREG(st.st_mode))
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
  raiseInTheWay(withSlash(dir), name, itlNotTheIndexs(entry), taking);
}

void itlEngineFolderRemove(std::string const& root) {
  bool folder = false;
  if (!lookAt(root, &folder) || !folder) return;
  removeEngineEntries(root, Level::Root);
  removeFolderIfEmpty(root);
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
