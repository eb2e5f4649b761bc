// What a caller puts where the index keeps a part of one of its files (a
// folder, a link to nothing at the position file's first part) is no part
// of the index: the count, which looks at each set's position data beside
// its key file, refuses the index naming that entry as not the index's
// (101), never as damage (103, the file "missing") nor as a file that
// cannot be read (16). Once the index's own part is back it counts again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "itl_api.h"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

struct Planted {
  char const* what;
  char const* part;  // below the folder of the index
  bool folder;       // else a link to nothing
};

constexpr Planted kPlanted[] = {
    {"a folder", "ix/Fullmain/voz.POS/0000", true},
    {"a link to nothing", "ix/Fullmain/voz.POS/0000", false},
};

// "<n>", or "rc/reason: context".
std::string countOf(std::string const& dir) {
  upfix::IndexHandle h(dir);
  if (h.made >= 8) return "no handle: " + h.context();
  uint64_t n = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &n);
  if (rc < 8) return std::to_string(n);
  return std::to_string(rc) + "/" +
         std::to_string(itlErrorInfoGetReasonCode(h.ei)) + ": " + h.context();
}

TEST(ApiForeignParts, AnEntryAtAPartsNameIsNotTheIndexs) {
  TempDir tmp{"api_foreign_parts", fastTempParent()};
  std::string const dir = tmp.path();
  writeFile(dir + "/template.ini",
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "[IndexV4]\nBlockMode = OFF\n");
  {
    upfix::IndexHandle h(dir);
    ASSERT_EQ(itlIndexCreate(h.index, (dir + "/template.ini").c_str()), 0);
    ASSERT_EQ(upfix::addDocuments(
                  h.index, {{"d1", ItlEnDocumentFormat_Text, "alpha beta"},
                            {"d2", ItlEnDocumentFormat_Text, "gamma alpha"}}),
              "");
  }
  ASSERT_EQ(countOf(dir), "2");
  for (Planted const& p : kPlanted) {
    std::string const what = std::string(p.what) + " at " + p.part;
    fs::path const part = fs::path(dir) / p.part;
    fs::path const saved = fs::path(dir) / "saved";
    ASSERT_TRUE(fs::is_regular_file(part)) << what;
    fs::rename(part, saved);
    if (p.folder)
      fs::create_directory(part);
    else
      fs::create_symlink(fs::path(dir) / "nothing", part);
    std::string const answer = countOf(dir);
    EXPECT_EQ(answer.rfind("8/101: ", 0), 0u) << what << ": " << answer;
    EXPECT_NE(answer.find("Fullmain/voz.POS/0000"), std::string::npos)
        << what << ": " << answer;
    EXPECT_TRUE(p.folder ? fs::is_directory(part) : fs::is_symlink(part))
        << what << ": not left as it was";
    fs::remove(part);
    fs::rename(saved, part);
    EXPECT_EQ(countOf(dir), "2") << what << ", once the part is back";
  }
}

}  // namespace
