// A look at a dictionary's commit mark that fails (tests/common/ti_look_faults.hpp
// makes it fail): a compile stopped after its mark leaves the commit
// decided, and a call that cannot look at the mark must say so (510
// naming the mark), never take the dictionary for unmarked and answer
// from the old set. Once the look works again, the commit is finished.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cnet_base.hpp"
#include "cnet_dict_util.hpp"
#include "ti_look_faults.hpp"

namespace {

char const* const kDefA = ":WORDS:SYNONYM\ncar\nauto\n";
char const* const kDefB = ":WORDS:SYNONYM\ncar\nmotorcar\n";

// The synonyms of "car", or "<retcode> <file>" when the lookup fails.
std::string synonymsOfCar(std::string const& dir) {
  cdict::Lookup lk;
  std::vector<cdict::Found> got;
  CNETSTATUS st = lk.run(dir, "th", "car", &got);
  if (st.retcode != 0) return std::to_string(st.retcode) + " " + st.fname1;
  std::string out;
  for (cdict::Found const& f : got) out += ::testing::PrintToString(f) + ";";
  return out;
}

// Stops a compile just after its mark is on the disk (its next step takes
// the access lock and removes ".lk3").
int stopAfterTheMark(char const* operation, char const*) {
  if (std::strcmp(operation, "lock-remove") == 0) _exit(0);
  return 0;
}

// Dictionary "th" in `dir` compiled from kDefA, then a compile of kDefB
// stopped just after its mark; *a and *b the synonyms of "car" each set
// gives.
void stopACompileAfterItsMark(std::string const& dir, std::string* a,
                              std::string* b) {
  *b = [] {
    TempDir ref{"cnet_mark_look_b", fastTempParent()};
    EXPECT_EQ(cdict::compile(ref.path(), "th", kDefB).retcode, 0u);
    return synonymsOfCar(ref.path());
  }();
  ASSERT_EQ(cdict::compile(dir, "th", kDefA).retcode, 0u);
  *a = synonymsOfCar(dir);
  ASSERT_NE(*a, *b);
  std::fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    cnetSetTestHooks(&stopAfterTheMark, nullptr);
    cdict::compile(dir, "th", kDefB);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(access((dir + "/th.lkc").c_str(), F_OK), 0);
}

TEST(CnetMarkLook, AFailedLookAtTheMarkIsAnErrorNamingIt) {
  TempDir scratch{"cnet_mark_look", fastTempParent()};
  std::string const dir = scratch.path();
  std::string a, b;
  ASSERT_NO_FATAL_FAILURE(stopACompileAfterItsMark(dir, &a, &b));
  std::string const mark = dir + "/th.lkc";
  for (int error : {EACCES, EIO, ENOMEM}) {
    tilook::arm(1, error, "/th.lkc");
    std::string const found = synonymsOfCar(dir);
    tilook::disarm();
    EXPECT_EQ(found, "510 " + mark) << "errno " << error;
    EXPECT_EQ(access(mark.c_str(), F_OK), 0);
  }
  tilook::arm(1, EIO, "/th.lkc");
  CNETSTATUS st = cdict::compile(dir, "th", kDefA);
  tilook::disarm();
  EXPECT_EQ(st.retcode, 510u);
  EXPECT_EQ(st.fname1, mark);
  // The commit the mark decided is finished by the next call.
  EXPECT_EQ(synonymsOfCar(dir), b);
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
}

// The call that finishes the commit looks at each file of set 1 before
// it renames it over set 0: a look that fails is 510 naming the file and
// leaves the mark for the next call (once: the file taken for one already
// renamed, the mark removed over a mix of both sets).
TEST(CnetMarkLook, AFailedLookAtAFileOfTheDecidedSetStopsTheFinish) {
  TempDir scratch{"cnet_mark_look", fastTempParent()};
  std::string const dir = scratch.path();
  std::string a, b;
  ASSERT_NO_FATAL_FAILURE(stopACompileAfterItsMark(dir, &a, &b));
  std::string const file = dir + "/th.g1f";
  tilook::arm(1, EIO, "/th.g1f");
  std::string const found = synonymsOfCar(dir);
  tilook::disarm();
  EXPECT_EQ(found, "510 " + file);
  EXPECT_EQ(access((dir + "/th.lkc").c_str(), F_OK), 0);
  EXPECT_EQ(synonymsOfCar(dir), b);
}

}  // namespace
