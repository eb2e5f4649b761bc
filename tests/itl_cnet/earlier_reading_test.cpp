// A thesaurus dictionary an earlier release compiled, read by this library:
// that release read every space, apostrophe and hyphen beyond ASCII as a
// word of its own, and a dictionary keeps the reading it was compiled with.
// The fixture (tests/itl_cnet/data/earlier_reading: "th" from th.def, with
// terms holding U+2019, U+2018, U+00A0, U+202F, U+2010 and U+2011 and the
// same typed in ASCII) answers every lookup (itl_thesaurus.h) and every
// expansion of a search condition (vozCNETexpandSearchCond) of its tables,
// typed with those characters and without them, as that release answered.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "itl_api.h"
#include "ti_earlier_reading.hpp"
#include "ti_test_util.hpp"
#include "voz_cnet.h"

namespace {

// The fixture's dictionary copied into a fresh folder, with a context.
struct Dictionary {
  TempDir dir{"cnet_earlier_reading", fastTempParent()};
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  Dictionary() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto const& e : fs::directory_iterator(erfix::fixtureDir(), ec)) {
      std::string const name = e.path().filename().string();
      if (name == "th" || name.rfind("th.", 0) == 0)
        fs::copy(e.path(), dir / name, fs::copy_options::recursive, ec);
      if (ec) break;
    }
    if (ec) ADD_FAILURE() << "copying the fixture: " << ec.message();
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
  }
  ~Dictionary() {
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  Dictionary(Dictionary const&) = delete;
  Dictionary& operator=(Dictionary const&) = delete;
};

TEST(CnetEarlierReading, TheDictionaryIsWhole) {
  Dictionary d;
  CNETEXEC opts;
  std::memset(&opts, 0, sizeof opts);
  CNETSTATUS st;
  vozCNETverify(d.dir.path().c_str(), "th", &opts, nullptr, nullptr, &st);
  EXPECT_EQ(st.retcode, 0u) << st.errcode << " " << st.fname1;
}

TEST(CnetEarlierReading, EveryLookupAnswersAsItDid) {
  Dictionary d;
  std::vector<erfix::Recorded> const all = erfix::recorded("lookups.txt");
  ASSERT_FALSE(all.empty());
  for (erfix::Recorded const& r : all)
    EXPECT_EQ(erfix::taken(erfLookupAnswer(d.ctx, d.ei, d.dir.path().c_str(), "th",
                                           r.query.data(), r.query.size())),
              r.answer)
        << "lookup of " << erfix::escaped(r.query);
}

TEST(CnetEarlierReading, EveryExpansionAnswersAsItDid) {
  Dictionary d;
  std::vector<erfix::Recorded> const all = erfix::recorded("expansions.txt");
  ASSERT_FALSE(all.empty());
  for (erfix::Recorded const& r : all)
    EXPECT_EQ(erfix::taken(erfExpansionAnswer(d.dir.path().c_str(), "th", r.query.data(),
                                              r.query.size())),
              r.answer)
        << "expansion of " << erfix::escaped(r.query);
}

}  // namespace
