// A replacement of an engine file that fails names the errno of the call
// that failed: a rename refused for want of room (as on a full btrfs) is
// ENOSPC, not the ENOENT of the way round it that then finds no target;
// a copy across file systems whose write takes no byte is ENOSPC, not a
// stale errno of an earlier call. The program defines rename and write
// (they take the C library's place for the program and the libraries it
// loads) to fail on demand.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/voz_status.hpp"
#include "postings/voz_idxset.hpp"
#include "ti_interpose.hpp"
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

}  // namespace
