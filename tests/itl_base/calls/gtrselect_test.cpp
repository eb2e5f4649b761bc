// GTRgetSelectivity, GTRreleaseSelectivity and GTRgetIndexInfo over indexes
// built by the creation calls.
#include <gtest/gtest.h>

#include <string>

#include "gtrquery_fixture.hpp"

namespace {

// Compares retcode and errcode as one pair, so a failure prints both numbers together, tagged with
// `what`.
void expectStatus(const GTRSTATUS& st, int32_t rc, int32_t ec,
                  const char* what) {
    EXPECT_EQ(std::make_pair(st.retcode, st.errcode), std::make_pair(rc, ec))
        << what;
}

// Fills every byte with 0x5A so the tests can tell fields the call wrote from bytes it left alone;
// for example, caller[0] must still read 0x5A afterwards.
GTRSELECTIVITY estimateRecord() {
    GTRSELECTIVITY s;
    memset(&s, 0x5A, sizeof s);
    return s;
}

// In the shared corpus the word "222" is expected in 2 of the index's 3 documents, with
// processed_index 0x80 for the text sub-index.
TEST(GtrSelectivity, EstimatesTheDocumentsOfAWord) {
    gqfix::Corpus k;
    gqfix::QueryCond q("222");
    GTRSELECTIVITY sel = estimateRecord();
    GTRSTATUS st{};
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &q.c, &sel, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(st.processed_index, 0x80);
    EXPECT_EQ(sel.sel_docnum, 2);
    EXPECT_EQ(sel.idx_docnum, 3);
    // Reads raw offsets to pin the record layout: sel_docnum must sit at bytes 32-35 and
    // idx_docnum at bytes 36-39.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&sel);
    int32_t at32 = 0, at36 = 0;
    memcpy(&at32, bytes + 32, 4);
    memcpy(&at36, bytes + 36, 4);
    EXPECT_EQ(at32, 2) << "bytes 32-35 of the record";
    EXPECT_EQ(at36, 3) << "bytes 36-39 of the record";
    EXPECT_EQ(sel.caller[0], 0x5A) << "the caller's part is not touched";

    // For the two-word condition "1 + 2" only a range of 2 to 3 is asserted, not an exact count.
    gqfix::WordCond s({"333", "444"}, "1 + 2");
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &s.c, &sel, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_GE(sel.sel_docnum, 2);
    EXPECT_LE(sel.sel_docnum, 3);
}

// Each check changes one argument and expects its own retcode/errcode pair.
TEST(GtrSelectivity, MissingIndexAndArgumentChecks) {
    gqfix::Corpus k;
    gqfix::QueryCond q("222");
    GTRSELECTIVITY sel = estimateRecord();
    GTRSTATUS st{};
    // A missing index gives retcode 20 and zeroes both counts, overwriting the 0x5A fill.
    GTRgetSelectivity(nullptr, "nosuch", k.dir(), nullptr, &q.c, &sel, &st);
    EXPECT_EQ(st.retcode, 20);
    EXPECT_EQ(sel.sel_docnum, 0);
    EXPECT_EQ(sel.idx_docnum, 0);

    int dummy = 0;
    // A non-null fourth argument is rejected with 115/2719.
    GTRgetSelectivity(nullptr, "idx", k.dir(), &dummy, &q.c, &sel, &st);
    expectStatus(st, 115, 2719, "reserved pointer");
    GTRgetSelectivity(nullptr, nullptr, k.dir(), nullptr, &q.c, &sel, &st);
    expectStatus(st, 2, 2720, "no index name");
    // The name limit is checked at its edge: 2047 bytes only has to avoid error 2713, while 2048
    // bytes must fail with 29/2713.
    GTRgetSelectivity(nullptr, std::string(2047, 'n').c_str(), k.dir(),
                      nullptr, &q.c, &sel, &st);
    EXPECT_NE(st.errcode, 2713) << "2047 bytes pass";
    GTRgetSelectivity(nullptr, std::string(2048, 'n').c_str(), k.dir(),
                      nullptr, &q.c, &sel, &st);
    expectStatus(st, 29, 2713, "2048 bytes fail");
    // The directory limit works the same way: 1791 bytes must avoid 2721, and 1792 bytes must fail
    // with 35/2721.
    GTRgetSelectivity(nullptr, "idx", std::string(1791, 'd').c_str(), nullptr,
                      &q.c, &sel, &st);
    EXPECT_NE(st.errcode, 2721);
    GTRgetSelectivity(nullptr, "idx", std::string(1792, 'd').c_str(), nullptr,
                      &q.c, &sel, &st);
    expectStatus(st, 35, 2721, "directory of 1792");
    // The condition is recopied from q.c before each change, so every call differs from a valid
    // one in a single field.
    GTRSEARCH_COND c = q.c;
    c.codepage = 0;
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &c, &sel, &st);
    expectStatus(st, 108, 2722, "code page 0");
    c = q.c;
    c.cond_type = 9;
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &c, &sel, &st);
    expectStatus(st, 2, 2723, "condition type 9");
    c = q.c;
    c.codepage = 1;
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &c, &sel, &st);
    expectStatus(st, 108, 2724, "code page of the text half");

    // An item condition is checked against the item half; a code page failure there reports 2726
    // and sets processed_index to 0x40, not 0x80.
    gqfix::ItemCond item(1);
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &item.c, &sel, &st);
    expectStatus(st, 108, 2726, "code page of the item half");
    EXPECT_EQ(st.processed_index, 0x40);

    // A null record touches nothing, not even the status.
    st = GTRSTATUS{};
    // detail is preset to 5 and checked after the call, to show the null-record check happens
    // before the status is reset.
    st.detail = 5;
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, &q.c, nullptr, &st);
    expectStatus(st, 2, 2716, "no estimate record");
    EXPECT_EQ(st.detail, 5);
    // A null condition fails with the same 2/2716 pair as a null record.
    GTRgetSelectivity(nullptr, "idx", k.dir(), nullptr, nullptr, &sel, &st);
    expectStatus(st, 2, 2716, "no condition");
}

// Passing &hv makes GTRgetSelectivity leave a handle, which GTRsearchIndex then reuses without
// replacing it (hv stays equal to kept); the search must return document 2.
TEST(GtrSelectivity, ItsHandleServesALaterSearch) {
    gqfix::Corpus k;
    gqfix::QueryCond q("222 * 333");
    GTRSELECTIVITY sel = estimateRecord();
    void* hv = nullptr;
    GTRSTATUS st{};
    GTRgetSelectivity(&hv, "idx", k.dir(), nullptr, &q.c, &sel, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    ASSERT_NE(hv, nullptr);
    void* kept = hv;
    GTRSEARCH_RES r = gqfix::result(GTR_RES_HANDLE);
    GTRsearchIndex(&hv, "idx", k.dir(), nullptr, q.c, nullptr, nullptr,
                   nullptr, &r, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(hv, kept);
    EXPECT_EQ(gqfix::readHandle(r), (gqfix::Docs{2}));

    // Releasing through a null variable fails with 2/2717 and leaves detail at 3, while a real
    // release resets detail and nulls hv.
    st.detail = 3;
    GTRreleaseSelectivity(nullptr, &st);
    expectStatus(st, 2, 2717, "null handle variable");
    EXPECT_EQ(st.detail, 3) << "tested before the status is cleared";
    GTRreleaseSelectivity(&hv, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(st.detail, 0);
    EXPECT_EQ(hv, nullptr);
}

// ---- index information ---------------------------------------------------------

TEST(GtrIndexInfo, ReturnsWhatCreationRecorded) {
    // recThreshold and recSize are what GTRgetIndexInfo reports back: building with -1/-1 records
    // 1500/4, while 800/8 come back unchanged.
    struct Set {
        uint8_t type, code, purpose, disable, rule, subtype, reading;
        int16_t threshold, size;
        const char* special;
        int16_t recThreshold, recSize;  // as the builder records them
    };
    const Set sets[] = {
        {2, 34, 3, 0, 0, 3, VOZ_READING_TYPED, -1, -1, "", 1500, 4},
        {1, 1, 1, 1, 1, 2, VOZ_READING_EARLIER, 800, 8, "#%", 800, 8},
    };
    for (const Set& s : sets) {
        gtrfix::Env env;
        GTRHCREATEPARM p = gtrfix::HParm(s.purpose, s.code);
        p.index_type = s.type;
        p.disable = s.disable;
        p.word_rule = s.rule;
        p.reading = s.reading;
        p.index_subtype = s.subtype;
        p.block_threshold = s.threshold;
        p.block_size = s.size;
        p.special_alpha_num = static_cast<uint8_t>(strlen(s.special));
        memcpy(p.special_alpha_list, s.special, strlen(s.special));
        gqfix::build(env, {"111 222", "222 333"}, p);

        // The record is prefilled with 0x77 and docnum with 9s, so later checks can prove the call
        // cleared or wrote every output.
        GTRHCREATEPARM got;
        memset(&got, 0x77, sizeof got);
        int32_t docnum[2] = {9, 9};
        GTRSTATUS st{};
        // Selector 1 reads the text sub-index, so index_purpose comes back as 1 even for the set
        // built with purpose 3.
        const uint8_t text = 1;
        int32_t rc = GTRgetIndexInfo("idx", env.out.c_str(), &got, docnum,
                                     &text, &st);
        ASSERT_EQ(st.retcode, 0) << st.errcode;
        // Only a lower bound of 2 is checked on the return value.
        EXPECT_GE(rc, 2);
        EXPECT_EQ(st.processed_index, 0x80);
        EXPECT_EQ(got.index_type, s.type);
        EXPECT_EQ(got.codepage, s.code);
        EXPECT_EQ(got.index_purpose, 1) << "the text sub-index";
        EXPECT_EQ(got.disable, s.disable);
        EXPECT_EQ(got.vvglength, 0);
        EXPECT_EQ(got.word_rule, s.rule);
        EXPECT_EQ(got.reading, s.reading) << "kept in the key file";
        EXPECT_EQ(got.index_subtype, s.subtype);
        EXPECT_EQ(got.block_threshold, s.recThreshold);
        EXPECT_EQ(got.block_size, s.recSize);
        EXPECT_EQ(got.special_alpha_num, strlen(s.special));
        EXPECT_EQ(got.stop_word_list_num, 0);
        EXPECT_EQ(got.paStopWordList, nullptr);
        char want[16] = {};
        memcpy(want, s.special, strlen(s.special));
        EXPECT_EQ(memcmp(got.special_alpha_list, want, 16), 0);
        EXPECT_EQ(got.reserved[0], 0) << "the record was cleared";
        // The two built documents show up in docnum[0], and docnum[1] is cleared to 0.
        EXPECT_EQ(docnum[0], 2);
        EXPECT_EQ(docnum[1], 0);
        // The default selector is the text sub-index.
        rc = GTRgetIndexInfo("idx", env.out.c_str(), nullptr, docnum, nullptr,
                             &st);
        // This call passes a null record and a null selector, yet it still fills docnum.
        EXPECT_EQ(st.retcode, 0) << st.errcode;
        EXPECT_EQ(docnum[0], 2);
    }
}

// Selector 3 fails with -1 and 2/2661, yet docnum and the record are still cleared.
TEST(GtrIndexInfo, SelectorAndExistence) {
    gqfix::Corpus k;
    GTRSTATUS st{};
    int32_t docnum[2] = {4, 4};
    GTRHCREATEPARM got;
    memset(&got, 0x77, sizeof got);
    const uint8_t bad = 3;
    EXPECT_EQ(GTRgetIndexInfo("idx", k.dir(), &got, docnum, &bad, &st), -1);
    expectStatus(st, 2, 2661, "selector 3");
    EXPECT_EQ(docnum[0], 0);
    EXPECT_EQ(got.codepage, 0) << "outputs cleared";

    // Selector 2 reads the item sub-index: purpose 2, code page 34 and processed_index 0x40.
    const uint8_t item = 2;
    GTRgetIndexInfo("idx", k.dir(), &got, docnum, &item, &st);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(st.processed_index, 0x40);
    EXPECT_EQ(got.index_purpose, 2);
    EXPECT_EQ(got.codepage, 34);

    // With both outputs null, the call only reports whether the chosen sub-index exists.
    GTRgetIndexInfo("idx", k.dir(), nullptr, nullptr, &item, &st);
    EXPECT_EQ(st.retcode, 0) << "the item sub-index exists";
    // A missing index gives retcode 20; with the default selector, processed_index still reports
    // 0x80.
    GTRgetIndexInfo("nosuch", k.dir(), nullptr, nullptr, nullptr, &st);
    EXPECT_EQ(st.retcode, 20);
    EXPECT_EQ(st.processed_index, 0x80);
}

}  // namespace
