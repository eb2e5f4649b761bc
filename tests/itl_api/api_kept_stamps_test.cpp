// A kept search handle beside another process's commits on a file system
// whose times are whole seconds (ext4 with 128-byte inodes, mounted in a
// mount namespace of a forked child; skipped where that is not possible).
//
// A kept search handle leaves a half's files open between searches and
// takes them up again while the index directory shows the stamp of its
// last full check (voz_dirpin.hpp): two commits within one second leave
// that directory one stamp there, so a stamp may be trusted only once its
// second is well past. Trusted 50 ms after its time, the stamp a search
// took just after one commit still stood after a second commit of the
// same second, and the kept handle searched the half the second commit
// had replaced: the new documents were not found.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "itl_api.h"
#include "ti_child_process.hpp"
#include "ti_mount.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

// The times of the folder `path` (0 when it cannot be looked at).
struct Stamp {
  timespec modified{}, changed{};
  bool operator==(Stamp const& o) const {
    return modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};
Stamp stampOf(std::string const& path) {
  struct stat st;
  Stamp s;
  if (stat(path.c_str(), &st) == 0) {
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
  }
  return s;
}

// Commits the document `name` (holding the word `name`) to the index "ix"
// of `base` in another process: "" or the failure.
std::string commitElsewhere(std::string const& base, std::string const& name) {
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&] {
    upfix::IndexHandle h(base);
    return "!" + upfix::addDocuments(
                     h.index, {upfix::Document(name, ItlEnDocumentFormat_Text,
                                               name + " common")});
  });
  if (!WIFEXITED(t.status) || t.text.empty())
    return "the writer ended with status " + std::to_string(t.status);
  return t.text.substr(1);
}

// Waits until the clock stands 60 ms into a second: a start from which
// two commits and the searches between them usually end within the same
// second (which makes the test show the fault; its outcome never depends
// on it).
void waitIntoASecond() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long const into = now.tv_nsec / 1000000;
  if (into >= 60 && into < 200) return;
  long const wait = into < 60 ? 60 - into : 1060 - into;
  usleep(static_cast<useconds_t>(wait) * 1000);
}

// The names the kept query finds, one line (its engine search handle,
// which the query keeps between its searches, keeps the half's files).
std::string keptFinds(upfix::IndexHandle& reader, ItlTyQueryHandle kept) {
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  std::set<std::string> names;
  int rc = itlHandleNewQueryResult(&result, reader.ctx);
  if (rc < 8) rc = itlQueryProcess(kept, result, &list);
  if (rc < 8) rc = itlHandleNewDocumentID(reader.index, &id);
  std::string failure =
      rc < 8 ? "" : upfix::describe(reader.ei, "the kept query", rc);
  if (failure.empty() && list != nullptr) {
    ItlTyIteratorHandle it = nullptr;
    itlHandleNewIterator(list, &it);
    for (bool ok = itlListIteratorIsValid(it); ok && failure.empty();
         ok = itlListIteratorSetToNext(it, 1)) {
      char const* name = nullptr;
      uint32_t length = 0;
      if (itlQueryResultElementObtainData(it, id, nullptr, nullptr,
                                          nullptr) >= 8 ||
          itlDocumentIDObtainName(id, &name, &length) >= 8)
        failure = "a hit without its name";
      else
        names.insert(std::string(name, length));
    }
    itlHandleDeleteIterator(&it);
  }
  if (list != nullptr) itlHandleDeleteList(&list);
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  itlHandleDeleteQueryResult(&result);
  if (!failure.empty()) return failure;
  std::string all;
  for (std::string const& n : names) all += n + " ";
  return all;
}

// The test's body in the child, on the folder `base` of whole seconds.
std::string keptSearchAcrossCommits(std::string const& base) {
  writeFile(base + "/template.ini",
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "[IndexV4]\nBlockMode = OFF\n");
  {
    upfix::IndexHandle h(base);
    if (itlIndexCreate(h.index, (base + "/template.ini").c_str()) >= 8)
      return "cannot create the index";
  }
  std::string failure = commitElsewhere(base, "start");
  if (!failure.empty()) return failure;
  upfix::IndexHandle reader(base);
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyQueryHandle kept = nullptr;
  ItlTySearchStringHandle word = nullptr;
  ItlTySearchTermHandle term = nullptr;
  if (itlHandleNewIndexSearch(reader.index, &search) >= 8 ||
      itlHandleNewQuery(search, "en_US", 1208, &kept) >= 8 ||
      itlHandleNewSearchString("common", 6, &word, reader.ctx) >= 8 ||
      itlHandleNewSearchTerm(word, &term, reader.ctx) >= 8 ||
      itlQueryAddSearchTerm(kept, term) >= 8)
    return "no query";
  // Its half is kept from the second search on.
  std::set<std::string> committed = {"start"};
  auto expected = [&committed] {
    std::string all;
    for (std::string const& n : committed) all += n + " ";
    return all;
  };
  for (int i = 0; i < 2 && failure.empty(); ++i)
    if (keptFinds(reader, kept) != expected()) failure = "no start";
  std::string const engine = base + "/ix";
  int sameSecond = 0, attempts = 0;
  for (; attempts < 6 && sameSecond < 2 && failure.empty(); ++attempts) {
    std::string const first = "first" + std::to_string(attempts);
    std::string const second = "second" + std::to_string(attempts);
    waitIntoASecond();
    failure = commitElsewhere(base, first);
    Stamp const afterFirst = stampOf(engine);
    // The first search opens the new half, the second checks it in full
    // and takes the stamp of the index directory.
    committed.insert(first);
    for (int i = 0; i < 2 && failure.empty(); ++i) {
      std::string const found = keptFinds(reader, kept);
      if (found != expected()) failure = "the kept query finds " + found;
    }
    if (failure.empty()) failure = commitElsewhere(base, second);
    if (!failure.empty()) break;
    bool const oneSecond = stampOf(engine) == afterFirst;
    if (oneSecond) ++sameSecond;
    committed.insert(second);
    std::string const found = keptFinds(reader, kept);
    if (found != expected())
      failure = "the kept query finds " + found + "after " + second +
                (oneSecond ? ", committed within the second of " + first
                           : "");
  }
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&word);
  itlHandleDeleteQuery(&kept);
  itlHandleDeleteIndexSearch(&search);
  std::printf("%d attempts, %d with both commits in one second\n", attempts,
              sameSecond);
  std::fflush(stdout);
  return failure;
}

TEST(ApiKeptStamps, AKeptSearchFindsACommitOfTheSecondItLastLooked) {
  TempDir dir("api_kept_stamps", fastTempParent());
  std::string const base = dir / "fs";
  std::filesystem::create_directories(base);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const pid = tichild::spawn([&]() -> std::string {
    if (!timount::ownMountNamespace() ||
        !timount::mountExt4Image(dir / "ext4.img", base, "-I 128 -N 4096",
                                 "64M"))
      _exit(timount::kCannotMount);
    return keptSearchAcrossCommits(base);
  });
  int const code = tichild::exitCodeOf(pid);
  if (code == timount::kCannotMount)
    GTEST_SKIP() << "no file system of whole seconds here";
  EXPECT_EQ(code, 0) << "the failure is on stderr";
}

}  // namespace
