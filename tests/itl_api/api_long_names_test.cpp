// Index names up to the longest the create takes, in a process whose pid
// and count of index objects have grown as far as they go. The names of
// a writer's work ("<name>-<pid>-<n>-<16 hex>.<suffix>") and the folder
// of its own beside "TMP_<name>" ("TMP_<name>.<16 hex>") passed one
// file-name component (255 bytes) from names of about 227 bytes (less
// with longer pids): the create answered 0, then every update, search and
// destroy answered 8/16 (errno 36), the destroy left its mark and four
// files, and the name was stuck. Now the work names carry the name cut
// to fit, and a name past the limit is refused plainly, naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "every_call.hpp"
#include "itl_api.h"
#include "itl_index.hpp"
#include "itl_index_location.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// The entries below `folder`: how many, and the first of them ("" when
// none).
std::string entriesBelow(std::string const& folder) {
  std::string first;
  int count = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (count++ == 0) first = it->path().lexically_relative(folder).string();
  return count == 0 ? "" : std::to_string(count) + " entries, " + first;
}

// Every call on an index of each name length around the limits (the
// work tag's cut, the own folder's, the longest name), with the working
// directory a folder only the process writes in ("TMP_<name>" made
// there), one everybody writes in (1777: a folder of the writer's own),
// and the temporary folder: each answers 0 with the widest work tags,
// and nothing of the name is left in the index's folder or the working
// directory. One byte past the longest, the handle is refused with 8/105,
// naming the limit, and nothing is made.
TEST(ApiLongNames, EveryNameTheCreateTakesWorksThroughEveryCall) {
  TempDir dir("api_long_names", fastTempParent());
  std::string const templ = dir / "template.ini";
  ASSERT_TRUE(writeFile(templ,
                        "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                        "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n"));
  struct Work {
    char const* name;
    mode_t mode;  // 0: the temporary folder
  } const works[] = {{"a folder of its own", 0755},
                     {"a folder everybody writes in", 01777},
                     {"the temporary folder", 0}};
  for (size_t length : {size_t{212}, size_t{213}, size_t{234}, size_t{235},
                        size_t{240}}) {
    for (Work const& w : works) {
      SCOPED_TRACE(std::to_string(length) + " bytes, " + w.name);
      std::string const cell = dir / ("c" + std::to_string(length) + "-" +
                                      std::to_string(w.mode));
      evcall::Setting s;
      s.index = cell + "/ix";
      s.away = cell + "/away";
      s.templ = templ;
      std::string const work = cell + "/work";
      s.work = w.mode == 0 ? "" : work;
      s.name = std::string(length - 1, 'n') + "a";
      s.renamed = std::string(length - 1, 'n') + "b";
      ASSERT_TRUE(fs::create_directories(s.index) &&
                  fs::create_directories(s.away) &&
                  fs::create_directories(work));
      ASSERT_EQ(chmod(work.c_str(), w.mode == 0 ? 01777 : w.mode), 0);
      tichild::Text const answer = tichild::runForText([&]() -> std::string {
        if (w.mode == 0 && setenv("TMP", work.c_str(), 1) != 0) return "no TMP";
        itlSetWidestWorkTagsForTests(true);
        return evcall::everyCall(s);
      });
      EXPECT_EQ(answer.status, 0);
      EXPECT_EQ(answer.text, "");
      EXPECT_EQ(entriesBelow(s.index), "");
      EXPECT_EQ(entriesBelow(s.away), "");
      EXPECT_EQ(entriesBelow(work), "");
    }
  }
  std::string const tooLong(ItlClIndex::MAX_NAME_LENGTH + 1, 'n');
  TempDir empty("api_long_names_refused", fastTempParent());
  upfix::IndexHandle h(empty.path(), tooLong.c_str());
  EXPECT_EQ(h.made, 8);
  std::string const context = h.context();
  EXPECT_NE(context.find("1 to 240 bytes"), std::string::npos) << context;
  EXPECT_NE(context.find("; this one has 241 bytes"), std::string::npos)
      << context;
  EXPECT_EQ(entriesBelow(empty.path()), "");
}

}  // namespace
