// What a process makes in a place of another user's takes that user, the
// group and the access of the place's own entries (cos_file_maker.hpp):
// root's writer of a team's index once gave the owner its files but kept
// its own umask's modes (folders 2750, files 0640 or 0600), and the
// team's members were locked out of the index.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cos_file_maker.hpp"
#include "ti_test_util.hpp"

namespace {

// The folder of a team's index, where its owner (61001 of 61000) could
// make the entries root makes for it.
void teamFolder(TempDir const& dir) {
  ASSERT_EQ(chown(dir.path().c_str(), 0, 61000), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0770), 0);
}

CosStMadeFor place(mode_t files, mode_t folders) {
  CosStMadeFor to;
  to.uid = 61001;
  to.gid = 61000;
  to.fileMode = files;
  to.folderMode = folders;
  return to;
}

// Each kind of entry asked shared (0660, 0770) or private (0600, 0700),
// made under each umask, in a team's index (files 0660, folders 2770), a
// user's own (0640, 0750) and a private one (0600, 0700).
TEST(CosMadeMode, TakesThePlacesAccessWhateverTheUmask) {
  struct Case {
    mode_t asked, mask, files, folders, expected;
  } const cases[] = {
      {S_IFREG | 0660, 022, 0660, 02770, 0660},
      {S_IFREG | 0660, 027, 0660, 02770, 0660},
      {S_IFREG | 0660, 077, 0660, 02770, 0660},
      {S_IFREG | 0660, 077, 0640, 0750, 0640},
      {S_IFREG | 0660, 002, 0640, 0750, 0640},  // no more than the place
      {S_IFREG | 0660, 022, 0600, 0700, 0600},
      {S_IFREG | 0600, 022, 0660, 02770, 0600},  // asked private, seen so
      {S_IFREG | 0600, 077, 0660, 02770, 0660},  // the umask hides it
      {S_IFDIR | 0770, 022, 0660, 02770, 02770},
      {S_IFDIR | 0770, 077, 0660, 02770, 02770},
      {S_IFDIR | 0770, 027, 0640, 0750, 0750},
      {S_IFDIR | 02770, 077, 0640, 0750, 0750},  // setgid as the place's
      {S_IFDIR | 0700, 022, 0660, 02770, 02700},
      {S_IFDIR | 0770, 002, 0664, 02775, 02770},  // asked none for others
  };
  for (Case const& c : cases) {
    mode_t const made = c.asked & ~c.mask;
    EXPECT_EQ(cosMadeMode(made, c.mask, place(c.files, c.folders)), c.expected)
        << std::oct << "asked " << c.asked << " umask " << c.mask << " files "
        << c.files << " folders " << c.folders;
  }
}

// Through the descriptor: a file and a folder root makes under umask 077
// in a team's place take the owner, the group and the place's modes (the
// file as it is made); a file made outside the place keeps root's.
TEST(CosGiveMade, GivesOwnerGroupAndModeThroughTheDescriptor) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir("cos_file_maker");
  teamFolder(dir);
  std::string const at = dir / "ix";
  // The umask is learnt as the place is named.
  mode_t const old = umask(077);
  int const token = cosGiveMadeUnder(at.c_str(), place(0660, 02770));
  std::string const file = at + ".tf", folder = at, outside = dir / "other";
  int const fd = cosOpenMade(file.c_str(), O_RDWR, 0660);
  int const other = cosOpenMade(outside.c_str(), O_RDWR, 0660);
  bool const madeFolder = mkdir(folder.c_str(), 0770) == 0;
  umask(old);
  ASSERT_GE(fd, 0);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(madeFolder);
  EXPECT_EQ(cosGiveMade(other, outside.c_str()), 0);
  EXPECT_EQ(cosGiveMadeFolder(folder.c_str()), 0);
  cosStopGivingMade(token);
  close(fd);
  close(other);
  struct Expected {
    std::string path;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } const expected[] = {{file, 61001, 61000, 0660},
                        {folder, 61001, 61000, 02770},
                        {outside, 0, getegid(), 0600}};
  for (Expected const& e : expected) {
    struct stat st;
    ASSERT_EQ(lstat(e.path.c_str(), &st), 0) << e.path;
    EXPECT_EQ(st.st_uid, e.uid) << e.path;
    EXPECT_EQ(st.st_gid, e.gid) << e.path;
    EXPECT_EQ(st.st_mode & 07777, e.mode) << std::oct << e.path;
  }
}

// Root once gave away, and let its caller write, any file of its own with
// one name that it found at a name of the place: a member of a team put a
// link there, to a root-owned file elsewhere, and the file became the
// owner's and the group's. Only what this call made is given, and a file
// found at a place's name is written only when it is a regular file of one
// name that is not root's: every other entry found is refused, neither
// given nor opened to be written, and stays as it was.
TEST(CosGiveMade, RefusesAnInodeThisCallDidNotMake) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir("cos_file_maker");
  teamFolder(dir);
  std::string const at = dir / "ix", elsewhere = dir / "secret";
  ASSERT_TRUE(writeFile(elsewhere, "root's"));
  ASSERT_EQ(chmod(elsewhere.c_str(), 0640), 0);
  int const token = cosGiveMadeUnder(at.c_str(), place(0660, 02770));
  struct Case {
    char const* name;
    std::string path;
    // Puts the entry there; the descriptor of what was found, or -1.
    int (*plant)(std::string const& path, std::string const& elsewhere);
    int given, opened;  // cosGiveMade's and cosOpenToWrite's errno
  };
  auto const rootsFile = [](std::string const& path, std::string const&) {
    return writeFile(path, "root's") ? open(path.c_str(), O_RDWR) : -1;
  };
  auto const hardLink = [](std::string const& path, std::string const&) {
    if (!writeFile(path, "the owner's") ||
        chown(path.c_str(), 61001, 61000) != 0 ||
        link(path.c_str(), (path + "-2").c_str()) != 0)
      return -1;
    return open(path.c_str(), O_RDWR);
  };
  auto const fifo = [](std::string const& path, std::string const&) {
    return mkfifo(path.c_str(), 0660) == 0
               ? open(path.c_str(), O_RDWR | O_NONBLOCK)
               : -1;
  };
  auto const symlinked = [](std::string const& path, std::string const& to) {
    return symlink(to.c_str(), path.c_str()) == 0 ? open(path.c_str(), O_RDWR)
                                                  : -1;
  };
  auto const ownersFile = [](std::string const& path, std::string const&) {
    if (!writeFile(path, "the owner's") ||
        chown(path.c_str(), 61001, 61000) != 0)
      return -1;
    return open(path.c_str(), O_RDWR);
  };
  Case const cases[] = {
      {"a file of root's found at the name", at + ".mox", rootsFile, EEXIST,
       EEXIST},
      {"a file of two names", at + ".tf", hardLink, 0, EMLINK},
      {"a FIFO", at + ".an", fifo, EINVAL, EINVAL},
      {"a link to a file of root's elsewhere", at + ".did", symlinked, EEXIST,
       ELOOP},
      {"the owner's file", at + ".del", ownersFile, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before;
    int const fd = c.plant(c.path, elsewhere);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(fstat(fd, &before), 0);
    EXPECT_EQ(cosGiveMade(fd, c.path.c_str()), c.given);
    close(fd);
    int const written = cosOpenToWrite(c.path.c_str(), O_RDWR | O_CREAT);
    EXPECT_EQ(written < 0 ? errno : 0, c.opened);
    if (written >= 0) close(written);
    // Neither given nor changed: what was found keeps its owner and mode.
    struct stat after;
    ASSERT_EQ(stat(c.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  // What cosOpenMade makes is given once; found again, it is the owner's.
  std::string const made = at + ".as";
  int const fd = cosOpenMade(made.c_str(), O_RDWR, 0660);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(cosGiveMade(fd, made.c_str()), 0);
  close(fd);
  int const again = cosOpenToWrite(made.c_str(), O_RDWR);
  EXPECT_GE(again, 0) << std::strerror(errno);
  if (again >= 0) close(again);
  cosStopGivingMade(token);
  struct stat st;
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 61001u);
  ASSERT_EQ(lstat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(elsewhere), "root's");
}

// A member swapped a folder of the index for a link to a folder of
// root's: root made its file there and gave it to the index's owner, who
// could then write a file in a folder of root's (a cron folder, say). An
// entry made is given only where it stands at its name in a folder the
// place's user could have made it in; anything else is refused, neither
// given nor written, and what the call made is taken away again only
// where its name still leads to it.
std::string gs_swapLink, gs_swapBack;

int openThenSwapBack(char const* path, int flags, unsigned mode) {
  int const fd = open(path, flags, static_cast<mode_t>(mode));
  // The member puts the folder back before root looks again.
  if (fd >= 0 && !gs_swapBack.empty()) {
    if (unlink(gs_swapLink.c_str()) != 0 ||
        mkdir(gs_swapLink.c_str(), 0770) != 0 ||
        chown(gs_swapLink.c_str(), 61002, 61000) != 0)
      ADD_FAILURE() << "the member's folder not put back";
  }
  return fd;
}

TEST(CosGiveMade, RefusesAnEntryMadeThroughAFolderSwappedForALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir("cos_file_maker");
  teamFolder(dir);
  std::string const at = dir / "ix", roots = dir / "roots";
  ASSERT_EQ(mkdir(roots.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at.c_str(), 02770), 0);
  ASSERT_EQ(chown(at.c_str(), 61001, 61000), 0);
  int const token = cosGiveMadeUnder(at.c_str(), place(0660, 02770));
  struct Case {
    char const* name;
    bool swapBack;  // the member's folder back before root looks again
  } const cases[] = {{"the link still there", false},
                     {"the folder put back", true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    gs_swapLink = at + "/Fullmain";
    gs_swapBack = c.swapBack ? "yes" : "";
    rmdir(gs_swapLink.c_str());
    unlink(gs_swapLink.c_str());
    ASSERT_EQ(symlink(roots.c_str(), gs_swapLink.c_str()), 0);
    std::string const file = gs_swapLink + "/voz.KEY";
    errno = 0;
    int const fd = cosOpenMade(file.c_str(), O_RDWR, 0660, openThenSwapBack);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EEXIST);
    if (fd >= 0) close(fd);
    // Nothing of root's folder given: at most root's own empty file left.
    struct stat st;
    ASSERT_EQ(lstat(roots.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    std::string const there = roots + "/voz.KEY";
    if (lstat(there.c_str(), &st) == 0) {
      EXPECT_TRUE(c.swapBack) << "left behind where its name still leads";
      EXPECT_EQ(st.st_uid, 0u);
      EXPECT_EQ(st.st_size, 0);
      unlink(there.c_str());
    }
    // The member's folder put back holds nothing root made.
    if (c.swapBack) {
      EXPECT_NE(lstat(file.c_str(), &st), 0) << "made in the member's folder";
    }
  }
  // A link at the place's own name leads to no folder of the place's.
  std::string const swapped = dir / "iy";
  ASSERT_EQ(symlink(roots.c_str(), swapped.c_str()), 0);
  int const other = cosGiveMadeUnder(swapped.c_str(), place(0660, 02770));
  std::string const through = swapped + "/voz.KEY";
  int const fd = cosOpenMade(through.c_str(), O_RDWR, 0660);
  EXPECT_LT(fd, 0);
  EXPECT_EQ(errno, EEXIST);
  if (fd >= 0) close(fd);
  cosStopGivingMade(other);
  struct stat left;
  EXPECT_NE(lstat((roots + "/voz.KEY").c_str(), &left), 0);
  // The folder made in place, root's first, is given like any other entry.
  std::string const folder = at + "/Itemmain";
  ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
  EXPECT_EQ(cosGiveMadeFolder(folder.c_str()), 0);
  cosStopGivingMade(token);
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 61001u);
}

}  // namespace
