// Administration beside other processes, with real processes on one index.
//
// A rename or move back and forth while other processes make fresh index
// handles on either name or place, count and search, and commit documents:
// a handle sees the index whole under one name or is refused plainly (not
// found, or busy), no call fails otherwise, and after every step the index
// lives under exactly one name with every committed document. Copies made
// while another process commits and merges: each copy returns 0 and holds
// one committed state, engine and names together, and the writer's commits
// all succeed. Every administration in turn, copies, clears and destroys
// among them, beside readers and a writer on every name and place. The
// writer lock goes with the process that took it (a fork
// child of a dead writer holds nothing), a writer whose lock file was
// removed from outside commits nothing, and two configuration writers take
// turns instead of breaking each other's file. The working folder that
// indexes of one name share: a kept handle writes after another process's
// destroy emptied it; the work of killed writers (cycle folders, the name
// maps' work files, what a kill leaves of a record) is taken by the next
// writer or destroy of their index, and nothing else is; a FIFO where a
// record is read hangs nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "itl_api.h"
#include "itl_file_util.hpp"
#include "itl_index_name_folder.hpp"
#include "ti_child_process.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Where an index may be: its directory and name.
struct Place {
  std::string dir;
  std::string name;
};

upfix::Document docWith(std::string const& name, std::string const& word) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common text of " + name + " " + word);
}

// One document "<name>" with the word "<word>" committed through a handle
// of its own. 0; the reason of a refusal at the handle's making (15 busy,
// 100 no such index), with `refusedAtStart`; or -1 and `failure`.
int commitOne(ItlTyIndexHandle index, ItlTyErrorInfoHandle ei,
              std::string const& name, std::string const& word,
              bool& refusedAtStart, std::string& failure) {
  refusedAtStart = false;
  ItlTyIndexUpdateHandle update = nullptr;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc >= 8) {
    int reason = itlErrorInfoGetReasonCode(ei);
    if (reason == 15 || reason == 100) {
      refusedAtStart = true;
      return reason;
    }
    failure = upfix::describe(ei, "itlHandleNewIndexUpdate", rc);
    return -1;
  }
  ItlTyDocumentIDHandle id = nullptr;
  std::string text = "common text of " + name + " " + word;
  ItlTyCCSID ccsid = 1208;
  char const* step = "itlHandleNewDocumentID";
  rc = itlHandleNewDocumentID(index, &id);
  if (rc < 8) {
    step = "itlDocumentIDSetName";
    rc = itlDocumentIDSetName(id, name.data(),
                              static_cast<uint32_t>(name.size()));
  }
  if (rc < 8) {
    step = "itlIndexUpdateDocument";
    rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text, nullptr,
                                text.data(), static_cast<uint32_t>(text.size()),
                                &ccsid, "en_US");
  }
  if (rc < 8) {
    step = "itlIndexUpdateProcess";
    rc = itlIndexUpdateProcess(update);
  }
  if (rc < 8) {
    step = "itlIndexUpdateCommit";
    rc = itlIndexUpdateCommit(update);
  }
  if (rc >= 8) failure = upfix::describe(ei, step, rc);
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return rc >= 8 ? -1 : 0;
}

using tichild::exitCodeOf;
using tichild::spawn;

bool pathExists(fs::path const& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A reader: until `stop` exists, a fresh index handle on each place in
// turn, a count and a search. Each call answers (a count of at least
// `least`, the search the same names as the count) or is refused plainly
// (100 no such index, 15 busy). "" or the first failure.
std::string readerLoop(std::vector<Place> const& places, fs::path const& stop,
                       uint64_t least) {
  int answered = 0;
  for (int round = 0; !pathExists(stop); ++round) {
    Place const& at = places[round % places.size()];
    upfix::IndexHandle h(at.dir, at.name.c_str());
    uint64_t count = 0;
    int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
    if (rc >= 8) {
      int reason = itlErrorInfoGetReasonCode(h.ei);
      if (reason == 100 || reason == 15) continue;
      return upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments at " +
                                       at.dir + " " + at.name,
                             rc);
    }
    if (count < least)
      return "a count of " + std::to_string(count) + " at " + at.dir + " " +
             at.name;
    sprobe::Names names;
    std::string failure =
        sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
    if (!failure.empty()) {
      if (sprobe::refusedPlainly(failure)) continue;
      return failure + " at " + at.dir + " " + at.name;
    }
    if (names.size() < least)
      return std::to_string(names.size()) + " names found at " + at.dir +
             " " + at.name;
    ++answered;
  }
  return "";
}

// A writer: until `stop` exists, one document "w<k>" (word "own<k>") at a
// time committed on whichever place holds the index; each committed k is
// written to `out`. "" or the first failure.
std::string writerLoop(std::vector<Place> const& places, fs::path const& stop,
                       int out) {
  int k = 0;
  for (int round = 0; !pathExists(stop); ++round) {
    Place const& at = places[round % places.size()];
    upfix::IndexHandle h(at.dir, at.name.c_str());
    std::string name = "w" + std::to_string(k);
    bool refused = false;
    std::string failure;
    int rc = commitOne(h.index, h.ei, name, "own" + std::to_string(k), refused,
                       failure);
    if (rc == 0) {
      if (write(out, &k, sizeof k) != sizeof k) return "pipe";
      ++k;
    } else if (!refused) {
      std::string ls;
      for (auto const& e : fs::directory_iterator(at.dir)) ls += " " + e.path().filename().string();
      return failure + " at " + at.dir + " " + at.name + " files:" + ls;
    }
  }
  return "";
}

// The committed k's a writer wrote to the pipe `in`.
std::set<std::string> committedNames(int in) {
  std::set<std::string> names;
  int k = 0;
  while (read(in, &k, sizeof k) == sizeof k) names.insert("w" + std::to_string(k));
  return names;
}

// The files "<name>.*" of `dir` that are marks of an administration.
std::vector<std::string> marksIn(fs::path const& dir) {
  std::vector<std::string> marks;
  for (auto const& e : fs::directory_iterator(dir)) {
    std::string f = e.path().filename();
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".#ad") == 0)
      marks.push_back(f);
  }
  return marks;
}

// Renames back and forth (or moves, `move`) through `step`, beside two
// readers and a writer in processes of their own, for `trips` round trips;
// then the index must live at exactly one place with every document.
void runBesideOthers(upfix::ApiIndex& ix, std::vector<Place> const& places,
                     int trips, std::function<int(int)> const& step) {
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero"),
                                           docWith("s1", "one"),
                                           docWith("s2", "two")}),
            "");
  fs::path stop = ix.dir / "stop";
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  pid_t writer = spawn([&] {
    close(pipes[0]);
    return writerLoop(places, stop, pipes[1]);
  });
  close(pipes[1]);
  std::vector<pid_t> readers;
  for (int i = 0; i < 2; ++i)
    readers.push_back(spawn([&] { return readerLoop(places, stop, 3); }));

  int done = 0, busy = 0;
  for (int s = 0; s < 2 * trips && !::testing::Test::HasFailure(); ) {
    int rc = step(s);
    if (rc >= 8) {
      // Refused while the writer holds the index: tried again.
      ASSERT_EQ(ix.reason(), 15) << upfix::describe(ix.ei, "step", rc);
      ++busy;
      usleep(200);
      continue;
    }
    ++done;
    ++s;
    int at = 0;
    for (Place const& p : places)
      at += pathExists(fs::path(p.dir) / (p.name + ".ini")) ? 1 : 0;
    EXPECT_EQ(at, 1) << "after step " << s;
    for (Place const& p : places)
      EXPECT_TRUE(marksIn(p.dir).empty()) << "after step " << s;
  }
  std::ofstream(stop.string()) << "stop";
  EXPECT_EQ(exitCodeOf(writer), 0);
  for (pid_t r : readers) EXPECT_EQ(exitCodeOf(r), 0);
  std::set<std::string> committed = committedNames(pipes[0]);
  close(pipes[0]);

  // One place holds it all: every committed document, each by its word.
  sprobe::Names names;
  ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "common",
                                names),
            "");
  sprobe::Names want = {"s0", "s1", "s2"};
  want.insert(committed.begin(), committed.end());
  EXPECT_EQ(names, want);
  EXPECT_EQ(ix.count(), want.size());
  for (std::string const& w : committed) {
    sprobe::Names own;
    ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei,
                                  "own" + w.substr(1), own),
              "");
    EXPECT_EQ(own, sprobe::Names{w});
  }
  std::printf("%d steps (%d refused as busy), %zu documents committed beside\n",
              done, busy, committed.size());
}

TEST(ApiAdminProcesses, RenameBackAndForthBesideReadersAndAWriter) {
  upfix::ApiIndex ix;
  std::string dir = ix.dir.path();
  std::vector<Place> places = {{dir, "ix"}, {dir, "iy"}};
  runBesideOthers(ix, places, 25, [&](int s) {
    return itlIndexRename(ix.index, s % 2 == 0 ? "iy" : "ix");
  });
}

TEST(ApiAdminProcesses, MoveBackAndForthBesideReadersAndAWriter) {
  upfix::ApiIndex ix;
  fs::path a = ix.dir / "a", b = ix.dir / "b";
  fs::create_directory(a);
  fs::create_directory(b);
  // The index starts in a.
  ASSERT_EQ(itlIndexMove(ix.index, a.c_str()), 0) << ix.context();
  std::vector<Place> places = {{a.string(), "ix"}, {b.string(), "ix"}};
  runBesideOthers(ix, places, 20, [&](int s) {
    return itlIndexMove(ix.index, (s % 2 == 0 ? b : a).c_str());
  });
}

// Rounds of the storm below: ADMIN_ROUNDS when set (thousands by hand), a
// few otherwise.
int stormRounds() {
  char const* text = std::getenv("ADMIN_ROUNDS");
  int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 4;
}

// The writer's documents w<k> among `names`; "" when they are those of
// one commit of a writer that commits w0, w1, ... in order beside clears
// and destroys (a run of consecutive k's), else what is wrong.
std::string oneRunOfCommits(sprobe::Names const& names, std::set<int>& ks) {
  ks.clear();
  for (std::string const& n : names) {
    if (n.size() < 2 || n[0] != 'w') return "a foreign document " + n;
    ks.insert(std::atoi(n.c_str() + 1));
  }
  if (!ks.empty() && *ks.rbegin() - *ks.begin() + 1 !=
                         static_cast<int>(ks.size()))
    return "documents " + std::to_string(*ks.begin()) + ".." +
           std::to_string(*ks.rbegin()) + " with gaps (" +
           std::to_string(ks.size()) + ")";
  return "";
}

// Every document of the index at `dir`/`name` is found by its own word,
// the count agrees, and they are one run of the writer's commits; the k's
// go into `ks`. "" or the fault.
std::string checkWhole(std::string const& dir, char const* name,
                       std::set<int>& ks) {
  upfix::IndexHandle h(dir, name);
  sprobe::Names names;
  std::string failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  uint64_t count = 0;
  if (int rc = itlIndexObtainNumberOfDocuments(h.index, &count); rc >= 8)
    return upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments", rc);
  if (count != names.size())
    return "a count of " + std::to_string(count) + " beside " +
           std::to_string(names.size()) + " names";
  if (failure = oneRunOfCommits(names, ks); !failure.empty()) return failure;
  for (int k : ks) {
    sprobe::Names own;
    failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei,
                                  "own" + std::to_string(k), own);
    if (!failure.empty()) return failure;
    if (own != sprobe::Names{"w" + std::to_string(k)})
      return "own" + std::to_string(k) + " finds " +
             std::to_string(own.size()) + " documents";
  }
  return "";
}

// Every administration in turn (rename, copy, move, clear, rename back,
// move back, destroy, create) beside two reader processes and a writer
// process on every name and place the index may have: each step succeeds
// or is refused as busy; after each the index lives at exactly one place
// (none after the destroy) with no mark; each copy is one committed state;
// at the end the index holds every document committed since its last
// clear or create. ADMIN_ROUNDS sets the rounds.
TEST(ApiAdminProcesses, EveryOperationBesideReadersAndAWriter) {
  upfix::ApiIndex ix;
  fs::path a = ix.dir / "a", b = ix.dir / "b";
  fs::create_directory(a);
  fs::create_directory(b);
  ASSERT_EQ(itlIndexMove(ix.index, a.c_str()), 0) << ix.context();
  std::string const templ = ix.dir / "template.ini";
  std::vector<Place> places = {{a.string(), "ix"}, {a.string(), "iy"},
                               {b.string(), "ix"}, {b.string(), "iy"}};
  fs::path stop = ix.dir / "stop";
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  pid_t writer = spawn([&] {
    close(pipes[0]);
    return writerLoop(places, stop, pipes[1]);
  });
  close(pipes[1]);
  std::vector<pid_t> readers;
  for (int i = 0; i < 2; ++i)
    readers.push_back(spawn([&] { return readerLoop(places, stop, 0); }));

  int const rounds = stormRounds();
  int busy = 0, copies = 0;
  // The last round ends with the move back: the index then holds what was
  // committed since its last clear or create.
  int const steps = 8 * rounds - 2;
  for (int s = 0; s < steps && !::testing::Test::HasFailure();) {
    int rc = 0;
    std::string copyFault;
    switch (s % 8) {
      case 0: rc = itlIndexRename(ix.index, "iy"); break;
      case 1: {
        fs::path target = ix.dir / ("copy" + std::to_string(s));
        fs::create_directories(target);
        rc = itlIndexCopy(ix.index, target.c_str());
        if (rc < 8) {
          std::set<int> ks;
          copyFault = checkWhole(target.string(), "iy", ks);
          upfix::IndexHandle copy(target.string(), "iy");
          if (copyFault.empty() && itlIndexDestroy(copy.index) >= 8)
            copyFault = "the copy's destroy: " + copy.context();
          ++copies;
        }
        fs::remove_all(target);
        break;
      }
      case 2: rc = itlIndexMove(ix.index, b.c_str()); break;
      case 3: rc = itlIndexClear(ix.index); break;
      case 4: rc = itlIndexRename(ix.index, "ix"); break;
      case 5: rc = itlIndexMove(ix.index, a.c_str()); break;
      case 6: rc = itlIndexDestroy(ix.index); break;
      case 7: rc = itlIndexCreate(ix.index, templ.c_str()); break;
    }
    if (rc >= 8) {
      // Refused while the writer or a recovery holds a name: tried again.
      ASSERT_EQ(ix.reason(), 15)
          << "step " << s << ": " << upfix::describe(ix.ei, "step", rc);
      ++busy;
      usleep(200);
      continue;
    }
    ASSERT_EQ(copyFault, "") << "the copy of step " << s;
    int at = 0;
    for (Place const& p : places)
      at += pathExists(fs::path(p.dir) / (p.name + ".ini")) ? 1 : 0;
    EXPECT_EQ(at, s % 8 == 6 ? 0 : 1) << "after step " << s;
    EXPECT_TRUE(marksIn(a).empty()) << "after step " << s;
    EXPECT_TRUE(marksIn(b).empty()) << "after step " << s;
    ++s;
  }
  // A few commits after the last clear, for the check of the end: the
  // writer goes on until it has made them or has ended (a failure, which
  // its exit code tells), however long that takes.
  auto writerEnded = [&] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(writer), &info,
                  WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  };
  while (ix.count() < 3 && !writerEnded()) usleep(500);
  std::ofstream(stop.string()) << "stop";
  EXPECT_EQ(exitCodeOf(writer), 0);
  for (pid_t r : readers) EXPECT_EQ(exitCodeOf(r), 0);
  std::set<std::string> committed = committedNames(pipes[0]);
  close(pipes[0]);

  std::set<int> ks;
  ASSERT_EQ(checkWhole(a.string(), "ix", ks), "");
  int last = -1;
  for (std::string const& w : committed)
    last = std::max(last, std::atoi(w.c_str() + 1));
  EXPECT_GE(ks.size(), 3u);
  if (!ks.empty()) {
    EXPECT_EQ(*ks.rbegin(), last) << "the last commits lost";
  }
  std::printf("%d rounds, %d steps refused as busy, %d copies, %zu documents "
              "committed beside, %zu at the end\n",
              rounds, busy, copies, committed.size(), ks.size());
}

// A writer commits documents g<k> (word "gen<k>") in order, merging after
// every fourth, while this process copies the index again and again: every
// copy returns 0 and holds the documents of one commit, each found by its
// own word; every commit and merge of the writer succeeds.
TEST(ApiAdminProcesses, CopiesBesideCommitsAndMergesAreWholeCommits) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  fs::path stop = ix.dir / "stop";
  std::string dir = ix.dir.path();
  pid_t writer = spawn([&]() -> std::string {
    upfix::IndexHandle h(dir, "ix");
    for (int k = 0; !pathExists(stop); ++k) {
      bool refused = false;
      std::string failure;
      if (commitOne(h.index, h.ei, "g" + std::to_string(k),
                    "gen" + std::to_string(k), refused, failure) != 0)
        return "commit " + std::to_string(k) + ": " + failure;
      if (k % 4 != 3) continue;
      ItlTyIndexMergeHandle merge = nullptr;
      int rc = itlHandleNewIndexMerge(h.index, &merge);
      if (rc < 8) rc = itlIndexMergeProcess(merge);
      if (rc < 8) rc = itlIndexMergeCommit(merge);
      if (rc >= 8) failure = upfix::describe(h.ei, "merge", rc);
      if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
      if (!failure.empty()) return failure;
    }
    return "";
  });
  int copies = 0;
  std::set<uint64_t> sizes;
  for (int i = 0; i < 24 && !::testing::Test::HasFailure(); ++i) {
    fs::path target = ix.dir / ("copy" + std::to_string(i));
    fs::create_directory(target);
    ASSERT_EQ(itlIndexCopy(ix.index, target.c_str()), 0) << ix.context();
    ++copies;
    for (auto const& e : fs::directory_iterator(target)) {
      std::string f = e.path().filename();
      EXPECT_TRUE(f.find(".#") == std::string::npos &&
                  f.find(".cmt") == std::string::npos &&
                  f.find(".lck") == std::string::npos &&
                  f.find(".tmp") == std::string::npos)
          << "work file copied: " << f;
    }
    {
    upfix::IndexHandle copy(target.string(), "ix");
    sprobe::Names names;
    ASSERT_EQ(sprobe::searchNames(copy.index, nullptr, copy.ctx, copy.ei,
                                  "common", names),
              "")
        << "copy " << i;
    // One commit: s0 and g0 .. g<n-1>, each by its own word.
    sprobe::Names want = {"s0"};
    for (size_t k = 0; k + 1 < names.size(); ++k)
      want.insert("g" + std::to_string(k));
    EXPECT_EQ(names, want) << "copy " << i;
    uint64_t count = 0;
    EXPECT_EQ(itlIndexObtainNumberOfDocuments(copy.index, &count), 0);
    EXPECT_EQ(count, names.size());
    for (size_t k = 0; k + 1 < names.size(); ++k) {
      sprobe::Names own;
      ASSERT_EQ(sprobe::searchNames(copy.index, nullptr, copy.ctx, copy.ei,
                                    "gen" + std::to_string(k), own),
                "");
      EXPECT_EQ(own, sprobe::Names{"g" + std::to_string(k)}) << "copy " << i;
    }
    sizes.insert(names.size());
    }
    fs::remove_all(target);
  }
  std::ofstream(stop.string()) << "stop";
  EXPECT_EQ(exitCodeOf(writer), 0) << "the writer's commits were disturbed";
  std::printf("%d copies of %zu different commits\n", copies, sizes.size());
}

// The writer lock goes with the process that took it: a writer that forked
// a worker and then died (exit or kill) leaves the index free while the
// worker lives.
TEST(ApiAdminProcesses, AForkChildOfADeadWriterDoesNotHoldTheIndex) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "exited");
    upfix::ApiIndex ix;
    std::string dir = ix.dir.path();
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    pid_t writer = fork();
    if (writer == 0) {
      close(pipes[0]);
      upfix::IndexHandle h(dir, "ix");
      ItlTyIndexUpdateHandle update = nullptr;
      if (itlHandleNewIndexUpdate(h.index, &update) != 0) _exit(2);
      pid_t worker = fork();
      if (worker == 0) {
        // Told once fork() has returned here: the child's side of the
        // fork is done.
        worker = getpid();
        if (write(pipes[1], &worker, sizeof worker) != sizeof worker) _exit(3);
        for (;;) pause();
      }
      if (killed) {
        for (;;) pause();
      }
      _exit(0);  // the handles are not deleted: the process just ends
    }
    close(pipes[1]);
    pid_t worker = 0;
    ASSERT_EQ(read(pipes[0], &worker, sizeof worker),
              static_cast<ssize_t>(sizeof worker));
    close(pipes[0]);
    if (killed) kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    ASSERT_EQ(kill(worker, 0), 0) << "the worker lives on";
    ItlTyIndexUpdateHandle update = nullptr;
    EXPECT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0) << ix.context();
    if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
    kill(worker, SIGKILL);
    waitpid(worker, nullptr, 0);
  }
}

// A writer whose lock file was removed from outside (and another writer
// admitted meanwhile) commits nothing: 15 with a context that says why.
TEST(ApiAdminProcesses, AWriterWhoseLockFileWasRemovedDoesNotCommit) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  std::string dir = ix.dir.path();
  std::string const failure = upfix::addDocuments(
      ix.index, {docWith("a1", "alpha")}, "en_US", {}, [&] {
        ASSERT_TRUE(fs::remove(ix.dir / "ix.lck"));
        // A second writer is admitted and commits.
        EXPECT_EQ(exitCodeOf(spawn([&] {
                    upfix::IndexHandle h(dir, "ix");
                    bool refused = false;
                    std::string failure;
                    commitOne(h.index, h.ei, "b1", "beta", refused, failure);
                    return failure;
                  })),
                  0);
      });
  EXPECT_EQ(failure.rfind("itlIndexUpdateCommit rc=8 reason=15 ", 0), 0u)
      << failure;
  EXPECT_NE(failure.find("writer lock file was removed"), std::string::npos)
      << failure;
  // The index is the second writer's; the next update commits.
  upfix::IndexHandle fresh(dir, "ix");
  sprobe::Names names;
  ASSERT_EQ(sprobe::searchNames(fresh.index, nullptr, fresh.ctx, fresh.ei,
                                "common", names),
            "");
  EXPECT_EQ(names, (sprobe::Names{"s0", "b1"}));
  EXPECT_EQ(upfix::addDocuments(fresh.index, {docWith("c1", "gamma")}), "");
}

// Two processes write the configuration again and again: each write
// succeeds or is refused as busy, and the file stays whole. A handle that
// read the file before another writer replaced it does not write back what
// it read.
TEST(ApiAdminProcesses, ConfigurationWritersTakeTurns) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  std::string dir = ix.dir.path();
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w)
    writers.push_back(spawn([&]() -> std::string {
      int written = 0;
      // 40 tries, more until one got through: under load the other writer
      // may win every one of the first.
      for (int i = 0; i < 40 || (written == 0 && i < 4000); ++i) {
        upfix::IndexHandle h(dir, "ix");
        int rc = itlConfigFileSetMaxDocIDLength(256, h.index);
        if (rc < 8) rc = itlConfigFileWriteAsR3File(h.index);
        if (rc < 8) {
          ++written;
          continue;
        }
        int reason = itlErrorInfoGetReasonCode(h.ei);
        if (reason != 15 && reason != 345)
          return upfix::describe(h.ei, "a configuration write", rc);
      }
      return written > 0 ? "" : "no write got through";
    }));
  for (pid_t w : writers) EXPECT_EQ(exitCodeOf(w), 0);
  EXPECT_FALSE(pathExists(ix.dir / "ix.ini.tmp"));
  upfix::IndexHandle reader(dir, "ix");
  uint64_t count = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(reader.index, &count), 0);
  EXPECT_EQ(count, 1u);

  // Read, then replaced by another writer: refused, the file unchanged.
  upfix::IndexHandle stale(dir, "ix");
  ASSERT_EQ(itlIndexObtainNumberOfDocuments(stale.index, &count), 0);
  upfix::IndexHandle other(dir, "ix");
  ASSERT_EQ(itlConfigFileWriteAsR3File(other.index), 0) << other.context();
  std::ifstream in(ix.dir / "ix.ini");
  std::stringstream before;
  before << in.rdbuf();
  EXPECT_EQ(itlConfigFileWriteAsR3File(stale.index), 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(stale.ei), 345) << stale.context();
  std::ifstream again(ix.dir / "ix.ini");
  std::stringstream after;
  after << again.rdbuf();
  EXPECT_EQ(after.str(), before.str());
  // The writer's own second write is no conflict.
  EXPECT_EQ(itlConfigFileWriteAsR3File(other.index), 0) << other.context();
}

// ---- the working folder beside other processes -----------------------------

// An index handle on "docs" in `dir` that works in "TMP_docs" made in
// `work` (itlIndexSetWorkingDirectory), or in the temporary folder (TMP)
// when `work` is empty.
struct WorkHandle : upfix::IndexHandle {
  WorkHandle(std::string const& dir, std::string const& work)
      : upfix::IndexHandle(dir, "docs", work.c_str()) {}
  std::string describe(char const* what, int rc) const {
    return upfix::describe(ei, what, rc);
  }
};

using upfix::SharedWork;

// What the index of `h` finds for "common".
sprobe::Names commonOf(WorkHandle& h) {
  sprobe::Names names;
  std::string const failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) names.insert("failure: " + failure);
  return names;
}

// A service keeps an index handle on d2's "docs", which shares the working
// folder s/TMP_docs with d1's. Another process destroys d1's index, or
// destroys d2's and creates it again; the destroy took the folder once it
// was empty (the kept handle had written before, and its work was done, or
// it had written nothing yet). The kept handle's next update commits
// (it failed with 8, reason 18, "File name: .../TMP_docs/docs-<pid>-<n>.xid
// (2)", until the handle named its working directory again).
TEST(ApiAdminProcesses, AKeptHandleWritesAfterAnotherProcessEmptiedItsWorkingFolder) {
  struct Case {
    char const* what;
    bool wroteBefore;  // the kept handle committed before the destroy
    bool ownIndex;     // its own index destroyed and created again
  } const cases[] = {
      {"another index destroyed", true, false},
      {"another index destroyed, nothing written before", false, false},
      {"its own index destroyed and created again", true, true},
      {"its own index created again, nothing written before", false, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SharedWork w;
    ASSERT_TRUE(w.made);
    WorkHandle kept(w.d2, w.shared);
    ASSERT_EQ(w.create(kept), "");
    sprobe::Names expected;
    if (c.wroteBefore) {
      ASSERT_EQ(upfix::addDocuments(kept.index, {docWith("a", "alpha")}), "");
      expected.insert("a");
    }
    ASSERT_EQ(exitCodeOf(spawn([&]() -> std::string {
                WorkHandle h(c.ownIndex ? w.d2 : w.d1, w.shared);
                if (!c.ownIndex) {
                  std::string failure = w.create(h);
                  if (failure.empty())
                    failure = upfix::addDocuments(h.index, {docWith("x", "x")});
                  if (!failure.empty()) return failure;
                }
                int rc = itlIndexDestroy(h.index);
                if (rc >= 8) return h.describe("itlIndexDestroy", rc);
                if (!c.ownIndex) return "";
                WorkHandle again(w.d2, w.shared);
                std::string failure = w.create(again);
                return failure.empty() ? upfix::addDocuments(
                                             again.index, {docWith("b", "beta")})
                                       : failure;
              })),
              0);
    if (c.ownIndex) expected = {"b"};
    EXPECT_EQ(upfix::addDocuments(kept.index, {docWith("c", "gamma")}), "");
    expected.insert("c");
    EXPECT_EQ(commonOf(kept), expected);
    WorkHandle fresh(w.d2, w.shared);
    EXPECT_EQ(commonOf(fresh), expected);
  }
}

// The entries of the folder `path` (none when it is gone).
std::set<std::string> entriesOf(std::string const& path) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto const& e : fs::directory_iterator(path, ec))
    names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> minus(std::set<std::string> a,
                            std::set<std::string> const& b) {
  for (std::string const& x : b) a.erase(x);
  return a;
}

// A writer of "docs" in `dir` working in `work` ("": the temporary folder)
// with a processed transaction, stopped before its commit: its pid once
// its work is in the folder (after the byte on the pipe).
pid_t writerBeforeCommit(std::string const& dir, std::string const& work) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t const pid = spawn([&]() -> std::string {
    close(ready[0]);
    WorkHandle h(dir, work);
    return upfix::addDocuments(
        h.index, {docWith("p1", "one"), docWith("p2", "two")}, "en_US", {},
        [&] {
          char const byte = 1;
          if (write(ready[1], &byte, 1) != 1) _exit(3);
          for (;;) pause();
        });
  });
  close(ready[1]);
  char byte = 0;
  bool const stopped = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return stopped ? pid : -1;
}

void killWriter(pid_t pid) {
  kill(pid, SIGKILL);
  exitCodeOf(pid);
}

// Writers of d1's and d2's "docs", which share a working folder (s/TMP_docs,
// or the temporary folder), killed before their commits; beside them what
// kills leave of a cycle's start (a cycle folder without its record, one
// whose record was cut short, a work file's lock whose record was cut
// short, with a work file of its tag), a live writer of d2 stopped before
// its commit, a live maker between its cycle folder or lock file and
// their records, and a caller's entries named like the work. The next
// writer of d1 takes d1's dead work and the dead leftovers without a
// record (a cycle folder holding nothing only from a folder made for the
// index), and nothing else; the next writer of d2 takes d2's dead work,
// its destroy the rest of it and the maker's once it is dead; d1's
// destroy the made folder, once nothing but its work was in it. (The work
// of killed writers stayed until a destroy, in a made folder only, and a
// cycle folder without its record and the work files of the name maps
// for good: the folder was never removed.)
TEST(ApiAdminProcesses, TheWorkOfKilledWritersIsTakenByTheNextWriterOrDestroy) {
  for (bool made : {true, false}) {
    SCOPED_TRACE(made ? "a working folder made for the index"
                      : "the temporary folder");
    SharedWork w;
    ASSERT_TRUE(w.made);
    std::string const tmp = w.dir / "tmp";
    fs::create_directories(tmp);
    char const* saved = std::getenv("TMP");
    std::string const savedText = saved != nullptr ? saved : "";
    setenv("TMP", tmp.c_str(), 1);
    std::string const work = made ? w.work : tmp;
    std::string const at = made ? w.shared : "";
    for (std::string const& d : {w.d1, w.d2}) {
      WorkHandle h(d, at);
      ASSERT_EQ(w.create(h), "");
      ASSERT_EQ(upfix::addDocuments(h.index, {docWith("s", "seed")}), "");
    }
    // The work of a writer: what its stop added to the folder.
    auto workOf = [&](std::string const& dir, bool killed) {
      std::set<std::string> const before = entriesOf(work);
      pid_t const pid = writerBeforeCommit(dir, at);
      EXPECT_GT(pid, 0);
      std::set<std::string> const added = minus(entriesOf(work), before);
      if (killed) killWriter(pid);
      return std::make_pair(pid, added);
    };
    auto const [dead1, work1] = workOf(w.d1, true);
    auto const [dead2, work2] = workOf(w.d2, true);
    // A cycle folder and the name maps' work files with their lock.
    for (auto const* one : {&work1, &work2}) {
      EXPECT_EQ(std::count_if(one->begin(), one->end(),
                              [](std::string const& e) {
                                return e.rfind("docs.", 0) == 0;
                              }),
                1);
      EXPECT_GE(one->size(), 4u);
    }
    // Leftovers of kills, and a caller's entries.
    fs::create_directories(work + "/docs.aaaaaa");
    fs::create_directories(work + "/docs.bbbbbb");
    ASSERT_TRUE(writeFile(work + "/docs.bbbbbb/owner", "ITL-CYC"));
    ASSERT_TRUE(writeFile(work + "/docs-99999999-1.own", "ITL-WORK-OWNER 1\n/"));
    ASSERT_TRUE(writeFile(work + "/docs-99999999-1.xid", "work"));
    fs::create_directories(work + "/docs.cccccc");
    ASSERT_TRUE(writeFile(work + "/docs.cccccc/notes", "mine"));
    ASSERT_TRUE(writeFile(work + "/docs-1-2.txt", "mine"));
    std::set<std::string> const callers = {"docs.cccccc", "docs-1-2.txt"};
    // A maker alive between its lock files and their records: its locks
    // keep them.
    fs::create_directories(work + "/docs.dddddd");
    ASSERT_TRUE(writeFile(work + "/docs.dddddd/owner", ""));
    ASSERT_TRUE(writeFile(work + "/docs-88888888-1.own", "ITL-WORK"));
    std::set<std::string> const making = {"docs.dddddd",
                                          "docs-88888888-1.own"};
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t const maker = spawn([&]() -> std::string {
      close(ready[0]);
      int const folder = open((work + "/docs.dddddd/owner").c_str(), O_RDWR);
      int const own = open((work + "/docs-88888888-1.own").c_str(), O_RDWR);
      if (folder < 0 || own < 0 || flock(folder, LOCK_EX) != 0 ||
          flock(own, LOCK_EX) != 0)
        return "no locks";
      char const byte = 1;
      if (write(ready[1], &byte, 1) != 1) return "pipe";
      for (;;) pause();
    });
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    // The next writer of d1.
    {
      WorkHandle h(w.d1, at);
      ASSERT_EQ(upfix::addDocuments(h.index, {docWith("n", "next")}), "");
    }
    std::set<std::string> left = entriesOf(work);
    for (std::string const& e : work1)
      EXPECT_EQ(left.count(e), 0u) << e << " of the killed writer of d1";
    for (std::string const& e : work2)
      EXPECT_EQ(left.count(e), 1u) << e << " of the killed writer of d2";
    EXPECT_EQ(left.count("docs.aaaaaa"), made ? 0u : 1u);
    for (char const* e :
         {"docs.bbbbbb", "docs-99999999-1.own", "docs-99999999-1.xid"})
      EXPECT_EQ(left.count(e), 0u) << e;
    for (std::string const& e : callers) EXPECT_EQ(left.count(e), 1u) << e;
    for (std::string const& e : making) EXPECT_EQ(left.count(e), 1u) << e;
    killWriter(maker);

    // The next writer of d2 takes its killed writer's work; stopped before
    // its commit, its own stays beside d1's next writer and destroy.
    auto const [live2, workLive] = workOf(w.d2, false);
    left = entriesOf(work);
    for (std::string const& e : work2)
      EXPECT_EQ(left.count(e), 0u) << e << " of the killed writer of d2";
    {
      WorkHandle h(w.d1, at);
      ASSERT_EQ(upfix::addDocuments(h.index, {docWith("m", "more")}), "");
    }
    left = entriesOf(work);
    for (std::string const& e : workLive)
      EXPECT_EQ(left.count(e), 1u) << e << " of the live writer of d2";

    // d2's destroy once its writer is dead, then d1's.
    killWriter(live2);
    {
      WorkHandle h(w.d2, at);
      ASSERT_EQ(itlIndexDestroy(h.index), 0) << h.describe("destroy d2", 8);
    }
    left = entriesOf(work);
    for (std::string const& e : workLive)
      EXPECT_EQ(left.count(e), 0u) << e << " of the killed writer of d2";
    // The dead maker's: its lock files, each holding a record cut short
    // (none at all).
    EXPECT_EQ(left.count("docs-88888888-1.own"), 0u);
    EXPECT_EQ(left.count("docs.dddddd"), 0u);
    fs::remove_all(work + "/docs.dddddd");
    for (std::string const& e : callers) {
      EXPECT_EQ(left.count(e), 1u) << e;
      fs::remove_all(work + "/" + e);
    }
    fs::remove_all(work + "/docs.aaaaaa");
    {
      WorkHandle h(w.d1, at);
      ASSERT_EQ(itlIndexDestroy(h.index), 0) << h.describe("destroy d1", 8);
    }
    if (made)
      EXPECT_FALSE(pathExists(work)) << "entries left: " << entriesOf(work).size();
    else
      EXPECT_EQ(entriesOf(work), std::set<std::string>());
    if (saved != nullptr)
      setenv("TMP", savedText.c_str(), 1);
    else
      unsetenv("TMP");
    (void)dead1;
    (void)dead2;
  }
}

// A working folder made for a name (itlIndexSetWorkingDirectory) and left
// empty goes: after a rename and a destroy of the renamed index, and at a
// destroy of a name that holds no index (100). It stays while another
// index of the name keeps work in it. (An empty "TMP_<name>" stayed in
// the shared folder after both.)
TEST(ApiAdminProcesses, AWorkingFolderMadeForANameGoesWhenLeftEmpty) {
  SharedWork w;
  ASSERT_TRUE(w.made);
  {
    WorkHandle h(w.d1, w.shared);
    ASSERT_EQ(w.create(h), "");
    ASSERT_EQ(upfix::addDocuments(h.index, {docWith("a", "alpha")}), "");
    ASSERT_EQ(itlIndexRename(h.index, "moved"), 0) << h.describe("rename", 8);
    ASSERT_EQ(upfix::addDocuments(h.index, {docWith("b", "beta")}), "");
    ASSERT_EQ(itlIndexDestroy(h.index), 0) << h.describe("destroy", 8);
  }
  EXPECT_FALSE(pathExists(w.work)) << "left: " << entriesOf(w.work).size();
  // A handle makes no working folder (it may only read); an empty one an
  // earlier release's handle made goes with a destroy of the name.
  {
    upfix::IndexHandle h(w.d1, "none", w.shared.c_str());
    EXPECT_FALSE(pathExists(w.shared + "/TMP_none"));
    ASSERT_TRUE(fs::create_directory(w.shared + "/TMP_none"));
    EXPECT_EQ(itlIndexDestroy(h.index), 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), ItlEnReasonCode_Index_not_found);
  }
  EXPECT_FALSE(pathExists(w.shared + "/TMP_none"));
  // Another index of the name keeps its work there: the folder stays.
  {
    WorkHandle other(w.d2, w.shared);
    ASSERT_EQ(w.create(other), "");
  }
  pid_t const live = writerBeforeCommit(w.d2, w.shared);
  ASSERT_GT(live, 0);
  {
    upfix::IndexHandle h(w.d1, "docs", w.shared.c_str());
    EXPECT_EQ(itlIndexDestroy(h.index), 8);
  }
  EXPECT_TRUE(pathExists(w.work));
  killWriter(live);
  EXPECT_TRUE(pathExists(w.shared));
}

// The entries of `work` among `dead` (the work dead writers left).
std::set<std::string> leftOf(std::string const& work,
                             std::set<std::string> const& dead) {
  std::set<std::string> left;
  for (std::string const& e : entriesOf(work))
    if (dead.count(e) != 0) left.insert(e);
  return left;
}

// Writers of d1's "docs" (working folder s/TMP_docs) killed one after
// another at random moments of their transactions, half of them through an
// index handle this process made before it forked them (holding no lock),
// half through handles of their own; then the next writer starts ten
// transactions, through that same index handle and through one of another
// process: at each start, once its own work is in the folder, no work of a
// dead writer is left there, and every committed document is found. (The
// work of the writer killed last stayed through the next starts, 46-55
// entries, taken only by a later one.) TI_KILLED_WRITERS=<n> kills n
// writers (24 by default).
TEST(ApiAdminProcesses, TheNextWriterTakesTheWorkOfEveryDeadWriter) {
  SharedWork w;
  ASSERT_TRUE(w.made);
  WorkHandle kept(w.d1, w.shared);
  ASSERT_EQ(w.create(kept), "");
  ASSERT_EQ(upfix::addDocuments(kept.index, {docWith("s", "seed")}), "");
  sprobe::Names model = {"s"};
  char const* asked = std::getenv("TI_KILLED_WRITERS");
  int const writers = asked != nullptr ? std::atoi(asked) : 24;
  std::mt19937 rng(testSeed());
  for (int i = 0; i < writers; ++i) {
    bool const inherited = i % 2 == 0;
    pid_t const pid = spawn([&]() -> std::string {
      std::vector<upfix::Document> docs;
      for (int d = 0; d < 5; ++d)
        docs.push_back(docWith("k" + std::to_string(i) + "_" + std::to_string(d),
                               "killed"));
      if (inherited) return upfix::addDocuments(kept.index, docs);
      WorkHandle own(w.d1, w.shared);
      return upfix::addDocuments(own.index, docs);
    });
    usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
    kill(pid, SIGKILL);
    exitCodeOf(pid);
  }
  // The last one through the index handle made here, killed once its work
  // is in the folder.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t const last = spawn([&]() -> std::string {
    return upfix::addDocuments(kept.index, {docWith("last", "killed")}, "en_US",
                               {}, [&] {
                                 char const byte = 1;
                                 if (write(ready[1], &byte, 1) != 1) _exit(3);
                                 for (;;) pause();
                               });
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  killWriter(last);
  // No writer lives: whatever is in the folder is dead work.
  std::set<std::string> const dead = entriesOf(w.work);
  ASSERT_FALSE(dead.empty()) << "no killed writer left work";
  for (int start = 0; start < 10; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::string const name = "n" + std::to_string(start);
    auto check = [&] {
      std::string list;
      for (std::string const& e : leftOf(w.work, dead)) list += " " + e;
      EXPECT_EQ(list, "") << "dead work left";
    };
    if (start % 2 == 0) {
      ASSERT_EQ(upfix::addDocuments(kept.index, {docWith(name, "next")},
                                    "en_US", {}, check),
                "");
    } else {
      ASSERT_EQ(exitCodeOf(spawn([&] {
                  WorkHandle other(w.d1, w.shared);
                  std::string failure = upfix::addDocuments(
                      other.index, {docWith(name, "next")}, "en_US", {},
                      [&] {
                        if (!leftOf(w.work, dead).empty()) _exit(3);
                      });
                  return failure;
                })),
                0)
          << "3: dead work left at another process's start";
    }
    model.insert(name);
  }
  // Each killed writer's documents whole or not at all (a kill may come
  // after its commit), every other committed one found, the count the
  // hits.
  sprobe::Names found = commonOf(kept);
  for (int i = 0; i < writers; ++i) {
    std::string const first = "k" + std::to_string(i) + "_0";
    if (found.count(first) == 0) continue;
    for (int d = 0; d < 5; ++d)
      EXPECT_EQ(found.count("k" + std::to_string(i) + "_" + std::to_string(d)),
                1u)
          << "half a commit of writer " << i;
    for (int d = 0; d < 5; ++d)
      model.insert("k" + std::to_string(i) + "_" + std::to_string(d));
  }
  EXPECT_EQ(found, model);
  uint64_t count = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(kept.index, &count), 0);
  EXPECT_EQ(count, found.size());
}

// An entry of a record's name that is no regular file, in the working
// folder (a caller's folder "docs.odir01", named like a cycle folder,
// holding a folder, a socket, a FIFO or a link named "owner"; a folder,
// socket or link named like a tag's record "docs-1-2.own"; and beside a
// dead tag's record of the index, a folder named like one of its work
// files): it is a caller's, left alone and never in the way. Updates, a
// destroy and a create of "docs" go through, in a child with an alarm,
// and every such entry stays as it was. (A folder "owner" stopped every
// destroy, create and transaction of "docs" with 8/16 errno 21, a socket
// with errno 6.)
TEST(ApiAdminProcesses, ACallersEntryAtARecordsNameIsNeverInTheWay) {
  enum class Kind { Folder, Socket, Fifo, Link };
  for (bool made : {true, false}) {
    for (Kind kind : {Kind::Folder, Kind::Socket, Kind::Fifo, Kind::Link}) {
      SCOPED_TRACE(std::string(made ? "made folder, " : "temporary folder, ") +
                   (kind == Kind::Folder   ? "a folder"
                    : kind == Kind::Socket ? "a socket"
                    : kind == Kind::Fifo   ? "a FIFO"
                                           : "a link"));
      SharedWork w;
      ASSERT_TRUE(w.made);
      std::string const tmp = w.dir / "tmp";
      fs::create_directories(tmp);
      ScopedEnv env("TMP", tmp.c_str());
      std::string const work = made ? w.work : tmp;
      std::string const at = made ? w.shared : "";
      {
        WorkHandle h(w.d1, at);
        ASSERT_EQ(w.create(h), "");
        ASSERT_EQ(upfix::addDocuments(h.index, {docWith("a", "alpha")}), "");
      }
      fs::create_directories(work + "/docs.odir01");
      std::string const outside = w.dir / "outside";
      ASSERT_TRUE(writeFile(outside, "mine"));
      // The caller's entries, each of `kind`.
      std::vector<std::string> const entries = {
          work + "/docs.odir01/owner", work + "/docs-1-2.own",
          work + "/docs-77-7.xid"};
      // A dead tag of the index's, whose work file's name is the caller's.
      ASSERT_TRUE(writeFile(work + "/docs-77-7.own",
                            "ITL-WORK-OWNER 1\n" + itlAbsoluteDirectory(w.d1) +
                                "\ndocs\nend\n"));
      std::vector<int> sockets;
      for (std::string const& e : entries) {
        switch (kind) {
          case Kind::Folder:
            ASSERT_TRUE(fs::create_directory(e));
            break;
          case Kind::Socket: {
            int const fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(e.size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, e.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address),
                           sizeof address),
                      0);
            sockets.push_back(fd);
            break;
          }
          case Kind::Fifo:
            ASSERT_EQ(mkfifo(e.c_str(), 0600), 0);
            break;
          case Kind::Link:
            ASSERT_EQ(symlink(outside.c_str(), e.c_str()), 0);
            break;
        }
      }
      EXPECT_EQ(exitCodeOf(spawn([&]() -> std::string {
                  alarm(30);
                  WorkHandle h(w.d1, at);
                  std::string failure =
                      upfix::addDocuments(h.index, {docWith("b", "beta")});
                  if (!failure.empty()) return failure;
                  if (!pathExists(work + "/docs-77-7.own"))
                    failure = upfix::addDocuments(h.index, {docWith("c", "c")});
                  else
                    failure = "the dead tag was not taken";
                  if (!failure.empty()) return failure;
                  int rc = itlIndexDestroy(h.index);
                  if (rc != 0) return h.describe("itlIndexDestroy", rc);
                  WorkHandle again(w.d1, at);
                  failure = w.create(again);
                  return failure.empty()
                             ? upfix::addDocuments(again.index,
                                                   {docWith("d", "delta")})
                             : failure;
                })),
                0)
          << "(114: it hung)";
      for (std::string const& e : entries) {
        struct stat st;
        EXPECT_EQ(lstat(e.c_str(), &st), 0) << e;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << e;
      }
      EXPECT_EQ(readFile(outside), "mine");
      for (int fd : sockets) close(fd);
      WorkHandle fresh(w.d1, at);
      EXPECT_EQ(commonOf(fresh), sprobe::Names{"d"});
    }
  }
}

// Refuses every removal of a file of the dead tag "docs-11-1".
int refuseFirstTag(char const* op, char const* path) {
  return std::strcmp(op, "unlink") == 0 &&
         std::strstr(path, "/docs-11-1.") != nullptr;
}

// Two dead tags of the index in its working folder, the removal of the
// first one's files refused (an I/O error): a writer's start still takes
// the second, and its transaction commits; the first stays for a later
// start. (The judge stopped at the first entry it could not take, and the
// dead work after it stayed through every start while that one failed.)
TEST(ApiAdminProcesses, AnEntryTheJudgeCannotTakeKeepsNoOtherWork) {
  SharedWork w;
  ASSERT_TRUE(w.made);
  {
    WorkHandle h(w.d1, w.shared);
    ASSERT_EQ(w.create(h), "");
  }
  std::string const record =
      "ITL-WORK-OWNER 1\n" + itlAbsoluteDirectory(w.d1) + "\ndocs\nend\n";
  ASSERT_TRUE(fs::create_directory(w.work));  // as a writer made it
  for (char const* tag : {"docs-11-1", "docs-99-9"})
    for (char const* suffix : {".own", ".xid"})
      ASSERT_TRUE(writeFile(w.work + "/" + tag + suffix, record));
  itlSetFileOpTestHook(refuseFirstTag);
  std::string added;
  {
    WorkHandle h(w.d1, w.shared);
    added = upfix::addDocuments(h.index, {docWith("a", "alpha")});
  }
  itlSetFileOpTestHook(nullptr);
  EXPECT_EQ(added, "");
  EXPECT_TRUE(pathExists(w.work + "/docs-11-1.own"));
  EXPECT_FALSE(pathExists(w.work + "/docs-99-9.own"));
  EXPECT_FALSE(pathExists(w.work + "/docs-99-9.xid"));
  WorkHandle fresh(w.d1, w.shared);
  EXPECT_EQ(commonOf(fresh), sprobe::Names{"a"});
}

// A FIFO where the library reads a file of its own, or a record (a cycle
// folder's "owner", a work file's lock, the marks of an administration, a
// commit and a name-map commit, the configuration, the name maps, the model
// directory and file, the stop-word list, the document-name maps and the
// deleted documents, a create's template, the owner record of an engine
// build, the engine's settings file of the current folder, a stop-word
// resource of a create, a first release's configuration): what reads it
// ends, in a child with an alarm, refusing plainly (naming the FIFO) where
// the file is the index's, and the FIFO stays where it was (a destroy hung
// for good after the engine's files were gone, and so did every handle on an
// index with such a mark, every load of an index with such a map, model file
// or document-name map, every update with such a list, every update started
// in a folder with such a settings file, every create with such a resource
// or from such a template).
TEST(ApiAdminProcesses, AFifoWhereARecordIsReadHangsNothing) {
  enum class Op {
    Use,      // a count, a search, an update
    Create,   // a create of "sw" in d1 with stop words from "res"
    Migrate,  // the first release's configuration "old.ipa" of d1
    Template,  // a create of "sw" in d1 from the template that is the FIFO
  };
  struct Case {
    char const* what;
    char const* fifo;   // below the test folder
    bool inWorkFolder;  // the work of a killed writer: a destroy and the
                        // next writer must go on
    Op op = Op::Use;
    bool passes = false;  // no file of the index's: every call goes on
  } const cases[] = {
      {"a cycle folder's owner record", "s/TMP_docs/docs.ffffff/owner", true},
      {"a work file's lock", "s/TMP_docs/docs-77-7.own", true},
      {"an administration's mark", "d1/docs.#ad", false},
      {"a commit's mark", "d1/docs.cmt", false},
      {"a name-map commit's mark", "d1/docs.#dm", false},
      {"the configuration", "d1/docs.ini", false},
      {"the field-name map", "d1/docs.tf", false},
      {"the numeric attribute-name map", "d1/docs.an", false},
      {"the string attribute-name map", "d1/docs.as", false},
      {"the model directory", "d1/docs.mdx", false},
      {"the model file", "d1/docs.mox", false},
      {"the stop-word list", "d1/docs.stw", false},
      {"the number-to-name map", "d1/docs.did", false},
      {"the number-to-name map's index", "d1/docs.dii", false},
      {"the name-to-number map", "d1/docs.ded", false},
      {"the name-to-number map's index", "d1/docs.dei", false},
      {"the deleted documents", "d1/docs.del", false},
      {"the owner record of an engine build", "d1/docs!zzz/voz.OWN",
       false, Op::Use, true},
      {"the engine's settings in the current folder", "cwd/GTRSYS", false,
       Op::Use, true},
      {"a stop-word resource", "res/en_US.tsw", false, Op::Create},
      {"a first release's configuration", "d1/old.ipa", false, Op::Migrate},
      {"a create's template", "fifo.ini", false, Op::Template},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SharedWork w;
    ASSERT_TRUE(w.made);
    {
      WorkHandle h(w.d1, w.shared);
      ASSERT_EQ(w.create(h), "");
      ASSERT_EQ(upfix::addDocuments(h.index, {docWith("a", "alpha")}), "");
    }
    std::string const fifo = w.dir / c.fifo;
    fs::create_directories(fs::path(fifo).parent_path());
    if (pathExists(fifo)) fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string const templ = w.dir / "stop.ini";
    ASSERT_TRUE(writeFile(templ, "[IndexId]\nVersion = 4.6\n[Index]\n"
                                 "RespectCase = ON\nResourceLocation = " +
                                     (w.dir / "res") +
                                     "/\n[IndexV4]\nBlockMode = OFF\n"
                                     "DeleteStopwords = ON\n"
                                     "StopwordLanguage = en_US\n"));
    pid_t const pid = spawn([&]() -> std::string {
      alarm(30);
      if (std::string(c.fifo).rfind("cwd/", 0) == 0 &&
          chdir(fs::path(fifo).parent_path().c_str()) != 0)
        return "chdir";
      ItlTyErrorInfoHandle ei = nullptr;
      if (itlHandleNewErrorInfo(&ei) != 0) return "itlHandleNewErrorInfo";
      // A file of the index's that is no file refuses plainly, naming it
      // (by its path, or as an entry of the directory that holds it).
      fs::path const at(fifo);
      auto named = [&](std::string const& failure) {
        return failure.find(fifo) != std::string::npos ||
               (failure.find("Directory: " + at.parent_path().string() +
                             "/\n") != std::string::npos &&
                failure.find("\"" + at.filename().string() + "\"") !=
                    std::string::npos);
      };
      auto plain = [&](std::string const& failure) -> std::string {
        return failure.empty() || (!c.passes && named(failure)) ? ""
                                                                : failure;
      };
      if (c.op == Op::Migrate) {
        int const rc = itlConfigFileMigrateR1R3(
            "old", (w.d1 + "/").c_str(), ei);
        return plain(rc < 8 ? "0 for a FIFO"
                            : upfix::describe(ei, "the migration", rc));
      }
      WorkHandle h(w.d1, w.shared);
      if (c.op == Op::Create || c.op == Op::Template) {
        upfix::IndexHandle sw(w.d1, "sw", w.shared.c_str());
        int const rc = itlIndexCreate(
            sw.index, (c.op == Op::Template ? fifo : templ).c_str());
        return plain(rc < 8 ? "0 for a FIFO"
                            : upfix::describe(sw.ei, "itlIndexCreate", rc));
      }
      if (h.index == nullptr) return plain(h.describe("itlHandleNewIndex", 8));
      uint64_t count = 0;
      int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
      std::string failure = plain(rc == 0 ? "" : h.describe("count", rc));
      if (!failure.empty()) return failure;
      commonOf(h);
      std::string const added =
          upfix::addDocuments(h.index, {docWith("b", "beta")});
      // The work of a killed writer is no reason to refuse.
      failure = c.inWorkFolder ? added : plain(added);
      if (!failure.empty() || !c.inWorkFolder) return failure;
      int const destroyed = itlIndexDestroy(h.index);
      return destroyed >= 8 ? h.describe("itlIndexDestroy", destroyed) : "";
    });
    EXPECT_EQ(exitCodeOf(pid), 0) << "(114: it hung)";
    struct stat st;
    EXPECT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace
