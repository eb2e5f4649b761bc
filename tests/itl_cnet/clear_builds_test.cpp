// A thesaurus clear takes the word index's build a killed compile left
// (its folder "th!xyz" beside the dictionary, with its lock file): each of
// the removal's operations failed in turn (EIO through the engine's hook)
// fails the clear, never 0, naming the path (515 for a removal, 512 with
// the errno's text for the sync of the build's folder); the dictionary is
// none for every call afterwards, and a clear without failures takes the
// rest and leaves nothing. An entry in the build that the engine does not
// make there is never removed: the clear answers 515 naming it and the
// build, and takes the build once the entry is moved out.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "calls/voz_gtrcreate.hpp"
#include "cnet_starts.hpp"

namespace {

using cstart::Start;

// The hook's count of operations on a build ("/th!" in the path), the one
// it fails (0: none), that one's operation and path.
int g_ops = 0;
int g_failAt = 0;
std::string g_failedOp, g_failedPath;
int failTheNthBuildOperation(char const* operation, char const* path) {
  if (std::strstr(path, "/th!") == nullptr || ++g_ops != g_failAt) return 0;
  g_failedOp = operation;
  g_failedPath = path;
  return EIO;
}

CNETSTATUS clear(cstart::Place const& p) {
  CNETSTATUS st{};
  vozCNETclear(p.spec.c_str(), "th", &st);
  return st;
}

// A's dictionary beside what a compile of C killed once it had built its
// word index left.
void makeStart(cstart::Place const& p, cstart::Dictionary* old) {
  ASSERT_NO_FATAL_FAILURE(cstart::make(p, old));
  ASSERT_NE(cstart::leftOfTheDictionary(p).find("th!"), std::string::npos);
}

long builtStep() {
  long const step = cstart::compileStep("built");
  EXPECT_GE(step, 0);
  return step;
}

TEST(CnetClearBuilds, EachFailedOperationOfTheRemovalFailsTheClearNamingItsPath) {
  cstart::Dictionary const b = cstart::reference(cstart::kDefB);
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("build operation " + std::to_string(n));
    TempDir scratch{"cnet_clear_builds", fastTempParent()};
    cstart::Place const p(scratch.path(), Start::KilledAtStep, builtStep());
    cstart::Dictionary old;
    ASSERT_NO_FATAL_FAILURE(makeStart(p, &old));
    g_ops = 0;
    g_failAt = n;
    vozSetCommitTestHook(&failTheNthBuildOperation);
    CNETSTATUS st = clear(p);
    vozSetCommitTestHook(nullptr);
    if (g_ops < n) {
      EXPECT_EQ(st.retcode, 0u) << st.fname1;
      EXPECT_EQ(cstart::leftOfTheDictionary(p), "");
      break;
    }
    ++failures;
    if (g_failedOp == "fsync") {
      EXPECT_EQ(st.retcode, 512u) << g_failedPath;
      EXPECT_EQ(std::string(st.fname2), std::strerror(EIO));
    } else {
      EXPECT_EQ(st.retcode, 515u) << g_failedOp << " " << g_failedPath;
    }
    EXPECT_EQ(std::string(st.fname1), g_failedPath) << g_failedOp;
    EXPECT_EQ(cstart::judgeCleared(p, old, b, false, nullptr), "");
    st = clear(p);
    EXPECT_EQ(st.retcode, 0u) << st.fname1;
    EXPECT_EQ(cstart::leftOfTheDictionary(p), "");
  }
  // The removal of the build's entries, the sync of its folder, its owner
  // file, the folder and its lock file.
  EXPECT_GE(failures, 5);
}

TEST(CnetClearBuilds, WhatIsNotTheEnginesStaysAndFailsTheClear) {
  TempDir scratch{"cnet_clear_builds", fastTempParent()};
  cstart::Place const p(scratch.path(), Start::KilledAtStep, builtStep());
  cstart::Dictionary old;
  ASSERT_NO_FATAL_FAILURE(makeStart(p, &old));
  std::string build;
  for (auto const& e : std::filesystem::directory_iterator(p.dir))
    if (e.is_directory() && e.path().filename().string().rfind("th!", 0) == 0)
      build = e.path().string();
  ASSERT_FALSE(build.empty());
  ASSERT_TRUE(writeFile(build + "/notes.txt", "the caller's"));
  CNETSTATUS st = clear(p);
  EXPECT_EQ(st.retcode, 515u);
  EXPECT_EQ(std::string(st.fname1), build + "/notes.txt");
  EXPECT_EQ(std::string(st.fname2), build);
  EXPECT_EQ(readFile(build + "/notes.txt"), "the caller's");
  EXPECT_EQ(cstart::answers(p.spec), "543");
  ASSERT_TRUE(std::filesystem::remove(build + "/notes.txt"));
  st = clear(p);
  EXPECT_EQ(st.retcode, 0u) << st.fname1;
  EXPECT_EQ(cstart::leftOfTheDictionary(p), "");
}

}  // namespace
