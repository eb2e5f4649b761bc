// itl_index_admin.cpp: administration of an index that survives a kill
// and holds beside other processes.
//
// Each operation first writes its mark "<name>.#ad" where the index lives
// afterwards (temporary "<name>.#ad~", fsync, rename, directory fsync),
// then runs its steps, each of which skips what is already done, then
// syncs the directories it touched and removes the mark (see
// itl_index.hpp for the marks and what they mean). Mark layout, one item
// a line: "ITL-INDEX-ADMIN 1", the kind (create, copy, destroy, clear,
// rename, move, moved), its argument (the working directory to remove,
// the old name, the target directory of a move, the source directory of
// a move's copy, or empty), the move's token (marks of a move only: 32
// hexadecimal digits, random, the same at its source and its copy), "end".
// Marks without a token line are those of every other kind, and those a
// move wrote before moves carried one.
//
// Beside other processes (itl_index.hpp, "Other processes"): an operation
// holds the writer lock of every name and place it touches from before
// its mark to its end, and runs the steps that change a live index under
// the exclusive commit lock of its directory, so running searches end
// first and later ones see the index whole or not at all. A mark is
// finished by another process only when that process can take the same
// locks at once: then the operation's doer is gone. A handle that finds a
// clear being finished by another waits for it.
//
// Taking a name (a create, the new name of a rename, the target of a copy
// or move): a rename from that name that a killed doer left is finished or
// undone first; then, under the name's lock, an index there (or one a
// pending operation brings) refuses with 104, and so does, with 101, a
// folder "<dir>/<name>" that holds what is not the index's (anything the
// engine does not make there, by its exact names and kinds:
// itl_index_name_folder.hpp) or a file in its place. Only then is what
// killed operations left removed: the engine's entries of the folder
// (with what the engine makes in them), the folder once empty, the files
// of the name and their marks. An empty folder gives way the same.
// Removing or moving the index's own folder (destroy, clear, rename, the
// source of a move) refuses with 101 the same way, before its mark, when
// the folder holds what is not the index's: nothing of another's is
// removed or moved with it. The files of a name are judged by kind as
// well, by every operation (a copy's source too) and by the recovery of
// a killed one before it acts: an entry "<name><suffix>" that is not a
// regular file is a caller's (itlIndexFileInTheWay), never followed,
// read as a mark, moved or removed. Failing part-way: a rename is undone
// (its files back, the configuration last), a copy's target removed, a
// move before its commit undone; after its commit a move is done, and
// what its source kept is a warning (4).
//
// The engine's files are renamed and copied by the kernel interface (its
// root directory "<dir>/<name>" is renamed in one step); the index's own
// files are every regular file of the index directory named
// "<name>.<suffix>" by the suffixes of itl_index_files.h. Renames
// move those generically, so that a repeated step finds its source gone
// and its target in place; the parts are then made again for the new
// location. A copy is a reader: it copies the live files of one commit
// under the shared commit lock, never a transaction's work files, and
// writes nothing into its source. Destroy and clear broadcast their events
// (every hook accepts missing files), remove the engine's folder by the
// names the engine gives its entries, and destroy then sweeps what is
// left: neither reads anything of the index's contents, so a damaged
// index (its commit journal, its key files) is destroyed or cleared as a
// whole one is, and a mark of either is always finished. A rename asks
// the engine, before its mark, whether it can move the engine's folder
// (its commit journal read, a commit it decided finished, its key files
// found): over damage it refuses then (103, 17), with nothing written.
// No operation removes a writer lock file: its holder's release does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cos_file.hpp"
#include "cos_location.hpp"
#include "files/voz_records.hpp"
#include "files/voz_status.hpp"
#include "itl_file_version.hpp"
#include "itl_docname_mapping.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_config.hpp"
#include "itl_index_file.hpp"
#include "itl_index_files.h"
#include "itl_index_name_folder.hpp"
#include "itl_index_work_folder.hpp"
#include "itl_index_work_place.hpp"
#include "itl_index_private.hpp"
#include "itl_index_reading.hpp"
#include "itl_kernel_interface.hpp"
#include "itl_message_labels.hpp"

#define ITL_ADMIN_ORIGIN "source/itl_index/itl_index_admin"

namespace {

char const kMarkSuffix[] = ITL_INDEX_ADMIN_MARK_SUFFIX;
char const kMarkTempSuffix[] = ITL_INDEX_ADMIN_MARK_TEMP_SUFFIX;
char const kMarkMagic[] = "ITL-INDEX-ADMIN 1";

// Mark kinds written to disk (never rename): a move's at its source and
// at its copy.
char const kMove[] = "move";
char const kMoved[] = "moved";

// A handle that finds a clear being finished by another waits at most this
// long (as long as a search waits for a commit), looking every poll; tests
// shorten it (itlIndexSetClearWaitForTests).
constexpr int kFinisherWaitMs = ItlClKeptDirectory::ANNOUNCED_WAIT_MS;
int gs_iFinisherWaitMs = kFinisherWaitMs;
constexpr useconds_t kFinisherPollUs = 2000;

struct AdminMark {
  std::string kind;
  std::string argument;
  std::string token;  // a move's; "" for every other mark
};

// A directory as a text that ends in '/'.
std::string dirPath(char const* directory) {
  return CosClLocation(directory).getAsCString();
}

// 32 hexadecimal digits no other move shares.
std::string newToken() {
  uint64_t const words[2] = {itlRandomWord(), itlRandomWord()};
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx",
                static_cast<unsigned long long>(words[0]),
                static_cast<unsigned long long>(words[1]));
  return text;
}

std::string pathOf(std::string const& dir, char const* name,
                   char const* suffix) {
  return dir + name + suffix;
}

// A look that fails otherwise than with "no such file" raises 16 naming
// the file: nothing is done or skipped on a guess.
bool exists(std::string const& path) {
  return itlIsThere(ITL_SOURCE(ITL_ADMIN_ORIGIN), path.c_str(), false);
}

// Whether a regular file stands at `path` (exists() without following a
// link): the index's marks are regular files; an entry of another kind of
// their name is a caller's, never opened, taken for a mark or removed.
bool regularThere(std::string const& path) {
  struct stat st;
  return itlIsThere(ITL_SOURCE(ITL_ADMIN_ORIGIN), path.c_str(), false, &st) &&
         S_ISREG(st.st_mode);
}

// Whether directory `dir` is there (exists() for a directory).
bool directoryThere(std::string const& dir) {
  int lookError = 0;
  if (ItlClIndex::isValidDirectoryName(dir.c_str(), &lookError)) return true;
  if (lookError != 0)
    itlRaiseFileFailure(ITL_SOURCE(ITL_ADMIN_ORIGIN),
                        ItlEnReasonCode_Io_open_error, dir.c_str(), lookError);
  return false;
}

[[noreturn]] void raiseFile(char const* origin, unsigned line,
                            ItlEnReasonCode reason, std::string const& path) {
  int error = errno;
  ItlClException e(origin, line, reason);
  e.context(ITL_MSG_FILE_NAME) << ": " << path << " (" << error << ")";
  e.raise();
}

// The errno behind a failure: the system call's the library made, else
// the engine's; 0 when it names none.
int systemErrorOf(ItlClException const& e) {
  if (e.getSystemError() != 0) return e.getSystemError();
  GTRSTATUS const* status = e.peekVozStatus();
  return status != nullptr && status->retcode != 0 ? status->system_errno : 0;
}

// Whether a file that could not be looked at, opened or read stays so
// whatever a later call tries: a permission (another user's file or
// folder) or an entry in the way (a folder, a link, a FIFO or a device
// where a file belongs, a file where a folder does, a name too long).
// Every other errno is the disk, the network or the system (EIO, ENOSPC,
// EDQUOT, ESTALE, ETIMEDOUT, ENOMEM, EINTR, ENFILE, EMFILE, EROFS, ...),
// which a later call may get past, and a failure that names none proves
// nothing either.
bool staysRefused(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case EINVAL:  // opened without waiting: a FIFO or a device
    case ENXIO:
    case ENAMETOOLONG:
      return true;
    default:
      return false;
  }
}

// Whether what refused a decided rename's finish cannot change, so that
// the rename is undone rather than kept for a later call: what stands in
// its way (an entry of the new name that is not the index's, 101),
// damage (103), the new name taken (104), or a file it could not look
// at, open or read for good (16, staysRefused: another user's rename in a
// shared folder, which this user cannot finish). A disk, a network or a
// system that fails (a sync, a rename, a write, and a look, open or read
// whose errno may pass) keeps the mark.
bool refusedForGood(ItlClException const& e) {
  switch (e.getReasonCode()) {
    case ItlEnReasonCode_Index_invalid_name:
    case ItlEnReasonCode_Index_corrupted:
    case ItlEnReasonCode_Index_already_exists:
      return true;
    case ItlEnReasonCode_Io_open_error:
      return staysRefused(systemErrorOf(e));
    default:
      return false;
  }
}

// File operations the test hook may refuse (crash and failure tests).
bool hookedUnlink(std::string const& path) {
  return !itlFileOpRefused("unlink", path.c_str()) &&
         (unlink(path.c_str()) == 0 || errno == ENOENT);
}

bool hookedRename(std::string const& from, std::string const& to) {
  return !itlFileOpRefused("rename", to.c_str()) &&
         std::rename(from.c_str(), to.c_str()) == 0;
}

void syncDir(std::string const& dir) {
  if (!itlSyncParentDirectory((dir + ".").c_str()))
    raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_write_error,
              dir);
}

// The suffix of a directory entry of the index `name` ("<name>.<suffix>"),
// or null.
char const* suffixOf(char const* entry, char const* name) {
  size_t length = std::strlen(name);
  if (std::strncmp(entry, name, length) != 0 || entry[length] != '.')
    return nullptr;
  return entry + length;
}

// The suffixes of the files an index keeps in its directory (with the
// temporary and prepared files of their commits, itl_index_files.h, the
// list the index's callers judge a folder by): only these are moved,
// copied or removed as the index's, never another file that merely
// begins with the index name.
bool isIndexSuffix(char const* suffix) {
  static ItlTyIndexFileSuffix const kSuffixes[] = {
      ITL_INDEX_FILE_SUFFIXES, ItlClIndexWriterLock::SUFFIX};
  for (char const* known : kSuffixes)
    if (std::strcmp(suffix, known) == 0) return true;
  return false;
}

// The lock files are the index's, but never copied (a copy is a new index
// whose locks nobody holds) or moved with its other files. The writer
// lock's is never removed with them either: its holder's release removes
// it (itl_index_writer_lock.hpp). The commit lock's goes with the other
// files of a destroy or of what killed operations left (its doer holds
// it, or no index is there to lock it), and a rename makes the new name's
// (ItlClIndexCommitLock).
bool isLockSuffix(char const* suffix) {
  return std::strcmp(suffix, ItlClIndexWriterLock::SUFFIX) == 0 ||
         std::strcmp(suffix, ITL_INDEX_COMMIT_LOCK_SUFFIX) == 0;
}

bool isWriterLockSuffix(char const* suffix) {
  return std::strcmp(suffix, ItlClIndexWriterLock::SUFFIX) == 0;
}

// The files of a committed index state: what a copy takes. Everything
// else of the name (marks, prepared, set-aside and temporary files of a
// transaction or commit, the lock) belongs to work in progress.
bool isLiveSuffix(char const* suffix) {
  static ItlTyIndexFileSuffix const kLive[] = {ITL_INDEX_LIVE_FILE_SUFFIXES};
  for (char const* live : kLive)
    if (std::strcmp(suffix, live) == 0) return true;
  return false;
}

bool isMarkSuffix(char const* suffix) {
  return std::strcmp(suffix, kMarkSuffix) == 0 ||
         std::strcmp(suffix, kMarkTempSuffix) == 0;
}

// The files of the index's commits in flight or left behind: the prepared
// files, the document-name maps' set-aside files, the name maps' copies,
// the marks of the document-map and of the index's commits. A clear
// removes them with the contents they were to install (a configuration a
// decided commit brings is installed first: ItlClIndexCommit::abandon).
bool isCommitWorkSuffix(char const* suffix) {
  static ItlTyIndexFileSuffix const kWork[] = {
      ITL_INDEX_CONFIG_PREPARED_SUFFIX,     ITL_INDEX_FIELD_MAP_PREPARED_SUFFIX,
      ITL_INDEX_NUMBER_MAP_PREPARED_SUFFIX, ITL_INDEX_STRING_MAP_PREPARED_SUFFIX,
      ITL_INDEX_DID_PREPARED_SUFFIX,        ITL_INDEX_DII_PREPARED_SUFFIX,
      ITL_INDEX_DED_PREPARED_SUFFIX,        ITL_INDEX_DEI_PREPARED_SUFFIX,
      ITL_INDEX_DEL_PREPARED_SUFFIX,        ITL_INDEX_DID_ASIDE_SUFFIX,
      ITL_INDEX_DII_ASIDE_SUFFIX,           ITL_INDEX_DED_ASIDE_SUFFIX,
      ITL_INDEX_DEI_ASIDE_SUFFIX,           ITL_INDEX_DEL_ASIDE_SUFFIX,
      ITL_INDEX_FIELD_MAP_COPY_SUFFIX,      ITL_INDEX_NUMBER_MAP_COPY_SUFFIX,
      ITL_INDEX_STRING_MAP_COPY_SUFFIX,     ITL_INDEX_DOCMAP_MARK_SUFFIX,
      ITL_INDEX_DOCMAP_MARK_TEMP_SUFFIX,    ITL_INDEX_COMMIT_MARK_SUFFIX,
      ITL_INDEX_COMMIT_MARK_TEMP_SUFFIX};
  for (char const* work : kWork)
    if (std::strcmp(suffix, work) == 0) return true;
  return false;
}

// The entries of the directory `path` but "." and "..": false when no
// folder is there. A listing that fails raises 16 naming the folder and
// errno (itlListFolder): taken for a shorter one, files of an index would
// be left behind or taken for none.
bool entriesOf(std::string const& path, std::vector<std::string>& entries) {
  return itlListFolder(ITL_SOURCE(ITL_ADMIN_ORIGIN), path.c_str(), entries);
}

// The index files "<name>.<suffix>" of `dir` (suffix with its '.'); none
// when `dir` is not there. Only regular files: the index writes no other
// kind, and an entry of another kind is a caller's (the operations refuse
// it before they start, itlRefuseWhatIsInTheWay). Another user's copy of
// a killed split that this process may not remove waits for one who may
// (itlIsCopyNotToTake): no operation moves or removes it. A listing that
// fails raises (entriesOf).
std::vector<std::string> filesOfName(std::string const& dir,
                                     char const* name) {
  std::vector<std::string> suffixes;
  std::vector<std::string> entries;
  if (!entriesOf(dir, entries)) return suffixes;
  for (std::string const& entry : entries) {
    char const* suffix = suffixOf(entry.c_str(), name);
    if (suffix == nullptr || !isIndexSuffix(suffix)) continue;
    struct stat st;
    if (!itlIsThere(ITL_SOURCE(ITL_ADMIN_ORIGIN), (dir + entry).c_str(),
                    false, &st) ||
        !S_ISREG(st.st_mode) || itlIsCopyNotToTake(dir, name, entry, st))
      continue;
    suffixes.emplace_back(suffix);
  }
  return suffixes;
}

bool readMark(std::string const& dir, char const* name, AdminMark& mark) {
  std::string path = pathOf(dir, name, kMarkSuffix);
  if (!regularThere(path)) return false;
  ItlClByteBuffer content;
  if (!itlReadWholeFile(path.c_str(), content)) {
    // A mark that is there and cannot be read (an I/O error, ...) is no
    // missing mark: 16 naming it. One gone meanwhile is none.
    if (errno != 0 && errno != ENOENT)
      raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_open_error,
                path);
    return false;
  }
  std::string text(reinterpret_cast<char const*>(content.data()),
                   content.size());
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 4 || lines.size() > 5 || lines[0] != kMarkMagic ||
      lines.back() != "end")
    return false;
  mark.kind = lines[1];
  mark.argument = lines[2];
  mark.token = lines.size() == 5 ? lines[3] : "";
  return true;
}

// readMark for a decision that another place depends on: a mark that is
// there but cannot be read raises 16 naming it, rather than passing for
// none.
bool readMarkOrRaise(std::string const& dir, char const* name,
                     AdminMark& mark) {
  if (readMark(dir, name, mark)) return true;
  std::string path = pathOf(dir, name, kMarkSuffix);
  if (exists(path))
    itlRaise(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_open_error,
             ITL_MSG_FILE_NAME, path.c_str());
  return false;
}

// `token` "": the four-line mark of every kind but a move's.
void writeMark(std::string const& dir, char const* name, char const* kind,
               std::string const& argument, std::string const& token = "") {
  // Never written through a caller's link or into a FIFO (101): also where
  // a recovery writes at another place (a move's source).
  itlRefuseIndexFileInTheWay(dir, name, false);
  std::string mark = pathOf(dir, name, kMarkSuffix);
  std::string temp = pathOf(dir, name, kMarkTempSuffix);
  std::string text = std::string(kMarkMagic) + "\n" + kind + "\n" +
                     argument + "\n" + (token.empty() ? "" : token + "\n") +
                     "end\n";
  // The errno of the step that failed is the one reported, not that of a
  // close or of the clean-up after it.
  int error = 0;
  if (itlFileOpRefused("write", temp.c_str())) {
    error = errno;
  } else {
    errno = 0;
    ItlClStdioFile file(temp.c_str(), "wb");
    bool const written =
        file.get() != nullptr &&
        std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
        file.syncAndClose();
    if (!written) error = errno != 0 ? errno : EIO;
  }
  if (error == 0 &&
      (!hookedRename(temp, mark) || !itlSyncParentDirectory(mark.c_str())))
    error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    errno = error;
    raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_write_error,
              mark);
  }
}

// The steps before are made durable, then the mark goes.
void removeMark(std::string const& dir, char const* name) {
  std::string mark = pathOf(dir, name, kMarkSuffix);
  syncDir(dir);
  if (!hookedUnlink(mark))
    raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_remove_error,
              mark);
  syncDir(dir);
}

// Removes every file "<name>.<suffix>" of `dir` but the writer lock's
// (the marks too unless `keepMark`).
void removeFilesOfName(std::string const& dir, char const* name,
                       bool keepMark) {
  for (std::string const& suffix : filesOfName(dir, name)) {
    if (keepMark && isMarkSuffix(suffix.c_str())) continue;
    if (isWriterLockSuffix(suffix.c_str())) continue;
    std::string path = dir + name + suffix;
    if (!hookedUnlink(path))
      raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_remove_error,
                path);
  }
}

// What killed operations left of `name` in `dir`, where the caller holds
// the name's writer lock and found no index: the engine's entries of its
// folder "<dir>/<name>" with what the engine makes in them, and the folder
// once that empties it (itlEngineFolderRemove: a half copy holds files the
// engine's own deletion does not know; the engine's rename and copy refuse
// an existing folder), then every file of the name but the writer lock's,
// the marks last unless `keepMark`. The caller has made sure that the
// folder holds nothing else (checkNameFree); what another put there since
// stays.
void clearLeftovers(std::string const& dir, char const* name, bool keepMark) {
  itlEngineFolderRemove(dir + name);
  removeFilesOfName(dir, name, true);
  if (!keepMark) removeFilesOfName(dir, name, false);
}

// A copy that did not become an index goes again, hidden behind a copy
// mark meanwhile; what a failure leaves stays so hidden, for the next
// operation that takes the name. Never throws.
void dropCopy(std::string const& target, char const* name) {
  try {
    writeMark(target, name, "copy", "");
    clearLeftovers(target, name, false);
  } catch (...) {
  }
}

// The move whose mark `mark` stands at its source has made its copy the
// index: the target holds the mark "moved" with this move's token (its
// commit). A mark without a token, of a move before moves carried one,
// never counts as done: its source stays. `strict`: a target mark that
// cannot be read raises (16) rather than passing for none.
bool moveCommitted(AdminMark const& mark, char const* name, bool strict) {
  if (mark.token.empty()) return false;
  AdminMark target;
  bool const read = strict ? readMarkOrRaise(mark.argument, name, target)
                           : readMark(mark.argument, name, target);
  return read && target.kind == kMoved && target.token == mark.token;
}

// The name is taken in `dir`: an index is there, or a pending rename or
// clear brings one (a rename's ".ini" may already be there). A create or
// copy onto it would remove what the rename brings. A move's source
// whose copy became the index holds none.
bool indexExistsAt(std::string const& dir, char const* name) {
  // Judged by files of the name that are not the index's, the answer
  // would be a caller's: 101 first.
  itlRefuseIndexFileInTheWay(dir, name, true);
  if (!exists(pathOf(dir, name, ITL_INDEX_CONFIG_SUFFIX))) return false;
  AdminMark mark;
  if (!readMark(dir, name, mark)) return true;
  if (mark.kind == kMove) return !moveCommitted(mark, name, false);
  return mark.kind == "rename" || mark.kind == "clear" || mark.kind == kMoved;
}

// The new name of a rename from `name` whose mark stands in `dir` (its
// doer running or killed), or "".
std::string pendingRenameFrom(std::string const& dir, char const* name) {
  std::vector<std::string> entries;
  if (!entriesOf(dir, entries)) return "";
  size_t const markLength = std::strlen(kMarkSuffix);
  for (std::string const& entry : entries) {
    size_t length = entry.size();
    if (length <= markLength ||
        entry.compare(length - markLength, markLength, kMarkSuffix) != 0)
      continue;
    std::string other(entry, 0, length - markLength);
    AdminMark mark;
    if (readMark(dir, other.c_str(), mark) && mark.kind == "rename" &&
        mark.argument == name)
      return other;
  }
  return "";
}

// 15 for a name or place that an administration in progress holds.
[[noreturn]] void raiseBusy(char const* origin, unsigned line,
                            char const* name, std::string const& what) {
  ItlClException e(origin, line, ItlEnReasonCode_Io_access_denied);
  e.context(ITL_MSG_INDEX_NAME) << ": " << name;
  e.context(ITL_MSG_CONTEXT) << ": " << what;
  e.raise();
}

[[noreturn]] void raiseExists(char const* origin, unsigned line,
                              char const* name) {
  itlRaise(origin, line, ItlEnReasonCode_Index_already_exists,
           ITL_MSG_INDEX_NAME, name);
}

// A rename from `name` in `dir` that a killed doer left (its mark under
// the new name, which no handle of `name` meets) is finished by an index
// object of the new name before anything takes `name` or acts on the
// index of that name (a destroy, clear, rename or move of it): the files
// still under `name` are that index's, and the call then acts on the
// index as it stands, never on what the rename left. A finish that fails
// keeps the rename's mark and fails the call with its failure. REQUIRES: the
// caller holds no writer lock of `name` (the recovery takes it).
void settleRenameFrom(std::string const& dir, char const* name,
                      ItlClContext& context) {
  std::string const renamedTo = pendingRenameFrom(dir, name);
  if (renamedTo.empty()) return;
  ItlClIndex renamed(renamedTo.c_str(), dir.c_str(), context);
  renamed.init();
}

// With the writer lock of `name` in `dir` held, after settleRenameFrom: a
// rename from `name` that still stands (its recovery could not be had)
// refuses the call with 15, nothing changed.
void refuseRenameFrom(std::string const& dir, char const* name) {
  std::string const renamedTo = pendingRenameFrom(dir, name);
  if (!renamedTo.empty())
    raiseBusy(ITL_SOURCE(ITL_ADMIN_ORIGIN), name,
              "the index is being renamed to " + renamedTo);
}

// With the writer lock of `name` in `dir` held, before an operation puts
// an index there: 104 when an index is there or a pending operation brings
// one; 15 while a rename from `name` still stands (its recovery could not
// be had); 101 naming the folder "<dir>/<name>" when it holds what is not
// the index's (itlEngineFolderInTheWay). Whatever else stands under the name
// killed operations left: the operation removes it (clearLeftovers).
void checkNameFree(std::string const& dir, char const* name) {
  if (indexExistsAt(dir, name))
    raiseExists(ITL_SOURCE(ITL_ADMIN_ORIGIN), name);
  refuseRenameFrom(dir, name);
  itlRefuseWhatIsInTheWay(dir, name, true);
}

// A writer lock of a name or place an operation touches besides its own
// index's: taken at once (15 while another holds it) by the constructor,
// given back by the destructor through `releaseAt`, the location whose
// lock file it then holds (another one after an exchange).
class OtherWriterLock {
 public:
  // `ownerOf`: the index whose owner what is made under this lock goes to
  // (a rename's or a move's own; null: none but this name's).
  OtherWriterLock(char const* name, std::string const& dir,
                  ItlClIndexLocation const* ownerOf = nullptr)
      : iv_clLocation(name, dir.c_str(), nullptr) {
    iv_clLock.acquire(iv_clLocation, ownerOf);
    iv_pclReleaseAt = &iv_clLocation;
  }
  ~OtherWriterLock() {
    if (iv_pclReleaseAt != nullptr) iv_clLock.release(*iv_pclReleaseAt);
  }
  OtherWriterLock(OtherWriterLock const&) = delete;
  OtherWriterLock& operator=(OtherWriterLock const&) = delete;

  // The index's own lock takes this lock's file; this one releases,
  // now, the file the own lock held at `ownLocation` (its file goes).
  void handOver(ItlClIndexWriterLock& own,
                ItlClIndexLocation const& ownLocation) {
    own.exchangeFile(iv_clLock);
    iv_clLock.release(ownLocation);
    iv_pclReleaseAt = nullptr;
  }

 private:
  ItlClIndexLocation iv_clLocation;
  ItlClIndexWriterLock iv_clLock;
  ItlClIndexLocation const* iv_pclReleaseAt = nullptr;
};

// Gives back, at the end of its scope, a lock taken with tryAcquire.
struct ReleaseAtEnd {
  ItlClIndexWriterLock& lock;
  ItlClIndexLocation const& location;
  ~ReleaseAtEnd() { lock.release(location); }
};

// Records on `errorInfo` the warning (4, reason 23) of a move of `name`
// into `target` that committed, but whose source directory `source` kept
// what `cause` kept from being removed: the cause's context lines, the
// source directory, and which handle removes what is left.
void warnSourceLeft(ItlClErrorInfo& errorInfo, std::exception_ptr const& cause,
                    std::string const& source, std::string const& target,
                    char const* name) {
  char const* why = nullptr;
  try {
    std::rethrow_exception(cause);
  } catch (ItlClException const& e) {
    if (e.getContext()[0] != '\0') why = e.getContext();
    errorInfo.resetContext(why);
  } catch (...) {
    errorInfo.resetContext(nullptr);
  }
  errorInfo.context(ITL_MSG_DIRECTORY) << ": " << source;
  errorInfo.context(ITL_MSG_CONTEXT)
      << ": the index was moved to " << target
      << "; what is left of it in the directory above goes with the next "
         "index handle of "
      << name << " there";
  // The move is done whatever the caller's warning threshold says.
  errorInfo.setWarningOfDoneWork(ITL_ADMIN_ORIGIN ":" COS_STRINGIFY(__LINE__),
                                 ItlEnReasonCode_Io_remove_error,
                                 ItlEnErrorAction_Inform);
}

// The last component of `path` (without a trailing '/').
std::string lastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The working folder of `index`'s own work files (the name maps' shadows
// and copies, named after its tag), which a destroy, clear or move looks
// into after its mark (the events of the index's files): a look into it
// before the mark, so that a folder this process may not search (a
// working directory of a group it is not in), or a disk that fails there,
// refuses the call with nothing changed, 16 naming the folder and errno.
// A folder that is not there holds nothing of it.
void lookIntoWorkFolder(ItlClIndex const& index) {
  std::string work = index.getWorkingDirectory();
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  if (work.empty()) return;
  // "<folder>/." is looked up through the folder: its search right too.
  std::string const inside = work + "/.";
  if (itlLook(inside.c_str(), true) == ItlEnLook_Failed)
    itlRaiseFileFailure(ITL_SOURCE(ITL_ADMIN_ORIGIN),
                        ItlEnReasonCode_Io_open_error, inside.c_str(), errno);
}

// Whether a destroy mark's working directory is a folder set by
// setWorkingDirectory: its last component "TMP_" and a name.
bool isSetWorkFolder(std::string const& workingDirectory) {
  std::string const made = lastComponent(workingDirectory);
  size_t const prefix = std::strlen(kItlIndexWorkDirPrefix);
  return !workingDirectory.empty() && made.size() > prefix &&
         made.compare(0, prefix, kItlIndexWorkDirPrefix) == 0;
}

}  // namespace

bool itlIndexAdminHidesIndex(char const* directory, char const* name) {
  // Twice at most: a move finished meanwhile turned the source's mark into
  // a destroy before its copy's mark went.
  for (int look = 0; look < 2; ++look) {
    AdminMark mark;
    if (!readMark(directory, name, mark)) return false;
    // A rename's new name is not the index until the rename ends: its
    // ".ini" moves first, the rest after it. A move's source stops being
    // the index when its copy becomes it.
    if (mark.kind != kMove)
      return mark.kind == "create" || mark.kind == "copy" ||
             mark.kind == "destroy" || mark.kind == "rename";
    if (moveCommitted(mark, name, false)) return true;
  }
  return false;
}

bool itlIndexAdminClearPending(char const* directory, char const* name) {
  AdminMark mark;
  return readMark(directory, name, mark) && mark.kind == "clear";
}

void itlIndexSetClearWaitForTests(int milliseconds) {
  gs_iFinisherWaitMs = milliseconds > 0 ? milliseconds : kFinisherWaitMs;
}

bool itlIndexMakeDirectories(std::string const& path) {
  std::string partial;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty()) {
      struct stat st;
      if (stat(partial.c_str(), &st) != 0) {
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
      } else if (!S_ISDIR(st.st_mode)) {
        return false;
      }
    }
    at = slash + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Steps shared by the operations and the recovery.

void ItlClIndex::finishDestroy(std::string const& workingDirectory) {
  std::string dir = getDirectory();
  // The engine's entries of its folder go by the names the engine gives
  // them, whatever a killed operation left and whatever they hold: nothing
  // of the index's contents is read, so a damaged index goes as a whole
  // one does, and its mark never stays for want of reading it.
  itlEngineFolderRemove(dir + getName());
  iv_pclFileMgr->notifyDestroy();
  // The commit lock's file with them, held (its readers that wait find it
  // gone, and no index, once it is given back).
  removeFilesOfName(dir, getName(), true);
  // The name maps' work files of this object went with the destroy event;
  // its tag goes too, so that nothing of its own keeps the folder.
  releaseWorkFolder();
  // Only this index's dead work (indexes of one name in other directories
  // may share the folder, and live writers of them keep it), and the
  // folder itself only when it is the one setWorkingDirectory set,
  // "TMP_<name>" exactly, and nothing is left in it; the same in the
  // folders of its writers' own beside it. What this process may not
  // remove (another user's) is passed over, and a folder that is not the
  // index's is never entered: the mark never stays for it.
  std::vector<std::string> const inUse = iv_pclKernel->openCycleDirectories();
  // "TMP_" and the name the folder was made for: a rename since leaves
  // the index's work in the folder made for its old name.
  if (isSetWorkFolder(workingDirectory)) {
    std::string work = workingDirectory;
    while (work.size() > 1 && work.back() == '/') work.pop_back();
    std::string const base = itlFolderHolding(work);
    std::string const madeFor =
        lastComponent(work).substr(std::strlen(kItlIndexWorkDirPrefix));
    itlWorkFoldersRemoveDeadWork(base, dir, getName(), inUse, "", "",
                                 ItlEnWorkJudge::Destroy, madeFor.c_str());
  } else {
    takeTemporaryDeadWork(inUse, "");
  }
  removeMark(dir, getName());
}

void ItlClIndex::finishClear() {
  std::string const dir = getDirectory();
  // A commit decided before the clear is given up first, durably (its
  // configuration kept): left standing, the next handle would install it
  // over the emptied index, its name maps beside no engine.
  ItlClIndexCommit::abandon(*this);
  // The configuration that commit brought records no reading when an
  // earlier release prepared it: the index's reading is recorded again
  // while its keys still tell it (nothing is written when it records one;
  // a damaged index is cleared as a whole one is, its reading untold). A
  // record that cannot be written fails the clear before anything goes:
  // the mark stays, and the handle that finishes the clear records it.
  itlRecordReadingOf(iv_clLocation);
  // The engine's entries go by their names, the work of a killed cycle
  // with them, and nothing but the engine's: nothing of their contents is
  // read, so a damaged index is cleared as a whole one is, and the mark
  // never stays for want of reading it.
  itlEngineFolderRemove(dir + getName());
  iv_pclFileMgr->notifyClear();
  // What the index's commits prepared or set aside goes with the contents.
  for (std::string const& suffix : filesOfName(dir, getName())) {
    if (!isCommitWorkSuffix(suffix.c_str())) continue;
    std::string const path = dir + getName() + suffix;
    if (!hookedUnlink(path))
      raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_remove_error,
                path);
  }
  removeMark(dir, getName());
}

void ItlClIndex::finishRename(char const* oldName, char const* newName) {
  std::string dir = getDirectory();
  // The configuration first: from here on the index is the new name's.
  std::string from = pathOf(dir, oldName, ITL_INDEX_CONFIG_SUFFIX);
  std::string to = pathOf(dir, newName, ITL_INDEX_CONFIG_SUFFIX);
  if (exists(from) && !exists(to)) {
    if (!hookedRename(from, to))
      raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_rename_error,
                from);
    syncDir(dir);
  }
  {
    ItlClIndexLocation location(oldName, dir.c_str(), nullptr);
    ItlClKernelInterface kernel(location, *iv_pclConfig);
    kernel.rename(newName);
  }
  for (std::string const& suffix : filesOfName(dir, oldName)) {
    if (isMarkSuffix(suffix.c_str()) || isLockSuffix(suffix.c_str()) ||
        suffix == ITL_INDEX_CONFIG_SUFFIX)
      continue;
    std::string source = dir + oldName + suffix;
    if (!hookedRename(source, dir + newName + suffix))
      raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_rename_error,
                source);
  }
  // An index without the record of its reading gets it, as from every
  // writer, under the rename's mark: a kill before the record leaves the
  // mark, and the next handle of the new name finishes the rename here.
  // A damaged index (key files that are damaged or do not agree with the
  // records) is renamed as a whole one is, its reading untold; a read that
  // fails or a record that cannot be written fails the rename, which is
  // undone.
  itlRecordReadingOf(ItlClIndexLocation(newName, dir.c_str(), nullptr));
  // The lock files stay where they are: the new name's is made, the old
  // name's goes (its readers find no index once it is given back).
  ItlClIndexCommitLock::makeFile(
      dir.c_str(), newName,
      pathOf(dir, oldName, ITL_INDEX_COMMIT_LOCK_SUFFIX).c_str());
  ItlClIndexCommitLock::removeHeldFile(dir.c_str(), oldName);
  removeMark(dir, newName);
}

void ItlClIndex::undoRename(char const* oldName, char const* newName) {
  std::string dir = getDirectory();
  // The reverse order, the configuration last: until it is back the old
  // name holds no index, and the new name's mark hides what is there. A
  // file the old name holds already stays where it is.
  for (std::string const& suffix : filesOfName(dir, newName)) {
    if (isMarkSuffix(suffix.c_str()) || isLockSuffix(suffix.c_str()) ||
        suffix == ITL_INDEX_CONFIG_SUFFIX || exists(dir + oldName + suffix))
      continue;
    std::string source = dir + newName + suffix;
    if (!hookedRename(source, dir + oldName + suffix))
      raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_rename_error,
                source);
  }
  if (exists(dir + newName) && !exists(dir + oldName)) {
    ItlClIndexLocation location(newName, dir.c_str(), nullptr);
    ItlClKernelInterface kernel(location, *iv_pclConfig);
    kernel.rename(oldName);
  }
  std::string from = pathOf(dir, newName, ITL_INDEX_CONFIG_SUFFIX);
  std::string to = pathOf(dir, oldName, ITL_INDEX_CONFIG_SUFFIX);
  if (exists(from) && !exists(to) && !hookedRename(from, to))
    raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_rename_error,
              from);
  removeMark(dir, newName);
}

std::string (*ItlClIndex::readingRecordFor(std::string const& config) const)(
    std::string const&) {
  ItlStFileRead read;
  if (!ItlClFileVersion::read(config.c_str(), read))
    return nullptr;  // the copy names what cannot be read
  switch (itlReadingToRecord(iv_clLocation, read.content, config.c_str())) {
    case VOZ_READING_TYPED_FIRST:
      return [](std::string const& text) {
        return itlWithReadingRecorded(text, VOZ_READING_TYPED_FIRST, false);
      };
    case VOZ_READING_EARLIER_KEPT:
      return [](std::string const& text) {
        return itlWithReadingRecorded(text, VOZ_READING_EARLIER_KEPT, false);
      };
    default:
      return nullptr;
  }
}

void ItlClIndex::copyTo(std::string const& target,
                        std::string const& moveToken) const {
  char const* name = getName();
  std::string dir = getDirectory();
  writeMark(target, name, "copy", "");
  // What killed operations left of the name there (the caller holds its
  // lock and found no index).
  clearLeftovers(target, name, true);
  // One whole commit, engine and files together: the shared commit lock
  // (a decided commit is finished first, as for a search) keeps every
  // install out until the copy ends.
  {
    ItlClIndexCommitLock lock(*this, false);
    // The engine puts its own separator after the directory.
    ItlClIndexLocation targetLocation(name, target.c_str(), nullptr);
    iv_pclKernel->copy(targetLocation.getEngineIndexDirectory().c_str());
    for (std::string const& suffix : filesOfName(dir, name)) {
      if (!isLiveSuffix(suffix.c_str())) continue;
      std::string source = dir + name + suffix;
      struct stat st;
      if (stat(source.c_str(), &st) != 0)
        raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_open_error,
                  source);
      // A source that cannot be read is named, else the copy. The copy's
      // configuration records the reading of an index that has none.
      std::string const copy = target + name + suffix;
      char const* failed = nullptr;
      std::string (*edit)(std::string const&) = nullptr;
      if (suffix == ITL_INDEX_CONFIG_SUFFIX) edit = readingRecordFor(source);
      if (!itlCopyFileSynced(source.c_str(), copy.c_str(), st.st_mode & 07777,
                             &failed, edit))
        raiseFile(ITL_SOURCE(ITL_ADMIN_ORIGIN),
                  failed == source.c_str() ? ItlEnReasonCode_Io_open_error
                                           : ItlEnReasonCode_Io_write_error,
                  failed);
    }
  }
  // The copy's own commit lock file (never copied): its readers lock
  // through it from the start.
  ItlClIndexCommitLock::makeFile(target.c_str(), name);
  if (moveToken.empty()) {
    removeMark(target, name);
    return;
  }
  // A move's copy becomes the index in one step, the commit of the move:
  // its mark turns into "moved", naming the source and the move's token.
  syncDir(target);
  writeMark(target, name, kMoved, itlAbsoluteDirectory(dir), moveToken);
}

void ItlClIndex::finishMove(std::string const& target) {
  // The copy is the index: the source goes under a destroy mark, the
  // copy's mark after it (nothing asks for it then), the source's files
  // last (its working directory stays: it serves the index in its new
  // place).
  ItlClIndexCommitLock exclusive(*this, true);
  writeMark(getDirectory(), getName(), "destroy", "");
  removeMark(target, getName());
  finishDestroy("");
}

void ItlClIndex::recoverMove(std::string const& target,
                             std::string const& token) {
  // The target's lock too: its holder may be the move's doer. A target
  // directory that is gone holds no copy.
  std::optional<OtherWriterLock> targetLock;
  if (directoryThere(target)) targetLock.emplace(getName(), target);
  std::string const dir = getDirectory();
  AdminMark mark;
  if (!readMark(dir, getName(), mark) || mark.kind != kMove ||
      mark.argument != target || mark.token != token)
    return;
  if (moveCommitted(mark, getName(), true)) {
    finishMove(target);
    return;
  }
  // The copy never became the index (the target's name may serve another
  // index by now): the source is it. Its mark goes first, so that nothing
  // the target holds can end the source any more; then what the copy left.
  removeMark(dir, getName());
  AdminMark left;
  if (targetLock && readMark(target, getName(), left) && left.kind == "copy")
    clearLeftovers(target, getName(), false);
}

void ItlClIndex::recoverMoved(std::string const& source,
                              std::string const& token) {
  std::optional<OtherWriterLock> sourceLock;
  if (directoryThere(source)) sourceLock.emplace(getName(), source);
  std::string const dir = getDirectory();
  AdminMark mark;
  if (!readMark(dir, getName(), mark) || mark.kind != kMoved ||
      mark.argument != source || mark.token != token)
    return;
  // The source, while its mark still names this copy, gets a destroy mark:
  // it is no index, and its next open or the next operation on its name
  // removes what is left of it. Then this mark goes.
  AdminMark at;
  if (sourceLock && readMarkOrRaise(source, getName(), at) && at.kind == kMove &&
      at.token == token)
    writeMark(source, getName(), "destroy", "");
  removeMark(dir, getName());
}

void ItlClIndex::recoverAdministration() {
  std::string const dir = getDirectory();
  std::string const temp = pathOf(dir, getName(), kMarkTempSuffix);
  auto const giveUp = std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(gs_iFinisherWaitMs);
  for (;;) {
    AdminMark mark;
    bool const markRead = readMark(dir, getName(), mark);
    if (!markRead && !exists(temp)) return;
    if (iv_clWriterLock.tryAcquire(iv_clLocation)) break;
    // Another holds the name: the doer of a running operation (it holds
    // the writer lock of every name it touches to its end; a killed doer's
    // locks are gone), or a handle that finishes what a killed doer left;
    // or this process may not take the lock, and one who may finishes it
    // (a look or open of the lock file that failed otherwise raised).
    // Every mark but a clear's hides the index or leaves it whole; a
    // clear's half is visible, so its end is waited for, as a search waits
    // for a commit, and past that the handle is refused.
    if (!markRead || mark.kind != "clear") return;
    if (std::chrono::steady_clock::now() >= giveUp)
      raiseBusy(ITL_SOURCE(ITL_ADMIN_ORIGIN), getName(),
                "the index is being cleared by another process");
    usleep(kFinisherPollUs);
  }
  ReleaseAtEnd release{iv_clWriterLock, iv_clLocation};
  recoverHeld();
}

void ItlClIndex::settlePendingClear() {
  // The recovery's own reads (the exclusive lock's steps) never come back
  // here; one settling at a time.
  if (iv_bSettling) return;
  iv_bSettling = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{iv_bSettling};
  recoverAdministration();
}

void ItlClIndex::recoverHeld() {
  std::string const dir = getDirectory();
  AdminMark mark;
  if (!readMark(dir, getName(), mark)) {
    // A doer killed while it wrote its mark left the mark's temporary file
    // alone: no operation began, and nobody will rename it now.
    std::string const temp = pathOf(dir, getName(), kMarkTempSuffix);
    if (regularThere(temp)) unlink(temp.c_str());
    return;
  }
  if (mark.kind == "rename") {
    recoverRename(mark.argument.c_str());
    return;
  }
  if (mark.kind == kMove || mark.kind == kMoved) {
    try {
      if (mark.kind == kMove)
        recoverMove(mark.argument, mark.token);
      else
        recoverMoved(mark.argument, mark.token);
    } catch (ItlClException const& e) {
      // The other place's lock is held (its holder is the move's doer, or
      // finishes it, or works there): the mark stays for a later handle.
      // Any other failure is reported.
      if (e.getReasonCode() != ItlEnReasonCode_Io_access_denied) throw;
    }
    return;
  }
  // A pending create or copy stays: the index does not exist, and the next
  // operation that takes the name removes what it left.
  if (mark.kind != "destroy" && mark.kind != "clear") return;
  // What the operation removes must all be the index's, in its folder
  // and beside it (101 otherwise, nothing done: the mark stays for a
  // later handle).
  itlRefuseWhatIsInTheWay(dir, getName(), false);
  itlRefuseFinisherWhoMayNotTake(dir, getName(),
                                 pathOf(dir, getName(), kMarkSuffix),
                                 mark.kind.c_str());
  ItlClIndexCommitLock exclusive(dir.c_str(), getName(), true);
  if (!readMark(dir, getName(), mark)) return;
  if (mark.kind == "destroy") finishDestroy(mark.argument);
  else if (mark.kind == "clear") finishClear();
}

void ItlClIndex::settleOwnMark() {
  refuseRenameFrom(getDirectory(), getName());
  recoverHeld();
  AdminMark mark;
  if (readMark(getDirectory(), getName(), mark))
    raiseBusy(ITL_SOURCE(ITL_ADMIN_ORIGIN), getName(),
              "the " + mark.kind +
                  " a killed process left waits for another index's lock");
}

void ItlClIndex::recoverRename(char const* oldName) {
  if (!isValidIndexName(oldName)) return;
  std::string dir = getDirectory();
  // The old name's lock too: its holder may be the rename's doer.
  ItlClIndexLocation oldLocation(oldName, dir.c_str(), nullptr);
  ItlClIndexWriterLock oldLock;
  if (!oldLock.tryAcquire(oldLocation)) return;
  ReleaseAtEnd release{oldLock, oldLocation};
  // One that may not move the files (another user's rename, in a folder
  // whose rules keep them from it) is refused, told whose call finishes
  // it, before it changes anything.
  itlRefuseFinisherWhoMayNotTake(dir, oldName,
                                 pathOf(dir, getName(), kMarkSuffix), "rename");
  // The old name's readers end before its files move (the new name's
  // find the mark, which hides the index). A lock file that is not there
  // is not made: no reader of the old name locks without one.
  ItlClIndexCommitLock exclusive(dir.c_str(), oldName, true, false);
  AdminMark mark;
  if (!readMark(dir, getName(), mark) || mark.kind != "rename" ||
      mark.argument != oldName)
    return;
  // The files of both names are moved (or moved back).
  itlRefuseIndexFileInTheWay(dir, oldName, false);
  itlRefuseIndexFileInTheWay(dir, getName(), false);
  if (!exists(pathOf(dir, getName(), ITL_INDEX_CONFIG_SUFFIX))) {
    // Killed before the configuration moved: the old name holds it all.
    removeMark(dir, getName());
    return;
  }
  // Past its mark the rename was decided: a finish that fails keeps the
  // mark and is reported, as a kill at that point leaves it, and the next
  // handle of either name finishes it. Undone here, the old name would
  // hold the index again under the very call that came to act on what
  // that name holds after the rename (a destroy or clear of it), which
  // would then answer 0 over the index. Only a finish refused by what no
  // retry gets past is undone, the index whole under its old name
  // (refusedForGood, or an engine folder of the new name beside the
  // index's own, unmoved).
  try {
    finishRename(oldName, getName());
  } catch (ItlClException const& e) {
    if (!refusedForGood(e) &&
        !(exists(dir + oldName) && exists(dir + getName())))
      throw;
    undoRename(oldName, getName());
  }
}

// ---------------------------------------------------------------------------
// The operations.

void ItlClIndex::adminCreate(char const* templateName) {
  if (templateName == nullptr) {
    ItlClException e("source/itl_index/itl_index:496", 496,
                     ItlEnReasonCode_Invalid_argument);
    e.context(ITL_MSG_CONFIG_FILE_NAME);
    e.raise();
  }
  std::string dir = getDirectory();
  if (indexExistsAt(dir, getName()))
    raiseExists("source/itl_index/itl_index:505", 505, getName());
  if (!exists(templateName))
    itlRaise(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Io_open_error,
             ITL_MSG_CONFIG_FILE_NAME, templateName);
  if (!itlIndexMakeDirectories(dir))
    itlRaise("source/itl_index/itl_index:519", 519,
             ItlEnReasonCode_Permission_denied, ITL_MSG_DIRECTORY, dir.c_str());
  settleRenameFrom(dir, getName(), iv_rclContext);
  ItlClIndexWriterHold writer(&iv_clWriterLock, iv_clLocation);
  checkNameFree(dir, getName());
  writeMark(dir, getName(), "create", "");
  clearLeftovers(dir, getName(), true);
  iv_pclConfig->setTemplateName(templateName);
  iv_pclFileMgr->notifyCreate();
  ItlClIndexCommitLock::makeFile(dir.c_str(), getName());
  removeMark(dir, getName());
}

namespace {

// Whether anything stands under the name `name` in `dir`: its engine
// folder, a file of the name (regular or not), or the writer lock's.
bool anythingOfName(std::string const& dir, char const* name) {
  if (exists(dir + name) ||
      exists(pathOf(dir, name, ItlClIndexWriterLock::SUFFIX)))
    return true;
  static ItlTyIndexFileSuffix const kSuffixes[] = {ITL_INDEX_FILE_SUFFIXES};
  for (char const* suffix : kSuffixes)
    if (exists(pathOf(dir, name, suffix))) return true;
  return false;
}

}  // namespace

void ItlClIndex::settleLeftovers() {
  // A killed destroy, rename or move under the name is finished first (a
  // rename may bring an index, which the destroy then takes). A killed
  // create's or copy's mark is among the leftovers; any other that stays
  // waits for another name's lock (15), and so does a rename from the name
  // that stands.
  refuseRenameFrom(getDirectory(), getName());
  recoverHeld();
  if (isExistent()) return;
  AdminMark mark;
  if (readMark(getDirectory(), getName(), mark) && mark.kind != "create" &&
      mark.kind != "copy")
    settleOwnMark();
}

void ItlClIndex::adminDestroy() {
  // A killed rename from the name first: it may take the index away.
  settleRenameFrom(getDirectory(), getName(), iv_rclContext);
  // Without an index, what killed operations left of the name goes the
  // way a destroy's leftovers go; with nothing of the name there, 100, and
  // the working folder made for the name goes when empty.
  bool const existent = isExistent();
  if (!existent && !anythingOfName(getDirectory(), getName())) {
    // An empty one an earlier handle made (this release's make none).
    if (iv_bWorkDirMade)
      itlWorkFolderRemoveIfEmpty(iv_strWorkFolder, getDirectory());
    throwIfNotExistent();
  }
  ItlClIndexWriterHold writer(&iv_clWriterLock, iv_clLocation);
  if (existent) {
    settleOwnMark();
    // Another process may have ended the index before the lock was had.
    throwIfNotExistent();
  } else {
    settleLeftovers();
  }
  // A folder that holds what is not the index's stays whole (101).
  itlRefuseWhatIsInTheWay(getDirectory(), getName(), false);
  std::string work = iv_bWorkDirMade ? iv_strWorkFolder : "";
  lookIntoWorkFolder(*this);
  // What it takes from the working folders is looked at before its mark:
  // a disk that fails there refuses it with nothing changed; what this
  // process may not take is passed over then, never after the mark.
  if (!work.empty())
    itlWorkFolderLook(iv_strWorkBase, getDirectory(), getName(),
                      lastComponent(work)
                          .substr(std::strlen(kItlIndexWorkDirPrefix))
                          .c_str());
  {
    ItlClIndexCommitLock exclusive(*this, true);
    writeMark(getDirectory(), getName(), "destroy", work);
    finishDestroy(work);
  }
  iv_bWorkDirMade = false;
  iv_strWorkFolder.clear();
  iv_strWorkBase.clear();
  iv_pclKernel->setWorkFolderMade(false);
  iv_clLocation.setWorkingDirectory(nullptr);
  iv_pclDocNames->repointWorkingFiles(getWorkingDirectory());
}

void ItlClIndex::adminClear() {
  settleRenameFrom(getDirectory(), getName(), iv_rclContext);
  throwIfNotExistent();
  ItlClIndexWriterHold writer(&iv_clWriterLock, iv_clLocation);
  settleOwnMark();
  throwIfNotExistent();
  // Left beside halves that go, a caller's entry would leave a folder of
  // the engine's half empty: the index would answer 103 from then on.
  itlRefuseWhatIsInTheWay(getDirectory(), getName(), false);
  ItlClIndexCommitLock exclusive(*this, true);
  // The index keeps the reading it was made with for what it holds next:
  // one without the record gets it first, while its keys still tell it.
  // A damaged index is cleared as a whole one is, its reading untold; a
  // read that fails or a record that cannot be written (an I/O error, a
  // full disk) fails the clear here, before its mark, with nothing
  // changed.
  itlRecordReadingOf(iv_clLocation);
  lookIntoWorkFolder(*this);
  writeMark(getDirectory(), getName(), "clear", "");
  finishClear();
}

void ItlClIndex::adminRename(char const* newName) {
  settleRenameFrom(getDirectory(), getName(), iv_rclContext);
  throwIfNotExistent();
  if (!isValidIndexName(newName))
    itlRaise(ITL_SOURCE(ITL_ADMIN_ORIGIN), ItlEnReasonCode_Index_invalid_name,
             ITL_MSG_INDEX_NAME, newName != nullptr ? newName : "");
  std::string dir = getDirectory();
  if (std::strcmp(newName, getName()) == 0 || indexExistsAt(dir, newName))
    raiseExists(ITL_SOURCE(ITL_ADMIN_ORIGIN), newName);
  settleRenameFrom(dir, newName, iv_rclContext);
  // Both names' locks, from before the mark to the end (invariant 2 of
  // the writer lock): no writer and no recovery on either name meanwhile.
  ItlClIndexWriterHold writer(&iv_clWriterLock, iv_clLocation);
  settleOwnMark();
  throwIfNotExistent();
  // The engine's folder moves whole: nothing of another's may go with it.
  itlRefuseWhatIsInTheWay(dir, getName(), false);
  // Over a lost part the index is refused as a count or an update refuses
  // it (103 naming it), before anything is changed: renamed, it would
  // read as sound under its new name.
  checkPartsBeforeAdmin();
  // The copies killed splits left are dead work (this writer holds the
  // lock): dropped, so that nothing of them stays under either name.
  itlDropOwnNameCopies(dir, getName());
  // A decided commit is installed and an undecided one's work removed
  // before the index moves (over damage refused here, nothing written):
  // neither goes along to be finished later under the new name.
  ItlClIndexCommit::settle(*this);
  // What killed writers of the index left in its working folder goes now,
  // as a writer's start takes it: recorded for the old name, no writer of
  // the new one would ever take it. Beside a set "TMP_<name>" that is
  // also the folders of its writers' own, where they may have worked.
  {
    std::vector<std::string> const inUse = iv_pclKernel->openCycleDirectories();
    if (iv_bWorkDirMade)
      itlWorkFoldersRemoveDeadWork(
          iv_strWorkBase, dir, getName(), inUse, "", "",
          ItlEnWorkJudge::Lenient,
          lastComponent(iv_strWorkFolder)
              .substr(std::strlen(kItlIndexWorkDirPrefix))
              .c_str());
    else
      takeTemporaryDeadWork(inUse, "");
  }
  OtherWriterLock newLock(newName, dir, &iv_clLocation);
  checkNameFree(dir, newName);
  std::string oldName = getName();
  {
    ItlClIndexCommitLock exclusive(*this, true);
    // The engine's folder must be movable (its journal and key files read
    // whole): over damage the rename refuses here, nothing written, rather
    // than behind a mark that every later handle would meet again.
    iv_pclKernel->checkRename();
    // What killed operations left under the new name goes before the mark.
    clearLeftovers(dir, newName, false);
    writeMark(dir, newName, "rename", oldName);
    try {
      finishRename(oldName.c_str(), newName);
    } catch (...) {
      // Undone: the index whole under its old name. When the undo fails
      // too, the mark stays for the next handle of the new name, which
      // finishes or undoes it.
      try {
        undoRename(oldName.c_str(), newName);
      } catch (...) {
      }
      throw;
    }
  }
  newLock.handOver(iv_clWriterLock, iv_clLocation);
  iv_clLocation.setIndexName(newName);
  reInitKey();
  rebuildParts();
}

void ItlClIndex::checkTarget(char const* targetDirectory, char const* origin,
                             unsigned line) const {
  int lookError = 0;
  bool const valid = targetDirectory != nullptr &&
                     isValidDirectoryName(targetDirectory, &lookError);
  if (lookError != 0)
    itlRaiseFileFailure(origin, line, ItlEnReasonCode_Io_open_error,
                        targetDirectory, lookError);
  if (!valid) {
    ItlClException e(origin, line, ItlEnReasonCode_Index_invalid_directory);
    e.context(ITL_MSG_INDEX_NAME) << ": " << getName();
    e.context(ITL_MSG_DIRECTORY) << ": " << getDirectory();
    e.context(ITL_MSG_TARGET_DIRECTORY)
        << ": " << (targetDirectory != nullptr ? targetDirectory : "");
    e.raise();
  }
  if (indexExistsAt(dirPath(targetDirectory), getName()))
    raiseExists(ITL_SOURCE(ITL_ADMIN_ORIGIN), getName());
}

void ItlClIndex::checkPartsBeforeAdmin() const {
  // The configuration is not read for it: an administration goes over an
  // index whose configuration a load refuses. The document maps are all
  // there or none (an index without name mapping has none).
  {
    ItlClIndexCommitLock lock(*this, false);
    iv_pclDocNames->checkFileSet();
  }
  iv_pclKernel->checkIndexFiles();
}

void ItlClIndex::adminCopy(char const* targetDirectory) const {
  throwIfNotExistent();
  // The copy reads the source's files and its engine folder: none through
  // a link, none a FIFO, nothing of another's taken along (101, as a
  // move refuses it).
  itlRefuseWhatIsInTheWay(getDirectory(), getName(), false);
  // Over a lost part the index is refused as a count or an update refuses
  // it (103 naming it), before anything is made in the target: copied,
  // it would read as sound. Under the shared commit lock, as the copy
  // reads it; what commits leave after the look is whole.
  checkPartsBeforeAdmin();
  checkTarget(targetDirectory, "source/itl_index/itl_index:666", 666);
  std::string target = dirPath(targetDirectory);
  settleRenameFrom(target, getName(), iv_rclContext);
  // The target's lock: no other copy, create or writer there meanwhile.
  OtherWriterLock targetLock(getName(), target);
  checkNameFree(target, getName());
  try {
    copyTo(target, "");
  } catch (...) {
    dropCopy(target, getName());
    throw;
  }
}

void ItlClIndex::adminMove(char const* targetDirectory) {
  settleRenameFrom(getDirectory(), getName(), iv_rclContext);
  throwIfNotExistent();
  checkTarget(targetDirectory, "source/itl_index/itl_index:712", 712);
  std::string target = dirPath(targetDirectory);
  settleRenameFrom(target, getName(), iv_rclContext);
  ItlClIndexWriterHold writer(&iv_clWriterLock, iv_clLocation);
  settleOwnMark();
  throwIfNotExistent();
  // The source's folder goes once the copy is the index: nothing of
  // another's may stand in it.
  itlRefuseWhatIsInTheWay(getDirectory(), getName(), false);
  // Over a lost part the index is refused as a count or an update refuses
  // it (103 naming it), before anything is made in the target.
  checkPartsBeforeAdmin();
  OtherWriterLock targetLock(getName(), target, &iv_clLocation);
  checkNameFree(target, getName());
  // The source's mark names the target and this move's token first; the
  // copy's mark takes the token when the copy is whole, the commit: a kill
  // before it leaves the source the index, one after it the copy, and the
  // next handle of either place undoes or finishes the move by them.
  std::string const dir = getDirectory();
  lookIntoWorkFolder(*this);
  std::string const token = newToken();
  writeMark(dir, getName(), kMove, itlAbsoluteDirectory(target), token);
  try {
    copyTo(target, token);
  } catch (...) {
    // Undone: the source's mark first (the copy can become the index no
    // more), then the copy. When the mark cannot go, the marks as they
    // stand decide at the next handle.
    try {
      removeMark(dir, getName());
      dropCopy(target, getName());
    } catch (...) {
    }
    throw;
  }
  // Committed: the index is the target's from here on, also when what the
  // source kept cannot go now (its mark hides it until the next handle of
  // its name there, or the next operation on that name, removes it): the
  // move is done, and that is a warning.
  std::exception_ptr sourceLeft;
  try {
    finishMove(target);
  } catch (...) {
    sourceLeft = std::current_exception();
  }
  targetLock.handOver(iv_clWriterLock, iv_clLocation);
  iv_clLocation.setIndexDirectory(target.c_str());
  reInitKey();
  rebuildParts();
  if (sourceLeft)
    warnSourceLeft(getErrorInfo(), sourceLeft, dir, getDirectory(), getName());
}
