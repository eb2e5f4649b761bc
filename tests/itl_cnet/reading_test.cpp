// Tests of the character reading a dictionary keeps (byte 41 of its head):
// the head a compile writes, the refusal of a reading this release does not
// know, a dictionary an earlier release compiled (the fixture of
// data/earlier_reading, whose reading made every space, apostrophe and
// hyphen beyond ASCII a character of its own) answering conditions typed
// as text as that release answered them and keeping its reading when its
// word index is made again, and a dictionary compiled now reading those
// characters as the ASCII ones a user types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calls/voz_gtrsearch.hpp"
#include "cnet_expand_util.hpp"
#include "files/voz_records.hpp"
#include "itl_api.h"
#include "itl_thesaurus.h"

namespace {

// `bytes` with every byte outside printable ASCII (and the backslash) as
// "\xHH".
std::string escaped(const std::string& bytes) {
    std::string out;
    char b[8];
    for (unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The bytes an escaped text names.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string fixtureDir() { return std::string(TI_TEST_DATA) + "/earlier_reading"; }

// The fixture's dictionary "th" (its files and its word index) copied into
// `dir`.
void copyFixture(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fixtureDir(), ec)) {
        const std::string name = e.path().filename().string();
        if (name == "th" || (name.rfind("th.", 0) == 0 && name != "th.def"))
            fs::copy(e.path(), dir + "/" + name, fs::copy_options::recursive, ec);
        if (ec) break;
    }
    ASSERT_FALSE(ec) << "copying the fixture: " << ec.message();
}

// The character reading the word index of dictionary "th" in `dir` records.
int wordIndexReading(const std::string& dir) {
    GTRHCREATEPARM hp;
    int32_t docs[2] = {0, 0};
    const uint8_t item = 2;
    GTRSTATUS gs{};
    GTRgetIndexInfo("th", dir.c_str(), &hp, docs, &item, &gs);
    EXPECT_EQ(gs.retcode, 0) << gs.errcode;
    return gs.retcode == 0 ? hp.reading : -1;
}

// The expansion of `text` as a condition of form `form` (GTR_COND_SIMPLE,
// GTR_COND_QUERY, GTR_COND_MIXQUERY: behind an item) over dictionary "th":
// the order string and the words ("<item>" for an item), "!rc/ec" when it
// fails.
std::string expandText(const std::string& dir, int form, const std::string& text) {
    std::string query = form == GTR_COND_MIXQUERY ? "`T3=red#C` * " + text : text;
    GTRSEARCH_COND c;
    std::memset(&c, 0, sizeof c);
    c.codepage = 34;
    c.cond_type = static_cast<uint8_t>(form);
    if (form == GTR_COND_SIMPLE) {
        c.simple_query = &query[0];
        c.simple_option.Operator.op = 'A';
        c.simple_option.casesens = 'N';
        c.simple_option.precision = 100;
    } else {
        c.query = &query[0];
    }
    CNETPATH path = cexpand::synonyms(10);
    path.types |= CNET_TYPE_HIGHER | CNET_TYPE_LOWER;
    const CNETEXPAND o = cexpand::options();
    GTRSEARCH_COND out;
    std::memset(&out, 0, sizeof out);
    CNETSTATUS st;
    void* h = nullptr;
    vozCNETexpandSearchCond(&h, dir.c_str(), "th", &c, &path, &o, nullptr, &out, &st);
    std::string a;
    if (st.retcode != 0) {
        a = "!" + std::to_string(st.retcode) + "/" + std::to_string(st.errcode);
    } else if (out.cond_type == GTR_COND_MIX) {
        a = out.mix_order;
        for (int32_t i = 0; i < out.mix_num; ++i) {
            const RTRVWORD& w = out.mix[i].word;
            a += out.mix[i].mix_type == GTR_MIX_WORD ? " " + cexpand::word(w) : " <item>";
        }
    } else {
        a = out.struct_order;
        for (int32_t i = 0; i < out.struct_num; ++i) a += " " + cexpand::word(out.struct_word[i]);
    }
    CNETSTATUS released;
    vozCNETexpandSearchCond_Release(&h, &released);
    return escaped(a);
}

}  // namespace

namespace {

// The lookup of `term` in dictionary "th" of `dir` (every relation, depth
// 1): its terms in the order found, joined by ",", "!rc/ec" when it fails.
std::string lookupText(const std::string& dir, const std::string& term) {
    cdict::Lookup l;
    l.depth = 1;
    l.limit = 50;
    std::vector<cdict::Found> found;
    const CNETSTATUS st = l.run(dir, "th", term, &found);
    if (st.retcode != 0)
        return "!" + std::to_string(st.retcode) + "/" + std::to_string(st.errcode);
    std::string out;
    for (const cdict::Found& f : found) out += (out.empty() ? "" : ",") + f.term;
    return escaped(out);
}

// The dump of the groups of `term` (empty: the whole dictionary) into a
// definition text; "!rc/ec" when it fails.
std::string dumpText(const std::string& dir, const std::string& term) {
    const std::string file = dir + "/dump.def";
    const CNETSTATUS st = cdict::dump(dir, "th", file, term);
    if (st.retcode != 0)
        return "!" + std::to_string(st.retcode) + "/" + std::to_string(st.errcode);
    return escaped(readFile(file));
}

// Terms typed with and without the characters the readings differ in.
const char* const kTerms[] = {
    R"(don\xE2\x80\x99t)", R"(Don\xE2\x80\x99t)", "don't", "dont", "do not",
    R"(New\xC2\xA0York)", "New York", "Manhattan", R"(e\xE2\x80\x91mail)", "e-mail",
    R"(5\xE2\x80\xAFkm)", "5 km", R"(\xE2\x80\x9890s)", R"(\xE2\x80\x9990s)", "'90s",
    R"(co\xE2\x80\x90op)", "co-op", "decade",
};

}  // namespace

TEST(CnetReading, CompileRecordsTheNewestReadingInTheHeadAndTheWordIndex) {
    TempDir d{"cnet_reading", fastTempParent()};
    ASSERT_EQ(cdict::compile(d.path(), "th", ":WORDS:SYNONYM\ncar\nauto\n", 34).retcode, 0u);
    // Byte 41, after the code page (0x22 = UTF-8): 1, the typed reading.
    const std::string head = readFile(d.file("th.wdf")).substr(0, 80);
    EXPECT_EQ(hex(head), hex(unhex("434e4554 00000100 00000002 00000001 00000000 00000000"
                                   "00000001 00000001 00000002 00000000 22 01"
                                   "0000000000000000000000000000000000000000"
                                   "000000000000000000000000000000000000")));
    EXPECT_EQ(wordIndexReading(d.path()), VOZ_READING_TYPED);
}

TEST(CnetReading, ALaterReleasesReadingIsRefusedAndLeftAlone) {
    for (const uint8_t later : {uint8_t{VOZ_READING_NEWEST + 1}, uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(later));
        TempDir d{"cnet_reading", fastTempParent()};
        ASSERT_EQ(cdict::compile(d.path(), "th", ":WORDS:SYNONYM\ncar\nauto\n", 34).retcode,
                  0u);
        std::string wdf = readFile(d.file("th.wdf"));
        wdf[41] = static_cast<char>(later);
        ASSERT_TRUE(writeFile(d.file("th.wdf"), wdf));
        const std::string files = cdict::liveFiles(d.path(), "th");
        EXPECT_EQ(lookupText(d.path(), "car"), "!542/214");
        EXPECT_EQ(expandText(d.path(), GTR_COND_SIMPLE, "car"), "!542/214");
        EXPECT_EQ(dumpText(d.path(), ""), "!542/214");
        CNETEXEC quiet;
        std::memset(&quiet, 0, sizeof quiet);
        CNETSTATUS st;
        vozCNETverify(d.path().c_str(), "th", &quiet, nullptr, nullptr, &st);
        EXPECT_EQ(st.retcode, 542u);
        char msg[VOZ_CNET_MESSAGE_MAX];
        vozCNETgetMessage(34, &st, msg);
        EXPECT_STREQ(msg, "vozC542E: Error: Dictionary version error.");
        // The lookup functions: a version conflict.
        ItlTyErrorInfoHandle ei = nullptr;
        ItlTyContextHandle ctx = nullptr;
        ItlTyThesaurusLookupHandle th = nullptr;
        ItlTyListHandle list = nullptr;
        ASSERT_EQ(itlHandleNewErrorInfo(&ei), ItlEnReturnCode_Success);
        ASSERT_EQ(itlHandleNewContext(&ctx, ei), ItlEnReturnCode_Success);
        ASSERT_EQ(itlHandleNewThesaurusLookup(d.path().c_str(), "th", 1208, 10, &th, ctx),
                  ItlEnReturnCode_Success);
        EXPECT_NE(itlThesaurusLookupPerform(th, &list, "car", 3), ItlEnReturnCode_Success);
        EXPECT_EQ(itlErrorInfoGetReasonCode(ei), ItlEnReasonCode_Version_conflict_detected);
        EXPECT_EQ(std::string(itlErrorInfoGetContext(ei)).rfind("Kernel return code: 542\n", 0),
                  0u)
            << itlErrorInfoGetContext(ei);
        EXPECT_EQ(list, nullptr);
        itlHandleDeleteThesaurusLookup(&th);
        itlHandleDeleteContext(&ctx);
        itlHandleDeleteErrorInfo(&ei);
        EXPECT_EQ(cdict::liveFiles(d.path(), "th"), files);
    }
}

// What the release that made the fixture answered to each condition typed
// as text: simple queries and query texts are cut into words in the
// dictionary's reading before their words are looked up. Recorded by
// expanding each row through that release's library, as expandText does.
TEST(CnetReading, AnEarlierDictionaryExpandsTextAsItDid) {
    TempDir d{"cnet_reading", fastTempParent()};
    copyFixture(d.path());
    struct Row {
        int form;
        const char* text;
        const char* answer;
    } const rows[] = {
        {GTR_COND_SIMPLE, R"(don\xE2\x80\x99t)", R"(( 1 + 2 )  don\xE2\x80\x99t DO NOT)"},
        {GTR_COND_SIMPLE, "don't", "( 1 + 2 )  don't DONT"},
        {GTR_COND_SIMPLE, R"(New\xC2\xA0York)", R"(( 1 + 2 )  New\xC2\xA0York MANHATTAN)"},
        {GTR_COND_SIMPLE, R"(5\xE2\x80\xAFkm)", R"(( 1 + 2 )  5\xE2\x80\xAFkm FIVE KILOMETRES)"},
        {GTR_COND_SIMPLE, R"(e\xE2\x80\x91mail)",
         R"(( 1 + 2 )  e\xE2\x80\x91mail ELECTRONIC MAIL)"},
        {GTR_COND_SIMPLE, R"(co\xE2\x80\x90op)", R"(( 1 + 2 )  co\xE2\x80\x90op SOCIETY)"},
        {GTR_COND_SIMPLE, R"(\xE2\x80\x9890s)", R"(( 1 + 2 )  \xE2\x80\x9890s DECADE)"},
        {GTR_COND_SIMPLE, R"(don\xE2\x80\x99t New\xC2\xA0York)",
         R"(( 1 + 3 )  * ( 2 + 4 )  don\xE2\x80\x99t New\xC2\xA0York DO NOT MANHATTAN)"},
        {GTR_COND_SIMPLE, R"(big\xC2\xA0apple)", R"(1  big\xC2\xA0apple)"},
        {GTR_COND_QUERY, R"(Don\xE2\x80\x99t)", R"(( 1 + 2 )  Don\xE2\x80\x99t DO NOT)"},
        {GTR_COND_QUERY, R"(New\xC2\xA0York)", R"(( 1 + 2 )  New\xC2\xA0York MANHATTAN)"},
        {GTR_COND_QUERY, R"(5\xE2\x80\xAFkm)", R"(( 1 + 2 )  5\xE2\x80\xAFkm FIVE KILOMETRES)"},
        {GTR_COND_QUERY, R"(\xE2\x80\x9890s)", R"(( 1 + 2 )  \xE2\x80\x9890s DECADE)"},
        {GTR_COND_QUERY, R"(\xE2\x80\x9990s)", R"(1  \xE2\x80\x9990s)"},
        {GTR_COND_QUERY, "'90s", "!10107/11136"},
        {GTR_COND_QUERY, R"(big\xC2\xA0apple)", R"(1  big\xC2\xA0apple)"},
        {GTR_COND_MIXQUERY, R"(don\xE2\x80\x99t)",
         R"(1 * ( 2 + 3 )  <item> don\xE2\x80\x99t DO NOT)"},
        {GTR_COND_MIXQUERY, R"(New\xC2\xA0York)",
         R"(1 * ( 2 + 3 )  <item> New\xC2\xA0York MANHATTAN)"},
        {GTR_COND_MIXQUERY, R"(\xE2\x80\x9890s)",
         R"(1 * ( 2 + 3 )  <item> \xE2\x80\x9890s DECADE)"},
        {GTR_COND_MIXQUERY, R"(\xE2\x80\x9990s)", R"(1 * 2  <item> \xE2\x80\x9990s)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(expandText(d.path(), r.form, unescaped(r.text)), r.answer)
            << "form " << r.form << " " << r.text;
}

// A commit mark makes the next call finish the commit, which builds the
// word index from the live set again: in the dictionary's own reading, so
// that every lookup and dump answers as before.
TEST(CnetReading, AnEarlierDictionaryKeepsItsReadingWhenItsWordIndexIsBuiltAgain) {
    TempDir asMade{"cnet_reading", fastTempParent()}, rebuilt{"cnet_reading", fastTempParent()};
    copyFixture(asMade.path());
    copyFixture(rebuilt.path());
    std::filesystem::remove_all(rebuilt.file("th"));
    ASSERT_TRUE(writeFile(rebuilt.file("th.lkc"), "CLCM"));
    for (const char* term : kTerms)
        EXPECT_EQ(lookupText(rebuilt.path(), unescaped(term)),
                  lookupText(asMade.path(), unescaped(term)))
            << term;
    EXPECT_FALSE(exists(rebuilt.file("th.lkc")));
    EXPECT_EQ(wordIndexReading(rebuilt.path()), VOZ_READING_EARLIER);
    EXPECT_EQ(readFile(rebuilt.file("th.wdf"))[41], 0);
    // The groups of a term typed with the character are its own.
    const std::string dontGroups = dumpText(rebuilt.path(), "don\xE2\x80\x99t");
    EXPECT_EQ(dontGroups, dumpText(asMade.path(), "don\xE2\x80\x99t"));
    EXPECT_NE(dontGroups.find(R"(DON\xE2\x80\x99T)"), std::string::npos) << dontGroups;
    EXPECT_EQ(dontGroups.find("DONT"), std::string::npos) << dontGroups;
}

// The fixture's definition compiled now, anew and over the dictionary the
// earlier release compiled: the typed characters are the ASCII ones, so
// `don't` and `don’t` are one term, as are `New York` with any space.
TEST(CnetReading, ADictionaryCompiledNowReadsTypedCharactersAsAscii) {
    TempDir fresh{"cnet_reading", fastTempParent()}, over{"cnet_reading", fastTempParent()};
    const std::string def = fixtureDir() + "/th.def";
    ASSERT_EQ(cdict::compileFile(fresh.path(), "th", def, 34).retcode, 0u);
    copyFixture(over.path());
    ASSERT_EQ(cdict::compileFile(over.path(), "th", def, 34).retcode, 0u);
    struct Row {
        const char* term;
        const char* answer;
    } const rows[] = {
        {R"(don\xE2\x80\x99t)", "DO NOT,DONT"},
        {"don't", "DO NOT,DONT"},
        {R"(New\xE2\x80\xAFYork)", "BIG APPLE,MANHATTAN"},
        {"new york", "BIG APPLE,MANHATTAN"},
        {"5 km", "FIVE KILOMETRES"},
        {"e-mail", "ELECTRONIC MAIL,POST"},
        {"co-op", "SOCIETY"},
        {"'90s", "DECADE"},
        {R"(\xE2\x80\x9990s)", "DECADE"},
    };
    for (const TempDir* d : {&fresh, &over}) {
        SCOPED_TRACE(d->path());
        EXPECT_EQ(readFile(d->file("th.wdf"))[41], VOZ_READING_TYPED);
        EXPECT_EQ(wordIndexReading(d->path()), VOZ_READING_TYPED);
        for (const Row& r : rows)
            EXPECT_EQ(lookupText(d->path(), unescaped(r.term)), r.answer) << r.term;
        // Expansions: the typed apostrophe is the ASCII one, and a
        // no-break space parts words as a space does.
        struct Expansion {
            const char* text;
            const char* answer;
        } const expansions[] = {
            {R"(don\xE2\x80\x99t)", R"(( 1 + 2 + 3 )  don\xE2\x80\x99t DO NOT DONT)"},
            {R"(\xE2\x80\x9890s)", R"(( 1 + 2 )  \xE2\x80\x9890s DECADE)"},
            {R"(New\xC2\xA0York)", "1  * 2  New York"},
        };
        for (const Expansion& e : expansions)
            EXPECT_EQ(expandText(d->path(), GTR_COND_SIMPLE, unescaped(e.text)), e.answer)
                << e.text;
    }
}
