// A full disk: an index on a small file system of its own, filled by
// updates of 1 to 200 documents, merges, copies and model adds until they
// fail for want of room.
//
// A forked child mounts a file system of 32 MB with few inodes in a mount
// namespace of its own, so that nothing stays mounted whatever becomes of
// it: a tmpfs, and an ext4 image on a loop device (where a full disk
// refuses new directories and files too). The index and its working
// directory lie there. Ballast files take the room but a little; after
// each failure the child frees some of them (bytes or inodes, in turn), so
// that the disk runs full at many points of the operations. Every failure
// must say that the disk is full: errno 28 in its context, with the reason
// of a failed write (18) or folder creation (24), or 16 for a file that
// could not be created. After each one a fresh handle finds the index at
// its last commit (count and the names a search finds), and at the end,
// with the ballast gone, the next update and merge commit and every
// committed document is found. Skipped where the test may not mount (it
// needs CAP_SYS_ADMIN; ext4 also mkfs.ext4 and a loop device).
// FULL_DISK_ROUNDS=<n> runs that many operations (CI: 60, a third in the
// sanitizer build). ApiFullDiskInjected, below, makes the disk run full
// by injection where nothing may be mounted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api_commit_crash.hpp"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_full_disk.hpp"
#include "ti_mount.hpp"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 20;
#else
constexpr int kRounds = 60;
#endif

enum class FileSystem { Tmpfs, Ext4 };

// Mounts the file system of kind `kind` at `dir` in a mount namespace of
// this process alone (its image, for ext4, at `image`). False when that
// is not permitted or possible.
bool mountSmallFileSystem(FileSystem kind, std::string const& dir,
                          std::string const& image) {
  if (!timount::ownMountNamespace()) return false;
  if (kind == FileSystem::Ext4)
    return timount::mountExt4Image(image, dir, "-b 1024 -N 600", "32M");
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=32m,nr_inodes=600") ==
         0;
}

// Files that take the room of the file system: chunks of bytes and empty
// files (inodes), given back a few at a time.
class Ballast {
 public:
  // The chunks (the first: of 1 MB) and inodes kept to the end.
  static constexpr size_t kReserve = 12;
  explicit Ballast(std::string dir) : iv_dir(std::move(dir)) {
    fs::create_directories(iv_dir);
  }
  // Fills the file system: empty files until no inode is left (96 given
  // back for the chunks), then chunks of 1 MB and of 16 KB until no byte
  // is left. The small ones are given back first.
  void fill() {
    for (int i = 0;; ++i) {
      std::string name = iv_dir + "/i" + std::to_string(i);
      int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) break;
      close(fd);
      iv_inodes.push_back(name);
    }
    for (int i = 0; i < 96 && !iv_inodes.empty(); ++i) giveInode();
    for (size_t size : {size_t{1} << 20, size_t{16384}}) {
      std::string const chunk(size, 'b');
      for (int i = 0;; ++i) {
        std::string name =
            iv_dir + "/c" + std::to_string(size) + "_" + std::to_string(i);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) break;
        bool whole = write(fd, chunk.data(), chunk.size()) ==
                     static_cast<ssize_t>(chunk.size());
        close(fd);
        // The last big chunk makes room for the small ones.
        if (!whole && size != 16384) unlink(name.c_str());
        else iv_chunks.push_back(name);
        if (!whole) break;
      }
    }
  }

  // Gives back `n` chunks of bytes, keeping the reserve.
  void giveBytes(int n) {
    for (; n > 0 && iv_chunks.size() > kReserve; --n) {
      unlink(iv_chunks.back().c_str());
      iv_chunks.pop_back();
    }
  }
  void giveInode() {
    if (iv_inodes.size() <= kReserve) return;
    unlink(iv_inodes.back().c_str());
    iv_inodes.pop_back();
  }
  // Everything given back, the reserve too: room for what the index
  // holds to be written again (a merge).
  void giveAll() { fs::remove_all(iv_dir); }
  // Nothing left to give but the reserve.
  bool spent() const {
    return iv_chunks.size() <= kReserve && iv_inodes.size() <= kReserve;
  }

 private:
  std::string iv_dir;
  std::vector<std::string> iv_chunks, iv_inodes;
};

// A document of `name` with `words` words: "common", its own name and
// words of a small vocabulary.
upfix::Document docOf(std::string const& name, int words, std::mt19937& rng) {
  std::string text = "<doc><title>common " + name + "</title><body>";
  for (int i = 0; i < words; ++i)
    text += "t" + std::to_string(rng() % 5000) + (i % 12 == 11 ? ". " : " ");
  text += "</body></doc>";
  return upfix::Document(name, ItlEnDocumentFormat_Xml, text, 1208, "xm",
                         {upfix::Attribute::number("price", words)});
}

// Whether a context names errno `error`: in the line "ERRNO variable:
// <error>", as "(<error>)" after a file's name, or as the value of the
// document maps' line "File ... failed: <error>".
bool namesErrno(std::string const& failure, int error) {
  std::string const e = std::to_string(error);
  std::istringstream in(failure);
  for (std::string line; std::getline(in, line);) {
    if (line.find("(" + e + ")") != std::string::npos) return true;
    size_t const tail = e.size() + 2;
    bool const ends = line.size() > tail &&
                      line.compare(line.size() - tail, tail, ": " + e) == 0;
    if (ends && (line.rfind("ERRNO variable", 0) == 0 ||
                 (line.rfind("File ", 0) == 0 &&
                  line.find(" failed: ") != std::string::npos)))
      return true;
  }
  return false;
}

// A failure must say the disk is full: errno 28 with the reason of a
// failed write, folder creation or file creation. "" or the fault.
std::string judgeFailure(std::string const& failure) {
  bool const reasonOk = failure.find(" rc=8 reason=18 ") != std::string::npos ||
                        failure.find(" rc=8 reason=24 ") != std::string::npos ||
                        failure.find(" rc=8 reason=16 ") != std::string::npos;
  if (reasonOk && namesErrno(failure, ENOSPC)) return "";
  return "not a full disk's failure: " + failure;
}

// What a fresh handle finds: the count and the names of "common". ""
// when it is `committed`, else the fault.
std::string checkCommitted(std::string const& base,
                           std::set<std::string> const& committed) {
  accrash::Handle h(base, "ix", base + "/ix");
  int rc = itlIndexLoad(h.index);
  if (rc != 0) return h.failure("itlIndexLoad", rc);
  uint64_t count = 0;
  rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc != 0) return h.failure("itlIndexObtainNumberOfDocuments", rc);
  sprobe::Names names;
  std::string failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  if (count != committed.size() || names != committed)
    return "the index is not its last commit: " + std::to_string(count) +
           " documents, " + std::to_string(names.size()) + " found, " +
           std::to_string(committed.size()) + " committed";
  return "";
}

// The operations on the index "ix" at `base` and what it holds committed.
struct Writer {
  std::string base;
  std::mt19937 rng;
  std::set<std::string> committed;
  int next = 0;  // the number of the next new document

  Writer(std::string b, uint32_t seed) : base(std::move(b)), rng(seed) {}

  // The kinds of operation, and one picked at random (updates most). A
  // configuration write is injected only: it writes one small file.
  enum Kind { Update, Merge, Copy, ModelAdd, Config };
  Kind pick() {
    uint32_t const p = rng() % 20;
    return p < 12 ? Update : p < 15 ? Merge : p < 18 ? Copy : ModelAdd;
  }

  // Runs an operation of `kind` (an update of `n` new documents): "" or
  // the failure; *after gets what the index then holds committed.
  std::string run(Kind kind, int n, std::set<std::string>* after,
                  std::string* what) {
    accrash::Handle h(base, "ix", base + "/ix");
    *after = committed;
    switch (kind) {
      case Update:
        *what = "update of " + std::to_string(n);
        return update(h, n, after);
      case Merge:
        *what = "merge";
        return merge(h);
      case Copy: {
        *what = "copy";
        int rc = itlIndexCopy(h.index, (base + "/target").c_str());
        std::string failure = rc != 0 ? h.failure("itlIndexCopy", rc) : "";
        // The copy, whole or not, goes (its folder stays, needing no room):
        // its room is the next operation's.
        std::error_code ec;
        for (auto const& e : fs::directory_iterator(base + "/target", ec))
          fs::remove_all(e.path(), ec);
        return failure;
      }
      case ModelAdd: {
        *what = "model add";
        std::string name = "m" + std::to_string(next++);
        int rc = itlIndexAddDocumentModel(
            h.index, name.c_str(), accrash::kModel.data(),
            static_cast<uint32_t>(accrash::kModel.size()));
        return rc != 0 ? h.failure("itlIndexAddDocumentModel", rc) : "";
      }
      case Config: {
        // The settings as they are, written again: the file is replaced.
        *what = "configuration write";
        int rc = itlConfigFileWriteAsR3File(h.index);
        return rc != 0 ? h.failure("itlConfigFileWriteAsR3File", rc) : "";
      }
    }
    return "unknown operation";
  }

  // An update of `n` new documents, two committed ones replaced and one
  // removed (the deletion lists written too).
  std::string update(accrash::Handle& h, int n, std::set<std::string>* after) {
    std::vector<upfix::Document> docs;
    std::vector<std::string> removed;
    // Three committed names, each taken once: two replaced, one removed.
    std::set<std::string> taken;
    while (committed.size() > 4 && taken.size() < 3) {
      auto it = committed.begin();
      std::advance(it, static_cast<long>(rng() % committed.size()));
      if (!taken.insert(*it).second) continue;
      if (taken.size() < 3) {
        docs.push_back(docOf(*it, 20, rng));
      } else {
        removed.push_back(*it);
        after->erase(*it);
      }
    }
    for (int i = 0; i < n; ++i) {
      std::string name = "d" + std::to_string(next++);
      docs.push_back(docOf(name, 20 + static_cast<int>(rng() % 200), rng));
      after->insert(name);
    }
    return upfix::addDocuments(h.index, docs, "en_US", removed);
  }

  static std::string merge(accrash::Handle& h) {
    ItlTyIndexMergeHandle merge = nullptr;
    int rc = itlHandleNewIndexMerge(h.index, &merge);
    if (rc == 0) rc = itlIndexMergeProcess(merge);
    if (rc == 0) rc = itlIndexMergeCommit(merge);
    // Described before the delete, which resets the error info.
    std::string failure = rc >= 8 ? h.failure("merge", rc) : "";
    itlHandleDeleteIndexMerge(&merge);
    return failure;
  }

  // The index made with `documents` documents committed. "" or the
  // failure.
  std::string make(int documents) {
    std::string failure = accrash::MakeIndex(base, base + "/template.ini");
    if (!failure.empty()) return "the index's creation: " + failure;
    std::set<std::string> after;
    std::string what;
    failure = run(Update, documents, &after, &what);
    if (!failure.empty()) return "the first update: " + failure;
    committed = after;
    return "";
  }

  // With room, the next update and merge commit, and nothing is lost.
  std::string roomAgain() {
    std::set<std::string> after;
    std::string what;
    std::string failure = run(Update, 5, &after, &what);
    if (!failure.empty()) return "the update after room was freed: " + failure;
    committed = after;
    failure = run(Merge, 0, &after, &what);
    if (!failure.empty()) return "the merge after room was freed: " + failure;
    return checkCommitted(base, committed);
  }
};

// The child: everything on the small file system at `base`. "" or the
// first fault.
std::string fillTheDisk(std::string const& base, uint32_t seed, int rounds,
                        int* failures) {
  Writer w(base, seed);
  std::string fault = w.make(20);
  if (!fault.empty()) return fault;
  Ballast ballast(base + "/ballast");
  ballast.fill();
  ballast.giveBytes(8);
  for (int round = 0; round < rounds && !ballast.spent(); ++round) {
    std::set<std::string> after;
    std::string what;
    std::string failure = w.run(w.pick(), 1 + static_cast<int>(w.rng() % 200),
                                &after, &what);
    if (failure.empty()) {
      w.committed = after;
      continue;
    }
    ++*failures;
    fault = judgeFailure(failure);
    if (fault.empty()) fault = checkCommitted(base, w.committed);
    if (!fault.empty())
      return "round " + std::to_string(round) + ", " + what + ": " + fault;
    if (round % 2 == 0) ballast.giveBytes(1 + static_cast<int>(w.rng() % 3));
    else ballast.giveInode();
  }
  ballast.giveAll();
  return w.roomAgain();
}

class ApiFullDisk : public ::testing::TestWithParam<FileSystem> {};

TEST_P(ApiFullDisk, EveryFailureSaysTheDiskIsFullAndLosesNothing) {
  TempDir dir("api_full_disk", fastTempParent());
  std::string const base = dir / "fs";
  fs::create_directories(base);
  uint32_t const seed = testSeed();
  char const* knob = std::getenv("FULL_DISK_ROUNDS");
  int const rounds = knob != nullptr ? std::atoi(knob) : kRounds;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = tichild::spawn([&]() -> std::string {
    close(fds[0]);
    if (!mountSmallFileSystem(GetParam(), base, dir / "ext4.img"))
      _exit(timount::kCannotMount);
    int failures = 0;
    std::string fault = fillTheDisk(base, seed, rounds, &failures);
    if (write(fds[1], &failures, sizeof failures) != sizeof failures)
      return "no report";
    return fault;
  });
  close(fds[1]);
  int failures = -1;
  if (read(fds[0], &failures, sizeof failures) != sizeof failures)
    failures = -1;
  close(fds[0]);
  int const code = tichild::exitCodeOf(pid);
  if (code == timount::kCannotMount) GTEST_SKIP() << "no file system of its own here";
  EXPECT_EQ(code, 0) << "the fault is on stderr";
  EXPECT_GT(failures, 0) << "the disk never ran full";
  std::printf("%d operations failed for want of room\n", failures);
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, ApiFullDisk,
    ::testing::Values(FileSystem::Tmpfs, FileSystem::Ext4),
    [](::testing::TestParamInfo<FileSystem> const& info) {
      return info.param == FileSystem::Tmpfs ? "Tmpfs" : "Ext4";
    });

// ---- A full disk injected -------------------------------------------------
// Where no file system may be mounted the disk runs full by injection
// (tests/common/ti_full_disk.hpp): from the k-th write, folder or file
// creation of an operation on, every one under the test's folder fails
// with ENOSPC. Each kind of operation (a configuration write too) on the
// same prepared index, in a forked child, for a seeded sample of k (every
// k with FULL_DISK_ALL=1):
// the failure must say the disk is full, the index stand at its last
// commit (or at the operation's, when it returned 0), and with room again
// the next update and merge commit.

// The operation of `kind` on a copy of the index prepared at `golden`,
// the disk full from the k-th write at `run` (0: never). "" or the fault;
// *writes gets the writes counted.
std::string fullFrom(Writer const& golden, Writer::Kind kind, int k,
                     std::string const& run, int* writes) {
  accrash::CopyTree(golden.base, run);
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = tichild::spawn([&]() -> std::string {
    close(fds[0]);
    alarm(60);
    Writer w = golden;
    w.base = run;
    std::set<std::string> after;
    std::string what;
    tifull::arm(k, run);
    std::string failure = w.run(kind, 40, &after, &what);
    int const counted = tifull::disarm();
    if (::write(fds[1], &counted, sizeof counted) != sizeof counted)
      return "no report";
    std::string const where = what + ", full from write " + std::to_string(k) +
                              " of " + std::to_string(counted) + ": ";
    std::string fault;
    if (!failure.empty()) fault = judgeFailure(failure);
    if (fault.empty())
      fault = checkCommitted(run, failure.empty() ? after : w.committed);
    if (fault.empty()) {
      if (failure.empty()) w.committed = after;
      fault = w.roomAgain();
    }
    return fault.empty() ? "" : where + fault;
  });
  close(fds[1]);
  *writes = 0;
  if (read(fds[0], writes, sizeof *writes) != sizeof *writes) *writes = 0;
  close(fds[0]);
  int const code = tichild::exitCodeOf(pid);
  if (code == 0) return "";
  return "full from write " + std::to_string(k) + ": the child ended with " +
         std::to_string(code) + " (its fault on stderr)";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kInjected = 4;
#else
constexpr int kInjected = 12;
#endif

class ApiFullDiskInjected : public ::testing::TestWithParam<Writer::Kind> {};

std::string kindName(Writer::Kind kind) {
  switch (kind) {
    case Writer::Update: return "Update";
    case Writer::Merge: return "Merge";
    case Writer::Copy: return "Copy";
    case Writer::ModelAdd: return "ModelAdd";
    case Writer::Config: return "Config";
  }
  return "?";
}

TEST_P(ApiFullDiskInjected, FromEachWriteOnTheDiskIsFull) {
  TempDir dir("api_full_disk", fastTempParent());
  uint32_t const seed = testSeed();
  Writer golden(dir / "g", seed);
  ASSERT_EQ(golden.make(30), "");
  if (GetParam() == Writer::Merge) {  // a second half to merge
    std::set<std::string> after;
    std::string what;
    ASSERT_EQ(golden.run(Writer::Update, 10, &after, &what), "");
    golden.committed = after;
  }
  int writes = 0;
  ASSERT_EQ(fullFrom(golden, GetParam(), 0, dir / "probe", &writes), "");
  ASSERT_GT(writes, 0);
  char const* all = std::getenv("FULL_DISK_ALL");
  bool const every = all != nullptr && std::strcmp(all, "1") == 0;
  int const stride = every ? 1 : std::max(1, writes / kInjected);
  std::mt19937 rng(seed);
  int faults = 0, tried = 0;
  for (int k = 1 + static_cast<int>(rng() % static_cast<uint32_t>(stride));
       k <= writes && faults < 5; k += stride, ++tried) {
    int counted = 0;
    std::string fault = fullFrom(golden, GetParam(), k, dir / "run", &counted);
    if (!fault.empty()) {
      ++faults;
      ADD_FAILURE() << fault;
    }
  }
  std::printf("%d writes, the disk full from %d of them\n", writes, tried);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ApiFullDiskInjected,
    ::testing::Values(Writer::Update, Writer::Merge, Writer::Copy,
                      Writer::ModelAdd, Writer::Config),
    [](::testing::TestParamInfo<Writer::Kind> const& info) {
      return kindName(info.param);
    });

}  // namespace
