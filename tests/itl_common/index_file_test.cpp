// Tests of the index-file manager (registration, order, broadcasts and
// their failures) and of the four file operations of the index-file base.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <cerrno>
#include <string>
#include <vector>

#include "cos_filename.hpp"
#include "itl_error.hpp"
#include "itl_index_file.hpp"
#include "itl_index_location.hpp"
#include "ti_test_util.hpp"

namespace {

// Records every event it hears into a shared log, and throws from the
// event named in `failOn`.
class RecordingFile : public ItlClIndexFileBase {
 public:
  // The log is held by reference and must outlive the file; the Fixture below declares it before
  // the files for that reason.
  RecordingFile(ItlClIndexLocation const& location, int id,
                std::vector<std::string>& log)
      : ItlClIndexFileBase(location), iv_id(id), iv_log(log) {}
  // Compared with each event tag; an empty value never matches a tag, so the file never throws.
  std::string failOn;

  // Each tag matches an event name used by the broadcast-failure test below, so failOn can pick
  // any of the thirteen events.
  void onIndexFileCreate() override { hear("create"); }
  void onIndexFileClear() override { hear("clear"); }
  void onIndexFileDestroy() override { hear("destroy"); }
  // The new name is recorded in the log as "(n)", which shows that every file received the same
  // argument.
  void onIndexFileRename(char const* n) override { hear("rename", n); }
  void onIndexFileInit() override { hear("init"); }
  void onIndexFileStartTransaction() override { hear("start"); }
  void onIndexFileEndTransaction() override { hear("end"); }
  void onIndexFileCommitTransaction() override { hear("commit"); }
  void onIndexFileRollbackTransaction() override { hear("rollback"); }
  void onIndexFileStartMergeTransaction() override { hear("mstart"); }
  void onIndexFileEndMergeTransaction() override { hear("mend"); }
  void onIndexFileCommitMergeTransaction() override { hear("mcommit"); }
  void onIndexFileRollbackMergeTransaction() override { hear("mrollback"); }

 private:
  // The event is logged before any throw, so a failing file still appears in the log. The failure
  // test counts on this: a broadcast that stops at file 2 leaves exactly two entries.
  void hear(char const* event, char const* arg = nullptr) {
    iv_log.push_back(std::to_string(iv_id) + ":" + event +
                     (arg ? std::string("(") + arg + ")" : ""));
    // Throws Io_write_error, the reason the failure test expects to reach the caller.
    if (failOn == event)
      itlRaise(ITL_SOURCE("tests/itl_common/index_file"),
               ItlEnReasonCode_Io_write_error);
  }
  int iv_id;
  std::vector<std::string>& iv_log;
};

// The members are declared in this order so that location and log exist before the files that
// refer to them. The manager is declared last, so it is destroyed first, before the files it
// points to.
struct Fixture {
  ItlClIndexLocation location{"idx", "/nowhere"};
  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingFile>> files;
  ItlClIndexFileMgr manager;

  // Each file sits on the heap behind a unique_ptr, so growing the vector never moves a registered
  // object; the manager keeps its address, as getFile shows.
  RecordingFile& add(int id) {
    files.push_back(std::make_unique<RecordingFile>(location, id, log));
    manager.registerForNotify(*files.back());
    return *files.back();
  }
};

// Ten registrations is the limit. The eleventh is refused with Unexpected_error, and the first ten
// keep their places.
TEST(IndexFileMgr, EleventhRegistrationFailsAndKeepsTheTen) {
  Fixture f;
  for (int i = 1; i <= 10; ++i) f.add(i);
  // Declared after f, so it is destroyed before f's manager even though it was never registered.
  RecordingFile extra(f.location, 11, f.log);
  try {
    f.manager.registerForNotify(extra);
    FAIL() << "eleventh registration accepted";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Unexpected_error);
    EXPECT_EQ(e.getReturnCode(), ItlEnReturnCode_Error);
    EXPECT_EQ(e.getAction(), ItlEnErrorAction_Inform);
    EXPECT_STREQ(e.getContext(),
                 "Context: Too many objects registered with index");
  }
  EXPECT_EQ(f.manager.getCount(), 10u);
  // The manager hands back the same pointers in registration order.
  for (unsigned i = 0; i < 10; ++i)
    EXPECT_EQ(f.manager.getFile(i), f.files[i].get());
}

TEST(IndexFileMgr, DeregisterKeepsTheOrderOfTheOthers) {
  Fixture f;
  RecordingFile& first = f.add(1);
  f.add(2);
  f.add(3);
  // Deregistering closes the gap while keeping 2 before 3. A second call for a file that is no
  // longer registered neither throws nor changes the count.
  f.manager.deregisterForNotify(first);
  f.manager.deregisterForNotify(first);  // not registered: ignored
  EXPECT_EQ(f.manager.getCount(), 2u);
  f.manager.notifyInit();
  EXPECT_EQ(f.log, (std::vector<std::string>{"2:init", "3:init"}));
}

TEST(IndexFileMgr, EventsArriveInRegistrationOrder) {
  Fixture f;
  // Broadcasting with nobody registered is a no-op and not an error.
  f.manager.notifyCreate();  // nobody registered: nothing happens
  EXPECT_TRUE(f.log.empty());
  f.add(1);
  f.add(2);
  // One broadcast reaches every file before the next begins, so the log groups entries by event
  // and not by file.
  f.manager.notifyRename("new");
  f.manager.notifyStartMergeTransaction();
  EXPECT_EQ(f.log, (std::vector<std::string>{"1:rename(new)", "2:rename(new)",
                                             "1:mstart", "2:mstart"}));
}

// Files 2 and 3 both fail on the chosen event. Ordinary events stop at the first throw, leaving
// entries for files 1 and 2; commits and rollbacks of either kind still reach all four files, and
// a single exception reaches the caller.
TEST(IndexFileMgr, FailureStopsBroadcastsButCommitsAndRollbacksReachAll) {
  struct Case {
    char const* event;
    // The lambdas capture nothing, so they convert to a plain function pointer.
    void (*notify)(ItlClIndexFileMgr&);
    bool reachesAll;
  } const cases[] = {
      {"create", [](ItlClIndexFileMgr& m) { m.notifyCreate(); }, false},
      {"clear", [](ItlClIndexFileMgr& m) { m.notifyClear(); }, false},
      {"destroy", [](ItlClIndexFileMgr& m) { m.notifyDestroy(); }, false},
      {"rename", [](ItlClIndexFileMgr& m) { m.notifyRename("n"); }, false},
      {"init", [](ItlClIndexFileMgr& m) { m.notifyInit(); }, false},
      {"start", [](ItlClIndexFileMgr& m) { m.notifyStartTransaction(); }, false},
      {"end", [](ItlClIndexFileMgr& m) { m.notifyEndTransaction(); }, false},
      {"commit", [](ItlClIndexFileMgr& m) { m.notifyCommitTransaction(); }, true},
      {"rollback", [](ItlClIndexFileMgr& m) { m.notifyRollbackTransaction(); },
       true},
      {"mstart", [](ItlClIndexFileMgr& m) { m.notifyStartMergeTransaction(); },
       false},
      {"mend", [](ItlClIndexFileMgr& m) { m.notifyEndMergeTransaction(); },
       false},
      {"mcommit",
       [](ItlClIndexFileMgr& m) { m.notifyCommitMergeTransaction(); }, true},
      {"mrollback",
       [](ItlClIndexFileMgr& m) { m.notifyRollbackMergeTransaction(); }, true},
  };
  for (Case const& c : cases) {
    Fixture f;
    f.add(1);
    // Two failing files show that a broadcast which reaches everyone still raises only once.
    f.add(2).failOn = c.event;
    f.add(3).failOn = c.event;
    f.add(4);
    bool thrown = false;
    try {
      c.notify(f.manager);
    } catch (ItlClException const& e) {
      thrown = true;
      EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_write_error);
    }
    EXPECT_TRUE(thrown) << c.event;
    // 4 entries when the broadcast goes on past the throws, 2 when it stops at file 2.
    EXPECT_EQ(f.log.size(), c.reachesAll ? 4u : 2u) << c.event;
  }
}

// ---------------------------------------------------------------------------
// File operations.

struct IndexFileOps : ::testing::Test {
  // dir is declared before location, which reads its path, and location before base, which is
  // built from it; reordering these members would use them before they exist.
  TempDir dir{"itl_index_file"};
  ItlClIndexLocation location{"idx", dir.path().c_str()};
  ItlClIndexFileBase base{location};

  CosClFilename name(char const* base) const {
    return CosClFilename((dir / base).c_str());
  }
  // Every failed operation is expected to set the context to "File name: " followed by the file
  // concerned.
  static void expectFailure(std::function<void()> op, ItlEnReasonCode reason,
                            std::string const& file) {
    try {
      op();
      ADD_FAILURE() << "no exception, expected " << reason;
    } catch (ItlClException const& e) {
      EXPECT_EQ(e.getReasonCode(), reason);
      EXPECT_EQ(e.getReturnCode(), ItlEnReturnCode_Error);
      EXPECT_EQ(std::string(e.getContext()), "File name: " + file);
    }
  }
};

// A missing source gives an open error for both copy and rename, and a missing file gives a remove
// error for delete. A copy into a directory that does not exist fails on the write side and names
// the target with the errno in parentheses.
TEST_F(IndexFileOps, FailuresNameTheFile) {
  ASSERT_TRUE(writeFile(dir / "a", "AAA"));
  ASSERT_TRUE(writeFile(dir / "b", "BBB"));
  expectFailure([&] { base.indexFileCopy(name("missing"), name("x")); },
                ItlEnReasonCode_Io_open_error, dir / "missing");
  expectFailure([&] { base.indexFileDelete(name("missing")); },
                ItlEnReasonCode_Io_remove_error, dir / "missing");
  expectFailure([&] { base.indexFileRename(name("missing"), name("x")); },
                ItlEnReasonCode_Io_open_error, dir / "missing");
  // A failed write names the errno of the call that failed.
  expectFailure([&] { base.indexFileCopy(name("a"), name("nodir/x")); },
                ItlEnReasonCode_Io_write_error,
                dir / "nodir/x" + " (" + std::to_string(ENOENT) + ")");
  // The refused calls touched nothing.
  EXPECT_EQ(readFile(dir / "a"), "AAA");
  // Checks that no refused call changed the existing files or left a partial target behind.
  EXPECT_EQ(readFile(dir / "b"), "BBB");
  EXPECT_FALSE(exists(dir / "x"));
}

// The target c was written without a chmod, yet after the copy it is expected to have 0640, the
// mode set on the source.
TEST_F(IndexFileOps, CopyRenameDelete) {
  ASSERT_TRUE(writeFile(dir / "a", "AAA"));
  chmod((dir / "a").c_str(), 0640);
  ASSERT_TRUE(writeFile(dir / "c", "old"));
  base.indexFileCopy(name("a"), name("c"));  // overwrites, keeps the mode
  EXPECT_EQ(readFile(dir / "c"), "AAA");
  struct stat st;
  ASSERT_EQ(stat((dir / "c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A rename leaves only the new name, with the content unchanged.
  base.indexFileRename(name("c"), name("e"));
  EXPECT_FALSE(exists(dir / "c"));
  EXPECT_EQ(readFile(dir / "e"), "AAA");
  base.indexFileDelete(name("e"));
  EXPECT_FALSE(exists(dir / "e"));
}

// With TMP set to /var/tmp, the working directory defaults to it with a trailing slash, and each
// directory setter also appends the slash; the index name is stored exactly as given.
TEST(IndexLocation, WorkingDirectoryDefaultsToTheTemporaryDirectory) {
  ScopedEnv tmp("TMP", "/var/tmp");
  ItlClIndexLocation location("name", "/ix");
  EXPECT_STREQ(location.getWorkingDirectory(), "/var/tmp/");
  EXPECT_STREQ(location.getIndexDirectory(), "/ix/");
  location.setIndexName("other");
  location.setIndexDirectory("/moved");
  location.setWorkingDirectory("/work");
  EXPECT_STREQ(location.getIndexName(), "other");
  EXPECT_STREQ(location.getIndexDirectory(), "/moved/");
  EXPECT_STREQ(location.getWorkingDirectory(), "/work/");
}

}  // namespace
