// The rewrite of the configuration file is a commit: a reader sees the old
// file or the new one, never a blend, whatever kills the writer; links to
// the old file keep the old bytes; the file's mode stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>

#include "itl_error.hpp"
#include "itl_file_util.hpp"
#include "itl_index_config.hpp"
#include "itl_index_location.hpp"
#include "ti_test_util.hpp"

namespace {

// Bytes put in place before each test and compared byte for byte afterwards: the smallest file the
// reader takes, with one required option in each of its three sections.
std::string const kOldIni =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";

// Counters of the file-operation hook; only the forked child sets them, so the test process itself
// never counts or kills.
int g_operations = 0;
int g_killAt = 0;

// Hook the file layer calls before each operation: it counts the calls and sends SIGKILL to its
// own process on number g_killAt, so g_killAt = 1 kills before the first operation and g_killAt =
// 3 lets two complete; it returns 0 each time.
int killAtOperation(char const*, char const*) {
  if (++g_operations == g_killAt) kill(getpid(), SIGKILL);
  return 0;
}

// Members are initialized in declaration order (dir, location, errorInfo, config), and the
// constructor needs that order: location takes dir's path and config takes location and errorInfo.
class ConfigCommit : public ::testing::Test {
 protected:
  ConfigCommit()
      : dir("config_commit", fastTempParent()),
        location("idx", dir.path().c_str()),
        config(location, errorInfo) {}
  // Loads kOldIni, changes one setting and formats the result, so newIni holds the exact bytes a
  // completed writeAsR3File must leave, and they differ from kOldIni.
  void SetUp() override {
    ASSERT_TRUE(writeFile(ini(), kOldIni));
    config.onIndexFileInit();
    config.setMaxDocIDLength(99);
    std::ostringstream out;
    config.formatAsR3(out);
    newIni = out.str();
  }
  std::string ini() const { return dir / "idx.ini"; }
  // The file is the old or the new one, byte for byte, and loads.
  void expectOldOrNew(char const* what) {
    std::string now = readFile(ini());
    EXPECT_TRUE(now == kOldIni || now == newIni) << what << ":\n" << now;
    ItlClErrorInfo info;
    // A separate reader with its own error info, so a refused file fails here without touching the
    // fixture's errorInfo.
    ItlClIndexConfig reader(location, info);
    EXPECT_NO_THROW(reader.onIndexFileInit()) << what;
  }

  TempDir dir;
  ItlClIndexLocation location;
  ItlClErrorInfo errorInfo;
  ItlClIndexConfig config;
  std::string newIni;
};

// The hard link keeps a second name on the original inode, and chmod makes the file read-only; old
// bytes under the link show the rewrite put a new file in place rather than writing into the old
// one, and the 0440 mode must carry over to it.
TEST_F(ConfigCommit, LinksKeepOldBytesAndModeStays) {
  std::string link = dir / "old.ini";
  ASSERT_EQ(::link(ini().c_str(), link.c_str()), 0);
  ASSERT_EQ(chmod(ini().c_str(), 0440), 0);
  config.writeAsR3File();
  EXPECT_EQ(readFile(link), kOldIni);
  EXPECT_EQ(readFile(ini()), newIni);
  struct stat st;
  ASSERT_EQ(stat(ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
}

TEST_F(ConfigCommit, OwnerRewritesItsReadOnlyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  // The shared directory is world-writable so user 65534 can create files in it, while the file is
  // that user's and read-only, so only a rewrite that replaces the file can succeed.
  TempDir shared("config_user", systemTempDir());
  ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
  std::string file = shared / "idx.ini";
  ASSERT_TRUE(writeFile(file, kOldIni));
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(file.c_str(), 0440), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because once the user ID is dropped the process can no longer change
    // its group; exit codes tell the parent what failed: 2 dropping privileges, 3 an exception, 0
    // success.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    ItlClIndexLocation here("idx", shared.path().c_str());
    ItlClErrorInfo info;
    ItlClIndexConfig c(here, info);
    try {
      c.onIndexFileInit();
      c.setMaxDocIDLength(77);
      c.writeAsR3File();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(readFile(file).find("MaxDocumentIDLength\t= 77\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
}

TEST_F(ConfigCommit, KilledBeforeEachFileOperation) {
  // Round k restores the old file and kills the writer just before its k-th file operation; each
  // kill must leave old or new bytes, and a normal exit at round k means the write needed fewer
  // than k operations, so every one has been interrupted once.
  for (int k = 1;; ++k) {
    ASSERT_TRUE(writeFile(ini(), kOldIni));
    // The file put back from outside is the one the settings go over.
    config.noteFileCurrent();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_operations = 0;
      g_killAt = k;
      // Installed only in the child after fork, so the parent's file writes at the top of the loop
      // are not counted.
      itlSetFileOpTestHook(killAtOperation);
      try {
        config.writeAsR3File();
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string what = "killed before operation " + std::to_string(k);
    expectOldOrNew(what.c_str());
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(readFile(ini()), newIni);
      EXPECT_GE(k, 4);  // unlink, write, fsync, rename, directory fsync
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_LT(k, 50);
  }
}

TEST_F(ConfigCommit, KilledAtRandomMoments) {
  std::mt19937 rng(testSeed());
  std::ostringstream other;
  // otherIni is the second state the endless writer alternates with, so three files are legal:
  // kOldIni before the first completed write, then newIni (99) or otherIni (123).
  config.setMaxDocIDLength(123);
  config.formatAsR3(other);
  std::string const otherIni = other.str();
  for (int round = 0; round < 15; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The writer of this round takes over the file the last one left.
      config.noteFileCurrent();
      // Writes until killed; an exception exits with 3, which the parent treats as a failed writer
      // because the status must be a signal.
      for (unsigned i = 0;; ++i) {
        config.setMaxDocIDLength(i % 2 == 0 ? 99 : 123);
        try {
          config.writeAsR3File();
        } catch (...) {
          _exit(3);
        }
      }
    }
    // Waits 0 to 3000 microseconds so the kill lands at varying points of a write.
    usleep(std::uniform_int_distribution<unsigned>(0, 3000)(rng));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";
    std::string now = readFile(ini());
    EXPECT_TRUE(now == kOldIni || now == newIni || now == otherIni) << now;
    ItlClErrorInfo info;
    ItlClIndexConfig reader(location, info);
    EXPECT_NO_THROW(reader.onIndexFileInit());
  }
}

}  // namespace
