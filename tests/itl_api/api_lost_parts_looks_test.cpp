// A look at a file of a sound index that fails during a count or a search
// (an I/O error, a permission refused: through the interposer of
// ti_look_faults.hpp, each look at or below the engine's folder in turn,
// every fourth one with the permission): the call answers whole, or fails
// with reason 16 or 17 (a read) naming the errno. Never
// 103 (a failed look taken for a lost part, "the file is missing"), never
// an answer from part of the index (a failed look taken for a part the
// index does not have). The checks that hold each part of the index
// against the others look at more files than the calls read: every one of
// those looks is among them. (The copy, rename and move, which run the
// same checks, meet failing looks in ApiLookFaults.)
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_look_faults.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

enum class Call { Count, Search };

char const* nameOf(Call c) { return c == Call::Count ? "the count" : "a search"; }

// The live documents: d0 to d19 but d3.
sprobe::Names live() {
  sprobe::Names names;
  for (int i = 0; i < 20; ++i)
    if (i != 3) names.insert("d" + std::to_string(i));
  return names;
}

// "" when the index in `dir` answers whole (count and search), else why.
std::string whole(std::string const& dir) {
  upfix::IndexHandle h(dir);
  uint64_t count = 0;
  if (itlIndexObtainNumberOfDocuments(h.index, &count) != 0)
    return upfix::describe(h.ei, "the count", 8);
  sprobe::Names names;
  std::string const failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  if (count != live().size() || names != live())
    return "counted " + std::to_string(count) + ", found " +
           std::to_string(names.size());
  return "";
}

// `call` on the index in `dir`, in a forked child whose `failAt`-th look
// at or below its engine folder fails with `error` (0: none fails):
// "<looks> 0" and what it found short of whole, or "<looks> " and the
// failure.
std::string callWithFailingLook(std::string const& dir, Call call, int failAt,
                                int error) {
  tichild::Text const t = tichild::runForText([&] {
    upfix::IndexHandle h(dir);
    tilook::armWithin(failAt, error, dir + "/ix");
    std::string answer;
    uint64_t count = 0;
    sprobe::Names names;
    int rc = 0;
    switch (call) {
      case Call::Count:
        rc = itlIndexObtainNumberOfDocuments(h.index, &count);
        if (rc < 8 && count != live().size())
          answer = " counted " + std::to_string(count);
        break;
      case Call::Search:
        answer = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common",
                                     names);
        rc = answer.empty() ? 0 : 8;
        if (rc < 8 && names != live())
          answer = " found " + std::to_string(names.size());
        break;
    }
    int const looks = tilook::disarm();
    if (rc >= 8 && call == Call::Count)
      answer = upfix::describe(h.ei, nameOf(call), rc);
    return std::to_string(looks) + (rc < 8 ? " 0" : " ") + answer;
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0)
    return "the child died (status " + std::to_string(t.status) + "): " + t.text;
  return t.text;
}

TEST(ApiLostPartsLooks, AFailedLookIsNoLostPartAndNoAnswerFromPart) {
  TempDir tmp{"api_lost_looks", fastTempParent()};
  std::string const dir = tmp / "d";
  fs::create_directories(dir);
  writeFile(dir + "/template.ini",
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "MaxDocumentIDLength = 16\n[IndexV4]\nBlockMode = OFF\n");
  {
    // Two commits of documents with attributes, the second removing one:
    // both halves of the text and item indexes, their X-indexes, their
    // lists of removed documents and every name map.
    upfix::IndexHandle h(dir);
    ASSERT_EQ(itlIndexCreate(h.index, (dir + "/template.ini").c_str()), 0);
    for (int commit = 0; commit < 2; ++commit) {
      std::vector<upfix::Document> ten;
      for (int i = commit * 10; i < commit * 10 + 10; ++i) {
        std::string const name = "d" + std::to_string(i);
        ten.push_back({name, ItlEnDocumentFormat_Text, "common w" + name});
        ten.back().attributes = {upfix::Attribute::string("tag", name),
                                 upfix::Attribute::number("size", i)};
      }
      ASSERT_EQ(upfix::addDocuments(h.index, ten, "en_US",
                                    commit == 0 ? std::vector<std::string>{}
                                                : std::vector<std::string>{"d3"}),
                "");
    }
  }
  ASSERT_EQ(whole(dir), "");
#if defined(__SANITIZE_ADDRESS__)
  int const stride = 4;
#else
  int const stride = 1;
#endif
  int const permissionStride = 4 * stride;
  int refused = 0, absorbed = 0;
  for (Call const call : {Call::Count, Call::Search}) {
    std::string const all = callWithFailingLook(dir, call, 0, 0);
    ASSERT_EQ(all.substr(all.find(' ')), " 0") << nameOf(call);
    int const looks = std::stoi(all);
    ASSERT_GT(looks, 0);
    for (int const error : {EIO, EACCES}) {
      for (int k = 1; k <= looks; ++k) {
        int const every = error == EIO ? stride : permissionStride;
        if (k % every != 0 && k != 1 && k != looks) continue;
        std::string const what = std::string(nameOf(call)) + ", look " +
                                 std::to_string(k) + " of " +
                                 std::to_string(looks) + " failing with " +
                                 std::to_string(error);
        std::string const got = callWithFailingLook(dir, call, k, error);
        std::string const answer = got.substr(got.find(' ') + 1);
        if (answer == "0") {
          ++absorbed;
          continue;
        }
        ++refused;
        EXPECT_TRUE(answer.find("reason=16 ") != std::string::npos ||
                    answer.find("reason=17 ") != std::string::npos)
            << what << ": " << answer;
        EXPECT_EQ(answer.find("missing"), std::string::npos)
            << what << ": " << answer;
      }
    }
  }
  EXPECT_GT(refused, 0);
  std::printf("%d failed looks refused, %d absorbed\n", refused, absorbed);
  EXPECT_EQ(whole(dir), "");
}

}  // namespace
