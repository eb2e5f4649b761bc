// Two indexes of one name in two folders that share one working
// directory, as two programs of one machine keep them (the temporary
// folder, a 1777 working directory, a folder of the user's own).
//
// A writer made its folder of its own ("TMP_ix.<hex>") and kept its tag in
// it a moment later: in between, a writer or destroy of the other index
// took the empty folder for a killed writer's and removed it, and the
// update answered 8/24 naming it. Tests of other programs that use
// indexes of the same names met it under load. Now a writer whose new
// folder went before its tag was in it makes another, and one whose kept
// folder is gone or moved never puts anything at that name again.
//
// The update of one index is paused before each of its operations that
// make, rename or remove a name in the working directory
// (ti_name_kills.hpp), and while it waits the other index is updated,
// merged, copied, renamed and back, cleared, moved and back, destroyed and
// made again: every call of both answers 0, and the paused update's
// documents are all there afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "every_call.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "ti_child_process.hpp"
#include "ti_name_kills.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// The two folders "a" and "b" of the indexes "ix", the places "b" is
// copied and moved to, and the working directory "work" of the mode
// given.
struct Place {
  TempDir dir{"api_work_same_name", fastTempParent()};
  std::string a = dir / "a";
  std::string b = dir / "b";
  std::string copied = dir / "copied";
  std::string moved = dir / "moved";
  std::string work = dir / "work";
  std::string templ = dir / "template.ini";
  bool made = false;

  explicit Place(mode_t mode) {
    made = writeFile(templ,
                     "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                     "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n");
    for (std::string const& folder : {a, b, copied, moved, work})
      made = made && fs::create_directory(folder);
    made = made && chmod(work.c_str(), mode) == 0;
  }
};

std::string rc(upfix::IndexHandle& h, char const* what, int answer) {
  return shfold::rcText(h.index, what, answer);
}

// Every writer of the other index "ix" in `folder`, one after another:
// "" or the first failure. It ends as it began, an index of one document.
std::string theOthersCalls(Place const& p, char const* work, int round) {
  auto handle = [&](std::string const& dir, char const* name = "ix") {
    return std::make_unique<upfix::IndexHandle>(dir, name, work);
  };
  std::string const b = p.b;
  std::vector<std::pair<char const*, std::function<std::string()>>> const
      steps = {
          {"update",
           [&] {
             return upfix::addDocuments(
                 handle(b)->index, {shfold::doc("b" + std::to_string(round))});
           }},
          {"merge", [&] { return upfix::mergeIndex(*handle(b)); }},
          {"copy",
           [&] {
             auto h = handle(b);
             return rc(*h, "copy", itlIndexCopy(h->index, p.copied.c_str()));
           }},
          {"destroy of the copy",
           [&] {
             auto h = handle(p.copied);
             return rc(*h, "destroy", itlIndexDestroy(h->index));
           }},
          {"rename",
           [&] {
             auto h = handle(b);
             return rc(*h, "rename", itlIndexRename(h->index, "iy"));
           }},
          {"rename back",
           [&] {
             auto h = handle(b, "iy");
             return rc(*h, "rename", itlIndexRename(h->index, "ix"));
           }},
          {"clear",
           [&] {
             auto h = handle(b);
             return rc(*h, "clear", itlIndexClear(h->index));
           }},
          {"move",
           [&] {
             auto h = handle(b);
             return rc(*h, "move", itlIndexMove(h->index, p.moved.c_str()));
           }},
          {"move back",
           [&] {
             auto h = handle(p.moved);
             return rc(*h, "move", itlIndexMove(h->index, b.c_str()));
           }},
          {"destroy",
           [&] {
             auto h = handle(b);
             return rc(*h, "destroy", itlIndexDestroy(h->index));
           }},
          {"create",
           [&] {
             auto h = handle(b);
             return rc(*h, "create", itlIndexCreate(h->index, p.templ.c_str()));
           }},
      };
  for (auto const& [what, run] : steps) {
    std::string const failure = run();
    if (!failure.empty()) return std::string(what) + ": " + failure;
  }
  return "";
}

TEST(ApiWorkFolderSameName, AWriterPausedAtEachOperationLosesNothingToTheOther) {
  struct Directory {
    char const* name;
    mode_t mode;
    bool temporary;  // the temporary folder (TMP), no working directory set
  } const directories[] = {
      {"the temporary folder (1777)", 01777, true},
      {"a working directory of mode 1777", 01777, false},
      {"a working directory of the user's own (0700)", 0700, false},
  };
  char const* const tmp = std::getenv("TMP");
  std::string const savedTmp = tmp != nullptr ? tmp : "";
  for (Directory const& w : directories) {
    SCOPED_TRACE(w.name);
    Place p(w.mode);
    ASSERT_TRUE(p.made);
    if (w.temporary) {
      ASSERT_EQ(setenv("TMP", p.work.c_str(), 1), 0);
    }
    char const* const work = w.temporary ? "" : p.work.c_str();
    for (std::string const& folder : {p.a, p.b}) {
      upfix::IndexHandle h(folder, "ix", work);
      ASSERT_EQ(rc(h, "create", itlIndexCreate(h.index, p.templ.c_str())), "");
    }
    ASSERT_EQ(theOthersCalls(p, work, 0), "");
    auto update = [&](int round) {
      upfix::IndexHandle h(p.a, "ix", work);
      return upfix::addDocuments(h.index,
                                 {shfold::doc("a" + std::to_string(round))});
    };
    // The operations of the update's start alone, counted.
    tichild::Text const counted = tichild::runForText([&] {
      std::vector<std::string> paths;
      tikill::arm(p.work + "/", 0, -1, nullptr, &paths);
      std::string const failure = update(0);
      tikill::disarm();
      // The start: its folder, its tag's record, its first cycle folder,
      // up to the first work file of the tag.
      size_t start = 0;
      while (start < paths.size() &&
             paths[start].find(".xid") == std::string::npos)
        ++start;
      return failure.empty() ? std::to_string(start + 1) : failure;
    });
    int const count = std::atoi(counted.text.c_str());
    ASSERT_GT(count, 0) << counted.text;
    for (int at = 1; at <= count; ++at) {
      SCOPED_TRACE("paused before operation " + std::to_string(at));
      int paused[2], resume[2];
      ASSERT_EQ(pipe(paused), 0);
      ASSERT_EQ(pipe(resume), 0);
      pid_t const pid = tichild::spawn([&] {
        close(paused[0]);
        close(resume[1]);
        tikill::arm(p.work + "/", at, paused[1], nullptr, nullptr, resume[0]);
        std::string const failure = update(at);
        tikill::disarm();
        return failure;
      });
      close(paused[1]);
      close(resume[0]);
      char c = 0;
      std::string others;
      // The update waits (or ended before the operation: nothing to wait
      // for) while the other index's writers run.
      if (read(paused[0], &c, 1) == 1) others = theOthersCalls(p, work, at);
      EXPECT_EQ(write(resume[1], "r", 1), 1);
      close(paused[0]);
      close(resume[1]);
      EXPECT_EQ(tichild::exitCodeOf(pid), 0) << "the paused update failed";
      EXPECT_EQ(others, "");
    }
    // Every document of the paused updates is there, and nothing of
    // either index is left in the working directory once both are gone.
    {
      upfix::IndexHandle h(p.a, "ix", work);
      EXPECT_EQ(evcall::spillingSearch(h),
                std::to_string(count + 1) + " found");
    }
    for (std::string const& folder : {p.a, p.b}) {
      upfix::IndexHandle h(folder, "ix", work);
      EXPECT_EQ(rc(h, "destroy", itlIndexDestroy(h.index)), "");
    }
    std::string left;
    for (auto const& entry : fs::directory_iterator(p.work))
      left += " " + entry.path().filename().string();
    EXPECT_EQ(left, "");
    if (savedTmp.empty()) unsetenv("TMP");
    else setenv("TMP", savedTmp.c_str(), 1);
  }
}

// The words itlRandomWord gives while the test fixes them: the taken one
// first, then new ones.
uint64_t gs_word = 0;
uint64_t fixedWord() { return gs_word++; }

// The name a writer draws for its folder of its own is another live
// writer's folder (another index of the name, of the same user): it is
// never taken, whoever made it, and the writer works in a new one. A
// writer that used a taken name (made without O_EXCL's refusal, or taken
// for its own after the refusal) would put its work beside the other's.
TEST(ApiWorkFolderSameName, AWriterNeverWorksInTheTakenFolderItsNameDrew) {
  Place p(01777);
  ASSERT_TRUE(p.made);
  char const* const work = p.work.c_str();
  for (std::string const& folder : {p.a, p.b}) {
    upfix::IndexHandle h(folder, "ix", work);
    ASSERT_EQ(rc(h, "create", itlIndexCreate(h.index, p.templ.c_str())), "");
  }
  // The other index's writer, live in its folder of its own.
  upfix::IndexHandle other(p.b, "ix", work);
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(other.index, &update), 0);
  ItlTyDocumentIDHandle id = nullptr;
  ASSERT_EQ(itlHandleNewDocumentID(other.index, &id), 0);
  ASSERT_EQ(itlDocumentIDSetName(id, "b", 1), 0);
  ItlTyCCSID ccsid = 1208;
  ASSERT_EQ(itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                   nullptr, "common b", 8, &ccsid, "en_US"),
            0)
      << other.context();
  auto folderOf = [](ItlTyIndexHandle index) {
    std::string folder = itlIndexGetWorkingDirectory(index);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
  };
  std::string const theirs = folderOf(other.index);
  std::string const prefix = p.work + "/TMP_ix.";
  ASSERT_EQ(theirs.rfind(prefix, 0), 0u) << theirs;
  gs_word = std::stoull(theirs.substr(prefix.size()), nullptr, 16);
  uint64_t const next = gs_word + 1;
  // This index's writer draws that name first.
  upfix::IndexHandle mine(p.a, "ix", work);
  itlSetRandomWordTestHook(fixedWord);
  std::string const answer =
      upfix::addDocuments(mine.index, {shfold::doc("a")});
  std::string const used = folderOf(mine.index);
  itlSetRandomWordTestHook(nullptr);
  EXPECT_EQ(answer, "");
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(next));
  EXPECT_EQ(used, prefix + digits) << "not the next name drawn";
  // The other writer's work is whole: it commits.
  EXPECT_EQ(itlIndexUpdateProcess(update), 0) << other.context();
  EXPECT_EQ(itlIndexUpdateCommit(update), 0) << other.context();
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  for (std::string const& folder : {p.a, p.b}) {
    upfix::IndexHandle h(folder, "ix", work);
    EXPECT_EQ(evcall::spillingSearch(h), "1 found") << folder;
  }
}

}  // namespace
