// A snapshot of an index made with hard links ("cp -al") shares the
// index's lock files by their inodes, and with them its writer lock and
// its commit lock: the snapshot's writer is refused while the index has
// one. The guide's backup advice gives the snapshot locks of its own by
// removing its two lock files before its first use: then both are written
// at once, each commit lands in its own index only, and the index's lock
// files keep their inodes and their names.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

TEST(ApiSnapshotLocks, ASnapshotsOwnLockFilesRemovedGiveItLocksOfItsOwn) {
  upfix::ApiIndex ix;
  rfix::add(ix, {{"alpha", ItlEnDocumentFormat_Text, "alpha words"}});
  ix.close();
  TempDir snapshots{"api_snapshot", fastTempParent()};
  std::string const snap = snapshots / "snap";
  std::string const lck = std::string("/ix") + ITL_INDEX_LOCK_SUFFIX;
  std::string const cml = std::string("/ix") + ITL_INDEX_COMMIT_LOCK_SUFFIX;
  ASSERT_NE(inodeOf(ix.dir / "ix.cml"), 0u) << "the index has no commit lock file";

  // The index's writer holds its lock while the snapshot is taken.
  upfix::IndexHandle own(ix.dir.path());
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(own.index, &update), 0) << own.context();
  ASSERT_EQ(std::system(("cp -al '" + ix.dir.path() + "' '" + snap + "'").c_str()), 0);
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

  // Removed before the snapshot's first use: a writer of its own.
  ASSERT_EQ(unlink((snap + lck).c_str()), 0);
  ASSERT_EQ(unlink((snap + cml).c_str()), 0);
  upfix::IndexHandle copy(snap);
  EXPECT_EQ(found(copy, "alpha"), (sprobe::Names{"alpha"}));
  ItlTyIndexUpdateHandle second = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(copy.index, &second), 0) << copy.context();
  EXPECT_EQ(addAndCommit(copy, second, "beta", "beta words"), "");
  EXPECT_EQ(addAndCommit(own, update, "gamma", "gamma words"), "");
  itlHandleDeleteIndexUpdate(&second);
  itlHandleDeleteIndexUpdate(&update);

  // Each commit in its own index; the index's lock files as they were.
  EXPECT_EQ(found(own, "words"), (sprobe::Names{"alpha", "gamma"}));
  EXPECT_EQ(found(copy, "words"), (sprobe::Names{"alpha", "beta"}));
  EXPECT_EQ(inodeOf(ix.dir.path() + cml), commitInode);
  ino_t const snapCommit = inodeOf(snap + cml);
  EXPECT_NE(snapCommit, 0u) << "the snapshot's writer made no commit lock file";
  EXPECT_NE(snapCommit, commitInode);
  struct stat st;
  ASSERT_EQ(lstat((ix.dir.path() + cml).c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

}  // namespace
