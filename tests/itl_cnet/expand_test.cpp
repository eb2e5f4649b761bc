// Tests of query expansion (vozCNETexpandSearchCond): the order-string
// rewrite, the related words and their weights, mixed conditions, the
// argument checks, the expand handle's life, and searches of the expanded
// conditions on a small engine index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cnet_expand_util.hpp"

namespace {

using namespace cexpand;

// Each row runs on the same handle. A valid row must return its order string with element 1
// ("car") replaced by a parenthesised sum of itself and its two related terms. Those terms are
// numbered after the caller's words: 2 and 3 for one word, 3 and 4 for two. A bad element number
// must give 503, and the handle must still serve the following rows.
TEST(CnetExpand, OrderRewriteTableAndSearches) {
    Fixture f;
    // Five documents. "car" alone matches only the first; expansion adds "auto" and "motorcar and
    // bike", which the last block counts.
    f.buildIndex({"car", "auto", "bike", "motorcar and bike", "nothing"});
    struct Row {
        std::vector<std::string> words;
        std::string order, want;
        // 0 means the row must succeed and its order must equal `want`; any other value is the
        // retcode the row must fail with.
        uint32_t rc;
    } rows[] = {
        {{"car"}, "1", "( 1 + 2 + 3 )", 0},
        {{"car", "bike"}, "1 * 2", "( 1 + 3 + 4 ) * 2", 0},
        {{"car", "bike"}, "1 *5F 2", "( 1 + 3 + 4 ) *5F 2", 0},
        {{"car", "bike"}, "2 *9 1", "2 *9 ( 1 + 3 + 4 )", 0},
        // Element numbers outside the word count, also after a distance
        // or past the end of an otherwise fitting expression.
        {{"car", "bike"}, "1 * 3", "", 503},
        {{"car", "bike"}, "0", "", 503},
        {{"car", "bike"}, "12", "", 503},
        {{"car", "bike"}, "1 *3 4", "", 503},
        {{"car", "bike"}, "( 1 + 2 ) * 3", "", 503},
        {{"car", "bike"}, "2 - 00", "", 503},
    };
    // One handle for every row, the final block and the single release at the end.
    void* h = nullptr;
    for (const Row& row : rows) {
        Cond c(row.words, row.order);
        CNETPATH p = synonyms();
        CNETEXPAND o = options();
        GTRSEARCH_COND out;
        CNETSTATUS st;
        // The reserved argument must be null, since a non-null one gives 504 in ArgumentChecks.
        vozCNETexpandSearchCond(&h, f.path().c_str(), "th", &c.c, &p, &o, nullptr, &out, &st);
        if (row.rc != 0) {
            EXPECT_EQ(st.retcode, row.rc) << row.order << " " << st.errcode;
            ASSERT_NE(h, nullptr);  // cleared, still allocated
            continue;
        }
        ASSERT_EQ(st.retcode, 0u) << row.order << " " << st.errcode;
        EXPECT_EQ(std::string(out.struct_order), row.want);
        // The related terms are appended after the caller's words, so the output has the words
        // plus two elements, read below by index.
        ASSERT_EQ(out.struct_num, static_cast<int32_t>(row.words.size()) + 2);
        const RTRVWORD& a = out.struct_word[row.words.size()];
        const RTRVWORD& m = out.struct_word[row.words.size() + 1];
        // The expected text goes through cdict::norm and cdict::display with codepage 34 rather
        // than being the raw string, so the comparison follows the dictionary's stored form.
        EXPECT_EQ(word(a), cdict::display(34, cdict::norm(34, "auto")));
        // The two terms come from the same word yet carry 15 and 30, so each term's weight depends
        // on its own relation, not only on the word's weight.
        EXPECT_EQ(a.weight, 15);
        EXPECT_EQ(word(m), cdict::display(34, cdict::norm(34, "motorcar")));
        EXPECT_EQ(m.weight, 30);
        EXPECT_EQ(a.casesens, 'N');
        EXPECT_EQ(a.precision, 100);
        // Only checks that the engine accepts the expanded condition; the count is checked in the
        // next block.
        f.docs(out);
    }
    // A document holding only a related term is found.
    {
        Cond c({"car"}, "1");
        // Without expansion only the document holding "car" itself matches.
        EXPECT_EQ(f.docs(c.c), 1);
        CNETPATH p = synonyms();
        CNETEXPAND o = options();
        GTRSEARCH_COND out;
        CNETSTATUS st;
        vozCNETexpandSearchCond(&h, f.path().c_str(), "th", &c.c, &p, &o, nullptr, &out, &st);
        ASSERT_EQ(st.retcode, 0u);
        // With expansion, 3 = "car", "auto" and "motorcar and bike"; "bike" and "nothing" stay
        // unmatched.
        EXPECT_EQ(f.docs(out), 3);
    }
    CNETSTATUS st;
    vozCNETexpandSearchCond_Release(&h, &st);
    // Release also nulls the caller's pointer, so a stale handle cannot be reused.
    EXPECT_EQ(h, nullptr);
}

TEST(CnetExpand, WeightsLimitsAndWordsLeftAlone) {
    Fixture f;
    // A private dictionary "w" with two synonym groups. The ":33" and ":50" suffixes give beta and
    // gamma the strengths the weights below are scaled by.
    ASSERT_EQ(cdict::compile(f.path(), "w",
                             ":WORDS:SYNONYM\nalpha\nbeta :33\ngamma :50\n"
                             ":WORDS:SYNONYM\ndelta\nepsilon\nzeta\n",
                             34)
                  .retcode,
              0u);
    void* h = nullptr;
    Cond c({"alpha", "delta", "alpha*"}, "1 + 2 + 3", 7);
    // Type 'B' keeps the third word out of expansion, which is why element 3 stays bare in the
    // expected order.
    c.words[2].type = 'B';
    // A limit of 1 related term per word.
    CNETPATH p = synonyms(1);
    CNETEXPAND o = options();
    GTRSEARCH_COND out;
    CNETSTATUS st;
    vozCNETexpandSearchCond(&h, f.path().c_str(), "w", &c.c, &p, &o, nullptr, &out, &st);
    ASSERT_EQ(st.retcode, 0u) << st.errcode;
    // One term per word at limit 1: one left out of each of the two words.
    EXPECT_EQ(st.resultsCut, 2u);
    ASSERT_EQ(out.struct_num, 5);
    // alpha gets element 4 and delta element 5, one term each; the second member of each group is
    // the one counted in resultsCut.
    EXPECT_EQ(std::string(out.struct_order), "( 1 + 4 ) + ( 2 + 5 ) + 3");
    // 231 / 100 truncates to 2, and only beta carries 33, so beta is the term kept for alpha.
    EXPECT_EQ(out.struct_word[3].weight, 2);  // 7 * 33 / 100
    // The handle serves a second and a third call.
    Cond c2({std::string(65, 'a'), "gamma"}, "1 * 2", 30);
    p = synonyms(5);
    vozCNETexpandSearchCond(&h, f.path().c_str(), "w", &c2.c, &p, &o, nullptr, &out, &st);
    ASSERT_EQ(st.retcode, 0u);
    EXPECT_EQ(std::string(out.struct_order), "1 * ( 2 + 3 + 4 )");
    // 30 * 50 / 100 = 15.
    EXPECT_EQ(out.struct_word[2].weight, 15);  // alpha, 100 seen from gamma (50): 50
    // An unknown dictionary name gives 543 even on a handle that already served two calls.
    vozCNETexpandSearchCond(&h, f.path().c_str(), "missing", &c2.c, &p, &o, nullptr, &out, &st);
    EXPECT_EQ(st.retcode, 543u);
    vozCNETexpandSearchCond_Release(&h, &st);
}

// The handle survives every failing call below; the last call with valid arguments must still
// answer 0 on it.
TEST(CnetExpand, ArgumentChecks) {
    Fixture f;
    Cond c({"car"}, "1");
    void* h = nullptr;
    GTRSEARCH_COND out;
    CNETSTATUS st;
    // Defaults: a null reserved pointer, the test's own output, and both path and options passed.
    // The two flags pass null for path or options instead.
    auto run = [&](const char* name, const GTRSEARCH_COND* cond, CNETPATH p, CNETEXPAND o,
                   void* rsv = nullptr, GTRSEARCH_COND* outp = nullptr, bool noPath = false,
                   bool noOpts = false) {
        vozCNETexpandSearchCond(&h, f.path().c_str(), name, cond, noPath ? nullptr : &p,
                                noOpts ? nullptr : &o, rsv, outp != nullptr ? outp : &out, &st);
        return st.retcode;
    };
    // Limits 0 and 65 are rejected and 64 is accepted, so the valid range is 1..64.
    EXPECT_EQ(run("th", &c.c, synonyms(0), options()), 503u);
    EXPECT_EQ(run("th", &c.c, synonyms(65), options()), 503u);
    // The limit is checked before the dictionary is looked up: "missing" gives 503 with limit 0
    // but 543 with 64.
    EXPECT_EQ(run("missing", &c.c, synonyms(0), options()), 503u);
    EXPECT_EQ(run("missing", &c.c, synonyms(64), options()), 543u);
    CNETEXPAND o2 = options();
    o2.version = 2;
    EXPECT_EQ(run("th", &c.c, synonyms(), o2), 503u);
    o2 = options();
    o2.reserved[5] = 1;
    // Any non-zero reserved field, in the options, in the path, or the reserved pointer itself,
    // gives 504 rather than 503.
    EXPECT_EQ(run("th", &c.c, synonyms(), o2), 504u);
    CNETPATH p2 = synonyms();
    p2.reserved2[0] = 1;
    EXPECT_EQ(run("th", &c.c, p2, options()), 504u);
    int dummy;
    EXPECT_EQ(run("th", &c.c, synonyms(), options(), &dummy), 504u);
    EXPECT_EQ(run("th", nullptr, synonyms(), options()), 503u);
    EXPECT_EQ(run("th", &c.c, synonyms(), options(), nullptr, nullptr, true), 503u);
    EXPECT_EQ(run("th", &c.c, synonyms(), options(), nullptr, nullptr, false, true), 503u);
    // An empty dictionary name gives 502, unlike the other argument faults.
    EXPECT_EQ(run("", &c.c, synonyms(), options()), 502u);
    EXPECT_EQ(run("th", &c.c, synonyms(), options()), 0u);
    vozCNETexpandSearchCond_Release(&h, &st);
}

// 65 synonyms in one group, with words t0..t64 cycling over 100 positions, so each word has
// exactly 64 other members to add at limit 64.
TEST(CnetExpand, ManyWordsWithManyTermsSizeTheOrderString) {
    Fixture f;
    std::string def = ":WORDS:SYNONYM\n";
    for (int i = 0; i < 65; ++i) def += "t" + std::to_string(i) + "\n";
    ASSERT_EQ(cdict::compile(f.path(), "big", def, 34).retcode, 0u);
    std::vector<std::string> words;
    std::string order;
    for (int i = 0; i < 100; ++i) {
        words.push_back("t" + std::to_string(i % 65));
        order += (i ? " + " : "") + std::to_string(i + 1);
    }
    Cond c(words, order);
    void* h = nullptr;
    CNETPATH p = synonyms(64);
    CNETEXPAND o = options();
    GTRSEARCH_COND out;
    CNETSTATUS st;
    vozCNETexpandSearchCond(&h, f.path().c_str(), "big", &c.c, &p, &o, nullptr, &out, &st);
    ASSERT_EQ(st.retcode, 0u) << st.errcode;
    // 100 words plus 64 related terms for each, 6400 in all.
    EXPECT_EQ(out.struct_num, 100 + 100 * 64);
    // Each added term costs at least " + " and a number of three or more digits, since the terms
    // are numbered from 101. The lower bound of 4 bytes per term thus shows the order string grows
    // with the expansion rather than fitting a small fixed buffer.
    EXPECT_GT(std::strlen(out.struct_order), 100u * 64u * 4u);
    vozCNETexpandSearchCond_Release(&h, &st);
}

}  // namespace

namespace {

using namespace cexpand;

// A mixed condition: element 1 is a character item, which must come back unchanged, and element 2
// is a word, which expands into elements 3 and 4 appended after both.
TEST(CnetExpand, MixedConditionKeepsItsElements) {
    Fixture f;
    std::string itemText = "blue", wordText = "car", order = "1 * 2";
    std::vector<GTRSEARCHMIX> mix(2);
    // Zeroes every field the test does not set, so no unset member reaches the call.
    std::memset(mix.data(), 0, sizeof(GTRSEARCHMIX) * 2);
    mix[0].mix_type = GTR_MIX_ITEM;
    mix[0].item.item_number = 1;
    mix[0].item.item_type = 'C';
    // The item and word point into the std::string buffers above, which must outlive every call
    // that reads `c`.
    mix[0].item.char_ptr = reinterpret_cast<uint8_t*>(&itemText[0]);
    mix[0].item.char_len = 4;
    mix[0].item.char_precision = 100;
    mix[0].item.char_casesens = 'C';
    mix[1].mix_type = GTR_MIX_WORD;
    mix[1].word.type = 'W';
    mix[1].word.casesens = 'N';
    mix[1].word.wordp = reinterpret_cast<uint8_t*>(&wordText[0]);
    mix[1].word.wordlen = 3;
    mix[1].word.precision = 100;
    mix[1].word.weight = 30;
    GTRSEARCH_COND c;
    std::memset(&c, 0, sizeof c);
    c.codepage = 34;
    c.cond_type = GTR_COND_MIX;
    c.mix_num = 2;
    c.mix = mix.data();
    c.mix_order = &order[0];
    void* h = nullptr;
    CNETPATH p = synonyms();
    CNETEXPAND o = options();
    GTRSEARCH_COND out;
    CNETSTATUS st;
    vozCNETexpandSearchCond(&h, f.path().c_str(), "th", &c, &p, &o, nullptr, &out, &st);
    ASSERT_EQ(st.retcode, 0u) << st.errcode;
    EXPECT_EQ(std::string(out.mix_order), "1 * ( 2 + 3 + 4 )");
    ASSERT_EQ(out.mix_num, 4);
    EXPECT_EQ(out.mix[0].mix_type, GTR_MIX_ITEM);
    EXPECT_EQ(out.mix[0].item.item_number, 1);
    EXPECT_EQ(out.mix[2].mix_type, GTR_MIX_WORD);
    // 30 * 50 / 100 = 15, the same scaling as for plain word conditions.
    EXPECT_EQ(out.mix[2].word.weight, 15);
    // An element number past the elements is the caller's error.
    for (std::string bad : {"1 * 3", "0 + 2", "2 *4 3"}) {
        order = bad;
        // Re-pointed after each assignment, because assigning a new value may move the string's
        // buffer.
        c.mix_order = &order[0];
        vozCNETexpandSearchCond(&h, f.path().c_str(), "th", &c, &p, &o, nullptr, &out, &st);
        EXPECT_EQ(st.retcode, 503u) << bad << " " << st.errcode;
    }
    vozCNETexpandSearchCond_Release(&h, &st);
}

}  // namespace
