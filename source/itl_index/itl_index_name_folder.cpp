// itl_index_name_folder.cpp: the judgement of what lies under an index's
// name (see itl_index_name_folder.hpp): the table of the engine's entries,
// the look for what is in the way and the removal of the engine's
// leftovers.
//
// The engine's entries, level by level (all names exact; "{P}" a
// sub-index prefix in each of its three forms, live "Full"/"Item", new
// "#ull"/"#tem", old "%ull"/"%tem"; "{k}" a key letter, "{p}" a position
// letter of a sub-index, K L P Q for "Full", M N R S for "Item"; "{r}"
// nothing, or ".~new" and ".~old", the names a file or folder has while
// the engine replaces it whole):
//
//   level       entry                           kind           inside
//   root        {P}main{r} {P}supp{r}           folder         half of {P}
//   root        {P}del{r}                       folder         deleted lists
//   root        voz.{p}SB{r} voz.{p}ND{r}       data file      parts
//               voz.{p}LF{r}  (block files)
//   root        voz.STP                         data file      parts
//   root        voz.JNL voz.JNL.tmp voz.JNL.pnd plain file
//               voz.OWN voz.OWN.tmp
//   half        voz.{k}EY{r} voz.{p}OS{r}       data file      parts
//   half        voz.{p}SC{r} voz.{p}NC{r}       data file      control parts
//               voz.{p}LC{r}  (control files)
//   half        voz.{p}SC.jnl voz.{p}SC.jnl.tmp plain file
//   deleted     Main.DEL{r} Supp.DEL{r}         data file      parts
//   parts       0000 .. ffff                    plain file
//   ctl. parts  0000 .. ffff, and each + ".tmp" plain file
//
// A data file is a plain file or a partitioned one (a folder of parts,
// files/voz_file.hpp). The writers behind the names: voz_IDXgetFname
// (files/voz_names.hpp) for every file and folder of a file set, the
// commit journal (build/voz_journal.hpp) for voz.JNL and its temporary and
// pending names, the build owner (calls/voz_gtrcommit.cpp) for voz.OWN,
// voz_ReplacePath and voz_CopyReplacing (postings/voz_idxset_path.cpp) for
// ".~new" and ".~old", the control group (blocks/voz_ctlgroup.hpp) for
// ".jnl" and its ".tmp", and the control files' replacement
// (blocks/voz_extentmgr_sync.cpp) for a part's ".tmp".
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

#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"

#define ITL_NAME_FOLDER_ORIGIN "source/itl_index/itl_index_name_folder"

namespace {

// What an entry may be.
enum Kind : unsigned {
  kPlainFile = 1,  // a regular file
  kFolder = 2,     // a directory
  kDataFile = 3,   // a plain or a partitioned file (a directory of parts)
};

// Where an entry stands.
enum class Level {
  Root,          // the engine folder D/<name>
  HalfFull,      // a half of the text sub-index ("Fullmain", "#ullsupp", ...)
  HalfItem,      // a half of the item sub-index
  Deleted,       // a folder of deleted-document lists ("Fulldel", ...)
  Parts,         // a partitioned file
  ControlParts,  // a partitioned control file
  Nothing,       // a plain file holds no entries
};

struct EngineEntry {
  Level at;
  std::string name;
  unsigned kinds;
  Level inside;  // of its entries when it is a folder
};

struct SubIndex {
  char const* prefix;
  char keys[2];       // the index's and the X-index's key letters
  char positions[2];  // and their position (and block) letters
  Level half;
};
constexpr SubIndex kSubIndexes[] = {
    {"Full", {'K', 'L'}, {'P', 'Q'}, Level::HalfFull},
    {"Item", {'M', 'N'}, {'R', 'S'}, Level::HalfItem}};

// The three forms of a prefix: live, new ("#"), old ("%").
std::vector<std::string> prefixForms(char const* prefix) {
  return {prefix, std::string("#") + (prefix + 1),
          std::string("%") + (prefix + 1)};
}

char const* const kReplacing[] = {"", ".~new", ".~old"};

// The table of the file's head comment, spelled out once.
std::vector<EngineEntry> buildTable() {
  std::vector<EngineEntry> t;
  auto replaced = [&t](Level at, std::string const& name, unsigned kinds,
                       Level inside) {
    for (char const* r : kReplacing) t.push_back({at, name + r, kinds, inside});
  };
  for (SubIndex const& s : kSubIndexes) {
    for (std::string const& p : prefixForms(s.prefix)) {
      replaced(Level::Root, p + "main", kFolder, s.half);
      replaced(Level::Root, p + "supp", kFolder, s.half);
      replaced(Level::Root, p + "del", kFolder, Level::Deleted);
    }
    for (char letter : s.positions)
      for (char const* block : {"SB", "ND", "LF"})
        replaced(Level::Root, std::string("voz.") + letter + block, kDataFile,
                 Level::Parts);
    for (char letter : s.keys)
      replaced(s.half, std::string("voz.") + letter + "EY", kDataFile,
               Level::Parts);
    for (char letter : s.positions) {
      std::string const stem = std::string("voz.") + letter;
      replaced(s.half, stem + "OS", kDataFile, Level::Parts);
      for (char const* control : {"SC", "NC", "LC"})
        replaced(s.half, stem + control, kDataFile, Level::ControlParts);
      t.push_back({s.half, stem + "SC.jnl", kPlainFile, Level::Nothing});
      t.push_back({s.half, stem + "SC.jnl.tmp", kPlainFile, Level::Nothing});
    }
  }
  t.push_back({Level::Root, "voz.STP", kDataFile, Level::Parts});
  for (char const* file :
       {"voz.JNL", "voz.JNL.tmp", "voz.JNL.pnd", "voz.OWN", "voz.OWN.tmp"})
    t.push_back({Level::Root, file, kPlainFile, Level::Nothing});
  for (char const* list : {"Main.DEL", "Supp.DEL"})
    replaced(Level::Deleted, list, kDataFile, Level::Parts);
  return t;
}

std::vector<EngineEntry> const& table() {
  static std::vector<EngineEntry> const t = buildTable();
  return t;
}

// A part of a partitioned file: four lowercase hexadecimal digits.
bool isPartName(char const* name) {
  for (int i = 0; i < 4; ++i)
    if (name[i] == '\0' || std::strchr("0123456789abcdef", name[i]) == nullptr)
      return false;
  return name[4] == '\0';
}

// Whether `name`, standing at `at` as a folder (`folder`) or a file, is one
// of the engine's entries there; `*inside` receives the level of its
// entries (Level::Nothing for a file).
bool engineEntry(Level at, char const* name, bool folder, Level* inside) {
  *inside = Level::Nothing;
  unsigned const kind = folder ? kFolder : kPlainFile;
  if (at == Level::Parts || at == Level::ControlParts) {
    if (folder) return false;
    if (isPartName(name)) return true;
    return at == Level::ControlParts && std::strlen(name) == 8 &&
           std::strcmp(name + 4, ".tmp") == 0 &&
           isPartName(std::string(name, 4).c_str());
  }
  for (EngineEntry const& e : table()) {
    if (e.at != at || (e.kinds & kind) == 0 || e.name != name) continue;
    if (folder) *inside = e.inside;
    return true;
  }
  return false;
}

// The source position of the raise sites.
#define ITL_NF_SOURCE ITL_SOURCE(ITL_NAME_FOLDER_ORIGIN)

// One entry of a folder: its name and whether it is a directory (lstat: a
// link to one is no folder of the engine's).
struct Entry {
  std::string name;
  bool folder;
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
    entries.push_back({std::move(name), S_ISDIR(st.st_mode)});
  }
  return entries;
}

// The first entry below `path` (a folder at `at`) that is not the
// engine's, as its path relative to the engine folder (`below` the
// path of `path` there), or "".
std::string firstInTheWay(std::string const& path, Level at,
                          std::string const& below) {
  for (Entry const& e : listFolder(path)) {
    Level inside;
    std::string const relative = below + e.name;
    if (!engineEntry(at, e.name.c_str(), e.folder, &inside)) return relative;
    if (!e.folder) continue;
    std::string const deeper =
        firstInTheWay(path + "/" + e.name, inside, relative + "/");
    if (!deeper.empty()) return deeper;
  }
  return "";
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
    if (!engineEntry(at, e.name.c_str(), e.folder, &inside)) continue;
    std::string const child = path + "/" + e.name;
    if (!e.folder) {
      removeFile(child);
      continue;
    }
    removeEngineEntries(child, inside);
    removeFolderIfEmpty(child);
  }
}

}  // namespace

std::string itlEngineFolderInTheWay(std::string const& root) {
  bool folder = false;
  if (!lookAt(root, &folder)) return "";
  if (!folder) return "a file stands where the index keeps its folder";
  std::string const entry = firstInTheWay(root, Level::Root, "");
  if (entry.empty()) return "";
  return "the folder holds \"" + entry + "\", which is not the index's";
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
