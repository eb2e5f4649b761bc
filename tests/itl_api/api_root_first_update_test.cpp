// Root's first update of an index its owner only created, in the owner's
// own folder (root only: the users are numeric ids of no account).
//
// With no engine folder yet, root's writer took the access it gives from
// the configuration's read bits with write added: under the owner's
// umask 022 every folder it made was 0770 and every file 0660, where the
// owner's own first update makes 0750 and 0640, and a member of the group
// could then empty the index's files. What root makes now takes the modes
// the owner's umask left on what the create made, never wider.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "api_shared_folder.hpp"

namespace {

using namespace shfold;

// The index's own entries of `folder` ("ix", below it, "ix.<suffix>"),
// each with its kind and mode, owner and group, one a line.
std::string indexEntries(std::string const& folder) {
  std::string out;
  for (auto const& [path, e] : treeOf(folder)) {
    if (path.compare(0, 2, "ix") != 0 ||
        (path.size() > 2 && path[2] != '/' && path[2] != '.'))
      continue;
    char line[64];
    std::snprintf(line, sizeof line, " %06o %u:%u\n",
                  static_cast<unsigned>(e.mode), static_cast<unsigned>(e.uid),
                  static_cast<unsigned>(e.gid));
    out += path + line;
  }
  return out;
}

// Under the owner's umask 022 and 077 (and root's own either way), root's
// first update of the index the owner only created leaves every entry of
// the index with the kind, mode, owner and group the owner's own first
// update gives it.
TEST(ApiRootFirstUpdate, TakesTheModesOfTheOwnersOwnFirstUpdate) {
  SKIP_WITHOUT_ROOT();
  for (mode_t const ownerMask : {mode_t{022}, mode_t{077}}) {
    for (mode_t const rootMask : {mode_t{022}, mode_t{077}}) {
      SCOPED_TRACE("owner's umask 0" + std::to_string(ownerMask / 8) +
                   std::to_string(ownerMask % 8) + ", root's 0" +
                   std::to_string(rootMask / 8) +
                   std::to_string(rootMask % 8));
      Place byRoot(0755, kOwner, ownerMask, false);
      Place byOwner(0755, kOwner, ownerMask, false);
      ASSERT_EQ(byRoot.made, "");
      ASSERT_EQ(byOwner.made, "");
      ASSERT_EQ(updateAs(0, byRoot.folder, {"b0"}, "ix", rootMask), "");
      ASSERT_EQ(updateAs(kOwner, byOwner.folder, {"b0"}, "ix", ownerMask), "");
      std::string const owners = indexEntries(byOwner.folder);
      EXPECT_NE(owners.find("ix/Fullmain "), std::string::npos) << owners;
      EXPECT_EQ(indexEntries(byRoot.folder), owners);
      EXPECT_EQ(found(kOwner, byRoot.folder), "b0 ");
    }
  }
}

}  // namespace
