// Readers beside the first commits of new indexes, each in a process of
// its own: the test process makes indexes one after another, each given
// two commits (documents with attributes), while reader processes count,
// search and ask the merge advice of each index from the moment its
// configuration is there. A commit's install moves the engine's folder in
// before the name maps beside it; a reader that judged the index on a look
// without the commit lock took an index in the middle of its first commit
// for a damaged one (103 naming the field-name map), a moment before it
// answered its documents. Every answer here must be a whole commit's: no
// failure, a count of 0, 3 or 6, a search finding as many.
//
// The window is made, not waited for: the writer starts each index's
// first commit only once every reader is at that index; the readers run
// on the writer's core, so the writer, woken by the unlock of a reader's
// count, mostly takes the core from it right there (the scheduler favours
// a task that slept); and the writer, in the window (its engine folder
// in, its field-name map not yet), lets every reader either end a round
// of calls or wait for the lock. Without the look under the lock one of
// the first few indexes fails on an idle machine, one of the 150 about
// every other run with five busy loops on each of the test's cores.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "itl_file_util.hpp"
#include "search_names.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kIndexes = 40;
#else
constexpr int kIndexes = 150;
#endif
constexpr int kReaders = 3;

std::string const kTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "MaxDocumentIDLength = 16\n[IndexV4]\nBlockMode = OFF\n";

// What the writer and the readers share.
struct Shared {
  std::atomic<int> made;            // indexes whose configuration is there
  std::atomic<int> at[kReaders];    // the index each reader reads
  std::atomic<int> committed;       // indexes given both commits
  std::atomic<int> rounds[kReaders];  // the rounds of calls each made
  std::atomic<int> failed;          // a reader's answer was wrong
  char failure[1024];
};

Shared* gs_shared = nullptr;
std::vector<pid_t> gs_readers;

// Whether process `pid` sleeps (a reader waiting for the commit lock).
bool sleeping(pid_t pid) {
  std::string const path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return true;  // ended
  char line[512] = {0};
  size_t const n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  char const* close = std::strrchr(line, ')');
  return close == nullptr || close[1] != ' ' || close[2] != 'R';
}

// The writer's hook: before the field-name map of a commit goes in, with
// the engine's folder in already, every reader either ends a round of
// calls or waits for the lock. A reader that the commit preempted after
// its count gave back the lock makes its next look now.
int holdInTheWindow(char const* op, char const* path) {
  size_t const length = std::strlen(path);
  if (std::strcmp(op, "rename") != 0 || length < 6 ||
      std::strcmp(path + length - 6, "/ix.tf") != 0)
    return 0;
  int before[kReaders];
  for (int r = 0; r < kReaders; ++r) before[r] = gs_shared->rounds[r];
  for (int r = 0; r < kReaders; ++r)
    while (gs_shared->failed == 0 && gs_shared->rounds[r] == before[r] &&
           !sleeping(gs_readers[r]))
      usleep(200);
  return 0;
}

std::vector<upfix::Document> docs(int commit) {
  std::vector<upfix::Document> out;
  for (int i = 0; i < 3; ++i) {
    upfix::Document d{"c" + std::to_string(commit) + "d" + std::to_string(i),
                      ItlEnDocumentFormat_Text, "common words"};
    upfix::Attribute a;
    a.name = "tag";
    a.text = "t" + std::to_string(i);
    d.attributes.push_back(a);
    out.push_back(d);
  }
  return out;
}

std::string dirOf(std::string const& root, int n) {
  return root + "/" + std::to_string(n);
}

void fail(Shared* shared, std::string const& what) {
  if (shared->failed.exchange(1) == 0)
    std::snprintf(shared->failure, sizeof shared->failure, "%s", what.c_str());
}

// One round of the three calls on `h`: true while the index has not shown
// its last commit yet.
bool readOnce(Shared* shared, upfix::IndexHandle& h, int n) {
  std::string const at = "index " + std::to_string(n) + ": ";
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc >= 8) {
    fail(shared, at + "the count answered " + std::to_string(rc) + " " +
                     std::to_string(itlErrorInfoGetReasonCode(h.ei)) + " " +
                     h.context());
    return false;
  }
  if (count != 0 && count != 3 && count != 6) {
    fail(shared, at + "the count answered " + std::to_string(count));
    return false;
  }
  sprobe::Names names;
  std::string const s =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!s.empty()) {
    fail(shared, at + "a search failed: " + s);
    return false;
  }
  if (names.size() != 0 && names.size() != 3 && names.size() != 6) {
    fail(shared, at + "a search found " + std::to_string(names.size()));
    return false;
  }
  bool advised = false;
  rc = itlIndexObtainMergeIsRecommended(h.index, &advised);
  if (rc >= 8) {
    fail(shared, at + "the merge advice answered " + std::to_string(rc) +
                     " " + std::to_string(itlErrorInfoGetReasonCode(h.ei)) +
                     " " + h.context());
    return false;
  }
  return count != 6 && names.size() != 6;
}

void reader(Shared* shared, std::string const& root, int me) {
  for (int n = 0; n < kIndexes && shared->failed == 0; ++n) {
    while (shared->made.load() <= n && shared->failed == 0) sched_yield();
    upfix::IndexHandle h(dirOf(root, n));
    if (h.made >= 8) {
      fail(shared, "index " + std::to_string(n) + ": no handle");
      return;
    }
    shared->at[me] = n;
    // Until the index showed its second commit, and once after the writer
    // is done with it.
    while (shared->failed == 0 && readOnce(shared, h, n) &&
           shared->committed.load() <= n)
      ++shared->rounds[me];
  }
}

TEST(ApiFirstCommitReaders, ReadersBesideNewIndexesNeverCallThemDamaged) {
  TempDir tmp{"api_first", fastTempParent()};
  std::string const root = tmp.path();
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Shared* shared = new (memory) Shared{};
  for (auto& a : shared->at) a = -1;
  // The readers on the writer's core: the writer's commit takes the core
  // from a reader that just gave back its lock.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  sched_setaffinity(0, sizeof one, &one);
  std::fflush(stdout);
  std::vector<pid_t> readers;
  for (int r = 0; r < kReaders; ++r) {
    pid_t const pid = fork();
    if (pid == 0) {
      reader(shared, root, r);
      _exit(0);
    }
    readers.push_back(pid);
  }
  gs_shared = shared;
  gs_readers = readers;
  itlSetFileOpTestHook(holdInTheWindow);
  for (int n = 0; n < kIndexes && shared->failed == 0; ++n) {
    std::string const dir = dirOf(root, n);
    fs::create_directories(dir);
    writeFile(dir + "/template.ini", kTemplate);
    {
      upfix::IndexHandle h(dir);
      if (itlIndexCreate(h.index, (dir + "/template.ini").c_str()) != 0) {
        fail(shared, "the writer's create: " + h.context());
        break;
      }
      shared->made = n + 1;
      // Every reader at this index before its first commit.
      for (auto const& a : shared->at)
        while (a.load() < n && shared->failed == 0) sched_yield();
      for (int commit = 0; commit < 2 && shared->failed == 0; ++commit) {
        std::string const f = upfix::addDocuments(h.index, docs(commit));
        if (!f.empty()) fail(shared, "the writer's commit: " + f);
      }
    }
    shared->committed = n + 1;
  }
  shared->committed = kIndexes;
  itlSetFileOpTestHook(nullptr);
  for (pid_t pid : readers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(shared->failed.load(), 0) << shared->failure;
  munmap(memory, sizeof(Shared));
}

}  // namespace
