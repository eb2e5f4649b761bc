// Tests of the character reading a dictionary keeps (byte 41 of its head):
// the head a compile writes, the refusal of a reading this release does not
// know, a dictionary an earlier release compiled (the fixture of
// data/earlier_reading, whose reading made every space, apostrophe and
// hyphen beyond ASCII a character of its own) answering conditions typed
// as text as that release answered them and keeping its reading when its
// word index is made again, a dictionary compiled now reading those
// characters as the ASCII ones a user types, and the decision of a child
// of fork() made beside a thread that holds the process's decisions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "calls/voz_gtrsearch.hpp"
#include "cnet_compile.hpp"
#include "cnet_expand_util.hpp"
#include "cnet_reading.hpp"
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

// A head whose reading no release wrote in a dictionary is refused by
// every call that reads the head, naming the word slot file and what to
// do, and left as it is: a reading this release does not know is a later
// release's (542); the others it knows are written by no compile (541).
TEST(CnetReading, AReadingNoReleaseWroteIsRefusedPlainlyAndLeftAlone) {
    const std::string later =
        "was made by a later release, whose reading of characters this release does not "
        "know: use it with that release, or compile the dictionary again with this one from "
        "its definition (or from a dump that release writes).";
    const std::string unwritten =
        "records a reading of characters that no release writes in a dictionary (head byte "
        "41): the file was changed after its compile; compile the dictionary again from its "
        "definition.";
    struct Row {
        uint8_t head;
        const char* status;
        const char* text;
        ItlEnReasonCode reason;
        const std::string* advice;
    } const rows[] = {
        {VOZ_READING_NEWEST + 1, "!542/214", "Dictionary version error.",
         ItlEnReasonCode_Version_conflict_detected, &later},
        {0xFF, "!542/214", "Dictionary version error.", ItlEnReasonCode_Version_conflict_detected,
         &later},
        {VOZ_READING_TYPED_FIRST, "!541/215",
         "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
        {VOZ_READING_EARLIER_KEPT, "!541/215",
         "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
        {VOZ_READING_SYMBOLS, "!541/215", "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
        {VOZ_READING_LINE_ENDS, "!541/215",
         "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
        {VOZ_READING_LINE_WORDS, "!541/215",
         "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
        {VOZ_READING_SCRIPTS, "!541/215",
         "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
        {VOZ_READING_SIGNS_DIGITS, "!541/215",
         "Dictionary file integrity has been lost.  errcode = 215",
         ItlEnReasonCode_Index_corrupted, &unwritten},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.head));
        TempDir d{"cnet_reading", fastTempParent()};
        ASSERT_EQ(cdict::compile(d.path(), "th", ":WORDS:SYNONYM\ncar\nauto\n", 34).retcode,
                  0u);
        std::string wdf = readFile(d.file("th.wdf"));
        wdf[41] = static_cast<char>(r.head);
        ASSERT_TRUE(writeFile(d.file("th.wdf"), wdf));
        const std::string files = cdict::liveFiles(d.path(), "th");
        EXPECT_EQ(lookupText(d.path(), "car"), r.status);
        EXPECT_EQ(expandText(d.path(), GTR_COND_SIMPLE, "car"), r.status);
        EXPECT_EQ(dumpText(d.path(), ""), r.status);
        CNETEXEC quiet;
        std::memset(&quiet, 0, sizeof quiet);
        CNETSTATUS st;
        vozCNETverify(d.path().c_str(), "th", &quiet, nullptr, nullptr, &st);
        EXPECT_EQ("!" + std::to_string(st.retcode) + "/" + std::to_string(st.errcode), r.status);
        char msg[VOZ_CNET_MESSAGE_MAX];
        vozCNETgetMessage(34, &st, msg);
        EXPECT_EQ(std::string(msg), "vozC" + std::string(r.status + 1, 3) + "E: Error: " +
                                        r.text + "  " + d.file("th.wdf") + " " + *r.advice);
        // The lookup functions: the reason, and the same advice.
        ItlTyErrorInfoHandle ei = nullptr;
        ItlTyContextHandle ctx = nullptr;
        ItlTyThesaurusLookupHandle th = nullptr;
        ItlTyListHandle list = nullptr;
        ASSERT_EQ(itlHandleNewErrorInfo(&ei), ItlEnReturnCode_Success);
        ASSERT_EQ(itlHandleNewContext(&ctx, ei), ItlEnReturnCode_Success);
        ASSERT_EQ(itlHandleNewThesaurusLookup(d.path().c_str(), "th", 1208, 10, &th, ctx),
                  ItlEnReturnCode_Success);
        EXPECT_NE(itlThesaurusLookupPerform(th, &list, "car", 3), ItlEnReturnCode_Success);
        EXPECT_EQ(itlErrorInfoGetReasonCode(ei), r.reason);
        const std::string context = itlErrorInfoGetContext(ei);
        EXPECT_EQ(context.rfind("Kernel return code: " + std::string(r.status + 1, 3) + "\n", 0),
                  0u)
            << context;
        EXPECT_NE(context.find(d.file("th.wdf") + " " + *r.advice), std::string::npos) << context;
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

namespace {

// Compiles as the release of reading `earlier` did (its words read in
// it, the head recording none) while alive.
struct AsEarlierRelease {
    explicit AsEarlierRelease(uint8_t earlier) {
        const CnetCompileSettings s{false, 65536, 1 << 20, earlier};
        cnetSetCompileSettings(&s);
    }
    ~AsEarlierRelease() { cnetSetCompileSettings(nullptr); }
    AsEarlierRelease(const AsEarlierRelease&) = delete;
    AsEarlierRelease& operator=(const AsEarlierRelease&) = delete;
};

// The reading the library reads dictionary "th" of `dir` in.
int decidedReading(const std::string& dir) {
    CNETCTL ctl;
    std::memset(&ctl, 0, sizeof ctl);
    CNETSTATUS st;
    cnetClearStatus(&st);
    uint8_t reading = 0xFF;
    const bool ok = cnetSetCNETCTL(&ctl, dir.c_str(), "th", 0, &st) && cnetOpen(&ctl, "rb", &st) &&
                    cnetReadHead(&ctl, &ctl.head, &st) && cnetReadingOf(&ctl, &reading, &st);
    cnetFreeCNETCTL(&ctl);
    EXPECT_TRUE(ok) << st.retcode << "/" << st.errcode;
    return ok ? reading : -1;
}

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

// The switch that compiles as an earlier release did writes that
// release's files byte for byte: the definitions of the fixtures those
// releases compiled give their four files.
TEST(CnetReading, ACompileAsAnEarlierReleaseWritesItsFiles) {
    struct Row {
        const char* fixture;
        const char* dict;
        uint8_t codepage;
        uint8_t reading;
    } const rows[] = {
        {"earlier_reading", "th", 34, VOZ_READING_EARLIER_KEPT},
        {"typed_first_reading", "th", 34, VOZ_READING_TYPED_FIRST},
        {"typed_first_reading", "tw", 8, VOZ_READING_TYPED_FIRST},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fixture) + " " + r.dict);
        TempDir d{"cnet_reading", fastTempParent()};
        const std::string from = std::string(TI_TEST_DATA) + "/" + r.fixture;
        {
            AsEarlierRelease as(r.reading);
            ASSERT_EQ(cdict::compileFile(d.path(), r.dict, from + "/" + r.dict + ".def", r.codepage)
                          .retcode,
                      0u);
        }
        EXPECT_EQ(hex(cdict::liveFiles(d.path(), r.dict)), hex(cdict::liveFiles(from, r.dict)));
    }
}

// A dictionary that recorded no reading is read in the first earlier
// reading when one of its words holds a character that reading alone kept
// as its own (each White_Space character beyond ASCII but U+3000, U+2019,
// U+201B, U+2010, U+2011), else in the reading after it, which read those
// as typed; the other characters are read alike by both. The word is
// found typed as it was written, and only so.
TEST(CnetReading, TheWordsOfADictionaryWithoutAReadingTellWhichItIs) {
    std::vector<uint32_t> earlierOnly;
    for (const CNETEARLIERUNIT& u : cnetEarlierOnlyUnits()) earlierOnly.push_back(u.character);
    EXPECT_EQ(earlierOnly,
              (std::vector<uint32_t>{0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                     0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2010,
                                     0x2011, 0x2019, 0x201B, 0x2028, 0x2029, 0x202F, 0x205F}));
    std::vector<std::pair<uint32_t, int>> rows;
    for (uint32_t c : earlierOnly) rows.push_back({c, VOZ_READING_EARLIER_KEPT});
    for (uint32_t c : {0x2018u, 0x3000u, 0x00E9u, uint32_t{'-'}})
        rows.push_back({c, VOZ_READING_TYPED_FIRST});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        TempDir d{"cnet_reading", fastTempParent()};
        const std::string word = "ab" + utf8(row.first) + "cd";
        {
            AsEarlierRelease as(VOZ_READING_EARLIER_KEPT);
            // The word among others, in the middle of the word slots.
            ASSERT_EQ(cdict::compile(d.path(), "th",
                                     ":WORDS:SYNONYM\nfirst\nsecond\n:WORDS:SYNONYM\n" + word +
                                         "\nzed\n:WORDS:RELATED\nlast\nend\n",
                                     34)
                          .retcode,
                      0u);
        }
        ASSERT_EQ(readFile(d.file("th.wdf"))[41], 0);
        EXPECT_EQ(decidedReading(d.path()), row.second);
        EXPECT_EQ(lookupText(d.path(), word), "ZED");
    }
}

// The words are read through their slots, whose offsets and lengths are
// checked as any read of a word checks them: a damaged slot fails the
// lookup (with the file named), never reads out of bounds.
TEST(CnetReading, ADamagedWordSlotFailsTheDecisionPlainly) {
    struct Row {
        const char* what;
        uint32_t field;  // byte of the second word's slot
        uint32_t value;
        const char* answer;
    } const rows[] = {
        {"text beyond the value file", 0, 0x00FFFFF0, "!519/151"},
        {"text longer than a word", 4, 193, "!541/260"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir d{"cnet_reading", fastTempParent()};
        {
            AsEarlierRelease as(VOZ_READING_TYPED_FIRST);
            ASSERT_EQ(cdict::compile(d.path(), "th", ":WORDS:SYNONYM\ncar\nauto\n", 34).retcode,
                      0u);
        }
        std::string wdf = readFile(d.file("th.wdf"));
        const size_t at = 80 + 20 + r.field;
        for (int i = 0; i < 4; ++i)
            wdf[at + i] = static_cast<char>(r.value >> (24 - 8 * i));
        ASSERT_TRUE(writeFile(d.file("th.wdf"), wdf));
        EXPECT_EQ(lookupText(d.path(), "car"), r.answer);
    }
}

namespace {

// How the child `pid` ended within 30 s: its exit code, or -1 when it had
// not ended by then (it hung, and is killed).
int reapWithin30s(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
        if (done < 0) return 200;
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

// The decisions a process keeps are shared by its threads under a lock. A
// child of fork() made while another thread holds it (here one that
// forgets them again and again) finds it free, and decides the reading of
// the dictionary of 4d62112 for itself: its lookup answers as the parent's.
TEST(CnetReading, AChildOfAForkDecidesBesideAThreadHoldingTheDecisions) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator is not fork-safe beside threads";
#endif
    TempDir d{"cnet_reading", fastTempParent()};
    copyFixture(d.path());
    const std::string term = unescaped(R"(don\xE2\x80\x99t)");
    const std::string want = lookupText(d.path(), term);
    ASSERT_EQ(want.rfind('!', 0), std::string::npos) << want;
    std::atomic<bool> stop{false};
    std::thread forgetting([&] {
        while (!stop.load()) cnetForgetReadings();
    });
    int hung = 0, wrong = 0, made = 0;
    for (int round = 0; round < 40 && hung == 0; ++round) {
        const pid_t pid = fork();
        if (pid == 0) _exit(lookupText(d.path(), term) == want ? 0 : 1);
        if (pid < 0) break;
        ++made;
        const int code = reapWithin30s(pid);
        if (code == -1) ++hung;
        else if (code != 0) ++wrong;
    }
    stop = true;
    forgetting.join();
    EXPECT_EQ(made, 40);
    EXPECT_EQ(hung, 0) << "of " << made << " children";
    EXPECT_EQ(wrong, 0) << "of " << made << " children";
}
