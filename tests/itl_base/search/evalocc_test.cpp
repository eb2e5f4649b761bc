// The document walks over hand-made words (next-hit operations over
// in-memory lists): operators against a brute-force model with and without
// quick evaluation, limits, deleted documents, the skip callback, the
// scope, result form 2, the one-word walk, per-word document counts, the
// release of every word and the refusals.
#include <map>
#include <memory>
#include <random>
#include <set>

#include "files/voz_deldocs.hpp"
#include "search/voz_evalocc.hpp"
#include "search/voz_readocc.hpp"
#include "search/voz_scope.hpp"
#include "search_fixture.hpp"
#include "ti_test_util.hpp"
#include "walk_fixture.hpp"

using namespace srchfix;
using namespace walkfix;

namespace {

// Words 0..n-1 under one operator (slot n).
struct Query {
    std::vector<ListWord> lists;
    // n + 1 records: the words, then the operator's node record. op, opndRecs and opndNos hold
    // pointers into these vectors, so none of them may be resized once the constructor has run.
    std::vector<_WCTLHEAD> ctl;
    OPPARM op{};
    std::vector<_WCTLHEAD*> opndRecs;
    std::vector<int32_t> opndNos;

    // kind is the operator letter the tests use ('A', 'O' or 'N'); sub defaults to 'S' and is
    // stored in op.subkind unchanged.
    Query(const std::vector<std::vector<OCC>>& words, char kind, char sub = 'S') {
        size_t n = words.size();
        lists.resize(n);
        ctl.resize(n + 1);
        for (size_t i = 0; i < n; ++i) {
            // Each word's hits go to its own list, and setUpWord gets the list with the word's
            // control record; the tests later read the list's docsGiven, releases and ranOut.
            lists[i].hits = words[i];
            setUpWord(&ctl[i], &lists[i]);
        }
        // The node record gets no list: it is zeroed and given weight 1, so fields such as
        // rangeValue start at 0 unless a test sets them.
        memset(&ctl[n], 0, sizeof ctl[n]);
        ctl[n].weight = 1.0f;
        for (size_t i = 0; i < n; ++i) {
            opndRecs.push_back(&ctl[i]);
            opndNos.push_back(static_cast<int32_t>(i));
        }
        op.kind = kind;
        op.subkind = sub;
        // Every word is an operand: for three words ope_count and nopnd are 3, node_no is 3 and
        // the operands are numbered 0, 1, 2.
        op.ope_count = op.nopnd = static_cast<int32_t>(n);
        op.node_rec = &ctl[n];
        op.node_no = static_cast<int32_t>(n);
        op.opnd_recs = opndRecs.data();
        op.opnd_nos = opndNos.data();
    }
    // Counts only the words, not the operator slot; this is the count the read and range set-up
    // calls take.
    int32_t words() const { return static_cast<int32_t>(lists.size()); }
};

// Result of one run: every occurrence from the answer, the set of their document numbers, the
// counts the evaluation reported, the answer's limitReached flag and the evaluation status.
struct Outcome {
    std::vector<OCC> occs;
    std::set<int32_t> docs;
    int32_t docCount = 0, occCount = 0;
    char limit = 'N';
    GTRSTATUS st{};
};

// The defaults give an unlimited form-1 answer with no scope, skip callback, deleted documents or
// rank parameters, walked by the multi-word path.
struct RunOptions {
    int32_t limit = 0;
    uint8_t form = 1;
    SCOPECTL* scope = nullptr;
    GTRSKIPFUNCINFO* skip = nullptr;
    CVozDeletedDocs* deleted = nullptr;
    RANKPARM* rank = nullptr;
    const char* freqName = nullptr;
    bool oneWord = false;
};

// The walk left the word ended through the release path: a word that was
// not exhausted got exactly one release call.
bool released(const Query& q, size_t i) {
    // A word that ran out must have no release; one the walk stopped early must have exactly one,
    // so a missing or a doubled release both fail.
    return q.ctl[i].endFlag == 'Y' && q.ctl[i].nextHit == voz_GetOneWordNoOcc &&
           q.lists[i].releases == (q.lists[i].ranOut ? 0 : 1);
}

Outcome run(Query& q, const RunOptions& o = RunOptions()) {
    Outcome out;
    // make_unique value-initialises the index, so only the deleted-documents pointer set below is
    // non-zero.
    auto index = std::make_unique<IDXINFO>();
    index->fctl.deletedDocs = o.deleted;
    auto a = std::make_unique<ANSWERFORM>();
    GTRSEARCH_RES res = memRes();
    res.res_dataform = o.form;
    // The answer is opened first so the evaluation has somewhere to write; its limit, data form
    // and frequency name come from the options.
    voz_OpenAnswer(a.get(), nullptr, o.limit, &res, nullptr, o.freqName, &out.st);
    voz_InitForReadOcc(q.ctl.data(), q.words(), nullptr, index.get(), &out.st);
    BLOCKCTL* blocks[VOZ_BLOCK_KINDS];
    MULTIFIELDCTRL mfc;
    // Fills blocks and mfc for one operator; the same arrays go to the evaluation and then to
    // TermForCheckRange.
    voz_InitForCheckRange(index.get(), q.ctl.data(), blocks, q.words(), &q.op, 1,
                          &mfc, nullptr, &out.st);
    // The one-word path gets the operator by value and no word count; the tests call it only for
    // single-word queries.
    if (o.oneWord)
        voz_EvaluateOccsOneWord(q.ctl.data(), o.rank, q.op, index.get(), nullptr,
                                blocks, &mfc, nullptr, o.scope, a.get(),
                                &out.docCount, &out.occCount, o.skip, &out.st);
    else
        voz_EvaluateOccsMultiWord(q.ctl.data(), q.words(), o.rank, &q.op, 1,
                                  index.get(), nullptr, blocks, &mfc, nullptr,
                                  o.scope, a.get(), &out.docCount, &out.occCount,
                                  o.skip, &out.st);
    // Occurrences are copied out before the answer is released, because voz_OccAt reads the
    // answer's pages.
    for (int32_t i = 0; i < a->memEntries; ++i) {
        out.occs.push_back(*voz_OccAt(a->pages, i));
        out.docs.insert(out.occs.back().docno);
    }
    out.limit = a->limitReached;
    // Tear-down status goes to its own variable, so out.st reports the evaluation alone, including
    // a failure such as the skip callback's.
    GTRSTATUS ignored{};
    // Tear-down runs in reverse order of set-up: range control, then read control, then the
    // answer.
    voz_TermForCheckRange(q.ctl.data(), q.words(), &q.op, 1, blocks, &mfc, &ignored);
    voz_TermForReadOcc(q.ctl.data(), q.words(), nullptr);
    voz_ReleaseAnswer(a.get());
    return out;
}

std::vector<OCC> hitsOf(std::initializer_list<std::pair<int32_t, int32_t>> l) {
    std::vector<OCC> v;
    // Each pair is (document, position), made into one hit; the callers list them in document,
    // then position order.
    for (auto p : l) v.push_back(hit(p.first, p.second));
    return v;
}

// Random words over documents 0..19 against the document sets the
// operators define; each query also runs with quick evaluation forbidden.
TEST(EvalOccs, OperatorsAgreeWithABruteForceModel) {
    // The seed is printed on a failure, so a round can be replayed.
    uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        // Two to four words; a word holds a given document with a chance of 1 in 3, with one to
        // three distinct positions in 1..8.
        size_t n = 2 + rng() % 3;
        std::vector<std::vector<OCC>> words(n);
        std::vector<std::map<int32_t, std::set<int32_t>>> model(n);
        for (size_t i = 0; i < n; ++i) {
            for (int32_t d = 0; d < 20; ++d) {
                if (rng() % 3 != 0) continue;
                std::set<int32_t> ps;
                for (uint32_t k = 1 + rng() % 3; k > 0; --k) ps.insert(1 + static_cast<int32_t>(rng() % 8));
                for (int32_t p : ps) words[i].push_back(hit(d, p));
                model[i][d] = ps;
            }
        }
        // A: every word is in the document; O: at least one is; N: word 0 is and no other is, and
        // only word 0's positions count. Example: word 0 in document 5 at {2, 7} and word 1 absent
        // gives 5 at 2 and 7 under N.
        char kind = "AON"[rng() % 3];
        std::map<int32_t, std::set<int32_t>> want;  // document -> positions
        for (int32_t d = 0; d < 20; ++d) {
            size_t present = 0;
            for (size_t i = 0; i < n; ++i) present += model[i].count(d);
            bool holds = kind == 'A' ? present == n
                       : kind == 'O' ? present > 0
                       : model[0].count(d) == 1 && present == 1;
            if (!holds) continue;
            for (size_t i = 0; i < n; ++i)
                if (model[i].count(d) && (kind != 'N' || i == 0))
                    want[d].insert(model[i][d].begin(), model[i][d].end());
        }
        // Each pass builds a fresh Query, since a walk leaves its words ended.
        for (int quick = 0; quick < 2; ++quick) {
            Query q(words, kind);
            if (quick == 0) q.ctl[n].rangeValue = 1;  // forbids quick evaluation
            Outcome out = run(q);
            ASSERT_OK(out.st);
            std::map<int32_t, std::set<int32_t>> got;
            // Positions are gathered into sets, so a position that two words share in one document
            // is compared once.
            for (const OCC& o : out.occs) got[o.docno].insert(o.pos);
            ASSERT_EQ(got, want) << "seed " << seed << " round " << round
                                 << " kind " << kind << " quick " << quick;
            ASSERT_EQ(out.docCount, static_cast<int32_t>(want.size()));
            // occCount must match what the answer holds, not the model's count of positions.
            ASSERT_EQ(out.occCount, static_cast<int32_t>(out.occs.size()));
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(released(q, i)) << "every word is released";
                if (kind == 'O') {  // OR visits every document of every word
                    ASSERT_EQ(q.ctl[i].setDocCount, static_cast<int32_t>(model[i].size()));
                }
            }
        }
    }
}

TEST(EvalOccs, StrictAndSkipsToTheLaggingWordsNextDocument) {
    // Word 1 has hits only in documents 50 and 90, word 0 in every document 0..99.
    std::vector<OCC> rare = hitsOf({{50, 1}, {90, 2}});
    std::vector<OCC> frequent;
    for (int32_t d = 0; d < 100; ++d) frequent.push_back(hit(d, 3));
    Query q({frequent, rare}, 'A');
    Outcome out = run(q);
    ASSERT_OK(out.st);
    EXPECT_EQ(out.docs, (std::set<int32_t>{50, 90}));
    // The frequent word is moved straight to the rare word's documents.
    EXPECT_LT(q.lists[0].docsGiven.size(), 10u);
    // A pure AND ends when one word is exhausted.
    EXPECT_LE(q.lists[0].docsGiven.back(), 91);
}

TEST(EvalOccs, LimitsStopTheWalk) {
    // Documents 1 and 2 hold two occurrences each, 3 and 4 one each: six occurrences in four
    // documents.
    std::vector<OCC> w = hitsOf({{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {4, 4}});
    // By these cases a negative limit counts documents and a positive one occurrences; the
    // document that crosses the limit is kept whole, and reaching exactly the number of documents
    // there are leaves the flag at 'N'.
    struct Case {
        int32_t limit;
        std::set<int32_t> docs;
        char reached;
    } cases[] = {
        {0, {1, 2, 3, 4}, 'N'},
        {-2, {1, 2}, 'Y'},
        {-4, {1, 2, 3, 4}, 'N'},
        {3, {1, 2}, 'Y'},    // 2 + 2 occurrences pass 3 before document 3
        {100, {1, 2, 3, 4}, 'N'},
    };
    for (const Case& c : cases) {
        for (bool one : {false, true}) {
            // The multi-word walk gets the word plus an empty word under OR, so both walks must
            // give the same documents.
            Query q({w, {}}, 'O');
            if (one) q = Query({w}, 'O');
            RunOptions o;
            o.limit = c.limit;
            o.oneWord = one;
            Outcome out = run(q, o);
            ASSERT_OK(out.st);
            EXPECT_EQ(out.docs, c.docs) << c.limit << " one " << one;
            EXPECT_EQ(out.limit, c.reached) << c.limit << " one " << one;
            EXPECT_TRUE(released(q, 0));
        }
    }
}

TEST(EvalOccs, DeletedDocumentsAreHidden) {
    CVozDeletedDocs del;
    // Document 40 is in no word's list, so deleting it changes nothing in the expected sets.
    uint32_t gone[] = {2, 5, 9, 40};
    del.RegisterDeletedDocs(gone, 4);
    std::vector<OCC> a = hitsOf({{1, 1}, {2, 1}, {5, 3}, {6, 1}, {9, 9}, {10, 1}});
    std::vector<OCC> b = hitsOf({{2, 2}, {3, 1}, {9, 1}, {11, 1}});
    for (bool one : {false, true}) {
        Query q = one ? Query({a}, 'O') : Query({a, b}, 'O');
        RunOptions o;
        o.deleted = &del;
        o.oneWord = one;
        Outcome out = run(q, o);
        ASSERT_OK(out.st);
        // Word a alone keeps 1, 6 and 10 once 2, 5 and 9 are removed; word b adds 3 and 11 once 2
        // and 9 are removed.
        std::set<int32_t> want = one ? std::set<int32_t>{1, 6, 10}
                                     : std::set<int32_t>{1, 3, 6, 10, 11};
        EXPECT_EQ(out.docs, want);
        EXPECT_EQ(out.docCount, static_cast<int32_t>(out.docs.size()));
    }
}

// Skip callback: document 3 is dropped, at document 4 the walk jumps to
// 8, and document 9 fails the search with the callback's value.
struct SkipLog {
    std::vector<int32_t> seen;
};
// The record as read here: the document at byte 0, a value expected to be 1 at byte 4, the next
// document at byte 8, a flag byte at 12 that is 1 on entry, and zero bytes 13..31.
uint32_t skipper(void* record, void* user) {
    auto* log = static_cast<SkipLog*>(user);
    uint8_t* r = static_cast<uint8_t*>(record);
    int32_t doc, one, next;
    memcpy(&doc, r, 4);
    memcpy(&one, r + 4, 4);
    memcpy(&next, r + 8, 4);
    log->seen.push_back(doc);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(next, doc + 1);
    EXPECT_EQ(r[12], 1);
    for (int i = 13; i < 32; ++i) EXPECT_EQ(r[i], 0);
    // The callback answers through the record itself: clearing byte 12 drops the document, and a
    // new value at byte 8 sets where the walk goes next.
    if (doc == 3) r[12] = 0;
    if (doc == 4) {
        next = 8;
        memcpy(r + 8, &next, 4);
    }
    return doc == 9 ? 4711 : 0;
}

TEST(EvalOccs, SkipCallbackDropsJumpsAndFails) {
    std::vector<OCC> a, b;
    // Both words hold every document 1..12, so under AND each document is a candidate and the
    // callback sees them in order.
    for (int32_t d = 1; d <= 12; ++d) a.push_back(hit(d, 1));
    for (int32_t d = 1; d <= 12; ++d) b.push_back(hit(d, 2));
    for (bool one : {false, true}) {
        Query q = one ? Query({a}, 'A') : Query({a, b}, 'A');
        SkipLog log;
        GTRSKIPFUNCINFO skip{};
        skip.skip_function = skipper;
        skip.flags = 1;
        skip.user_data = &log;
        RunOptions o;
        o.skip = &skip;
        o.oneWord = one;
        Outcome out = run(q, o);
        // Trace: 1 and 2 are kept, 3 is dropped, 4 is kept and sends the walk to 8, 8 is kept, and
        // 9 returns 4711 and is not kept.
        EXPECT_RC(out.st, VOZ_RC_SKIPFUNC, 4711);
        EXPECT_EQ(log.seen, (std::vector<int32_t>{1, 2, 3, 4, 8, 9}));
        EXPECT_EQ(out.docs, (std::set<int32_t>{1, 2, 4, 8}));
        EXPECT_TRUE(released(q, 0)) << "released after a failure too";
        // Documents 6 and 7 were never given out.
        for (int32_t d : q.lists[0].docsGiven) EXPECT_TRUE(d < 6 || d > 7) << d;
        // An inactive callback is not called.
        Query q2 = one ? Query({a}, 'A') : Query({a, b}, 'A');
        // skip_function stays set; clearing flags alone makes the callback inactive. A fresh Query
        // is needed because the first run ended its words.
        skip.flags = 0;
        log.seen.clear();
        Outcome all = run(q2, o);
        ASSERT_OK(all.st);
        EXPECT_TRUE(log.seen.empty());
        EXPECT_EQ(all.docs.size(), 12u);
    }
}

TEST(EvalOccs, ScopeKeepsOnlyItsDocuments) {
    GTRSTATUS st{};
    GTRSEARCH_RES scopeRes = memRes();
    // The scope is an earlier result holding documents 2, 4 and 7, one occurrence each.
    buildResult(scopeRes, {{occ(2, 1)}, {occ(4, 1)}, {occ(7, 3)}}, nullptr, st);
    ASSERT_OK(st);
    std::vector<OCC> a = hitsOf({{1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 1}, {7, 1}, {9, 1}});
    for (bool one : {false, true}) {
        SCOPECTL scope{};
        // A new scope control is opened from the same result for each walk and closed after it;
        // the result itself is released once, after both walks.
        voz_ScopeOpen(&scopeRes, &scope, &st);
        ASSERT_OK(st);
        Query q = one ? Query({a}, 'O') : Query({a, {}}, 'O');
        RunOptions o;
        o.scope = &scope;
        o.oneWord = one;
        Outcome out = run(q, o);
        ASSERT_OK(out.st);
        EXPECT_EQ(out.docs, (std::set<int32_t>{2, 4, 7}));
        // The scope ends the walk: document 9 is never gathered.
        EXPECT_EQ(q.ctl[0].setDocCount, 3) << "only documents 2, 4 and 7 are gathered";
        voz_ScopeClose(&scope, &st);
    }
    VOZ_ResultRelease(static_cast<VOZRESULT*>(scopeRes.res_handle), &st);
}

// A scope document that lies beyond the next hit of every word (a ranked
// result cut to its best document is one) used to end the walk, and one
// that a word had already passed while another lagged behind it was
// skipped: the lagging words must be moved onto the scope's document.
TEST(EvalOccs, ScopeDocumentsBeyondTheNextHitsAreFound) {
    struct Case {
        const char* what;
        std::vector<int32_t> scope;  // in the earlier result's order
        std::vector<std::vector<OCC>> words;
        std::set<int32_t> expected;
        int32_t gathered;            // documents gathered for word 0
    };
    const std::vector<OCC> often = hitsOf({{1, 1}, {2, 1}, {3, 1}, {5, 1}, {9, 1}, {11, 1}});
    // In the last case word 1 has only documents 1 and 9, so it holds nothing at 5, while word 0
    // reaches 5 after 1 and 2.
    const std::vector<Case> cases = {
        {"one document past several hits", {9}, {often}, {9}, 1},
        {"rank order, the best not the lowest", {9, 2}, {often}, {2, 9}, 2},
        {"another word already past it", {5},
         {hitsOf({{1, 1}, {2, 1}, {5, 1}}), hitsOf({{1, 2}, {9, 2}})}, {5}, 1},
    };
    for (const Case& c : cases) {
        for (bool one : {false, true}) {
            // The one-word walk runs only the single-word cases; for those the multi-word walk
            // gets an added empty word.
            if (one && c.words.size() > 1) continue;
            SCOPED_TRACE(std::string(c.what) + (one ? ", one-word walk" : ""));
            GTRSTATUS st{};
            GTRSEARCH_RES scopeRes = memRes();
            std::vector<std::vector<OCC>> docs;
            // Scope documents are written in the case's order, so {9, 2} gives a result whose
            // first document is 9.
            for (int32_t d : c.scope) docs.push_back({occ(d, 1)});
            buildResult(scopeRes, docs, nullptr, st);
            ASSERT_OK(st);
            SCOPECTL scope{};
            voz_ScopeOpen(&scopeRes, &scope, &st);
            ASSERT_OK(st);
            std::vector<std::vector<OCC>> words = c.words;
            if (!one && words.size() == 1) words.push_back({});
            Query q = Query(words, 'O');
            RunOptions o;
            o.scope = &scope;
            o.oneWord = one;
            Outcome out = run(q, o);
            ASSERT_OK(out.st);
            EXPECT_EQ(out.docs, c.expected);
            EXPECT_EQ(q.ctl[0].setDocCount, c.gathered)
                << "documents outside the scope are passed, not gathered";
            voz_ScopeClose(&scope, &st);
            VOZ_ResultRelease(static_cast<VOZRESULT*>(scopeRes.res_handle), &st);
        }
    }
}

TEST(EvalOccs, FormTwoKeepsOneOccurrencePerDocumentAndDuplicatesGoOnce) {
    // Document 1: a at 1 and 4, b at 4; document 2: a at 2, b at 2 and 3. Merged this is 1, 4 and
    // 2, 3: four occurrences.
    std::vector<OCC> a = hitsOf({{1, 1}, {1, 4}, {2, 2}});
    std::vector<OCC> b = hitsOf({{1, 4}, {2, 2}, {2, 3}});
    Query q({a, b}, 'O');
    Outcome plain = run(q);
    ASSERT_OK(plain.st);
    ASSERT_EQ(plain.occs.size(), 4u) << "equal occurrences of two words count once";
    EXPECT_TRUE(sameOcc(plain.occs[0], occ(1, 1, 1, 0)));
    EXPECT_TRUE(sameOcc(plain.occs[1], occ(1, 4, 1, 0)));
    Query q2({a, b}, 'O');
    RunOptions o;
    // Form 2 keeps one occurrence a document, two here, and occCount counts only the kept ones.
    o.form = 2;
    Outcome two = run(q2, o);
    ASSERT_OK(two.st);
    ASSERT_EQ(two.occs.size(), 2u);
    EXPECT_EQ(two.occs[0].docno, 1);
    EXPECT_EQ(two.occs[1].docno, 2);
    EXPECT_EQ(two.occCount, 2);
}

TEST(EvalOccs, OneWordWritesCleanOccurrencesAndCountsDocuments) {
    std::vector<OCC> a = hitsOf({{1, 1}, {1, 4}, {3, 2}});
    // The input hits carry non-zero node, spare and match, so the test can see the one-word walk
    // overwrite them.
    for (OCC& o : a) {
        o.node = 7;
        o.spare = 9;
        o.match = 55;
    }
    Query q({a}, 'O');
    // The match grade written into each occurrence is the word record's 80, not the hits' 55.
    q.ctl[0].matchGrade = 80;
    RunOptions o;
    o.oneWord = true;
    Outcome out = run(q, o);
    ASSERT_OK(out.st);
    ASSERT_EQ(out.occs.size(), 3u);
    for (const OCC& x : out.occs) {
        EXPECT_EQ(x.node, 0);
        EXPECT_EQ(x.spare, 0);
        EXPECT_EQ(x.match, 80) << "the word's match grade";
    }
    EXPECT_EQ(q.ctl[0].setDocCount, 2);
    // The node record's rank was zeroed when the Query was built and is 1.0 after the walk.
    EXPECT_FLOAT_EQ(q.ctl[1].rank, 1.0f);
    EXPECT_EQ(out.docCount, 2);
    EXPECT_EQ(out.occCount, 3);
    // Document-level kinds keep no position.
    Query d({hitsOf({{4, 9}})}, 'O');
    // Kind 'D' on the word's record: the hit at position 9 comes out at position 1 with length 0.
    d.ctl[0].kind = 'D';
    Outcome dl = run(d, o);
    ASSERT_EQ(dl.occs.size(), 1u);
    EXPECT_EQ(dl.occs[0].pos, 1);
    EXPECT_EQ(dl.occs[0].len, 0);
}

// A position the window cannot hold is passed over, not looped on.
TEST(EvalOccs, AnOccurrenceAtTheEndOfThePositionRangeIsPassed) {
    for (bool one : {false, true}) {
        // Document 1's only hit lies at VOZ_VVG_NONE_END; only document 2 is expected, so reaching
        // it shows the walk went past document 1.
        std::vector<OCC> a = hitsOf({{1, VOZ_VVG_NONE_END}, {2, 3}});
        Query q = one ? Query({a}, 'O') : Query({a, {}}, 'O');
        RunOptions o;
        o.oneWord = one;
        Outcome out = run(q, o);
        ASSERT_OK(out.st);
        EXPECT_EQ(out.docs, (std::set<int32_t>{2}));
    }
}

TEST(EvalOccs, WordsWithoutOccurrencesEndTheWalkAtOnce) {
    // Word 0 has no hits, so AND can match nothing; word 1 gives out only its first document.
    Query empty({{}, hitsOf({{1, 1}})}, 'A');
    Outcome out = run(empty);
    ASSERT_OK(out.st);
    EXPECT_TRUE(out.docs.empty());
    EXPECT_EQ(empty.lists[1].docsGiven.size(), 1u) << "only the first read";
    // A single word with no hits on the one-word path gives no documents and an OK status.
    Query none({{}}, 'O');
    RunOptions o;
    o.oneWord = true;
    Outcome one = run(none, o);
    ASSERT_OK(one.st);
    EXPECT_TRUE(one.docs.empty());
}

}  // namespace
