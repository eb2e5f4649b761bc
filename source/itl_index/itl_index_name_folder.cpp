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

#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cos_file_maker.hpp"
#include "cos_shell_word.hpp"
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

// "a file", "a symbolic link", "a FIFO", ... for the file type of `mode`.
char const* kindText(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return "a file";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    default: return "a device";
  }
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
  if (lstat((withSlash(dir) + entry).c_str(), &st) == 0)
    kind = kindText(st.st_mode);
  raiseInTheWay(withSlash(dir), name,
                itlNotTheIndexs(entry) + " (" + kind +
                    ", which the index never makes at that name)",
                taking);
}

namespace {

// What a group that shares an index does, so that every member may take
// every file and folder of it (the context's last words).
constexpr char kGroupAdvice[] =
    "; a group sharing an index writes it with umask 002 in a setgid folder "
    "without the sticky bit (2770)";

// The advice for a file system mounted read-only (EROFS), in place of the
// group's: no mode of any file lets a writer in.
constexpr char kReadOnlyAdvice[] =
    "; the file system is mounted read-only: searches go on, and writers "
    "write once it is mounted read-write";

// The advice a writer's refusal on the index's own files and folders is
// given: none, for the one step that lets the user in (stepIn), which the
// refusal works out from the index itself.
constexpr char kStepIn[] = "";

// " (user <uid>)" of this process.
std::string thisUser() {
  return " (user " + std::to_string(geteuid()) + ")";
}

// What of the index `name` in the folder `folder` (ending in '/') keeps
// this process out as a writer: the files of its name it may not read (the
// commit lock file and the model file: read and write) and the folders of
// its engine folder it may not write in and search, by their paths below
// the folder, with the owners of those and of every entry of the index. A
// listing that fails ends the walk there: what was seen is named.
struct OutOfReach {
  std::vector<std::string> entries;
  std::vector<uid_t> owners;     // of the entries, each once
  std::vector<uid_t> allOwners;  // of every entry of the index, each once
};

void addOnce(std::vector<uid_t>* all, uid_t uid) {
  if (std::find(all->begin(), all->end(), uid) == all->end())
    all->push_back(uid);
}

// Adds the entry `relative` (looked at as `st`) that this process uses as
// `how` (faccessat's mode) to `out`.
void judgeEntry(std::string const& folder, std::string const& relative,
                struct stat const& st, int how, OutOfReach* out) {
  addOnce(&out->allOwners, st.st_uid);
  if (faccessat(AT_FDCWD, (folder + relative).c_str(), how, AT_EACCESS) == 0)
    return;
  out->entries.push_back(relative + (S_ISDIR(st.st_mode) ? "/" : ""));
  addOnce(&out->owners, st.st_uid);
}

// judgeEntry of everything below the engine's folder `relative`.
void judgeEngineFolder(std::string const& folder, std::string const& relative,
                       OutOfReach* out) {
  std::vector<VozFolderEntry> list;
  std::string failed;
  if (!voz_ListFolder(folder + relative, &list, &failed)) return;
  for (VozFolderEntry const& entry : list) {
    std::string const below = relative + "/" + entry.name;
    struct stat st;
    if (entry.kind == VozEntryKind::Other ||
        lstat((folder + below).c_str(), &st) != 0)
      continue;
    bool const isFolder = S_ISDIR(st.st_mode);
    judgeEntry(folder, below, st, isFolder ? R_OK | W_OK | X_OK : R_OK, out);
    if (isFolder) judgeEngineFolder(folder, below, out);
  }
}

OutOfReach outOfReach(std::string const& folder, char const* name) {
  OutOfReach out;
  static ItlTyIndexFileSuffix const kSuffixes[] = {ITL_INDEX_FILE_SUFFIXES};
  for (char const* suffix : kSuffixes) {
    std::string const entry = std::string(name) + suffix;
    struct stat st;
    if (lstat((folder + entry).c_str(), &st) != 0 || !itlIsIndexsOwnFile(st))
      continue;
    bool const inPlace = std::strcmp(suffix, ITL_INDEX_COMMIT_LOCK_SUFFIX) == 0 ||
                         std::strcmp(suffix, ITL_INDEX_MODELS_SUFFIX) == 0;
    judgeEntry(folder, entry, st, inPlace ? R_OK | W_OK : R_OK, &out);
  }
  struct stat st;
  if (lstat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    judgeEntry(folder, name, st, R_OK | W_OK | X_OK, &out);
    judgeEngineFolder(folder, name, &out);
  }
  return out;
}

// What the one step of a refusal acts on: the index's own entries in
// `folder` (ending in '/') that keep this process out, each a word of the
// shell, and the entries at the index's names that are not its kind (a
// link, a FIFO, ...), which the step leaves alone and the refusal names.
struct StepEntries {
  std::string words;      // " <entry>" each
  std::string strangers;  // "; <entry> is a symbolic link, ..."
};

// The entries of `out` that keep this process out, a folder's once for
// all below it (the step walks it), and the configuration too where
// `config` (the step gives the index to another owner, whom its
// configuration names): never a glob, which takes the owner's
// "<name>.notes" and a member's link "<name>.key", and no entry the
// process may use already. A name that starts with "-" is given as
// "./<name>", never an option. The writer lock is never among them: the
// writer that holds it removes it when it lets go.
StepEntries stepEntries(std::string const& folder, char const* name,
                        OutOfReach const& out, bool config) {
  static ItlTyIndexFileSuffix const kSuffixes[] = {"", ITL_INDEX_FILE_SUFFIXES};
  StepEntries on;
  std::vector<std::string> named;  // folders end in '/'
  for (std::string const& entry : out.entries) {
    bool below = false;
    for (std::string const& up : named)
      below = below || (up.back() == '/' && entry.compare(0, up.size(), up) == 0);
    if (!below) named.push_back(entry);
  }
  std::string const ini = std::string(name) + ITL_INDEX_CONFIG_SUFFIX;
  struct stat st;
  if (config && std::find(named.begin(), named.end(), ini) == named.end() &&
      lstat((folder + ini).c_str(), &st) == 0 && itlIsIndexsOwnFile(st))
    named.push_back(ini);
  for (std::string entry : named) {
    if (entry.back() == '/') entry.pop_back();
    on.words += " " + cosShellWord((name[0] == '-' ? "./" : "") + entry);
  }
  for (char const* suffix : kSuffixes) {
    std::string const entry = std::string(name) + suffix;
    if (lstat((folder + entry).c_str(), &st) == 0 &&
        !(*suffix == '\0' ? S_ISDIR(st.st_mode) : itlIsIndexsOwnFile(st)))
      on.strangers += "; " + entry + " is " + kindText(st.st_mode) +
                      " (owner user " + std::to_string(st.st_uid) +
                      "), which the index never makes there: nothing is "
                      "done to it";
  }
  return on;
}

// The step's command: `actions` ("-exec <command> {} +" each) on the
// entries `on` and everything below them but links, never through a link
// (find takes each entry itself, and passes links over).
std::string walk(StepEntries const& on, std::string const& actions) {
  return "find" + on.words + " ! -type l" + actions;
}

std::string exec(std::string const& command) {
  return " -exec " + command + " {} +";
}

// The one step that lets this process into the index `name` of `folder`,
// whose entries `out` are: the group given read and write (and search) on
// every entry by the user who owns them all; where root or several users
// own them, root gives them back to the index's owner (the user and group
// of its configuration), and the group what it needs; where root made the
// index (its configuration is root's), root gives it to this user when
// its folder is this user's, else the folder's group what it needs. The
// step names the index's entries that stand (stepEntries), and changes
// nothing through a link.
std::string stepIn(std::string const& folder, char const* name,
                   OutOfReach const& out) {
  // Last, since a context is cut at its 512 bytes: the group's advice
  // before it, and the step's command as short as it is exact.
  std::string const cd = " runs: cd " + cosShellWord(folder) + " && ";
  std::string const grant = exec("chmod g+rwX");
  char const* const group = "; the group writes it with umask 002";
  struct stat config;
  bool const configured =
      lstat((folder + name + ITL_INDEX_CONFIG_SUFFIX).c_str(), &config) == 0 &&
      itlIsIndexsOwnFile(config);
  uid_t const self = geteuid();
  bool const owner = configured && config.st_uid == self;
  struct stat holder;
  // Root made the index itself: giving it back to its owner gives nobody
  // anything. The user whose folder holds it takes it (its configuration
  // too, which names the index's owner); in another's folder (a team's)
  // the folder's group does.
  bool const rootMade = configured && config.st_uid == 0 && self != 0 &&
                        lstat(folder.c_str(), &holder) == 0;
  StepEntries const on =
      stepEntries(folder, name, out, rootMade && holder.st_uid == self);
  if (on.words.empty()) return on.strangers;  // nothing keeps it out
  if (!owner && out.allOwners.size() == 1 && out.allOwners[0] != 0)
    return on.strangers + group + "; to let it in, user " +
           std::to_string(out.allOwners[0]) + " or root" + cd +
           walk(on, grant);
  if (!configured)
    return on.strangers + "; to let it in, root" + cd + walk(on, grant);
  if (rootMade && holder.st_uid == self)
    return on.strangers +
           "; to let it in, root (giving this user the index it made)" +
           cd +
           walk(on, exec("chown -h " + std::to_string(self) + ":" +
                         std::to_string(getegid())));
  if (rootMade)
    return on.strangers + group + "; to let it in, root" + cd +
           walk(on, exec("chgrp -h " + std::to_string(holder.st_gid)) + grant);
  std::string const give = exec("chown -h " + std::to_string(config.st_uid) +
                                ":" + std::to_string(config.st_gid));
  return on.strangers + "; to let it in, root (giving it back to its owner)" +
         cd + walk(on, give + (owner ? "" : grant));
}

// The advice that ends a refusal of the index `name` in `folder` for the
// errno `error` of the look that told it: the read-only file system's;
// else `advice`, or for kStepIn the one step that lets the user in, which
// names every entry of the index that keeps it out.
std::string adviceFor(int error, std::string const& advice,
                      std::string const& folder = "", char const* name = "") {
  if (error == EROFS) return kReadOnlyAdvice;
  if (advice != kStepIn) return advice;
  if (folder.empty()) return kGroupAdvice;
  return stepIn(folder, name, outOfReach(folder, name));
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// 3: this process may not write in and search the folder `folder` (looked
// at as `st`; `error` the errno of the look that told it), the index's
// directory or (`dir` not empty: the index's directory, ending in '/') a
// folder of its engine folder.
[[noreturn]] void raiseNoWrite(std::string const& folder, char const* name,
                               struct stat const& st, int error,
                               std::string const& dir,
                               std::string const& advice) {
  bool const engine = !dir.empty();
  ItlClException e(ITL_NF_SOURCE, ItlEnReasonCode_Permission_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << name;
  e.context(ITL_MSG_DIRECTORY) << ": " << folder;
  e.context(ITL_MSG_CONTEXT)
      << ": this process" << thisUser() << " may not write in it ("
      << (error == EROFS ? "a read-only file system; " : "") << "owner user "
      << st.st_uid << ", group " << st.st_gid << ", mode "
      << modeText(st.st_mode)
      << (engine ? "), so it may not replace or remove what it holds: it "
                   "writes nothing"
                 : "), where the index's writers replace and remove its "
                   "files: it writes nothing")
      << adviceFor(error, advice, dir, name);
  e.raise();
}

// 3: the sticky bit of the folder `folder` (looked at as `holder`) keeps
// its entry `entry` (looked at as `st`) from this process.
[[noreturn]] void raiseSticky(std::string const& folder, char const* name,
                              std::string const& entry,
                              struct stat const& holder, struct stat const& st,
                              std::string const& advice) {
  ItlClException e(ITL_NF_SOURCE, ItlEnReasonCode_Permission_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << name;
  e.context(ITL_MSG_DIRECTORY) << ": " << folder;
  e.context(ITL_MSG_FILE_NAME) << ": " << entry << " (" << EPERM << ")";
  // Root of a user namespace of its own (a rootless container): the
  // kernel honours its privileges only over files of users and groups the
  // namespace maps.
  std::string const unmapped =
      voz_CapabilityStopsAt(CAP_FOWNER, st)
          ? "; its privileges are those of a user namespace that does not "
            "map the entry's owner and group (user " +
                std::to_string(st.st_uid) + ", group " +
                std::to_string(st.st_gid) +
                " as the namespace shows them), and the kernel honours them "
                "only over files of users and groups the namespace maps: run "
                "the writer as the entry's owner, or in a namespace that maps "
                "that user and group"
          : "";
  e.context(ITL_MSG_CONTEXT)
      << ": user " << st.st_uid
      << " owns it and the folder has the sticky bit (mode "
      << modeText(holder.st_mode) << ", owner user " << holder.st_uid
      << "): only that user, the folder's owner and root may replace or "
         "remove it, so this process"
      << thisUser() << " writes nothing" << unmapped
      << adviceFor(EPERM, advice);
  e.raise();
}

// Whether an entry of the kind `st` describes at the index's name
// `entry` ("<name><suffix>", or "<name>" for the engine folder) is the
// index's kind of entry there (another kind is a caller's: 101).
bool indexsKind(std::string const& entry, char const* name,
                struct stat const& st) {
  return entry == name ? S_ISDIR(st.st_mode) : itlIsIndexsOwnFile(st);
}

// itlRefuseFolderNotWritable of `folder` (ending in '/'), looked at as
// `st`.
void refuseNotWritable(std::string const& folder, char const* name,
                       struct stat const& st,
                       std::string const& advice = kGroupAdvice) {
  int const may = voz_MayWriteIn(AT_FDCWD, folder.c_str());
  int const error = errno;
  if (may < 0)
    itlRaiseFileFailure(ITL_NF_SOURCE, ItlEnReasonCode_Io_open_error,
                        folder.c_str(), error);
  if (may == 0) raiseNoWrite(folder, name, st, error, "", advice);
}

// Whether `suffix` is that of a copy a killed split leaves beside the
// folder (ITL_INDEX_OWN_COPY_SUFFIXES).
bool isOwnCopySuffix(char const* suffix) {
  static ItlTyIndexFileSuffix const kCopies[] = {ITL_INDEX_OWN_COPY_SUFFIXES};
  for (char const* copy : kCopies)
    if (std::strcmp(suffix, copy) == 0) return true;
  return false;
}

}  // namespace

void itlRefuseFolderNotWritable(std::string const& dir, char const* name) {
  std::string const folder = withSlash(dir);
  struct stat st;
  if (itlIsThere(ITL_NF_SOURCE, folder.c_str(), true, &st))
    refuseNotWritable(folder, name, st);
}

namespace {

// "user <uid>", with " (<name>)" when the system knows the user.
std::string userText(uid_t uid) {
  std::string text = "user " + std::to_string(uid);
  long const size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 1024);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0')
    text += std::string(" (") + found->pw_name + ")";
  return text;
}

// 3: this process may not open the index's file `path` (looked at as
// `st`, `error` the errno of the look that told it) for reading and
// writing, as `why` says the index's calls do.
[[noreturn]] void raiseFileNotWritable(std::string const& path,
                                       char const* name, struct stat const& st,
                                       int error, char const* why,
                                       std::string const& advice) {
  ItlClException e(ITL_NF_SOURCE, ItlEnReasonCode_Permission_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << name;
  e.context(ITL_MSG_FILE_NAME) << ": " << path << " (" << error << ")";
  e.context(ITL_MSG_CONTEXT)
      << ": this process" << thisUser()
      << " may not open it for reading and writing (owner user "
      << st.st_uid << ", group " << st.st_gid << ", mode "
      << modeText(st.st_mode) << "), and " << why << ": it writes nothing"
      << advice;
  e.raise();
}

// Refuses (3) a process that may not open the index's file
// "<dir><name><suffix>" for reading and writing, where it stands (nothing
// there, or not a regular file: no refusal, others judge those).
void refuseFileNotWritable(std::string const& folder, char const* name,
                           char const* suffix, char const* why,
                           std::string const& advice) {
  std::string const path = folder + name + suffix;
  if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return;
  int const error = errno;
  struct stat st;
  if ((error == EACCES || error == EPERM || error == EROFS) &&
      lstat(path.c_str(), &st) == 0 && itlIsIndexsOwnFile(st))
    raiseFileNotWritable(path, name, st, error, why,
                         adviceFor(error, advice, folder, name));
}

// What a writer of the commit lock file does with it.
constexpr char kCommitLockUse[] = "the install of a commit locks it";

// 3: a writer that is not the index's owner (the user of its configuration
// "<folder><name>.ini", looked at as `config`) and whose umask `mask`
// keeps the group from what it would make (the folders it makes in the
// engine folder would keep the owner's writers out), or whose umask could
// not be learnt (`mask` -1, `error` the errno of the child process asked
// for it: what it would make is judged by nothing).
[[noreturn]] void raiseUmaskKeepsOut(std::string const& folder,
                                     char const* name,
                                     struct stat const& config, int mask,
                                     int error) {
  ItlClException e(ITL_NF_SOURCE, ItlEnReasonCode_Permission_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << name;
  e.context(ITL_MSG_DIRECTORY) << ": " << folder;
  std::ostream& context = e.context(ITL_MSG_CONTEXT);
  context << ": this process" << thisUser();
  if (mask >= 0)
    context << " writes with umask " << modeText(static_cast<mode_t>(mask))
            << ", and the index's owner (owner user " << config.st_uid
            << " of its configuration) and the group could not write what "
               "it makes: it writes nothing"
            << kGroupAdvice;
  else
    context << " writes an index of another user (owner user "
            << config.st_uid
            << " of its configuration), and its umask could not be learnt "
               "(no Umask line in /proc/self/status, and no child process "
               "to ask: errno "
            << error
            << "), so whether the index's owner and the group could write "
               "what it makes is not known: it writes nothing; run it where "
               "it may start a child process";
  e.raise();
}

// Refuses another user's writer whose umask keeps the group from what it
// makes (group read, write or search withheld), or whose umask cannot be
// learnt: never let in unjudged. The index's owner and root are never
// refused so: an index of one user's is its user's to keep, and what root
// makes there is given to the owner (itlGiveWhatIsMadeToTheOwner).
void refuseUmaskKeepsOut(std::string const& folder, char const* name) {
  uid_t const self = geteuid();
  struct stat config;
  if (self == 0 ||
      !itlIsThere(ITL_NF_SOURCE,
                  (folder + name + ITL_INDEX_CONFIG_SUFFIX).c_str(), false,
                  &config) ||
      !itlIsIndexsOwnFile(config) || config.st_uid == self)
    return;
  int const mask = cosProcessUmask();
  if (mask < 0 || (mask & 070) != 0)
    raiseUmaskKeepsOut(folder, name, config, mask, errno);
}

// Takes an empty folder of the engine's at `path` that this process may
// not write in (a refused or failed writer of another user made it, and
// nothing of the index is in it): true when it is gone. For a holder of
// the writer lock alone, which may write in the folder that holds it.
bool takeEmptyFolder(std::string const& path) {
  if (itlFileOpRefused("rmdir", path.c_str())) return false;
  return rmdir(path.c_str()) == 0 || errno == ENOENT;
}

// itlRefuseWriterWhoMayNotTake, the refusal's message ended by `advice`;
// a writer (`writer`, under the writer lock) takes the empty folders of
// the engine's it may not write in.
void refuseWhoMayNotTake(std::string const& dir, char const* name,
                         std::string const& advice, bool writer) {
  std::string const folder = withSlash(dir);
  struct stat holder;
  if (!itlIsThere(ITL_NF_SOURCE, folder.c_str(), true, &holder)) return;
  refuseNotWritable(folder, name, holder, advice);
  if ((holder.st_mode & S_ISVTX) != 0) {
    static ItlTyIndexFileSuffix const kSuffixes[] = {"",
                                                      ITL_INDEX_FILE_SUFFIXES};
    for (char const* suffix : kSuffixes) {
      if (isOwnCopySuffix(suffix)) continue;
      std::string const entry = std::string(name) + suffix;
      struct stat st;
      if (itlIsThere(ITL_NF_SOURCE, (folder + entry).c_str(), false, &st) &&
          indexsKind(entry, name, st) && voz_StickyKeeps(holder, st))
        raiseSticky(folder, name, folder + entry, holder, st, advice);
    }
  }
  // Every writer locks the commit lock file for writing: one it may not
  // open so would fail past the changes it made.
  refuseFileNotWritable(folder, name, ITL_INDEX_COMMIT_LOCK_SUFFIX,
                        kCommitLockUse, advice);
  if (writer) refuseUmaskKeepsOut(folder, name);
  std::string const root = folder + name;
  std::string entry, failed;
  struct stat st;
  VozNotToTake why = VozNotToTake::None;
  std::string path;
  do {
    if (voz_FirstEntryNotToTake(root, &entry, &st, &why, &failed) != 0)
      itlRaiseFileFailure(ITL_NF_SOURCE, ItlEnReasonCode_Io_open_error,
                          failed.c_str(), errno);
    if (why == VozNotToTake::None) return;
    path = entry.empty() ? root : root + "/" + entry;
  } while (writer && why == VozNotToTake::NoWrite && takeEmptyFolder(path));
  if (why == VozNotToTake::NoWrite)
    raiseNoWrite(path, name, st, EACCES, folder, advice);
  std::string const up = path.substr(0, path.rfind('/'));
  struct stat upper;
  if (!itlIsThere(ITL_NF_SOURCE, up.c_str(), false, &upper))
    upper = holder;  // gone meanwhile: the look that told it stands
  raiseSticky(up, name, path, upper, st, advice);
}

}  // namespace

void itlRefuseWriterWhoMayNotTake(std::string const& dir, char const* name) {
  refuseWhoMayNotTake(dir, name, kStepIn, true);
}

namespace {

// Whom and with which access a writer of another user's index gives what
// it makes: the user and group of the configuration `config` (looked at
// as `st`), and the modes of the engine folder where it is the owner's
// (made 0770 less its maker's umask, as every folder of the index, the
// setgid bit as the folder it stands in gave it): its read and write bits
// for files, which are made 0660 less the umask. An index its owner only
// created has none: then the modes its owner's own first update would
// give, told by the umask the create left on the commit lock file (made
// 0666 less it; the configuration, made read-only, 0440 less it, keeps
// the write bits from view): files 0660 and folders 0770 less that umask,
// the setgid bit of the folder that holds the index. Never wider than the
// configuration's read bits let: with no commit lock of the owner's there
// (a regular file), the group and others get read alone, where the
// configuration shows it.
CosStMadeFor madeFor(std::string const& config, struct stat const& st) {
  CosStMadeFor to;
  to.uid = st.st_uid;
  to.gid = st.st_gid;
  std::string const stem =
      config.substr(0, config.size() - std::strlen(ITL_INDEX_CONFIG_SUFFIX));
  struct stat engine, holder, lock;
  if (lstat(stem.c_str(), &engine) == 0 && S_ISDIR(engine.st_mode) &&
      engine.st_uid == st.st_uid) {
    to.folderMode = engine.st_mode & 02777;
    to.fileMode = engine.st_mode & 0666;
    return to;
  }
  mode_t const read = st.st_mode & 0440;
  mode_t const lockMode =
      lstat((stem + ITL_INDEX_COMMIT_LOCK_SUFFIX).c_str(), &lock) == 0 &&
              S_ISREG(lock.st_mode) && lock.st_uid == st.st_uid
          ? lock.st_mode & 0660
          : read | (read & 0400) >> 1;
  to.fileMode = lockMode & (read | read >> 1);
  to.folderMode = to.fileMode | (to.fileMode & 0440) >> 2;
  std::string const folder = stem.substr(0, stem.rfind('/') + 1);
  if (lstat(folder.empty() ? "." : folder.c_str(), &holder) == 0)
    to.folderMode |= holder.st_mode & S_ISGID;
  return to;
}

}  // namespace

void itlGiveWhatIsMadeToTheOwner(std::string const& dir, char const* name,
                                 std::string const& ownerDir,
                                 char const* ownerName, ItlStGiven* given) {
  itlStopGiving(given);
  std::string const config =
      ownerName == nullptr
          ? withSlash(dir) + name + ITL_INDEX_CONFIG_SUFFIX
          : withSlash(ownerDir) + ownerName + ITL_INDEX_CONFIG_SUFFIX;
  struct stat st;
  if (!itlIsThere(ITL_NF_SOURCE, config.c_str(), false, &st) ||
      !itlIsIndexsOwnFile(st) || voz_OwnedByMe(st.st_uid) ||
      !voz_HoldsCapabilityOver(CAP_CHOWN, st))
    return;
  given->to = madeFor(config, st);
  std::string const base = withSlash(dir) + name;
  given->tokens[0] = cosGiveMadeUnder(base.c_str(), given->to);
  // The engine names its files from the directory it was given, the
  // library some from the resolved one.
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) != nullptr &&
      withSlash(resolved) != withSlash(dir))
    given->tokens[1] =
        cosGiveMadeUnder((withSlash(resolved) + name).c_str(), given->to);
}

void itlGiveAlsoUnder(std::string const& place, ItlStGiven* given) {
  if (!given->giving() || given->tokens[2] != 0) return;
  given->tokens[2] = cosGiveMadeUnder(place.c_str(), given->to);
}

void itlStopGiving(ItlStGiven* given) {
  for (int& token : given->tokens) {
    if (token != 0) cosStopGivingMade(token);
    token = 0;
  }
}

void itlRefuseModelWriterWhoMayNotWrite(std::string const& dir,
                                        char const* name) {
  refuseFileNotWritable(withSlash(dir), name, ITL_INDEX_MODELS_SUFFIX,
                        "a model added is written into it", kStepIn);
}

void itlRefuseFinisherWhoMayNotTake(std::string const& dir, char const* name,
                                    std::string const& mark, char const* what) {
  // Short: it ends a context that names three paths in 512 bytes.
  struct stat st;
  std::string const advice =
      "; a " + std::string(what) + " of " +
      (lstat(mark.c_str(), &st) == 0 ? userText(st.st_uid)
                                     : std::string("another user")) +
      " was cut short: any call of that user or root finishes it (a search "
      "will do)";
  // The folders leave it every file; the install also locks the commit
  // lock file, opened for writing (a missing one it makes, in a folder it
  // may write in).
  refuseWhoMayNotTake(dir, name, advice, false);
}

bool itlIsCopyNotToTake(std::string const& dir, char const* name,
                        std::string const& entry, struct stat const& st) {
  if (!S_ISREG(st.st_mode) || entry.compare(0, std::strlen(name), name) != 0 ||
      !isOwnCopySuffix(entry.c_str() + std::strlen(name)))
    return false;
  struct stat holder;
  return itlLook(withSlash(dir).c_str(), true, &holder) == ItlEnLook_There &&
         voz_StickyKeeps(holder, st);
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
    // Another kind of entry at the name is a caller's: it stays; so does
    // another user's copy that this process may not remove.
    if (!itlIsThere(ITL_NF_SOURCE, path.c_str(), false, &st) ||
        !itlIsIndexsOwnFile(st) ||
        itlIsCopyNotToTake(dir, name, std::string(name) + suffix, st))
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
