// A snapshot of an index made with hard links ("cp -al") shares the
// index's commit lock file "<name>.cml" by its inode, and with it the
// commit lock; the writer lock file "<name>.lck" is there only while a
// writer holds it, so only a snapshot taken meanwhile shares it, and that
// writer keeps the snapshot's writers out. The guide's backup advice gives
// the snapshot locks of its own by removing its lock files with "rm -f"
// before its first use (the writer lock's may be missing): then both are
// written at once, each commit lands in its own index only, and the
// index's lock files keep their inodes and their names. The backup advice
// said that a snapshot's writers and the index's exclude each other, which
// holds only while the writer that ran when it was taken holds its lock,
// and "rm" of its missing writer lock file stopped a backup script.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "itl_api.h"
#include "itl_index_files.h"
#include "reading_fixture.hpp"
#include "search_names.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

// The inode of `path`, 0 when it has none.
ino_t inodeOf(std::string const& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names of the documents of `h`'s index holding `word`.
sprobe::Names found(upfix::IndexHandle& h, std::string const& word) {
  sprobe::Names names;
  EXPECT_EQ(sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, word, names), "");
  return names;
}

// Adds the TEXT document `name` holding `text` through `update` and commits.
std::string addAndCommit(upfix::IndexHandle& h, ItlTyIndexUpdateHandle update,
                         std::string const& name, std::string const& text) {
  ItlTyDocumentIDHandle id = nullptr;
  int rc = itlHandleNewDocumentID(h.index, &id);
  if (rc < 8) rc = itlDocumentIDSetName(id, name.data(), static_cast<uint32_t>(name.size()));
  ItlTyCCSID ccsid = 1208;
  if (rc < 8)
    rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text, nullptr, text.data(),
                                static_cast<uint32_t>(text.size()), &ccsid, "en_US");
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  return rc < 8 ? "" : "reason " + std::to_string(itlErrorInfoGetReasonCode(h.ei)) + " " +
                           h.context();
}

// With the index's update handle `update` of `own` alive, the snapshot's
// writer `copy` makes one too; each commits a document, and each index
// holds its own alone. `update` is deleted.
void commitEach(upfix::IndexHandle& own, ItlTyIndexUpdateHandle& update,
                upfix::IndexHandle& copy) {
  ItlTyIndexUpdateHandle second = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(copy.index, &second), 0) << copy.context();
  EXPECT_EQ(addAndCommit(copy, second, "beta", "beta words"), "");
  EXPECT_EQ(addAndCommit(own, update, "gamma", "gamma words"), "");
  itlHandleDeleteIndexUpdate(&second);
  itlHandleDeleteIndexUpdate(&update);
  EXPECT_EQ(found(own, "words"), (sprobe::Names{"alpha", "gamma"}));
  EXPECT_EQ(found(copy, "words"), (sprobe::Names{"alpha", "beta"}));
}

// The guide's command that gives the snapshot `snap` of the index "ix"
// locks of its own: its exit code.
int removeLockFiles(std::string const& snap) {
  std::string const command = "set -e; rm -f '" + snap + "/ix" +
                              ITL_INDEX_LOCK_SUFFIX + "' '" + snap + "/ix" +
                              ITL_INDEX_COMMIT_LOCK_SUFFIX + "'";
  int const status = std::system(("sh -c \"" + command + "\"").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The index "ix" holding "alpha", a folder for its snapshots, and the
// names of the lock files below a folder.
struct Snapshots {
  upfix::ApiIndex ix;
  TempDir folder{"api_snapshot", fastTempParent()};
  std::string const lck = std::string("/ix") + ITL_INDEX_LOCK_SUFFIX;
  std::string const cml = std::string("/ix") + ITL_INDEX_COMMIT_LOCK_SUFFIX;
  Snapshots() {
    rfix::add(ix, {{"alpha", ItlEnDocumentFormat_Text, "alpha words"}});
    ix.close();
  }
  // A snapshot of hard links of the index's folder ("cp -al") named
  // `name`: its path, "" when it could not be made.
  std::string take(std::string const& name) const {
    std::string const snap = folder / name;
    return std::system(("cp -al '" + ix.dir.path() + "' '" + snap + "'").c_str()) == 0
               ? snap
               : "";
  }
};

TEST(ApiSnapshotLocks, ASnapshotsOwnLockFilesRemovedGiveItLocksOfItsOwn) {
  Snapshots s;
  upfix::ApiIndex& ix = s.ix;
  std::string const& lck = s.lck;
  std::string const& cml = s.cml;
  ASSERT_NE(inodeOf(ix.dir / "ix.cml"), 0u) << "the index has no commit lock file";

  // The index's writer holds its lock while the snapshot is taken.
  upfix::IndexHandle own(ix.dir.path());
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(own.index, &update), 0) << own.context();
  std::string const snap = s.take("snap");
  ASSERT_NE(snap, "");
  ino_t const lockInode = inodeOf(ix.dir.path() + lck);
  ino_t const commitInode = inodeOf(ix.dir.path() + cml);
  ASSERT_EQ(inodeOf(snap + lck), lockInode);
  ASSERT_EQ(inodeOf(snap + cml), commitInode);

  {
    // Shared lock files: one writer for both.
    upfix::IndexHandle other(snap);
    ItlTyIndexUpdateHandle refused = nullptr;
    EXPECT_EQ(itlHandleNewIndexUpdate(other.index, &refused), 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(other.ei), 15) << other.context();
    if (refused != nullptr) itlHandleDeleteIndexUpdate(&refused);
  }

  // Removed before the snapshot's first use, as the guide says: a writer
  // of its own.
  ASSERT_EQ(removeLockFiles(snap), 0);
  upfix::IndexHandle copy(snap);
  EXPECT_EQ(found(copy, "alpha"), (sprobe::Names{"alpha"}));
  commitEach(own, update, copy);

  // The index's lock files as they were.
  EXPECT_EQ(inodeOf(ix.dir.path() + cml), commitInode);
  ino_t const snapCommit = inodeOf(snap + cml);
  EXPECT_NE(snapCommit, 0u) << "the snapshot's writer made no commit lock file";
  EXPECT_NE(snapCommit, commitInode);
  struct stat st;
  ASSERT_EQ(lstat((ix.dir.path() + cml).c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// A snapshot taken while the index has no writer: the index has no
// writer lock file then, and the snapshot shares the commit lock's alone.
// Its writer and the index's run at once, each commit in its own index;
// the guide's removal of its lock files ends with 0 although one of them
// is missing.
TEST(ApiSnapshotLocks, ASnapshotTakenAtRestSharesTheCommitLockAlone) {
  Snapshots s;
  upfix::ApiIndex& ix = s.ix;
  std::string const& lck = s.lck;
  std::string const& cml = s.cml;
  ASSERT_EQ(inodeOf(ix.dir.path() + lck), 0u) << "a writer lock file at rest";
  std::string const snap = s.take("snap");
  ASSERT_NE(snap, "");
  ASSERT_EQ(inodeOf(snap + lck), 0u);
  ASSERT_EQ(inodeOf(snap + cml), inodeOf(ix.dir.path() + cml));

  upfix::IndexHandle own(ix.dir.path());
  upfix::IndexHandle copy(snap);
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(own.index, &update), 0) << own.context();
  commitEach(own, update, copy);

  std::string const fresh = s.take("fresh");
  ASSERT_NE(fresh, "");
  EXPECT_EQ(removeLockFiles(fresh), 0);
  EXPECT_EQ(inodeOf(fresh + cml), 0u);
}

}  // namespace
