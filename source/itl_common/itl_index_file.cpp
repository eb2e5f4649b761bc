// itl_index_file.cpp: the index location, the four file operations of the
// index-file base and the broadcasts of the index-file manager.
#include "itl_index_file.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include "cos_file.hpp"
#include "cos_filename.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_files.h"
#include "itl_index_location.hpp"
#include "itl_message_labels.hpp"

// The source tag passed as the first argument of every raise and look in this file.
#define ITL_INDEX_FILE_SOURCE ITL_SOURCE("source/itl_common/itl_index_file")

namespace {

// The text of a directory without its closing separators; "/" stays.
std::string withoutClosingSeparator(CosClLocation const& directory) {
  std::string text = directory.getAsCString();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// ItlClIndexLocation

namespace {

// The locations made in this process (a child of fork() counts on from its
// parent's count: the tag's random word sets it apart).
std::atomic<unsigned> gs_uiLocations{0};
// Non-zero replaces the pid and drops the random word, so a test gets tags such as "-42-3" that it
// can foresee.
std::atomic<unsigned> gs_uiTagPidForTests{0};
// When set, tags use the largest unsigned as pid and the largest less the count, giving the
// longest tag text a test can meet.
std::atomic<bool> gs_bWidestTagsForTests{false};

}  // namespace

void itlSetWorkTagPidForTests(unsigned pid) { gs_uiTagPidForTests = pid; }

void itlSetWidestWorkTagsForTests(bool on) { gs_bWidestTagsForTests = on; }

// The initializer of iv_strEngineIndexDirectory reads iv_clIndexDirectory, so that member must be
// declared before it in the class.
ItlClIndexLocation::ItlClIndexLocation(char const* indexName,
                                       char const* indexDirectory,
                                       char const* workingDirectory)
    : iv_clIndexDirectory(indexDirectory),
      iv_strEngineIndexDirectory(withoutClosingSeparator(iv_clIndexDirectory)),
      iv_bDocMapFilesConverted(false) {
  makeWorkTag();
  setIndexName(indexName);
  setWorkingDirectory(workingDirectory);
}

// Although const, this rewrites iv_szWorkTag and iv_stTagMaker, so both must be mutable. The count
// is raised before use, so the first location gets 1. For example, pid 1234 and the third location
// give "-1234-3-" followed by 16 hex digits of the random word. snprintf cuts any tag to the
// buffer's size and always ends it with a NUL.
void ItlClIndexLocation::makeWorkTag() const {
  // Read once, so a concurrent change of the test pid cannot mix two values into one tag.
  unsigned const forced = gs_uiTagPidForTests;
  unsigned const count = ++gs_uiLocations;
  if (gs_bWidestTagsForTests)
    std::snprintf(iv_szWorkTag, sizeof iv_szWorkTag, "-%u-%u-%016llx",
                  std::numeric_limits<unsigned>::max(),
                  std::numeric_limits<unsigned>::max() - count,
                  static_cast<unsigned long long>(itlRandomWord()));
  else if (forced != 0)
    std::snprintf(iv_szWorkTag, sizeof iv_szWorkTag, "-%u-%u", forced, count);
  else
    std::snprintf(iv_szWorkTag, sizeof iv_szWorkTag, "-%u-%u-%016llx",
                  static_cast<unsigned>(getpid()), count,
                  static_cast<unsigned long long>(itlRandomWord()));
  // Records the pid and fork count so that workBaseNameOf can tell a child of fork() and draw a
  // fresh tag there.
  iv_stTagMaker = itlThisProcess();
}

// Draws a whole new tag, with the next count and a new random word, so base names made after this
// differ from earlier ones.
void ItlClIndexLocation::stepWorkTag() const { makeWorkTag(); }

void ItlClIndexLocation::setIndexName(char const* indexName) {
  // A null name is treated as the empty name.
  if (indexName == nullptr) indexName = "";
  // strncpy leaves no NUL when the name fills COS_PATH_MAX_LENGTH bytes; the next line ends it, so
  // the buffer needs COS_PATH_MAX_LENGTH + 1 chars.
  std::strncpy(iv_szIndexName, indexName, COS_PATH_MAX_LENGTH);
  iv_szIndexName[COS_PATH_MAX_LENGTH] = '\0';
  // Stamps trusted under the old name prove nothing for the new one: the next shared lock makes
  // the full lstat check again.
  iv_clKeptDirectory.forgetStamps();
}

std::string ItlClIndexLocation::workBaseNameOf(char const* indexName) const {
  // A child of fork() never works under its parent's names.
  if (!itlIsThisProcess(iv_stTagMaker)) makeWorkTag();
  std::string name = indexName != nullptr ? indexName : "";
  // A long name is cut: the tag and a work file's suffix fit one
  // file-name component whatever the pid (itl_index_files.h).
  if (name.size() > ITL_INDEX_WORK_TAG_NAME_BYTES)
    name.resize(ITL_INDEX_WORK_TAG_NAME_BYTES);
  // For example, "docs" with the tag "-1234-3-…" gives "docs-1234-3-…".
  return name + iv_szWorkTag;
}

void ItlClIndexLocation::setIndexDirectory(char const* directory) {
  // A null directory becomes the empty text.
  iv_clIndexDirectory = directory != nullptr ? directory : "";
  iv_strEngineIndexDirectory = withoutClosingSeparator(iv_clIndexDirectory);
  // Closes the lock file of the old directory and drops its stamps, since both belong to the old
  // directory.
  iv_clKeptDirectory.reset();
}

void ItlClIndexLocation::setWorkingDirectory(char const* directory) {
  // Without a working directory, the temporary directory of cos is used.
  iv_clWorkingDirectory = directory != nullptr ? directory
                                               : cosGetTmpDirectory();
  iv_strEngineWorkingDirectory =
      withoutClosingSeparator(iv_clWorkingDirectory);
}

// ---------------------------------------------------------------------------
// ItlClIndexFileBase

ItlClIndexFileBase::ItlClIndexFileBase(ItlClIndexLocation const& location)
    : iv_rclLocation(location) {}

ItlClIndexFileBase::~ItlClIndexFileBase() = default;

// Empty defaults: a derived file overrides only the hooks it needs, and the others do nothing.
void ItlClIndexFileBase::onIndexFileCreate() {}
void ItlClIndexFileBase::onIndexFileClear() {}
void ItlClIndexFileBase::onIndexFileDestroy() {}
void ItlClIndexFileBase::onIndexFileRename(char const*) {}
void ItlClIndexFileBase::onIndexFileInit() {}
void ItlClIndexFileBase::onIndexFileStartTransaction() {}
void ItlClIndexFileBase::onIndexFileEndTransaction() {}
void ItlClIndexFileBase::onIndexFileCommitTransaction() {}
void ItlClIndexFileBase::onIndexFileRollbackTransaction() {}
void ItlClIndexFileBase::onIndexFileStartMergeTransaction() {}
void ItlClIndexFileBase::onIndexFileEndMergeTransaction() {}
void ItlClIndexFileBase::onIndexFileCommitMergeTransaction() {}
void ItlClIndexFileBase::onIndexFileRollbackMergeTransaction() {}
void ItlClIndexFileBase::onIndexFilePrepareCommit(
    bool /*merge*/, std::vector<ItlStIndexFileStep>& /*steps*/) {}
void ItlClIndexFileBase::onIndexFileDropPrepared() {}

namespace {

// Whether `name` is there; a look that fails otherwise than with "no such
// file" raises 16 naming it with its errno.
bool isThere(CosClFilename const& name) {
  return itlIsThere(ITL_INDEX_FILE_SOURCE, name.getAsCString());
}

}  // namespace

void ItlClIndexFileBase::indexFileCopy(CosClFilename const& source,
                                       CosClFilename const& target) const {
  // Looked at first, so that a missing source raises the open error naming the source instead of a
  // copy failure.
  if (!isThere(source))
    itlRaise(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Io_open_error, 3, source);
  CosClFile file(source);
  if (!file.copyTo(target, true)) {
    // A source that cannot be opened (or is a FIFO or a device) is named,
    // else the target.
    int const error = errno;
    // A read-side failure means the source could not be opened or read, so it is named; any other
    // failure names the target.
    if (file.getLastError().errClass == CosEnErrorClass::IO_READ_PROBLEM)
      itlRaiseFileFailure(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Io_open_error,
                          source.getAsCString(), error);
    itlRaiseFileFailure(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Io_write_error,
                        target.getAsCString(), error);
  }
}

void ItlClIndexFileBase::indexFileDelete(CosClFilename const& name) const {
  CosClFile file(name);
  // A failed remove raises the remove error naming the file.
  if (!file.remove())
    itlRaise(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Io_remove_error, 3, name);
}

void ItlClIndexFileBase::indexFileRename(CosClFilename const& from,
                                         CosClFilename const& to) const {
  // A missing source raises the open error before any rename is tried.
  if (!isThere(from))
    itlRaise(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Io_open_error, 3, from);
  CosClFile file(from);
  // A failed rename names the source, not the target.
  if (!file.renameAs(to))
    itlRaise(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Io_rename_error, 3, from);
}

// ---------------------------------------------------------------------------
// ItlClIndexFileMgr

ItlClIndexFileMgr::ItlClIndexFileMgr() : iv_apclFiles(), iv_uiCount(0) {}

ItlClIndexFileMgr::~ItlClIndexFileMgr() = default;

void ItlClIndexFileMgr::registerForNotify(ItlClIndexFileBase& file) {
  // Holds at most MAX_FILES files. The next registration raises an unexpected error and leaves the
  // list as it was. Duplicates are not checked: an object registered twice is told twice by every
  // broadcast.
  if (iv_uiCount == MAX_FILES) {
    ItlClException e(ITL_INDEX_FILE_SOURCE, ItlEnReasonCode_Unexpected_error);
    e.context(ITL_MSG_CONTEXT) << ": Too many objects registered with index";
    e.raise();
  }
  iv_apclFiles[iv_uiCount++] = &file;
}

void ItlClIndexFileMgr::deregisterForNotify(ItlClIndexFileBase& file) {
  // Only the first entry for the file is removed, and an unknown file is ignored.
  for (unsigned i = 0; i < iv_uiCount; ++i) {
    if (iv_apclFiles[i] != &file) continue;
    // Later entries move down one slot, keeping registration order: [A, B, C] less B gives [A, C],
    // and the freed last slot is nulled.
    for (unsigned j = i + 1; j < iv_uiCount; ++j)
      iv_apclFiles[j - 1] = iv_apclFiles[j];
    iv_apclFiles[--iv_uiCount] = nullptr;
    return;
  }
}

void ItlClIndexFileMgr::broadcast(Hook hook) {
  // Files are told in registration order. The first hook that throws ends the loop, so files after
  // it are not told.
  for (unsigned i = 0; i < iv_uiCount; ++i) (iv_apclFiles[i]->*hook)();
}

void ItlClIndexFileMgr::broadcast(HookWithName hook, char const* name) {
  for (unsigned i = 0; i < iv_uiCount; ++i) (iv_apclFiles[i]->*hook)(name);
}

void ItlClIndexFileMgr::broadcastToAll(Hook hook) {
  // Keeps only the first exception and drops the rest.
  std::exception_ptr first;
  for (unsigned i = 0; i < iv_uiCount; ++i) {
    try {
      (iv_apclFiles[i]->*hook)();
    } catch (...) {
      // Every file is still told after one throws. The first exception is thrown again once all
      // have been told.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void ItlClIndexFileMgr::notifyCreate() {
  broadcast(&ItlClIndexFileBase::onIndexFileCreate);
}
void ItlClIndexFileMgr::notifyClear() {
  broadcast(&ItlClIndexFileBase::onIndexFileClear);
}
void ItlClIndexFileMgr::notifyDestroy() {
  broadcast(&ItlClIndexFileBase::onIndexFileDestroy);
}
void ItlClIndexFileMgr::notifyRename(char const* newIndexName) {
  broadcast(&ItlClIndexFileBase::onIndexFileRename, newIndexName);
}
void ItlClIndexFileMgr::notifyInit() {
  broadcast(&ItlClIndexFileBase::onIndexFileInit);
}
void ItlClIndexFileMgr::notifyStartTransaction() {
  broadcast(&ItlClIndexFileBase::onIndexFileStartTransaction);
}
void ItlClIndexFileMgr::notifyEndTransaction() {
  broadcast(&ItlClIndexFileBase::onIndexFileEndTransaction);
}
void ItlClIndexFileMgr::notifyCommitTransaction() {
  // Commit and rollback use broadcastToAll, so a failing file does not keep the others from
  // finishing or undoing their part.
  broadcastToAll(&ItlClIndexFileBase::onIndexFileCommitTransaction);
}
void ItlClIndexFileMgr::notifyRollbackTransaction() {
  broadcastToAll(&ItlClIndexFileBase::onIndexFileRollbackTransaction);
}
void ItlClIndexFileMgr::notifyStartMergeTransaction() {
  broadcast(&ItlClIndexFileBase::onIndexFileStartMergeTransaction);
}
void ItlClIndexFileMgr::notifyEndMergeTransaction() {
  broadcast(&ItlClIndexFileBase::onIndexFileEndMergeTransaction);
}
void ItlClIndexFileMgr::notifyCommitMergeTransaction() {
  broadcastToAll(&ItlClIndexFileBase::onIndexFileCommitMergeTransaction);
}
void ItlClIndexFileMgr::notifyRollbackMergeTransaction() {
  broadcastToAll(&ItlClIndexFileBase::onIndexFileRollbackMergeTransaction);
}
void ItlClIndexFileMgr::notifyPrepareCommit(
    bool merge, std::vector<ItlStIndexFileStep>& steps) {
  // Every file adds to the same vector, in registration order. A throw ends the loop and leaves
  // the steps added so far in the vector.
  for (unsigned i = 0; i < iv_uiCount; ++i)
    iv_apclFiles[i]->onIndexFilePrepareCommit(merge, steps);
}
void ItlClIndexFileMgr::notifyDropPrepared() {
  // Every file is asked even after one throws, and no exception leaves this method.
  for (unsigned i = 0; i < iv_uiCount; ++i) {
    try {
      iv_apclFiles[i]->onIndexFileDropPrepared();
    } catch (...) {
      // Best effort: what stays is removed at the next update start.
    }
  }
}
