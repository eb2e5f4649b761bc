// A replacement of an engine file that fails names the errno of the call
// that failed: a rename refused for want of room (as on a full btrfs) is
// ENOSPC, not the ENOENT of the way round it that then finds no target;
// a copy across file systems whose write takes no byte is ENOSPC, not a
// stale errno of an earlier call. A listing that fails is no shorter one:
// a copy across file systems whose listing of a partitioned file ends
// early fails and keeps the target (once: the target replaced by a copy
// without its later parts), and so does the truncation of a partitioned
// file by a creating open (once: the old later parts kept as the new
// file's); a removal of a partitioned file whose listing fails names the
// listing's errno (once: the ENOTEMPTY of the folder's removal after it).
// A journal of the block store that cannot be opened or looked at is that
// failure, not a damaged journal. The program defines rename and write (they take the C
// library's place for the program and the libraries it loads) to fail on
// demand, and the looks and listings of ti_look_faults.hpp.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blocks/voz_ctlgroup.hpp"
#include "blocks/voz_extentmgr.hpp"
#include "files/voz_exception.hpp"
#include "files/voz_file.hpp"
#include "files/voz_status.hpp"
#include "postings/voz_idxset.hpp"
#include "ti_interpose.hpp"
#include "ti_look_faults.hpp"
#include "ti_test_util.hpp"

namespace {

// What fails while armed: a rename onto a path that ends with `renameTo`
// (with `renameError`), a write to a file whose path ends with
// `writeSuffix` (taking no byte and setting no errno).
struct Faults {
  bool armed = false;
  std::string renameTo;
  int renameError = 0;
  std::string writeSuffix;
};

Faults& faults() {
  static Faults f;
  return f;
}

bool endsWith(std::string const& s, std::string const& suffix) {
  return !suffix.empty() && s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string pathOfDescriptor(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  int const saved = errno;
  ssize_t n = readlink(link, target, sizeof target - 1);
  errno = saved;
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

}  // namespace

extern "C" int rename(char const* from, char const* to) noexcept {
  static auto next =
      tiNextDefinition<int (*)(char const*, char const*)>("rename");
  Faults const& f = faults();
  if (f.armed && endsWith(to, f.renameTo)) {
    errno = f.renameError;
    return -1;
  }
  return next(from, to);
}

extern "C" ssize_t write(int fd, void const* data, size_t size) {
  static auto next =
      tiNextDefinition<ssize_t (*)(int, void const*, size_t)>("write");
  Faults const& f = faults();
  if (f.armed && !f.writeSuffix.empty() &&
      endsWith(pathOfDescriptor(fd), f.writeSuffix))
    return 0;
  return next(fd, data, size);
}

namespace {

namespace fs = std::filesystem;

void writeBytes(std::string const& path, std::string const& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Armed {
  explicit Armed(Faults f) {
    faults() = std::move(f);
    faults().armed = true;
  }
  ~Armed() { faults() = Faults{}; }
};

TEST(ReplacementErrno, ARenameRefusedForRoomIsEnospc) {
  TempDir dir("idxset_errno");
  std::string const from = dir / "a", to = dir / "b";
  writeBytes(from, "the replacement");
  GTRSTATUS st{};
  int rc;
  {
    Armed armed(Faults{false, "/b", ENOSPC, ""});
    rc = voz_CopyReplacing(from.c_str(), to.c_str(), 77, &st);
  }
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(st.retcode, VOZ_RC_RENAME);
  EXPECT_EQ(st.errcode, 77);
  EXPECT_EQ(st.system_errno, ENOSPC);
  EXPECT_FALSE(fs::exists(to));
  EXPECT_FALSE(fs::exists(to + ".~new"));
  EXPECT_TRUE(fs::exists(from));
}

TEST(ReplacementErrno, ACopyWhoseWriteTakesNothingIsEnospc) {
  TempDir dir("idxset_errno");
  std::string const from = dir / "a", to = dir / "b";
  writeBytes(from, "the replacement");
  writeBytes(to, "the old content");
  GTRSTATUS st{};
  int rc;
  {
    // The first rename is refused as across file systems: the file is
    // copied beside the target, and that copy's write takes nothing.
    Armed armed(Faults{false, "/b", EXDEV, "/b.~new"});
    rc = voz_ReplacePath(from.c_str(), to.c_str(), 78, &st);
  }
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(st.retcode, VOZ_RC_RENAME);
  EXPECT_EQ(st.errcode, 78);
  EXPECT_EQ(st.system_errno, ENOSPC);
  std::ifstream kept(to, std::ios::binary);
  std::string const old((std::istreambuf_iterator<char>(kept)),
                        std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "the old content");
  EXPECT_FALSE(fs::exists(to + ".~new"));
  EXPECT_TRUE(fs::exists(from));
}

// A partitioned file of two parts at `path`: "0000" of `first`, "0001"
// of `second`.
void writeParts(std::string const& path, std::string const& first,
                std::string const& second) {
  fs::create_directories(path);
  writeBytes(path + "/0000", first);
  writeBytes(path + "/0001", second);
}

std::string contentOf(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

TEST(ReplacementErrno, ACopyWhoseListingEndsEarlyFailsAndKeepsTheTarget) {
  TempDir dir("idxset_errno");
  std::string const from = dir / "a", to = dir / "b";
  writeParts(from, std::string(100, 'n'), "new tail");
  writeParts(to, std::string(100, 'o'), "old tail");
  GTRSTATUS st{};
  int rc;
  {
    // Across file systems; the source's listing fails at its second
    // entry.
    Armed armed(Faults{false, "/b", EXDEV, ""});
    tilook::arm(2, EIO, "/a", tilook::bit(tilook::Readdir));
    rc = voz_ReplacePath(from.c_str(), to.c_str(), 79, &st);
    tilook::disarm();
  }
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(st.retcode, VOZ_RC_RENAME);
  EXPECT_EQ(st.system_errno, EIO);
  EXPECT_EQ(contentOf(to + "/0000"), std::string(100, 'o'));
  EXPECT_EQ(contentOf(to + "/0001"), "old tail");
  EXPECT_FALSE(fs::exists(to + ".~new"));
  EXPECT_TRUE(fs::exists(from + "/0001"));
}

TEST(ReplacementErrno, ATruncationWhoseListingFailsFailsTheOpen) {
  TempDir dir("idxset_errno");
  std::string const path = dir / "f";
  for (int at : {1, 2}) {
    writeParts(path, std::string(100, 'o'), "old tail");
    tilook::arm(at, EIO, "/f", tilook::bit(tilook::Readdir));
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb");
    tilook::disarm();
    int const error = errno;
    EXPECT_EQ(f, nullptr) << "listing call " << at;
    EXPECT_EQ(error, EIO) << "listing call " << at;
    voz_XXclose(f);
  }
  // Listed whole, the file is empty.
  FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(voz_XXsize64(f), 0);
  voz_XXclose(f);
  EXPECT_FALSE(fs::exists(path + "/0001"));
}

TEST(ReplacementErrno, ARemovalWhoseListingFailsNamesItsErrno) {
  TempDir dir("idxset_errno");
  std::string const path = dir / "f";
  for (int at : {1, 2}) {
    writeParts(path, "first part", "second part");
    tilook::arm(at, EIO, "/f", tilook::bit(tilook::Readdir));
    int const rc = voz_XXremove(path.c_str());
    int const error = errno;
    tilook::disarm();
    EXPECT_EQ(rc, -1) << "listing call " << at;
    EXPECT_EQ(error, EIO) << "listing call " << at;
    EXPECT_TRUE(fs::exists(path)) << "listing call " << at;
  }
  EXPECT_EQ(voz_XXremove(path.c_str()), 0);
  EXPECT_FALSE(fs::exists(path));
}

// A journal of the block store that cannot be opened (a link that loops:
// ELOOP) or looked at (fstat): the recovery fails with the errno and
// changes nothing (once: 17/3359, a damaged journal, with no errno).
TEST(ReplacementErrno, AJournalThatCannotBeOpenedOrLookedAtIsNoDamagedOne) {
  TempDir dir("idxset_errno");
  std::string const control = dir / "voz.PSC";
  std::string const journal = control + ".jnl";
  std::vector<uint8_t> const old = {1, 1, 1}, fresh = {2, 2};
  voz_BLKreplaceFile(control.c_str(), old.data(), old.size());
  std::vector<uint8_t> const j = voz_BLKencodeJournal({"voz.PSC"}, {fresh});
  for (bool const loops : {true, false}) {
    fs::remove(journal);
    if (loops)
      fs::create_symlink("voz.PSC.jnl", journal);
    else
      voz_BLKreplacePlainFile(journal.c_str(), j.data(), j.size());
    if (!loops) tilook::arm(1, EIO, ".jnl", tilook::bit(tilook::Fstat));
    try {
      voz_BLKrecoverJournal(journal.c_str());
      ADD_FAILURE() << "a journal that could not be read was replayed";
    } catch (CVozException const& e) {
      EXPECT_EQ(e.retcode, VOZ_RC_OPEN) << (loops ? "open" : "fstat");
      EXPECT_EQ(e.system_errno, loops ? ELOOP : EIO)
          << (loops ? "open" : "fstat");
    }
    tilook::disarm();
    EXPECT_EQ(contentOf(control + "/0000"), std::string(3, '\1'));
  }
  EXPECT_TRUE(voz_BLKrecoverJournal(journal.c_str()));
  EXPECT_EQ(contentOf(control + "/0000"), std::string(2, '\2'));
}

}  // namespace
