// Failures name what failed, not a clean-up or a second attempt after
// it: an update in an index folder the process may read but not write is
// refused for that folder (3), not for the writer lock's file it cannot
// make (16 with EACCES, once the ENOENT of the read-only open tried next),
// and an administration whose mark cannot be written names the failed
// write's errno, not the ENOENT of removing its temporary file. Nothing
// changes in either case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "itl_api.h"
#include "itl_file_util.hpp"
#include "search_probe.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::string const kTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";

// An index "ix" of three documents at <dir>/d.
struct Fixture {
  TempDir dir;
  std::string d = dir / "d";
  std::string templ = dir / "template.ini";
  explicit Fixture(std::string const& parent)
      : dir("api_failure_errno", parent) {
    fs::create_directories(d);
    writeFile(templ, kTemplate);
  }
  std::string make() {
    upfix::IndexHandle h(d);
    int rc = itlIndexCreate(h.index, templ.c_str());
    if (rc != 0) return upfix::describe(h.ei, "itlIndexCreate", rc);
    return upfix::addDocuments(
        h.index, {{"a", ItlEnDocumentFormat_Text, "common alpha"},
                  {"b", ItlEnDocumentFormat_Text, "common beta"},
                  {"c", ItlEnDocumentFormat_Text, "common gamma"}});
  }
  // "" when a fresh handle finds the three documents by their word.
  std::string whole() const {
    upfix::IndexHandle h(d);
    sprobe::Names names;
    std::string failure =
        sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
    if (!failure.empty()) return failure;
    return names == sprobe::Names{"a", "b", "c"}
               ? ""
               : std::to_string(names.size()) + " documents found";
  }
};

// The index folder may be read but not written (mode 0555; as root the
// child runs as "nobody" over a folder and files of root's): the update
// is refused with 3 naming the folder and its mode.
TEST(ApiFailureErrno, AnUpdateInAFolderItMayNotWriteNamesTheFolder) {
  Fixture f(systemTempDir());
  ASSERT_EQ(f.make(), "");
  fs::create_directories(f.dir / "work");
  // Every file readable by all, every folder open to all, but the index
  // folder.
  for (auto const& e : fs::recursive_directory_iterator(f.dir.path())) {
    fs::perms const p = e.is_directory()
                            ? fs::perms::all
                            : fs::perms::all & ~fs::perms::others_write;
    fs::permissions(e.path(), p, fs::perm_options::replace);
  }
  ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(f.d.c_str(), 0555), 0);
  // The child's judgement; a fault goes to its standard error.
  pid_t child = tichild::spawn([&]() -> std::string {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      return "cannot run as another user";
    upfix::IndexHandle h(f.d);
    itlIndexSetWorkingDirectory(h.index, (f.dir / "work").c_str());
    std::string const failure = upfix::addDocuments(
        h.index, {{"d", ItlEnDocumentFormat_Text, "common delta"}});
    if (failure.find(" rc=8 reason=3 ") == std::string::npos ||
        failure.find("Directory: " + f.d + "/\n") == std::string::npos ||
        failure.find("mode 0555") == std::string::npos)
      return "not 3 naming the folder and its mode: " + failure;
    return "";
  });
  int const code = tichild::exitCodeOf(child);
  chmod(f.d.c_str(), 0755);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.whole(), "");
}

// Refuses the first file operation `op` on a path that ends with `suffix`
// (the test hook sets EIO).
std::string g_op, g_suffix;
int g_refused = 0;
int refuseFirst(char const* op, char const* path) {
  std::string const p = path != nullptr ? path : "";
  bool const match = g_op == op && p.size() >= g_suffix.size() &&
                     p.compare(p.size() - g_suffix.size(), g_suffix.size(),
                               g_suffix) == 0;
  return match && ++g_refused == 1 ? 1 : 0;
}

// A copy whose mark cannot be written fails with 18 naming the mark and
// errno 5; the target holds nothing of the index, the source is whole.
TEST(ApiFailureErrno, AMarkThatCannotBeWrittenNamesItsErrno) {
  Fixture f(fastTempParent());
  ASSERT_EQ(f.make(), "");
  std::string const target = f.dir / "target";
  fs::create_directories(target);
  upfix::IndexHandle h(f.d);
  g_op = "write";
  g_suffix = "/target/ix.#ad~";
  g_refused = 0;
  itlSetFileOpTestHook(refuseFirst);
  int const rc = itlIndexCopy(h.index, target.c_str());
  itlSetFileOpTestHook(nullptr);
  EXPECT_GE(g_refused, 1);
  EXPECT_EQ(rc, 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), 18);
  std::string const context = h.context();
  EXPECT_NE(context.find("/target/ix.#ad (5)"), std::string::npos) << context;
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_EQ(f.whole(), "");
}

}  // namespace
