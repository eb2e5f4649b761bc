// One writer per index, across processes. Two processes that each made an
// update or merge handle on one index shared its fixed work files: both
// commits returned 0 while one writer's documents were lost or another's
// words found, and the index could break. Now the second writer is refused
// at its start (8, reason 15, a context that says why) and touches nothing
// of the first's, the calls that remove or replace the index's files are
// refused the same way, searches go on, and the lock goes when its holder
// deletes its handle or dies.
//
// The crash runs: a forked writer (update or merge) is stopped before each
// file operation of its life, from the making of its handle to its commit
// (counted through the test hooks in one run first), and at random moments;
// a second process then tries to write and must be refused; the first is
// killed or goes on; the next update must commit at once, and the index
// must hold the first writer's documents whole or not at all, each found
// by its own word only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "blocks/voz_ctlgroup.hpp"
#include "build/voz_journal.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "itl_index_location.hpp"
#include "search_probe.hpp"
#include "ti_nfs_locks.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr char kBusy[] = "being updated or merged by another writer";

// A process of its own on the index.
struct Peer : upfix::IndexHandle {
  explicit Peer(upfix::ApiIndex const& ix)
      : upfix::IndexHandle(ix.dir.path(), ix.name.c_str()) {}
  // "" when the last call returned 8 with reason 15 and says why.
  std::string refused(std::string const& what, int rc) const {
    if (rc == 8 && itlErrorInfoGetReasonCode(ei) == 15 &&
        context().find(kBusy) != std::string::npos &&
        context().find("ix.lck") != std::string::npos)
      return "";
    return upfix::describe(ei, what + " was not refused as busy:", rc);
  }
  // The names "common" finds.
  std::string names(sprobe::Names& out) const {
    return sprobe::searchNames(index, nullptr, ctx, ei, "common", out);
  }
};

// Every writer call of a second process: each must be refused as busy and
// change nothing. "" or the failures.
std::string secondWriterRefused(upfix::ApiIndex const& ix,
                                fs::path const& elsewhere) {
  Peer p(ix);
  std::string failures;
  auto expect = [&](std::string const& failure) {
    if (!failure.empty()) failures += failure + "\n";
  };
  ItlTyIndexUpdateHandle update = nullptr;
  expect(p.refused("itlHandleNewIndexUpdate",
                   itlHandleNewIndexUpdate(p.index, &update)));
  if (update != nullptr) failures += "a refused update gave a handle\n";
  ItlTyIndexMergeHandle merge = nullptr;
  expect(p.refused("itlHandleNewIndexMerge",
                   itlHandleNewIndexMerge(p.index, &merge)));
  if (merge != nullptr) failures += "a refused merge gave a handle\n";
  expect(p.refused("itlIndexClear", itlIndexClear(p.index)));
  expect(p.refused("itlIndexRename", itlIndexRename(p.index, "iy")));
  expect(p.refused("itlIndexMove", itlIndexMove(p.index, elsewhere.c_str())));
  expect(p.refused("itlIndexDestroy", itlIndexDestroy(p.index)));
  char const model[] = "<GPPModel/>";
  expect(p.refused("itlIndexAddDocumentModel",
                   itlIndexAddDocumentModel(p.index, "m", model,
                                            sizeof model - 1)));
  return failures;
}

// Runs `body` in a forked child; its exit code (a failure text goes to
// stderr), or -1 when it did not exit.
template <class Body>
int inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string failure = body();
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

upfix::Document docWith(std::string const& name, std::string const& word) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common text of " + name + " " + word);
}

// Adds the document `name` ("common text of <name> <word>") to the open
// update `update` through `id`: the return code.
int addText(ItlTyIndexUpdateHandle update, ItlTyDocumentIDHandle id,
            std::string const& name, std::string const& word) {
  std::string const text = "common text of " + name + " " + word;
  ItlTyCCSID ccsid = 1208;
  int rc = itlDocumentIDSetName(id, name.data(),
                                static_cast<uint32_t>(name.size()));
  if (rc < 8)
    rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text, nullptr,
                                text.data(), static_cast<uint32_t>(text.size()),
                                &ccsid, "en_US");
  return rc;
}

// An index with "s0" and "s1", and an empty directory beside it for the
// moves that must not happen.
struct Prepared : upfix::ApiIndex {
  fs::path elsewhere = dir / "elsewhere";
  Prepared() {
    EXPECT_EQ(upfix::addDocuments(index, {docWith("s0", "zero"),
                                          docWith("s1", "one")}),
              "");
    fs::create_directory(elsewhere);
  }
};

TEST(ApiWriterLock, ASecondWriterIsRefusedAtOnceAndTheLockGoesWithItsHolder) {
  Prepared ix;
  fs::path const& elsewhere = ix.elsewhere;
  auto before = fs::directory_iterator(ix.dir.path());
  size_t entries = std::distance(before, fs::directory_iterator());

  // This process writes: its update is open with a document added.
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0);
  ASSERT_EQ(itlHandleNewDocumentID(ix.index, &id), 0);
  ASSERT_EQ(itlDocumentIDSetName(id, "a1", 2), 0);
  std::string text = "common text of a1 alpha";
  ItlTyCCSID ccsid = 1208;
  ASSERT_EQ(itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                   nullptr, text.data(),
                                   static_cast<uint32_t>(text.size()), &ccsid,
                                   "en_US"),
            0);
  // Another process: every writer call refused, and its searches answer
  // the last commit.
  EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0);
  EXPECT_EQ(inChild([&] {
              Peer p(ix);
              sprobe::Names names;
              std::string failure = p.names(names);
              if (failure.empty() && names != sprobe::Names{"s0", "s1"})
                failure = "a search beside the writer found other names";
              return failure;
            }),
            0);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(ix.dir / "iy.ini"));
  // A merge handle beside the update handle of the same index handle.
  ItlTyIndexMergeHandle merge = nullptr;
  EXPECT_EQ(itlHandleNewIndexMerge(ix.index, &merge), 0);
  ASSERT_EQ(itlIndexUpdateProcess(update), 0);
  ASSERT_EQ(itlIndexUpdateCommit(update), 0) << ix.context();
  EXPECT_EQ(itlHandleDeleteIndexMerge(&merge), 0);
  EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0)
      << "the update handle still holds the index";
  itlHandleDeleteDocumentID(&id);
  ASSERT_EQ(itlHandleDeleteIndexUpdate(&update), 0);
  // Given back: nothing of the lock stays in the directory.
  before = fs::directory_iterator(ix.dir.path());
  EXPECT_EQ(std::distance(before, fs::directory_iterator()), entries);

  // A writer killed while it holds the lock: the next one starts at once.
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(pipes[0]);
    Peer p(ix);
    ItlTyIndexUpdateHandle held = nullptr;
    if (itlHandleNewIndexUpdate(p.index, &held) != 0) _exit(1);
    char c = 'h';
    if (write(pipes[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(pipes[1]);
  char c = 0;
  ASSERT_EQ(read(pipes[0], &c, 1), 1);
  close(pipes[0]);
  EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(upfix::addDocuments(ix.index, {docWith("b1", "beta")}), "");
  sprobe::Names names;
  ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "common",
                                names),
            "");
  EXPECT_EQ(names, (sprobe::Names{"s0", "s1", "a1", "b1"}));
}

// A second index handle in the same process is another writer: refused as
// well (the two would share the work files as two processes do).
TEST(ApiWriterLock, ASecondIndexHandleOfTheSameProcessIsRefused) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0);
  {
    Peer other(ix);
    ItlTyIndexUpdateHandle second = nullptr;
    EXPECT_EQ(other.refused("itlHandleNewIndexUpdate",
                            itlHandleNewIndexUpdate(other.index, &second)),
              "");
    sprobe::Names names;
    EXPECT_EQ(other.names(names), "");
    EXPECT_EQ(names, sprobe::Names{"s0"});
  }
  ASSERT_EQ(itlHandleDeleteIndexUpdate(&update), 0);
  Peer other(ix);
  ItlTyIndexUpdateHandle second = nullptr;
  EXPECT_EQ(itlHandleNewIndexUpdate(other.index, &second), 0);
  EXPECT_EQ(itlHandleDeleteIndexUpdate(&second), 0);
}

// Every regular file of the index directory with its bytes, the writer's
// lock file left out.
std::map<std::string, std::string> indexFiles(fs::path const& dir) {
  std::map<std::string, std::string> files;
  for (auto const& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".lck") continue;
    files[e.path().string()] = readFile(e.path().string());
  }
  return files;
}

// A commit whose look at its lock file fails for another reason than the
// file's removal (a stat failing with EIO, through the test hook) says so:
// 16 naming the lock file with the error, not 15 "removed or replaced",
// and commits nothing. The same handle's rollback and the next update
// then go through.
TEST(ApiWriterLock, ACommitThatCannotLookAtItsLockFileSaysSo) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  std::map<std::string, std::string> const before = indexFiles(ix.dir.path());
  std::string const failure = upfix::addDocuments(
      ix.index, {docWith("a1", "alpha")}, "en_US", {}, [&] {
        itlSetFileOpTestHook([](char const* operation, char const* path) {
          std::string const p = path;
          return std::strcmp(operation, "stat") == 0 && p.size() > 4 &&
                         p.compare(p.size() - 4, 4, ".lck") == 0
                     ? 1
                     : 0;
        });
      });
  itlSetFileOpTestHook(nullptr);
  EXPECT_EQ(failure.rfind("itlIndexUpdateCommit rc=8 reason=16 ", 0), 0u)
      << failure;
  EXPECT_NE(failure.find("ix.lck (" + std::to_string(EIO) + ")"),
            std::string::npos)
      << failure;
  EXPECT_EQ(failure.find("removed or replaced"), std::string::npos)
      << failure;
  // Nothing of the failed transaction is there (what it prepared went
  // with its rollback).
  EXPECT_TRUE(indexFiles(ix.dir.path()) == before);
  sprobe::Names names;
  Peer reader(ix);
  ASSERT_EQ(reader.names(names), "");
  EXPECT_EQ(names, sprobe::Names{"s0"});
  EXPECT_EQ(upfix::addDocuments(ix.index, {docWith("b1", "beta")}), "");
  ASSERT_EQ(reader.names(names), "");
  EXPECT_EQ(names, (sprobe::Names{"s0", "b1"}));
}

// ---- who is the writer: the process, never its children -------------------

constexpr char kNotThisProcess[] = "not for this process";

// "" when the last call returned 8 with reason 15 and says that the handle
// writes for another process (and names the lock file).
std::string refusedForAnother(ItlTyErrorInfoHandle ei, std::string const& what,
                              int rc) {
  char const* context = itlErrorInfoGetContext(ei);
  std::string const text = context != nullptr ? context : "";
  if (rc == 8 && itlErrorInfoGetReasonCode(ei) == 15 &&
      text.find(kNotThisProcess) != std::string::npos &&
      text.find("ix.lck") != std::string::npos)
    return "";
  return upfix::describe(ei, what + " was not refused as another's:", rc);
}

enum class Handle { Update, Merge, Migration };

// A writer's handle of one kind, made in the process that makes this
// object, with its transaction begun (an update holds 10 documents
// "p<i>" with the word "parent").
struct WriterHandles {
  Handle kind;
  Peer peer;
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyIndexMergeHandle merge = nullptr;
  ItlTyNameMapMigrationHandle migration = nullptr;
  ItlTyDocumentIDHandle id = nullptr;

  WriterHandles(upfix::ApiIndex const& ix, Handle k) : kind(k), peer(ix) {}

  std::string begin() {
    int rc = 0;
    switch (kind) {
      case Handle::Update:
        rc = itlHandleNewIndexUpdate(peer.index, &update);
        if (rc < 8) rc = itlHandleNewDocumentID(peer.index, &id);
        for (int i = 0; i < 10 && rc < 8; ++i) rc = add("p", i, "parent");
        break;
      case Handle::Merge:
        rc = itlHandleNewIndexMerge(peer.index, &merge);
        break;
      case Handle::Migration:
        rc = itlHandleNewNameMapMigrationR3(peer.index, 32, false, &migration);
        break;
    }
    return rc < 8 ? "" : upfix::describe(peer.ei, "the parent's writer", rc);
  }
  int add(char const* prefix, int i, char const* word) {
    return addText(update, id, prefix + std::to_string(i), word);
  }
  // Every writer call of the handle, each refused as another process's:
  // "" or the failures.
  std::string refusedEverywhere() {
    std::string failures;
    auto expect = [&](char const* what, int rc) {
      std::string const failure = refusedForAnother(peer.ei, what, rc);
      if (!failure.empty()) failures += failure + "\n";
    };
    switch (kind) {
      case Handle::Update: {
        for (int i = 0; i < 10; ++i) expect("a document", add("c", i, "child"));
        int rc = itlDocumentIDSetName(id, "s0", 2);
        if (rc < 8) rc = itlIndexUpdateRemoveDocument(update, id);
        expect("a removal", rc);
        expect("an attribute",
               itlIndexUpdateSetNumberAttribute(update, id, "n", 1.0));
        expect("the process", itlIndexUpdateProcess(update));
        expect("the commit", itlIndexUpdateCommit(update));
        expect("the rollback", itlIndexUpdateRollback(update));
        break;
      }
      case Handle::Merge:
        expect("the merge", itlIndexMergeProcess(merge));
        expect("the commit", itlIndexMergeCommit(merge));
        expect("the rollback", itlIndexMergeRollback(merge));
        break;
      case Handle::Migration:
        expect("the prepare", itlNameMapMigrationR3Prepare(migration));
        expect("the process", itlNameMapMigrationR3Process(migration));
        expect("the commit", itlNameMapMigrationR3Commit(migration));
        expect("the rollback", itlNameMapMigrationR3Rollback(migration));
        break;
    }
    return failures;
  }
  // The parent's end of its transaction: an update commits, a merge
  // merges and commits, a migration rolls back.
  std::string finish() {
    int rc = 0;
    switch (kind) {
      case Handle::Update:
        rc = itlIndexUpdateProcess(update);
        if (rc < 8) rc = itlIndexUpdateCommit(update);
        break;
      case Handle::Merge:
        rc = itlIndexMergeProcess(merge);
        if (rc < 8) rc = itlIndexMergeCommit(merge);
        break;
      case Handle::Migration:
        rc = itlNameMapMigrationR3Rollback(migration);
        break;
    }
    return rc < 8 ? "" : upfix::describe(peer.ei, "the parent's end", rc);
  }
  // Deletes the handles: "" when every deletion returned 0.
  std::string end() {
    int rc = 0;
    if (id != nullptr) rc |= itlHandleDeleteDocumentID(&id);
    if (update != nullptr) rc |= itlHandleDeleteIndexUpdate(&update);
    if (merge != nullptr) rc |= itlHandleDeleteIndexMerge(&merge);
    if (migration != nullptr)
      rc |= itlHandleDeleteNameMapMigrationR3(&migration);
    return rc == 0 ? "" : "a deletion failed";
  }
};

// Reads one byte from `fd`: the byte, or 0 when the writer closed it.
char byteFrom(int fd) {
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}

// The names "common" finds and the count, through a fresh handle: "" when
// they are `model` and the count is theirs.
std::string holdsExactly(upfix::ApiIndex const& ix,
                         sprobe::Names const& model) {
  Peer fresh(ix);
  sprobe::Names names;
  std::string failure = fresh.names(names);
  if (!failure.empty()) return failure;
  uint64_t count = 0;
  int const rc = itlIndexObtainNumberOfDocuments(fresh.index, &count);
  if (rc != 0) return upfix::describe(fresh.ei, "the count", rc);
  std::string found;
  for (std::string const& n : names) found += n + " ";
  if (names != model) return "found " + found;
  if (count != names.size())
    return "count " + std::to_string(count) + " beside hits " + found;
  sprobe::Names child;
  failure = sprobe::searchNames(fresh.index, nullptr, fresh.ctx, fresh.ei,
                                "child", child);
  if (!failure.empty()) return failure;
  return child.empty() ? "" : "a child's document was committed";
}

// A process P makes an update, merge or migration handle, begins its
// transaction and forks C; C uses P's handle for every writer call, while
// P lives (P then commits its own transaction) or after P ended (another
// process W2 is then the writer: it adds documents, processes them, and
// commits after C's calls). C writes nothing: each call fails with 15
// saying the handle writes for another process, and its deletion of the
// handles and of the index handle takes nothing of P's (P's commit, or
// W2's, goes through). A second process asking for the lock while P lives
// is refused as busy. (A child committed through its parent's update
// handle with 0 beside W2, and the index counted 30 documents where a
// search found 10, W2's commit failed 8/100.)
TEST(ApiWriterLock, AForkedChildNeverWritesThroughItsParentsHandles) {
  struct Case {
    Handle kind;
    bool parentEnds;
  } const cases[] = {{Handle::Update, false},    {Handle::Update, true},
                     {Handle::Merge, false},     {Handle::Merge, true},
                     {Handle::Migration, false}, {Handle::Migration, true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.kind == Handle::Update  ? "update"
                             : c.kind == Handle::Merge ? "merge"
                                                       : "migration") +
                 (c.parentEnds ? ", the parent ended" : ", the parent lives"));
    Prepared ix;
    sprobe::Names model = {"s0", "s1"};
    int toTest[2], toChild[2], toParent[2];
    ASSERT_EQ(pipe(toTest), 0);
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t const parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      WriterHandles h(ix, c.kind);
      std::string failure = h.begin();
      if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        _exit(1);
      }
      pid_t const child = fork();
      if (child == 0) {
        // C: says it runs (its copies of P's lock descriptors are released
        // by then: until the fork's handlers ran, a child made a moment
        // ago holds them), waits for the test's word, then tries to write.
        char const started = 's';
        (void)!write(toTest[1], &started, 1);
        if (byteFrom(toChild[0]) != 'g') _exit(2);
        failure = h.refusedEverywhere();
        std::string ended = h.end();
        // The index handle too: its parts' copies of P's work go with it.
        if (itlHandleDeleteIndex(&h.peer.index) != 0) ended = "a deletion";
        if (failure.empty()) failure = ended;
        if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
        char const done = failure.empty() ? 'y' : 'n';
        (void)!write(toTest[1], &done, 1);
        _exit(0);
      }
      if (c.parentEnds) _exit(0);  // no clean-up: the process just ends
      char const ready = 'r';
      (void)!write(toTest[1], &ready, 1);
      if (byteFrom(toParent[0]) != 'f') _exit(2);
      waitpid(child, nullptr, 0);
      failure = h.finish();
      std::string const ended = h.end();
      if (failure.empty()) failure = ended;
      if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
      _exit(failure.empty() ? 0 : 1);
    }
    std::unique_ptr<Peer> second;
    ItlTyIndexUpdateHandle secondUpdate = nullptr;
    ItlTyDocumentIDHandle secondId = nullptr;
    // C runs ('s'), and P is ready ('r') or ended.
    std::string said(1, byteFrom(toTest[0]));
    if (!c.parentEnds) said += byteFrom(toTest[0]);
    std::sort(said.begin(), said.end());
    ASSERT_EQ(said, c.parentEnds ? "s" : "rs");
    if (!c.parentEnds) {
      EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, ix.elsewhere); }),
                0);
    } else {
      int status = 0;
      waitpid(parent, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      // W2: admitted once P ended; its documents processed, not committed.
      second = std::make_unique<Peer>(ix);
      ASSERT_EQ(itlHandleNewIndexUpdate(second->index, &secondUpdate), 0)
          << second->context();
      ASSERT_EQ(itlHandleNewDocumentID(second->index, &secondId), 0);
      for (int i = 0; i < 5; ++i) {
        std::string const name = "w" + std::to_string(i);
        ASSERT_EQ(addText(secondUpdate, secondId, name, "second"), 0)
            << second->context();
        model.insert(name);
      }
      ASSERT_EQ(itlIndexUpdateProcess(secondUpdate), 0) << second->context();
    }
    char const go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    EXPECT_EQ(byteFrom(toTest[0]), 'y') << "the child wrote, or failed";
    if (!c.parentEnds) {
      char const finish = 'f';
      ASSERT_EQ(write(toParent[1], &finish, 1), 1);
      int status = 0;
      waitpid(parent, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the parent's own transaction failed";
      if (c.kind == Handle::Update)
        for (int i = 0; i < 10; ++i) model.insert("p" + std::to_string(i));
    } else {
      EXPECT_EQ(itlIndexUpdateCommit(secondUpdate), 0) << second->context();
      itlHandleDeleteDocumentID(&secondId);
      EXPECT_EQ(itlHandleDeleteIndexUpdate(&secondUpdate), 0);
      second.reset();
    }
    for (int* p : {toTest, toChild, toParent}) {
      close(p[0]);
      close(p[1]);
    }
    EXPECT_EQ(holdsExactly(ix, model), "");
    // Nobody keeps the lock: the next writer commits.
    EXPECT_EQ(upfix::addDocuments(ix.index, {docWith("n", "next")}), "");
    model.insert("n");
    EXPECT_EQ(holdsExactly(ix, model), "");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// An index handle made by a process that held its writer lock when it
// forked carries that process's open work into the child: the child's
// writers through it are refused (15, saying so), and nothing of the
// parent's is touched; an index handle the child makes writes as usual
// once the parent is done.
TEST(ApiWriterLock, AnIndexHandleOfAWritingParentWritesNothingInTheChild) {
  Prepared ix;
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0);
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("a", "alpha")}), "");
  EXPECT_EQ(inChild([&]() -> std::string {
              ItlTyIndexUpdateHandle mine = nullptr;
              int rc = itlHandleNewIndexUpdate(ix.index, &mine);
              std::string failure;
              if (rc < 8 || itlErrorInfoGetReasonCode(ix.ei) != 15 ||
                  ix.context().find("was forked from it") == std::string::npos)
                failure = upfix::describe(ix.ei, "a child's writer", rc);
              rc = itlIndexDestroy(ix.index);
              if (failure.empty() && rc < 8)
                failure = "a child destroyed through its parent's handle";
              itlHandleDeleteIndexUpdate(&update);
              itlHandleDeleteIndex(&ix.index);
              return failure;
            }),
            0);
  ASSERT_EQ(itlHandleDeleteIndexUpdate(&update), 0);
  EXPECT_EQ(inChild([&] {
              Peer own(ix);
              return upfix::addDocuments(own.index, {docWith("b", "beta")});
            }),
            0);
  EXPECT_EQ(holdsExactly(ix, {"s0", "s1", "a", "b"}), "");
}

// ---- names of work and locks across processes, namespaces and hosts --------

// `rounds` transactions of 5 documents "<tag><t>_<i>" with the word `tag`
// into "docs" of `d`, each committed at once: "" or the first failure.
std::string writeRounds(std::string const& d, std::string const& shared,
                        std::string const& tag, int rounds) {
  upfix::IndexHandle h(d, "docs", shared.c_str());
  for (int t = 0; t < rounds; ++t) {
    std::vector<upfix::Document> docs;
    for (int i = 0; i < 5; ++i)
      docs.push_back(docWith(tag + std::to_string(t) + "_" + std::to_string(i),
                             tag));
    std::string const failure = upfix::addDocuments(h.index, docs);
    if (!failure.empty()) return "transaction " + std::to_string(t) + ": " +
                                 failure;
  }
  return "";
}

// What the index "docs" of `d` holds: "" when a search for `own` finds
// exactly `expected` documents, one for `other` none, and the count is the
// hits of "common".
std::string holdsOwnOnly(std::string const& d, std::string const& shared,
                         std::string const& own, std::string const& other,
                         size_t expected) {
  upfix::IndexHandle h(d, "docs", shared.c_str());
  sprobe::Names mine, theirs, all;
  std::string failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei,
                                            own, mine);
  if (failure.empty())
    failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, other, theirs);
  if (failure.empty())
    failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", all);
  if (!failure.empty()) return failure;
  uint64_t count = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc != 0) return upfix::describe(h.ei, "the count", rc);
  if (mine.size() != expected || !theirs.empty() || count != all.size())
    return d + ": own " + std::to_string(mine.size()) + ", other's " +
           std::to_string(theirs.size()) + ", count " + std::to_string(count) +
           " beside hits " + std::to_string(all.size());
  return "";
}

// Runs `body` in a child that is pid 1 of a pid namespace of its own (as a
// service in a container): its exit code, or -1 when no namespace can be
// made here.
template <class Body>
pid_t spawnAsPidOne(Body body, int toldFd) {
  pid_t const outer = fork();
  if (outer != 0) return outer;
  char const can = unshare(CLONE_NEWPID) == 0 ? 'y' : 'n';
  (void)!write(toldFd, &can, 1);
  if (can != 'y') _exit(77);
  pid_t const inner = fork();
  if (inner == 0) {
    std::string const failure = getpid() == 1 ? body() : "not pid 1";
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(inner, &status, 0);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
}

// Writers of two indexes of one name that share a working folder, each
// with the same process id (each pid 1 of a pid namespace of its own where
// the test can make them, and names forced equal through the test hook as
// two such processes made them before: "<name>-1-<n>"), commit ten
// transactions each at once. Their work names never meet: every commit
// returns 0, and each index holds its own documents alone, counted as
// found. (Both wrote "TMP_docs/docs-1-<n>.*": transactions returned 0
// with the other index's documents, then both failed 8/16 on
// "TMP_docs/docs-1-8.tf$".)
TEST(ApiWriterLock, WritersOfOnePidNeverShareTheirWorkNames) {
  struct Mode {
    char const* what;
    bool namespaces;
    bool forced;
  } const modes[] = {{"names forced equal", false, true},
                     {"pid namespaces", true, false},
                     {"pid namespaces, names forced equal", true, true}};
  for (Mode const& m : modes) {
    SCOPED_TRACE(m.what);
    upfix::SharedWork t;
    ASSERT_TRUE(t.made);
    for (std::string const& d : {t.d1, t.d2}) {
      upfix::IndexHandle h(d, "docs", t.shared.c_str());
      ASSERT_EQ(t.create(h), "");
    }
    int go[2], told[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(told), 0);
    if (m.forced) itlSetWorkTagPidForTests(1);
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
      std::string const d = w == 0 ? t.d1 : t.d2;
      std::string const tag = w == 0 ? "first" : "second";
      auto body = [&, d, tag] {
        if (byteFrom(go[0]) != 'g') return std::string("no start");
        return writeRounds(d, t.shared, tag, 10);
      };
      if (m.namespaces) {
        writers.push_back(spawnAsPidOne(body, told[1]));
      } else {
        writers.push_back(fork());
        if (writers.back() == 0) {
          std::string const failure = body();
          if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
          _exit(failure.empty() ? 0 : 1);
        }
      }
    }
    itlSetWorkTagPidForTests(0);
    bool skipped = false;
    if (m.namespaces)
      for (int w = 0; w < 2; ++w) {
        char can = 0;
        ASSERT_EQ(read(told[0], &can, 1), 1);
        skipped = skipped || can != 'y';
      }
    ASSERT_EQ(write(go[1], "gg", 2), 2);  // both start at once
    close(go[0]);
    close(go[1]);
    close(told[0]);
    close(told[1]);
    for (pid_t pid : writers) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!skipped) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status;
      }
    }
    if (skipped) {
      std::printf("no pid namespace here: %s not tried\n", m.what);
      continue;
    }
    EXPECT_EQ(holdsOwnOnly(t.d1, t.shared, "first", "second", 50), "");
    EXPECT_EQ(holdsOwnOnly(t.d2, t.shared, "second", "first", 50), "");
  }
}

// Two processes that are each pid 1 of a pid namespace of their own, forked
// from one process (so with the same count of locations), make work names
// of their own for the same index name. (Both made "docs-1-<n>".)
TEST(ApiWriterLock, TwoPidOnesMakeWorkNamesOfTheirOwn) {
  int names[2], told[2];
  ASSERT_EQ(pipe(names), 0);
  ASSERT_EQ(pipe(told), 0);
  constexpr size_t kWidth = 64;
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i)
    children.push_back(spawnAsPidOne(
        [&] {
          ItlClIndexLocation const location("docs", "", nullptr);
          std::string name = location.getWorkBaseName();
          name.resize(kWidth, ' ');
          return write(names[1], name.data(), kWidth) ==
                         static_cast<ssize_t>(kWidth)
                     ? std::string()
                     : std::string("pipe");
        },
        told[1]));
  bool skipped = false;
  for (int i = 0; i < 2; ++i) skipped = skipped || byteFrom(told[0]) != 'y';
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  close(names[1]);
  std::string got[2];
  for (std::string& g : got) {
    g.resize(kWidth);
    if (!skipped) {
      ASSERT_EQ(read(names[0], &g[0], kWidth), ssize_t(kWidth));
    }
  }
  for (int* p : {names, told}) close(p[0]);
  close(told[1]);
  if (skipped) GTEST_SKIP() << "no pid namespace here";
  EXPECT_EQ(got[0].rfind("docs-1-", 0), 0u) << got[0];
  EXPECT_EQ(got[1].rfind("docs-1-", 0), 0u) << got[1];
  EXPECT_NE(got[0], got[1]);
}

// With names forced equal, a process that reads an index of the same name
// (sharing the working folder) beside a writer stopped before its commit,
// its name maps' shadows written, touches nothing of the writer's work:
// neither its first load (which drops a shadow its own tag left) nor the
// deletion of its handle (which drops the document-name map's working
// files). The writer's commit goes through. (A shadow of the same name
// was removed under the writer: its commit failed 8/16 naming
// "TMP_docs/docs-1-<n>.tf$" with errno 2.)
TEST(ApiWriterLock, AReaderOfTheSameWorkNameTakesNothingOfTheWriters) {
  upfix::SharedWork t;
  ASSERT_TRUE(t.made);
  for (std::string const& d : {t.d1, t.d2}) {
    upfix::IndexHandle h(d, "docs", t.shared.c_str());
    ASSERT_EQ(t.create(h), "");
  }
  int ready[2], go[2], reads[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(reads), 0);
  itlSetWorkTagPidForTests(1);
  pid_t const writer = fork();
  if (writer == 0) {
    upfix::IndexHandle h(t.d1, "docs", t.shared.c_str());
    std::string const failure = upfix::addDocuments(
        h.index, {docWith("w", "writer")}, "en_US", {}, [&] {
          char const c = 'r';
          (void)!write(ready[1], &c, 1);
          if (byteFrom(go[0]) != 'g') _exit(2);
        });
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  pid_t const reader = fork();
  if (reader == 0) {
    if (byteFrom(reads[0]) != 'g') _exit(2);
    upfix::IndexHandle h(t.d2, "docs", t.shared.c_str());
    uint64_t count = 0;
    int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
    _exit(rc == 0 && count == 0 ? 0 : 1);
  }
  itlSetWorkTagPidForTests(0);
  ASSERT_EQ(byteFrom(ready[0]), 'r');
  ASSERT_EQ(write(reads[1], "g", 1), 1);  // the reader: its load, its end
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(write(go[1], "g", 1), 1);  // the writer commits
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the writer's commit failed";
  for (int* p : {ready, go, reads}) {
    close(p[0]);
    close(p[1]);
  }
  EXPECT_EQ(holdsOwnOnly(t.d1, t.shared, "writer", "second", 1), "");
}

// The locks of every writer and reader under the rules of an NFS client
// (tests/common/ti_nfs_locks.hpp: no lock of a folder, no exclusive lock
// through a descriptor open for reading alone): a writer commits updates
// and a merge while another process searches, a writer killed before its
// commit is followed by the next one (which takes its work), the
// configuration is written, the index renamed and destroyed; every call
// returns 0, the count is the hits, and not one lock is refused. (Every
// update failed 8/16 naming the index directory with errno 9, every merge
// naming its cycle folder, and a writer's start could take no dead work.)
TEST(ApiWriterLock, EveryLockHoldsUnderTheRulesOfNfs) {
  tinfs::enable(true);
  struct Off {
    ~Off() { tinfs::enable(false); }
  } off;
  Prepared ix;
  sprobe::Names model = {"s0", "s1"};
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  pid_t const reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(stop[1]);
    Peer p(ix);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char c = 0;
    while (read(stop[0], &c, 1) < 0) {
      sprobe::Names names;
      std::string const failure = p.names(names);
      if (!failure.empty() || names.count("s0") == 0) {
        std::fprintf(stderr, "reader: %s\n", failure.c_str());
        _exit(1);
      }
    }
    _exit(tinfs::refused() == 0 ? 0 : 2);
  }
  close(stop[0]);
  for (int i = 0; i < 4; ++i) {
    std::string const name = "u" + std::to_string(i);
    ASSERT_EQ(upfix::addDocuments(ix.index, {docWith(name, "update")}), "");
    model.insert(name);
  }
  ItlTyIndexMergeHandle merge = nullptr;
  ASSERT_EQ(itlHandleNewIndexMerge(ix.index, &merge), 0) << ix.context();
  ASSERT_EQ(itlIndexMergeProcess(merge), 0) << ix.context();
  ASSERT_EQ(itlIndexMergeCommit(merge), 0) << ix.context();
  ASSERT_EQ(itlHandleDeleteIndexMerge(&merge), 0);
  // A writer killed before its commit; the next takes its work.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t const killed = fork();
  if (killed == 0) {
    Peer p(ix);
    upfix::addDocuments(p.index, {docWith("k", "killed")}, "en_US", {}, [&] {
      char const c = 'k';
      (void)!write(ready[1], &c, 1);
      for (;;) pause();
    });
    _exit(1);
  }
  ASSERT_EQ(byteFrom(ready[0]), 'k');
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("after", "after")}), "");
  model.insert("after");
  // The killed writer's cycle and tag went with the next writer's start,
  // its own with its end.
  for (auto const& e : fs::directory_iterator(ix.dir / "TMP_ix"))
    ADD_FAILURE() << "work left: " << e.path();
  EXPECT_EQ(itlConfigFileWriteAsR3File(ix.index), 0) << ix.context();
  (void)!write(stop[1], "s", 1);
  close(stop[1]);
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the reader failed or had a lock refused: " << status;
  EXPECT_EQ(holdsExactly(ix, model), "");
  ASSERT_EQ(itlIndexRename(ix.index, "iy"), 0) << ix.context();
  EXPECT_EQ(itlIndexDestroy(ix.index), 0) << ix.context();
  EXPECT_EQ(tinfs::refused(), 0) << "locks an NFS client would refuse";
}

// ---- crash runs ---------------------------------------------------------------

enum class First { Update, Merge };

// The hooks of every layer, counting; at `stopAt` the writer tells the
// parent (pipe `tell`) and waits for a byte on `resume` (or its kill).
struct StopHook {
  int count = 0;
  int stopAt = 0;
  int tell = -1;
  int resume = -1;
  bool wait = true;  // false: tell and go on (a kill at a random moment)
};
StopHook gs_stop;

int onOp(char const*, char const*) {
  int n = ++gs_stop.count;
  if (n != gs_stop.stopAt) return 0;
  char c = 's';
  if (write(gs_stop.tell, &c, 1) != 1) _exit(4);
  if (gs_stop.wait && read(gs_stop.resume, &c, 1) != 1) _exit(4);
  return 0;
}
void onBlockOp(void*, char const* what) { onOp(what, ""); }

void armStop(int stopAt, int tell, int resume, bool wait) {
  gs_stop = StopHook{0, stopAt, tell, resume, wait};
  itlSetFileOpTestHook(onOp);
  voz_JnlSetTestHook(onOp);
  vozSetCommitTestHook(onOp);
  voz_BLKsetFileOpHook(onBlockOp, nullptr);
}

// The first writer of round `round`: its handle made, then the hooks armed
// until its commit; an update adds a<round>_0 and a<round>_1 (word
// "first<round>"), a merge merges what the parent committed. Exits 0 after
// a commit that returned 0; gives the count of operations through `count`
// (a counting run: stopAt 0).
int firstWriter(upfix::ApiIndex const& ix, First kind, int round, int stopAt,
                int tell, int resume, bool wait, int* count) {
  Peer p(ix);
  std::string word = "first" + std::to_string(round);
  if (kind == First::Merge) {
    ItlTyIndexMergeHandle merge = nullptr;
    if (itlHandleNewIndexMerge(p.index, &merge) != 0) return 2;
    armStop(stopAt, tell, resume, wait);
    int rc = itlIndexMergeProcess(merge);
    if (rc < 8) rc = itlIndexMergeCommit(merge);
    *count = gs_stop.count;
    armStop(0, -1, -1, false);
    itlHandleDeleteIndexMerge(&merge);
    return rc < 8 ? 0 : 3;
  }
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  if (itlHandleNewIndexUpdate(p.index, &update) != 0 ||
      itlHandleNewDocumentID(p.index, &id) != 0)
    return 2;
  armStop(stopAt, tell, resume, wait);
  int rc = 0;
  for (int j = 0; j < 2 && rc < 8; ++j)
    rc = addText(update, id,
                 "a" + std::to_string(round) + "_" + std::to_string(j), word);
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  *count = gs_stop.count;
  armStop(0, -1, -1, false);
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return rc < 8 ? 0 : 3;
}

class ApiWriterLockCrash : public ::testing::TestWithParam<First> {};

TEST_P(ApiWriterLockCrash, TheSecondIsRefusedAtEveryMomentOfTheFirst) {
  First const kind = GetParam();
  uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  Prepared ix;
  fs::path const& elsewhere = ix.elsewhere;
  sprobe::Names model = {"s0", "s1"};
  int round = 0;

  // A merge needs work: an update committed before each merge.
  auto beforeFirst = [&] {
    if (kind != First::Merge) return std::string();
    std::string name = "m" + std::to_string(round);
    model.insert(name);
    return upfix::addDocuments(ix.index, {docWith(name, "pending")});
  };

  // The counting run, in a child as every run.
  int counted = 0;
  {
    ASSERT_EQ(beforeFirst(), "");
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int count = 0;
      int rc = firstWriter(ix, kind, round, 0, -1, -1, false, &count);
      if (write(pipes[1], &count, sizeof count) != sizeof count) _exit(5);
      _exit(rc);
    }
    close(pipes[1]);
    ASSERT_EQ(read(pipes[0], &counted, sizeof counted),
              static_cast<ssize_t>(sizeof counted));
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (kind == First::Update) model.insert({"a0_0", "a0_1"});
  }
  ASSERT_GT(counted, 0);

  // Stops before each operation (a sanitized build: every third), then
  // random moments.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kStride = 3;
  constexpr int kRandom = 2;
#else
  constexpr int kStride = 1;
  constexpr int kRandom = 6;
#endif
  std::vector<int> moments;
  for (int k = 1; k <= counted; k += kStride) moments.push_back(k);
  std::uniform_int_distribution<int> anyOp(1, counted);
  for (int i = 0; i < kRandom; ++i) moments.push_back(-anyOp(rng));

  int killed = 0, resumed = 0, refusals = 0;
  for (int moment : moments) {
    ++round;
    bool const random = moment < 0;
    int const stopAt = random ? -moment : moment;
    SCOPED_TRACE("round " + std::to_string(round) + " stop at " +
                 std::to_string(stopAt) + (random ? " (random)" : ""));
    ASSERT_EQ(beforeFirst(), "");
    int tell[2], resume[2];
    ASSERT_EQ(pipe(tell), 0);
    ASSERT_EQ(pipe(resume), 0);
    pid_t first = fork();
    if (first == 0) {
      close(tell[0]);
      close(resume[1]);
      int count = 0;
      _exit(firstWriter(ix, kind, round, stopAt, tell[1], resume[0], !random,
                        &count));
    }
    close(tell[1]);
    close(resume[0]);
    char c = 0;
    ASSERT_EQ(read(tell[0], &c, 1), 1) << "the first writer did not stop";
    bool const kill = random || round % 2 == 0;
    if (random) {
      // The first goes on; killed after a moment while the second tries.
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int>(0, 20000)(rng)));
      ::kill(first, SIGKILL);
    } else {
      EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0);
      ++refusals;
      if (kill) {
        ::kill(first, SIGKILL);
      } else if (write(resume[1], &c, 1) != 1) {
        ADD_FAILURE() << "cannot resume the first writer";
      }
    }
    close(tell[0]);
    close(resume[1]);
    int status = 0;
    waitpid(first, &status, 0);
    bool const committed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!kill) {
      EXPECT_TRUE(committed) << "status " << status;
      ++resumed;
    } else {
      ++killed;
    }
    // The next writer starts at once and commits.
    std::string next = "c" + std::to_string(round);
    ASSERT_EQ(upfix::addDocuments(ix.index, {docWith(next, "next" + next)}),
              "");
    model.insert(next);
    // The first writer's documents whole or not at all; each word finds
    // its own documents only.
    sprobe::Names names;
    ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "common",
                                  names),
              "");
    std::string const a0 = "a" + std::to_string(round) + "_0";
    std::string const a1 = "a" + std::to_string(round) + "_1";
    if (kind == First::Update) {
      EXPECT_EQ(names.count(a0), names.count(a1)) << "half a commit";
      if (!kill) {
        EXPECT_EQ(names.count(a0), 1u) << "a resumed commit is lost";
      }
      if (names.count(a0) != 0) model.insert({a0, a1});
    }
    EXPECT_EQ(names, model);
    sprobe::Names own;
    ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei,
                                  "next" + next, own),
              "");
    EXPECT_EQ(own, sprobe::Names{next}) << "foreign content";
    if (kind == First::Update && names.count(a0) != 0) {
      own.clear();
      ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei,
                                    "first" + std::to_string(round), own),
                "");
      EXPECT_EQ(own, (sprobe::Names{a0, a1})) << "foreign content";
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  std::printf("%d operations: %d refusals, %d killed, %d resumed\n", counted,
              refusals, killed, resumed);
}

INSTANTIATE_TEST_SUITE_P(Writers, ApiWriterLockCrash,
                         ::testing::Values(First::Update, First::Merge),
                         [](::testing::TestParamInfo<First> const& info) {
                           return info.param == First::Update ? "Update"
                                                              : "Merge";
                         });

}  // namespace
