// Thesaurus dictionaries the later earlier releases compiled, read by this
// library: every lookup, expansion and dump answers as the release that
// compiled the dictionary answered it. The fixtures (data/<reading>, made
// by tools/make_earlier_reading_fixture.sh) hold the dictionaries "th"
// (UTF-8) and "tw" (windows-1252) and each release's answers:
//   - typed_first_reading: compiled by commit a329a6c, which read no-break
//     spaces, U+2019 and the hyphens as typed and recorded no reading
//     (head byte 41 is 0, as in a dictionary of the release before it,
//     whose own fixture data/earlier_reading replays);
//   - typed_reading: compiled by commit aaf9c5f, the first release that
//     recorded its reading (1, the typed reading).
// Each is replayed as made, with its word index built again by the
// recovery of a commit, and after the process decided the reading of
// another dictionary at the same place; no call writes to it. A compile
// over it moves it to the reading of a compile now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earlier_reading_fixture.h"
#include "itl_api.h"
#include "ti_test_util.hpp"
#include "voz_cnet.h"

namespace {

namespace fs = std::filesystem;

std::string fixtureDir(const std::string& release) {
    return std::string(TI_TEST_DATA) + "/" + release;
}

// One recorded answer: the probe, the term or text as typed, the answer.
struct Recorded {
    std::string probe;
    std::string term;
    std::string answer;
};

// The lines of <fixture>/answers-<dict>.txt.
std::vector<Recorded> recorded(const std::string& release, const std::string& dict) {
    std::vector<Recorded> out;
    std::ifstream in(fixtureDir(release) + "/answers-" + dict + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' '), tab = line.find('\t');
        if (space == std::string::npos || tab == std::string::npos || tab < space) continue;
        size_t length = 0;
        char* term = erfUnescape(line.substr(space + 1, tab - space - 1).c_str(), &length);
        out.push_back({line.substr(0, space), std::string(term, length), line.substr(tab + 1)});
        std::free(term);
    }
    return out;
}

std::string taken(char* answer) {
    std::string out = answer != nullptr ? answer : "<none>";
    std::free(answer);
    return out;
}

std::string escaped(const std::string& bytes) {
    return taken(erfEscape(bytes.data(), bytes.size()));
}

// The dictionaries of a fixture, the CCSID of their lookups and their
// engine code page.
struct Dict {
    const char* name;
    ItlTyCCSID ccsid;
    uint8_t codepage;
};
const Dict kDicts[] = {{"th", 1208, 34}, {"tw", 1252, 8}};
const char* const kReleases[] = {"typed_first_reading", "typed_reading"};

// The files of dictionary `dict` (its four files, lock files and word
// index) from the fixture of `release` into `dir`.
void copyDictionary(const std::string& release, const std::string& dict, const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fixtureDir(release), ec)) {
        const std::string name = e.path().filename().string();
        if (name == dict || (name.rfind(dict + ".", 0) == 0 && name != dict + ".def"))
            fs::copy(e.path(), dir + "/" + name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) break;
    }
    ASSERT_FALSE(ec) << "copying the fixture: " << ec.message();
}

// The bytes of the dictionary's four live files.
std::string liveBytes(const std::string& dir, const std::string& dict) {
    std::string all;
    for (const char* ext : {".wdf", ".wdv", ".grf", ".grv"}) all += readFile(dir + "/" + dict + ext);
    return all;
}

struct Session {
    ItlTyErrorInfoHandle ei = nullptr;
    ItlTyContextHandle ctx = nullptr;
    Session() {
        itlHandleNewErrorInfo(&ei);
        itlHandleNewContext(&ctx, ei);
    }
    ~Session() {
        itlHandleDeleteContext(&ctx);
        itlHandleDeleteErrorInfo(&ei);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The answer of dictionary `d` in `dir` to probe `r`.
    std::string answer(const std::string& dir, const Dict& d, const Recorded& r) {
        const char* const t = r.term.data();
        const size_t n = r.term.size();
        const std::string& p = r.probe;
        if (p == "lookup")
            return taken(erfLookupAnswerIn(ctx, ei, dir.c_str(), d.name, d.ccsid, t, n));
        if (p == "dump")
            return taken(erfDumpAnswer(dir.c_str(), d.name, t, n, (dir + "/dump.tmp").c_str()));
        for (const char* form : {"expand", "simple", "query", "mixed"}) {
            const size_t k = std::strlen(form);
            if (p.compare(0, k, form) != 0) continue;
            const unsigned char cp = static_cast<unsigned char>(std::atoi(p.c_str() + k));
            if (form[0] == 'e') return taken(erfExpansionAnswerIn(dir.c_str(), d.name, cp, t, n));
            const char f = form[0] == 's' ? 'S' : form[0] == 'q' ? 'Q' : 'M';
            return taken(erfTextExpansionAnswer(dir.c_str(), d.name, cp, f, t, n));
        }
        return "<unknown probe " + p + ">";
    }

    // Every recorded answer of `d` in `dir` checked against the fixture's.
    void replay(const std::string& release, const std::string& dir, const Dict& d) {
        const std::vector<Recorded> all = recorded(release, d.name);
        ASSERT_GT(all.size(), 100u) << release << " " << d.name;
        for (const Recorded& r : all)
            EXPECT_EQ(answer(dir, d, r), r.answer) << r.probe << " " << escaped(r.term);
    }
};

TEST(CnetEarlierReleases, EveryAnswerIsTheReleasesAndNothingIsWritten) {
    Session s;
    for (const char* release : kReleases)
        for (const Dict& d : kDicts) {
            SCOPED_TRACE(std::string(release) + " " + d.name);
            TempDir dir{"cnet_releases", fastTempParent()};
            copyDictionary(release, d.name, dir.path());
            const std::string before = liveBytes(dir.path(), d.name);
            s.replay(release, dir.path(), d);
            CNETSTATUS st;
            CNETEXEC quiet;
            std::memset(&quiet, 0, sizeof quiet);
            vozCNETverify(dir.path().c_str(), d.name, &quiet, nullptr, nullptr, &st);
            EXPECT_EQ(st.retcode, 0u) << st.errcode << " " << st.fname1;
            EXPECT_EQ(liveBytes(dir.path(), d.name), before);
        }
}

// A commit mark makes the next call finish the commit, which builds the
// word index from the live set again, in the dictionary's head's reading.
TEST(CnetEarlierReleases, AWordIndexBuiltAgainAnswersAlike) {
    Session s;
    for (const char* release : kReleases)
        for (const Dict& d : kDicts) {
            SCOPED_TRACE(std::string(release) + " " + d.name);
            TempDir dir{"cnet_releases", fastTempParent()};
            copyDictionary(release, d.name, dir.path());
            const std::string head = readFile(dir.file(std::string(d.name) + ".wdf")).substr(0, 80);
            fs::remove_all(dir.file(d.name));
            ASSERT_TRUE(writeFile(dir.file(std::string(d.name) + ".lkc"), "CLCM"));
            s.replay(release, dir.path(), d);
            EXPECT_FALSE(exists(dir.file(std::string(d.name) + ".lkc")));
            EXPECT_EQ(readFile(dir.file(std::string(d.name) + ".wdf")).substr(0, 80), head);
        }
}

// The reading decided for a dictionary without one is kept for its files
// alone: the other release's dictionary put in their place (new files) is
// read in its own, in one process.
TEST(CnetEarlierReleases, ADictionaryPutInAnothersPlaceIsDecidedAnew) {
    Session s;
    TempDir dir{"cnet_releases", fastTempParent()};
    const Dict& th = kDicts[0];
    const std::string earlier = std::string(TI_TEST_DATA) + "/earlier_reading";
    const std::string dont = "don\xE2\x80\x99t";
    const auto lookup = [&] {
        return taken(erfLookupAnswerIn(s.ctx, s.ei, dir.path().c_str(), "th", th.ccsid,
                                       dont.data(), dont.size()));
    };
    for (int round = 0; round < 2; ++round) {
        // The release before: `don’t` is a word of its own, apart from `don't`.
        for (const char* ext : {".wdf", ".wdv", ".grf", ".grv", ".lk1", ".lk2", ".lk3"})
            ASSERT_TRUE(writeFile(dir.file(std::string("th") + ext),
                                  readFile(earlier + "/th" + ext)));
        fs::remove_all(dir.file("th"));
        fs::copy(earlier + "/th", dir.file("th"), fs::copy_options::recursive);
        EXPECT_EQ(lookup(), "1 DO NOT/1/100/1/0") << round;
        // a329a6c: `don’t` is `don't`.
        fs::remove_all(dir.file("th"));
        copyDictionary("typed_first_reading", "th", dir.path());
        EXPECT_EQ(lookup(), "2 DO NOT/1/100/1/0 DONT/1/100/1/0") << round;
    }
}

// The advice to move a dictionary to the newest reading: compile it again.
// Its definition compiled over it answers as the one the release that
// recorded the typed reading compiled from it, and records that reading.
TEST(CnetEarlierReleases, ACompileOverItMovesItToTheTypedReading) {
    Session s;
    for (const Dict& d : kDicts) {
        SCOPED_TRACE(d.name);
        TempDir dir{"cnet_releases", fastTempParent()};
        copyDictionary("typed_first_reading", d.name, dir.path());
        const std::string def = fixtureDir("typed_first_reading") + "/" + d.name + ".def";
        CNETDEFINE def0;
        std::memset(&def0, 0, sizeof def0);
        def0.kind = CNET_DEFINE_KIND_FILE;
        def0.fileName = def.c_str();
        CNETATTRI attri;
        std::memset(&attri, 0, sizeof attri);
        attri.codepage = d.codepage;
        CNETEXEC replace;
        std::memset(&replace, 0, sizeof replace);
        replace.flags = CNET_EXEC_REPLACE;
        CNETSTATUS st;
        vozCNETregist(dir.path().c_str(), d.name, &def0, &attri, &replace, nullptr, &st);
        ASSERT_EQ(st.retcode, 0u) << st.errcode;
        EXPECT_EQ(readFile(dir.file(std::string(d.name) + ".wdf"))[41], 1);
        s.replay("typed_reading", dir.path(), d);
    }
}

}  // namespace
