// Readers while a writer dies in its commit. Four reader processes search
// the index in a loop: three keep one index handle and one search handle
// for their life, one makes new handles for every search. A writer process
// commits in rounds (an update that removes r<i> and adds r<i+1>, then a
// merge, by turns) and is killed before each file operation of its commit
// in turn, and at random moments; in other rounds the operation fails with
// EIO and the writer stays alive, idle, holding its handle. Then:
//   - every search succeeds (readers that found the dead writer's engine
//     journal used to finish it side by side and fail on each other's
//     steps, reason 22 or 23);
//   - every search finds one whole committed state, engine and names from
//     the same commit (a kept handle used to find the new engine's
//     documents while its names came from the old maps: 8/301);
//   - with no writer running, every search finds exactly the last decided
//     state (the commit's mark written: new; before it: old), and the name
//     lookups agree with it (a removed name used to keep its number).
// A check holds for a reader's search and lookups only when the check was
// in force before the search and still is after the last lookup: a reader
// that began its search late in a check may do its lookups after the
// parent ended the check and the next writer committed, and two lookups
// on either side of a commit rightly answer from different commits (the
// test counted that as a fault about one run in twelve). With
// READERS_LOOKUP_PAUSE_US=<n> every reader pauses that long between its
// search and its lookups, which makes that window easy to meet.
// After each round that did not decide its commit, the writer runs it again
// to its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "blocks/voz_ctlgroup.hpp"
#include "build/voz_journal.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

constexpr int kReaders = 4;
constexpr int kKeptReaders = 3;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStride = 4;
constexpr int kRandomKills = 2;
#else
constexpr int kStride = 1;
constexpr int kRandomKills = 6;
#endif

// The names of state i: the base documents and r<i>.
sprobe::Names namesOf(int i) { return {"s0", "s1", "r" + std::to_string(i)}; }

// Shared by the processes (an anonymous shared mapping made before the
// forks).
struct Shared {
  std::atomic<int> stop;
  // States a search may find: `low` is decided, `high` may be in flight.
  std::atomic<int> low;
  std::atomic<int> high;
  // A check: no writer runs, and a search begun and ended inside it must
  // find exactly state `low` (`checking` set, `generation` unchanged).
  std::atomic<int> checking;
  std::atomic<uint64_t> generation;
  std::atomic<uint64_t> checked[kReaders];  // the last generation verified
  std::atomic<uint64_t> searches[kReaders];
  std::atomic<uint64_t> failures[kReaders];
  int lastState[kReaders];
  char firstFailure[kReaders][512];
  // The writer's hook.
  std::atomic<int> markAt;  // the operation that renamed the commit's mark
};

struct Reader {
  int slot;
  std::string dir;
  Shared* shared;
  bool keep;
  useconds_t lookupPauseUs = 0;
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle keptIndex = nullptr;
  ItlTyIndexSearchHandle keptSearch = nullptr;

  ItlTyIndexHandle newIndex() {
    ItlTyIndexHandle index = nullptr;
    itlHandleNewIndex(ctx, "ix", dir.c_str(), &index);
    itlIndexSetWorkingDirectory(index, dir.c_str());
    return index;
  }

  // The lookups of state i through `search`: r<i>'s number is its hit's,
  // that number's name is r<i>, and r<i-1> is no longer a document.
  std::string lookups(ItlTyIndexSearchHandle search, int i,
                      std::map<std::string, uint64_t> const& hits) {
    std::string name = "r" + std::to_string(i);
    ItlStDocumentId id{name.data(), static_cast<uint16_t>(name.size())};
    ItlTyDocumentNumber number = 0;
    int rc = itlDocMapIdToNumber(search, &id, &number);
    if (rc >= 8) return upfix::describe(ei, "itlDocMapIdToNumber", rc);
    auto hit = hits.find(name);
    if (hit == hits.end() || number != hit->second)
      return name + " has number " + std::to_string(number) +
             " beside its hit's";
    ItlStDocumentId back{nullptr, 0};
    rc = itlDocMapNumberToId(search, number, &back);
    if (rc >= 8) return upfix::describe(ei, "itlDocMapNumberToId", rc);
    if (std::string(back.pszDocId, back.usDocIdLength) != name)
      return "the number of " + name + " names another document";
    std::string gone = "r" + std::to_string(i - 1);
    ItlStDocumentId old{gone.data(), static_cast<uint16_t>(gone.size())};
    rc = itlDocMapIdToNumber(search, &old, &number);
    if (rc >= 8) return upfix::describe(ei, "itlDocMapIdToNumber", rc);
    if (number != 0) return "removed " + gone + " keeps its number";
    return "";
  }

  std::string once() {
    uint64_t const generation = shared->generation.load();
    bool const checking = shared->checking.load() != 0;
    int const low = shared->low.load();
    ItlTyIndexHandle index = keep ? keptIndex : newIndex();
    sprobe::Names names;
    std::map<std::string, uint64_t> hits;
    ItlTyIndexSearchHandle search = keptSearch;
    std::string failure;
    if (search == nullptr && itlHandleNewIndexSearch(index, &search) >= 8)
      failure = upfix::describe(ei, "itlHandleNewIndexSearch", 8);
    if (failure.empty())
      failure = sprobe::searchNames(index, search, ctx, ei, "common", names,
                                    &hits);
    int found = -1;
    for (int i = low; failure.empty() && i <= shared->high.load(); ++i)
      if (names == namesOf(i)) found = i;
    auto inCheck = [&] {
      return checking && shared->checking.load() != 0 &&
             shared->generation.load() == generation;
    };
    bool check = inCheck();
    if (failure.empty() && found < 0) {
      failure = std::to_string(names.size()) + " names of no state in " +
                std::to_string(low) + ".." +
                std::to_string(shared->high.load()) + ":";
      for (std::string const& n : names) failure += " " + n;
    } else if (failure.empty() && found < shared->lastState[slot]) {
      failure = "state " + std::to_string(found) + " after state " +
                std::to_string(shared->lastState[slot]);
    } else if (failure.empty() && check) {
      if (found != low) {
        failure = "state " + std::to_string(found) + " where state " +
                  std::to_string(low) + " was decided";
      } else {
        if (lookupPauseUs > 0) usleep(lookupPauseUs);
        std::string const looked = lookups(search, found, hits);
        // Lookups that outlasted the check may have met the next commit.
        check = inCheck();
        if (check) failure = looked;
      }
    }
    if (failure.empty()) shared->lastState[slot] = found;
    if (search != keptSearch) itlHandleDeleteIndexSearch(&search);
    if (!keep) itlHandleDeleteIndex(&index);
    if (check && failure.empty()) shared->checked[slot] = generation;
    return failure;
  }

  [[noreturn]] void run() {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    if (keep) {
      keptIndex = newIndex();
      itlHandleNewIndexSearch(keptIndex, &keptSearch);
    }
    while (shared->stop.load() == 0) {
      std::string failure = once();
      if (!failure.empty() && shared->failures[slot]++ == 0)
        std::snprintf(shared->firstFailure[slot],
                      sizeof shared->firstFailure[slot], "%s",
                      failure.c_str());
      ++shared->searches[slot];
      // A pause between searches: the commit lock has no queue, and
      // readers that never pause keep a commit waiting.
      usleep(2000);
    }
    if (keptSearch != nullptr) itlHandleDeleteIndexSearch(&keptSearch);
    if (keptIndex != nullptr) itlHandleDeleteIndex(&keptIndex);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
    _exit(0);
  }
};

// ---- the writer -----------------------------------------------------------------

enum class Kind { Update, Merge };

// One count over the hooks of every layer: kill before `killAt`, refuse
// `refuseAt` with EIO, or tell the parent at `tellAt` and go on.
struct WriterHook {
  int count = 0;
  int killAt = 0, refuseAt = 0, tellAt = 0;
  int tell = -1;
  Shared* shared = nullptr;
};
WriterHook gs_writer;

int onOp(char const* op, char const* path) {
  int n = ++gs_writer.count;
  size_t length = path != nullptr ? std::strlen(path) : 0;
  if (op != nullptr && std::strcmp(op, "rename") == 0 && length > 4 &&
      std::strcmp(path + length - 4, ".cmt") == 0)
    gs_writer.shared->markAt = n;
  if (n == gs_writer.killAt) raise(SIGKILL);
  if (n == gs_writer.tellAt) {
    char c = 't';
    if (write(gs_writer.tell, &c, 1) != 1) raise(SIGKILL);
  }
  return n == gs_writer.refuseAt ? 1 : 0;
}
void onBlockOp(void*, char const* what) { onOp(what, ""); }

void armWriter(bool on) {
  itlSetFileOpTestHook(on ? onOp : nullptr);
  voz_JnlSetTestHook(on ? onOp : nullptr);
  vozSetCommitTestHook(on ? onOp : nullptr);
  voz_BLKsetFileOpHook(on ? onBlockOp : nullptr, nullptr);
}

// The commit of state `from` + 1 (an update: r<from> out, r<from+1> in; a
// merge: the same names) with the hooks armed around the commit alone.
// Gives the commit's return code; the count of operations in `count`.
int writeRound(std::string const& dir, Kind kind, int from, int* count) {
  // Never deleted: a writer whose commit failed stays as it is until it
  // is killed.
  ItlTyIndexHandle index = (new upfix::IndexHandle(dir))->index;
  int rc = 0;
  if (kind == Kind::Merge) {
    ItlTyIndexMergeHandle merge = nullptr;
    rc = itlHandleNewIndexMerge(index, &merge);
    if (rc < 8) rc = itlIndexMergeProcess(merge);
    if (rc < 8) {
      armWriter(true);
      rc = itlIndexMergeCommit(merge);
      armWriter(false);
    }
    *count = gs_writer.count;
    return rc;  // the handles stay: a failed writer stays as it is
  }
  std::string const gone = "r" + std::to_string(from);
  std::string const name = "r" + std::to_string(from + 1);
  std::string text = "common text of " + name;
  rc = upfix::addDocuments(
           index, {upfix::Document(name, ItlEnDocumentFormat_Text, text)},
           "en_US", {gone},
           [] {
             armWriter(true);
           }) == ""
           ? 0
           : 8;
  armWriter(false);
  *count = gs_writer.count;
  return rc;
}

class ApiReadersCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory_, MAP_FAILED);
    shared_ = new (memory_) Shared();
  }
  void TearDown() override {
    shared_->stop = 1;
    for (pid_t pid : readers_) {
      int status = 0;
      waitpid(pid, &status, 0);
    }
    munmap(memory_, sizeof(Shared));
  }

  // A writer process: kill before `killAt`, refuse `refuseAt`, or tell
  // at `tellAt` (then killed after `delayUs`). Gives whether the commit
  // ended with 0; a writer whose commit failed stays alive and idle, its
  // handles held, and its pid is left in `alive` (else 0).
  bool writer(Kind kind, int from, int killAt, int refuseAt, int tellAt,
              long delayUs, pid_t* alive = nullptr) {
    int done[2], told[2];
    EXPECT_EQ(pipe(done), 0);
    EXPECT_EQ(pipe(told), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(done[0]);
      close(told[0]);
      gs_writer = WriterHook{};
      gs_writer.killAt = killAt;
      gs_writer.refuseAt = refuseAt;
      gs_writer.tellAt = tellAt;
      gs_writer.tell = told[1];
      gs_writer.shared = shared_;
      int count = 0;
      int rc = writeRound(dir_, kind, from, &count);
      char c = rc < 8 ? '0' : '8';
      if (write(done[1], &c, 1) != 1) _exit(5);
      if (rc >= 8) for (;;) pause();
      _exit(0);
    }
    close(done[1]);
    close(told[1]);
    char c = 0;
    if (tellAt > 0 && read(told[0], &c, 1) == 1) {
      usleep(static_cast<useconds_t>(delayUs));
      kill(pid, SIGKILL);
    }
    bool ok = read(done[0], &c, 1) == 1 && c == '0';
    close(done[0]);
    close(told[0]);
    if (c == '8' && alive != nullptr) {
      *alive = pid;
      return false;
    }
    if (c == '8') kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (alive != nullptr) *alive = 0;
    return ok;
  }

  // Every reader finishes two more searches (so one begun now).
  void readersSearch() {
    uint64_t start[kReaders];
    for (int r = 0; r < kReaders; ++r) start[r] = shared_->searches[r];
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      bool all = true;
      for (int r = 0; r < kReaders; ++r)
        all = all && shared_->searches[r] >= start[r] + 2;
      if (all) return;
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "the readers made no progress";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A check: no writer runs; every reader finishes a search begun now.
  void check() {
    shared_->high = shared_->low.load();
    shared_->checking = 1;
    uint64_t const generation = ++shared_->generation;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      bool all = true;
      for (int r = 0; r < kReaders; ++r)
        all = all && shared_->checked[r].load() >= generation;
      if (all) break;
      bool failed = false;
      for (int r = 0; r < kReaders; ++r) failed |= shared_->failures[r] > 0;
      if (failed || std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "the readers' check did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shared_->checking = 0;
  }

  void* memory_ = nullptr;
  Shared* shared_ = nullptr;
  std::vector<pid_t> readers_;
  std::string dir_;
};

TEST_F(ApiReadersCrash, EverySearchFindsOneWholeCommitAndTheLastDecided) {
  uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  upfix::ApiIndex ix;
  dir_ = ix.dir.path();
  ASSERT_EQ(upfix::addDocuments(
                ix.index,
                {upfix::Document("s0", ItlEnDocumentFormat_Text, "common a"),
                 upfix::Document("s1", ItlEnDocumentFormat_Html,
                                 "<p>common b</p>"),
                 upfix::Document("r0", ItlEnDocumentFormat_Text,
                                 "common text of r0")}),
            "");
  ix.close();
  int state = 0;

  // Counting runs: the operations of each kind's commit and the one that
  // writes the mark.
  std::map<Kind, std::pair<int, int>> counted;  // operations, mark
  for (Kind kind : {Kind::Update, Kind::Merge}) {
    int count = 0;
    gs_writer = WriterHook{};
    gs_writer.shared = shared_;
    shared_->markAt = 0;
    pid_t pid = fork();
    if (pid == 0) {
      int rc = writeRound(dir_, kind, state, &count);
      _exit(rc < 8 ? count : 255);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255);
    counted[kind] = {WEXITSTATUS(status), shared_->markAt.load()};
    ASSERT_GT(counted[kind].second, 0) << "no mark was written";
    if (kind == Kind::Update) ++state;
  }
  shared_->low = state;
  shared_->high = state;
  for (int r = 0; r < kReaders; ++r) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Reader reader{r, dir_, shared_, r < kKeptReaders};
      if (char const* pause = std::getenv("READERS_LOOKUP_PAUSE_US"))
        reader.lookupPauseUs = static_cast<useconds_t>(std::atol(pause));
      reader.run();
    }
    readers_.push_back(pid);
  }

  // The rounds: a kill before each operation, then an EIO at each, then
  // random moments; an update and a merge by turns.
  struct Round {
    int killAt, refuseAt, tellAt;
  };
  std::vector<Round> rounds;
  int const most = std::max(counted[Kind::Update].first,
                            counted[Kind::Merge].first);
  for (int k = 1; k <= most; k += kStride) rounds.push_back({k, 0, 0});
  for (int k = 1; k <= most; k += kStride) rounds.push_back({0, k, 0});
  for (int i = 0; i < kRandomKills; ++i)
    rounds.push_back(
        {0, 0, std::uniform_int_distribution<int>(1, most)(rng)});
  int decidedRounds = 0, undecidedRounds = 0;
  for (size_t n = 0; n < rounds.size(); ++n) {
    Kind const kind = n % 2 == 0 ? Kind::Update : Kind::Merge;
    Round const& r = rounds[n];
    int const operations = counted[kind].first;
    SCOPED_TRACE("round " + std::to_string(n) + " kill " +
                 std::to_string(r.killAt) + " refuse " +
                 std::to_string(r.refuseAt) + " tell " +
                 std::to_string(r.tellAt));
    int const next = kind == Kind::Update ? state + 1 : state;
    shared_->high = next;
    shared_->markAt = 0;
    auto clamp = [&](int k) { return k > operations ? 0 : k; };
    pid_t failedWriter = 0;
    bool const ended =
        writer(kind, state, clamp(r.killAt), clamp(r.refuseAt),
               clamp(r.tellAt),
               std::uniform_int_distribution<long>(0, 3000)(rng),
               &failedWriter);
    bool decided = ended;
    if (r.tellAt == 0) {
      // Killed or refused at operation `stop`: decided when the mark's
      // rename ran before it (the count of a commit's operations changes
      // as the index grows, so the writer's own count tells).
      int const stop = r.killAt != 0 ? r.killAt : r.refuseAt;
      int const markAt = shared_->markAt.load();
      decided = ended || (markAt != 0 && markAt < stop);
    } else if (!ended) {
      // Killed at a random moment: the readers search on, and finish a
      // decided commit; this process's own search then tells which it was.
      readersSearch();
      ItlTyIndexHandle index = nullptr;
      itlHandleNewIndex(ix.ctx, "ix", dir_.c_str(), &index);
      itlIndexSetWorkingDirectory(index, dir_.c_str());
      sprobe::Names names;
      ASSERT_EQ(sprobe::searchNames(index, nullptr, ix.ctx, ix.ei, "common",
                                    names),
                "");
      itlHandleDeleteIndex(&index);
      ASSERT_TRUE(names == namesOf(state) || names == namesOf(next));
      // A merge changes no name: it is taken as decided.
      decided = names == namesOf(next);
    }
    shared_->low = decided ? next : state;
    // Beside the live writer whose commit failed, if there is one.
    check();
    if (failedWriter != 0) {
      kill(failedWriter, SIGKILL);
      waitpid(failedWriter, nullptr, 0);
    }
    if (HasFailure()) break;
    if (decided) {
      ++decidedRounds;
    } else {
      ++undecidedRounds;
      // The writer runs the round again to its end.
      shared_->high = next;
      ASSERT_TRUE(writer(kind, state, 0, 0, 0, 0)) << "the restart failed";
    }
    state = next;
    shared_->low = state;
    shared_->high = state;
  }
  check();
  shared_->stop = 1;
  for (pid_t pid : readers_) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  readers_.clear();
  for (int r = 0; r < kReaders; ++r) {
    SCOPED_TRACE("reader " + std::to_string(r));
    EXPECT_EQ(shared_->failures[r].load(), 0u) << shared_->firstFailure[r];
    EXPECT_GT(shared_->searches[r].load(), 0u);
  }
  std::printf("%zu rounds (%d decided, %d run again), commits of %d and %d "
              "operations\n",
              rounds.size(), decidedRounds, undecidedRounds,
              counted[Kind::Update].first, counted[Kind::Merge].first);
}

// A search whose shared lock cannot be had (the index directory cannot be
// opened: no descriptor left, an I/O error) went on unlocked and returned
// 0, while a commit could free the block pages it read. Now it is refused
// with 16 naming the directory, and the next search runs again.
TEST(ApiReadersLock, ASearchWhoseLockCannotBeHadIsRefused) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(
                ix.index,
                {upfix::Document("s0", ItlEnDocumentFormat_Text, "common")}),
            "");
  ix.reopen();
  itlSetFileOpTestHook([](char const* operation, char const*) {
    return std::strcmp(operation, "lock") == 0 ? 1 : 0;
  });
  sprobe::Names names;
  std::string failure =
      sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "common", names);
  itlSetFileOpTestHook(nullptr);
  // The index's first read (the search handle's load), the query's name
  // lookups or its processing, whichever locks first.
  EXPECT_NE(failure.find("rc=8 reason=16"), std::string::npos) << failure;
  EXPECT_NE(failure.find(ix.dir.path()), std::string::npos)
      << failure;
  names.clear();
  ItlTyIndexSearchHandle search = nullptr;
  ASSERT_EQ(itlHandleNewIndexSearch(ix.index, &search), 0);
  EXPECT_EQ(
      sprobe::searchNames(ix.index, search, ix.ctx, ix.ei, "common", names),
      "");
  EXPECT_EQ(names, sprobe::Names{"s0"});
  itlHandleDeleteIndexSearch(&search);
}

}  // namespace
