// The removal of a cycle's build directory whose listing fails (through
// the interposer of ti_look_faults.hpp) keeps the owner file that marks
// it, so that the next cycle's start still finds it its own and removes
// it then (once: the mark went first, and the directory stayed for good).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calls/voz_gtrcreate.hpp"
#include "ti_look_faults.hpp"
#include "ti_test_util.hpp"

namespace {

namespace fs = std::filesystem;

TEST(BuildRemoval, AListingThatFailsKeepsTheOwnerMark) {
  TempDir dir("gtrcommit_faults");
  std::string const build = dir / "ix!001";
  fs::create_directories(build + "/Fullmain");
  std::ofstream(build + "/Fullmain/voz.KEY") << "key";
  ASSERT_EQ(vozMarkBuildOwner(dir.path().c_str(), "ix!001", "ix"), 0);
  tilook::arm(1, EIO, "/ix!001", tilook::bit(tilook::Readdir));
  int const rc = vozRemoveBuild(build.c_str());
  tilook::disarm();
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(fs::exists(build + "/voz.OWN"));
  // Listed whole, it goes.
  EXPECT_EQ(vozRemoveBuild(build.c_str()), 0);
  EXPECT_FALSE(fs::exists(build));
}

}  // namespace
