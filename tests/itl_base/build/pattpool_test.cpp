// Tests of the pattern pool: entries per key length, argument checks, the
// making of room (growth, moving the current document to the front), the
// field-number key and the document list; the radix sorts against a
// stable comparison sort; the chains of random keys against their simple
// layout.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "creat_fixture.hpp"

using namespace creatfix;

namespace {

// Counts pool entries rather than bytes, because cursor and start are both PATTINFO pointers.
int32_t Used(const CREATWRK* cwp) {
    return static_cast<int32_t>(cwp->pool.cursor - cwp->pool.start);
}

TEST(PattPool, EntriesPerKeyLength) {
    // One-byte units: the key bytes are the length.
    GTRCREATEPARM p = Parm();
    // With one-byte units the length argument is the byte count, so the cases below read directly
    // as bytes.
    p.inputUnitWidth = p.storedUnitWidth = 1;
    p.fixedKeyUnits = 2;
    Cycle c;
    c.start(p);
    ASSERT_OK(c.st);
    // A head holds 6 key bytes and each continuation holds 22, so the entry count steps up after
    // 6, 28 and 50 bytes: 29 bytes are 6 + 22 + 1, three entries.
    const struct { int32_t bytes, entries; } kCases[] = {
        {1, 1}, {6, 1}, {7, 2}, {28, 2}, {29, 3}, {50, 3}, {51, 4}};
    uint8_t key[64];
    for (int i = 0; i < 64; ++i) key[i] = static_cast<uint8_t>('a' + i % 26);
    for (const auto& k : kCases) {
        int32_t before = Used(c.cwp);
        ASSERT_EQ(VOZ_pattPool(c.cwp, ')', key, 1, 1, k.bytes, &c.st), 0);
        EXPECT_EQ(Used(c.cwp) - before, k.entries) << k.bytes << " bytes";
        const PATTINFO* h = c.cwp->pool.start + before;
        EXPECT_EQ(h->kind, 'V');
        // The head's chainOrMark holds the length of the whole chain, counting the head itself.
        EXPECT_EQ(h->chainOrMark, k.entries);
        if (k.entries > 1) {
            // The last continuation holds what is left after the head and the full continuations:
            // for 29 bytes (29 - 7) % 22 + 1 = 1, for 28 bytes it is 22.
            EXPECT_EQ(voz_PattContUsed(h + k.entries - 1), (k.bytes - 6 - 1) % 22 + 1);
        }
        // A key shorter than the head still reports a length of 6, the head's full width.
        EXPECT_EQ(voz_PattKeyLength(h), k.bytes < 6 ? 6 : k.bytes);
    }
}

// The document walk's fixed patterns: voz_PattPoolFixed leaves the pool as
// VOZ_pattPool does, entry bytes, counters and failures alike, also when
// the pool fills (a small pool: flushes) and for positions out of range;
// for 2-grams of 3-byte units and for 1-grams of 2-byte units, whose keys
// are shorter than the bytes given.
TEST(PattPool, FixedPatternsAsTheGeneralCallPoolsThem) {
    const uint32_t seed = testSeed();
    for (const int16_t width : {3, 2}) {
        // Reseeded for each width, so both widths replay the same random stream, and the two
        // cycles get identical calls; any difference between their pools comes from the call used.
        std::mt19937 rng(seed);
        GTRCREATEPARM p = Parm();
        p.inputUnitWidth = width;
        p.storedUnitWidth = 2;
        p.fixedKeyUnits = width == 3 ? 2 : 1;
        Cycle general, fast;
        // Both cycles start with the same parameters, so they reach a full pool at the same step
        // and flush the same entries.
        general.start(p, Sys(8192, 0));
        fast.start(p, Sys(8192, 0));
        ASSERT_OK(general.st);
        ASSERT_OK(fast.st);
        // Documents from 1000 up, now and then one below all before.
        int32_t doc = 1000, next = 1001, low = 999, at = 1;
        for (int i = 0; i < 1200; ++i) {
            uint8_t key[6];
            // About a quarter of the key bytes are zero, so keys with embedded zeros are covered.
            for (uint8_t& b : key) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
            at += static_cast<int32_t>(rng() % 8);  // ascending in a document
            int32_t pos = at;
            // About one position in 50 becomes 0 or 0x40000000, both refused with return code 31
            // in RefusesBadArguments, so the failure paths are compared as well.
            if (rng() % 50 == 0) pos = rng() % 2 == 0 ? 0 : 0x40000000;
            GTRSTATUS a{}, b{};
            const int ra = VOZ_pattPool(general.cwp, ')', key, doc, pos, 0, &a);
            const int rb = voz_PattPoolFixed(fast.cwp, key, doc, pos, &b);
            // Results and statuses must agree step by step, failures included.
            ASSERT_EQ(ra, rb) << "step " << i << " seed " << seed;
            ASSERT_EQ(a.retcode, b.retcode);
            ASSERT_EQ(a.errcode, b.errcode);
            const POOLINFO& x = general.cwp->pool;
            const POOLINFO& y = fast.cwp->pool;
            ASSERT_EQ(Used(general.cwp), Used(fast.cwp)) << "step " << i;
            // Every byte of the used entries must match, unused head bytes included.
            ASSERT_EQ(memcmp(x.start, y.start, sizeof(PATTINFO) * static_cast<size_t>(Used(fast.cwp))), 0)
                << "step " << i << " width " << width << " seed " << seed;
            ASSERT_EQ(x.outOfOrder, y.outOfOrder);
            ASSERT_EQ(x.highestDocument, y.highestDocument);
            ASSERT_EQ(x.lowestDocument, y.lowestDocument);
            // One step in eight ends the document with its '&' record. The next document is
            // usually one above the last new one, but one time in ten it is the next lower number,
            // below every document so far, which moves lowestDocument and sets outOfOrder.
            if (rng() % 8 == 0) {  // a document ends: its record, then the next
                ASSERT_EQ(VOZ_pattPool(general.cwp, '&', nullptr, doc, 1000, 0, &a), 0);
                ASSERT_EQ(VOZ_pattPool(fast.cwp, '&', nullptr, doc, 1000, 0, &b), 0);
                doc = rng() % 10 == 0 ? low-- : next++;
                at = 1;
            }
        }
        // Without a flush the comparison would not have reached the full-pool path.
        EXPECT_EQ(fast.cwp->tag[VOZ_TAG_FLUSHED], 'Y') << "the pool never filled";
    }
}

TEST(PattPool, RefusesBadArguments) {
    Cycle c;
    c.start();
    ASSERT_OK(c.st);
    const uint8_t key[6] = {'A', 'B', 0, 0, 0, 0};
    // Each case gives the expected return and error codes; for a document or position error the
    // error code echoes the refused value.
    const struct {
        char kind;
        int32_t doc, pos, len, rc, ec;
    } kCases[] = {
        {'!', 1, 1, 0, 2, 14},
        {')', 0x7FFFFFFF, 1, 0, 30, 0x7FFFFFFF},
        {')', -1, 1, 0, 30, -1},
        {')', 1, 0x40000000, 0, 31, 0x40000000},
        {')', 1, 0, 0, 31, 0},
        {'*', 1, 0, 0, 31, 0},
        {'&', 1, -1, 0, 31, -1},
        {')', 1, 1, -2, 2, 2110},
        {')', 1, 1, 400, 2, 2110},  // longer than a chain of 36 entries
    };
    // The 400-unit case, at two bytes a unit, is 800 bytes, more than the 6 + 35 × 22 = 776 bytes
    // a 36-entry chain holds.
    for (const auto& k : kCases) {
        GTRSTATUS st{};
        EXPECT_EQ(VOZ_pattPool(c.cwp, k.kind, key, k.doc, k.pos, k.len, &st), -1);
        EXPECT_RC(st, k.rc, k.ec) << "kind " << k.kind << " doc " << k.doc << " pos " << k.pos;
    }
    // None of the refused calls left an entry in the pool.
    EXPECT_EQ(Used(c.cwp), 0);
    GTRSTATUS st{};
    // One below each refused limit is accepted: document 0x7FFFFFFE and position 0x3FFFFFFF.
    EXPECT_EQ(VOZ_pattPool(c.cwp, ')', key, 0x7FFFFFFE, 0x3FFFFFFF, 0, &st), 0);
    // A '&' record accepts position 0, which a ')' key refuses.
    EXPECT_EQ(VOZ_pattPool(c.cwp, '&', nullptr, 0x7FFFFFFE, 0, 0, &st), 0);
    EXPECT_EQ(VOZ_pattPool(c.cwp, 0, nullptr, 0x7FFFFFFE, 5, 0, &st), 0);
    ASSERT_OK(st);
    // Three calls for document 0x7FFFFFFE count it only once, both in the pool and in the
    // registered total.
    EXPECT_EQ(c.cwp->pool.documentCount, 1);
    EXPECT_EQ(c.cwp->registeredDocuments, 1);
    GTRSTATUS bad{};
    // A null work block is refused with return code 1 and error 12.
    EXPECT_EQ(VOZ_pattPool(nullptr, ')', key, 1, 1, 0, &bad), -1);
    EXPECT_RC(bad, 1, 12);
}

TEST(PattPool, WritesEntriesByKind) {
    Cycle c;
    c.start();
    ASSERT_OK(c.st);
    const uint8_t ab[6] = {'A', 0, 'B', 0, 0, 0};
    GTRSTATUS& st = c.st;
    // With length 0, a ')' key becomes a fixed 'F' entry that keeps only its first 2-byte unit. A
    // '+' key of length 0 becomes a 'D' entry and one of length 2 a 'V' entry, both with weight 2.
    VOZ_pattPool(c.cwp, ')', ab, 3, 7, 0, &st);
    VOZ_pattPool(c.cwp, '+', ab, 3, 8, 0, &st);
    VOZ_pattPool(c.cwp, '+', ab, 3, 9, 2, &st);
    // The field number 0x0102 is laid out as its high byte, 0x0E, its low byte, 0x0E.
    VOZ_pattPool_FldNumber(c.cwp, 0x0102, 3, 10, &st);
    // Kind 5 without a key is kept as the mark in chainOrMark; its document 2 comes after document
    // 3, so the pool records it as out of order.
    VOZ_pattPool(c.cwp, 5, nullptr, 2, 11, 0, &st);
    ASSERT_OK(st);
    const PATTINFO* e = c.cwp->pool.start;
    EXPECT_EQ(e[0].kind, 'F');
    EXPECT_EQ(e[0].chainOrMark, ')');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[0].keyHead), 6),
              std::string("A\0\0\0\0\0", 6));  // fixed pattern: 2 bytes
    EXPECT_EQ(e[1].kind, 'D');
    EXPECT_EQ(e[1].chainOrMark, '+');
    EXPECT_EQ(e[1].weight, 2);
    EXPECT_EQ(e[2].kind, 'V');
    EXPECT_EQ(e[2].weight, 2);
    EXPECT_EQ(e[3].kind, 'D');
    EXPECT_EQ(e[3].chainOrMark, ')');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[3].keyHead), 6),
              std::string("\x01\x0E\x02\x0E\0\0", 6));
    EXPECT_EQ(e[4].chainOrMark, 5);
    EXPECT_EQ(c.cwp->pool.outOfOrder, 1);
    EXPECT_EQ(c.cwp->pool.lowestDocument, 2);
    EXPECT_EQ(c.cwp->pool.highestDocument, 3);
}

TEST(PattPool, RepacksThreeByteUnitsIntoTwo) {
    GTRCREATEPARM p = Parm();
    p.inputUnitWidth = 3;
    p.fixedKeyUnits = 2;
    Cycle c;
    c.start(p);
    ASSERT_OK(c.st);
    // 14 units: 3 in the head, 11 in the first continuation.
    std::vector<uint8_t> key;
    // Units are 0x40+u, 0xC1+u, u, so every stored byte is predictable; 14 units store 28 bytes, 6
    // in the head and 22 in one continuation.
    for (int u = 0; u < 14; ++u) {
        key.push_back(static_cast<uint8_t>(0x40 + u));
        key.push_back(static_cast<uint8_t>(0xC1 + u));
        key.push_back(static_cast<uint8_t>(u));
    }
    ASSERT_EQ(VOZ_pattPool(c.cwp, ')', key.data(), 1, 1, 14, &c.st), 0);
    const PATTINFO* h = c.cwp->pool.start;
    ASSERT_EQ(h->chainOrMark, 2);
    // The second stored byte of unit u: for u = 13, 13 mod 6 = 1 gives 64, and 0xCE AND 63 = 0x0E,
    // so 0x4E.
    auto packed = [&](int u) { return static_cast<uint8_t>((u % 6) * 64 + ((0xC1 + u) & 63)); };
    EXPECT_EQ(h->keyHead[0], 0x40);
    EXPECT_EQ(h->keyHead[1], packed(0));
    EXPECT_EQ(h->keyHead[5], packed(2));
    EXPECT_EQ(voz_PattContUsed(h + 1), 22);
    // The continuation starts at unit 3, whose first byte is 0x43.
    EXPECT_EQ(voz_PattContKey(h + 1)[0], 0x43);
    EXPECT_EQ(voz_PattContKey(h + 1)[21], packed(13));
}

TEST(PattPool, GrowsForADocumentThatFillsThePool) {
    Cycle c;
    c.start(Parm(), Sys(8192, 16384));
    ASSERT_OK(c.st);
    int32_t size = c.cwp->pool.size;
    // 8184 = 341 × 24, and size / 24 is taken below as the pool's entry capacity.
    EXPECT_EQ(size, 8184);
    const uint8_t ab[2] = {'A', 'B'};
    // 346 occurrences of one unended document exceed the 341 the pool holds; with no ended
    // document to flush, the pool grows instead, here by 16368.
    int32_t n = size / 24 + 5;
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(VOZ_pattPool(c.cwp, ')', ab, 4, i + 1, 0, &c.st), 0) << i;
    EXPECT_EQ(c.cwp->pool.size, size + 16368);
    EXPECT_EQ(Used(c.cwp), n);
    EXPECT_EQ(c.cwp->levels[0].numSections, 0);  // nothing flushed
}

TEST(PattPool, MovesTheCurrentDocumentToTheFront) {
    Cycle c;
    c.start(Parm(), Sys(8192, 16384));
    ASSERT_OK(c.st);
    const uint8_t ab[2] = {'A', 'B'};
    // 331 key entries and the '&' record of document 1 leave 9 of 341 free, so document 2's tenth
    // entry needs room.
    int32_t cap = c.cwp->pool.size / 24;
    for (int32_t i = 0; i < cap - 10; ++i) VOZ_pattPool(c.cwp, ')', ab, 1, i + 1, 0, &c.st);
    VOZ_pattPool(c.cwp, '&', nullptr, 1, cap, 0, &c.st);
    for (int32_t i = 0; i < 20; ++i) VOZ_pattPool(c.cwp, ')', ab, 2, i + 1, 0, &c.st);
    ASSERT_OK(c.st);
    // Document 1 is complete, so room comes from flushing it rather than from growth, and document
    // 2's entries move to the front.
    EXPECT_EQ(c.cwp->pool.size, 8184);  // no growth
    EXPECT_EQ(c.cwp->levels[0].numSections, 1);
    EXPECT_EQ(Used(c.cwp), 20);
    EXPECT_EQ(c.cwp->pool.start[0].document, 2);
    EXPECT_EQ(c.cwp->pool.start[0].position, 1);
    EXPECT_EQ(c.cwp->pool.lowestDocument, 2);
    EXPECT_EQ(c.cwp->pool.highestDocument, 2);
    // Document 2 has no '&' record yet, so the pool counts no document.
    EXPECT_EQ(c.cwp->pool.documentCount, 0);
    EXPECT_EQ(c.cwp->tag[15], 'Y');
    Section s = ReadSection(c.work, 0, &c.st);
    ASSERT_OK(c.st);
    EXPECT_EQ(s.info.docCount, 1u);
    EXPECT_EQ(s.lists["slot38"].count(1), 1u);
    EXPECT_EQ(s.lists.size(), 2u);  // the key and the document list
}

TEST(PattPool, KeepsSavedValuesAndDocumentList) {
    Cycle c;
    c.start();
    ASSERT_OK(c.st);
    int32_t a, b, d;
    // Before any save, the first restored value is -1.
    VOZ_restoreDocPos(c.cwp, &a, &b, &d);
    EXPECT_EQ(a, -1);
    VOZ_saveDocPos(c.cwp, 7, 8, 9);
    VOZ_restoreDocPos(c.cwp, &a, &b, &d);
    EXPECT_EQ(std::vector<int32_t>({a, b, d}), std::vector<int32_t>({7, 8, 9}));
    POOLINFO& pool = c.cwp->pool;
    // Inserting each number at index 0 leaves the list reversed: 751, 752, 753, 754 and so on.
    for (int32_t i = 0; i < 250; ++i) {
        ASSERT_EQ(vozAddToDocumentList(&pool, 1000 - i, 0, &c.st), 0);
        ++pool.documentCount;
    }
    // Inserting 5 at index 3 shifts 754 and everything after it up one place.
    ASSERT_EQ(vozAddToDocumentList(&pool, 5, 3, &c.st), 0);
    // Holding 251 entries leaves a capacity of 300.
    EXPECT_EQ(pool.documentListCapacity, 300);
    EXPECT_EQ(pool.documentList[0], 751);
    EXPECT_EQ(pool.documentList[3], 5);
    EXPECT_EQ(pool.documentList[4], 754);
    pool.documentCount = 0;
}

// ---- the sorts ------------------------------------------------------------

std::vector<PATTINFO> RandomChains(std::mt19937& rng, int n, std::vector<PATTINFO*>* heads) {
    // A key of at most 70 bytes takes (64 + 21) / 22 + 1 = 4 entries, so 6 per chain is enough
    // room.
    std::vector<PATTINFO> pool(static_cast<size_t>(n) * 6);
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        int bytes = 1 + static_cast<int>(rng() % 70);
        int entries = bytes <= 6 ? 1 : (bytes - 6 + 21) / 22 + 1;
        PATTINFO* h = &pool[at];
        memset(h, 0, sizeof(PATTINFO) * entries);
        h->kind = 'V';
        h->chainOrMark = static_cast<uint8_t>(entries);
        h->document = static_cast<int32_t>(rng() % 100000);
        h->weight = static_cast<uint8_t>(i);
        // One to three letters per chain make equal keys and shared prefixes common, so the sorts'
        // stability is really tested.
        uint8_t alphabet = static_cast<uint8_t>(1 + rng() % 3);  // many ties
        for (int b = 0; b < bytes; ++b) {
            uint8_t v = static_cast<uint8_t>('a' + rng() % alphabet);
            if (b < 6) h->keyHead[b] = v;
            else voz_PattContKey(h + (b - 6) / 22 + 1)[(b - 6) % 22] = v;
        }
        // Byte 1 of a continuation holds its used count: 22, except in the last one; 30 bytes give
        // 3 entries with 2 used in the last.
        for (int e = 1; e < entries; ++e) {
            h[e].kind = 'C';
            reinterpret_cast<uint8_t*>(&h[e])[1] =
                static_cast<uint8_t>(e < entries - 1 ? 22 : bytes - 6 - 22 * (entries - 2));
        }
        // Each head points into the returned vector's buffer, so it stays valid only while the
        // caller holds that vector.
        heads->push_back(h);
        at += static_cast<size_t>(entries);
    }
    return pool;
}

TEST(PattSort, RadixSortsMatchAStableSort) {
    uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        std::vector<PATTINFO*> heads;
        std::vector<PATTINFO> pool = RandomChains(rng, 1 + static_cast<int>(rng() % 400), &heads);
        int32_t n = static_cast<int32_t>(heads.size());
        GTRSTATUS st{};
        // Each sort starts from the previous sort's output, on both sides, so equal keys must keep
        // the order the earlier sort left.
        std::vector<PATTINFO*> want = heads, got = heads;
        std::stable_sort(want.begin(), want.end(), [](const PATTINFO* a, const PATTINFO* b) {
            return a->document < b->document;
        });
        ASSERT_EQ(voz_SortPattDv(got.data(), n, &st), 0);
        ASSERT_EQ(got, want) << "seed " << seed;
        std::stable_sort(want.begin(), want.end(), [](const PATTINFO* a, const PATTINFO* b) {
            return voz_VpattCmp(a, b) < 0;
        });
        ASSERT_EQ(voz_SortPattVAR(got.data(), n, &st), 0);
        ASSERT_EQ(got, want) << "seed " << seed << " round " << round;
        std::stable_sort(want.begin(), want.end(), [](const PATTINFO* a, const PATTINFO* b) {
            return memcmp(a->keyHead, b->keyHead, 6) < 0;
        });
        ASSERT_EQ(voz_SortPattFIX(got.data(), n, &st), 0);
        ASSERT_EQ(got, want) << "seed " << seed;
        // chainOrMark is overwritten only after the sorts that read chains, since the DLM sort
        // keys on it and the chain lengths are lost.
        for (PATTINFO* h : heads) h->chainOrMark = static_cast<uint8_t>(rng() % 50);
        std::stable_sort(want.begin(), want.end(), [](const PATTINFO* a, const PATTINFO* b) {
            return a->chainOrMark < b->chainOrMark;
        });
        ASSERT_EQ(voz_SortPattDLM(got.data(), n, &st), 0);
        ASSERT_EQ(got, want) << "seed " << seed;
        ASSERT_OK(st);
    }
}

// The flush's calls: one scratch kept over rounds of every size, and the
// key starts each sort marks, against a stable sort and a comparison of
// neighbours. Some heads get head bytes from the whole byte range (0 and
// 0xFF among them), so that unsigned order shows.
TEST(PattSort, KeptScratchSortsMarkWhereEachKeyStarts) {
    const uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    // One scratch is passed by address to every sort, kept across rounds of up to 3000 and 300
    // keys, and freed once at the end.
    VOZSORTSCRATCH* kept = nullptr;
    for (int round = 0; round < 30; ++round) {
        std::vector<PATTINFO*> heads;
        const int n0 = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 3000 : 300));
        std::vector<PATTINFO> pool = RandomChains(rng, n0, &heads);
        // Odd rounds give each head a key of 1 to 3 bytes and a chain length of 1, so many heads
        // share a whole key.
        if (round % 2 == 1) {  // short keys that repeat: the grouped sort
            for (PATTINFO* h : heads) {
                memset(h->keyHead, 0, 6);
                for (uint32_t b = 0, len = 1 + rng() % 3; b < len; ++b)
                    h->keyHead[b] = static_cast<uint8_t>('a' + rng() % 3);
                h->chainOrMark = 1;
            }
        }
        // About a quarter of the heads get six bytes from the whole range, each byte being 0 or
        // 0xFF one time in four.
        for (PATTINFO* h : heads)
            if (rng() % 4 == 0)
                for (int b = 0; b < 6; ++b) h->keyHead[b] = static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF * (rng() % 2) : rng());
        const int32_t n = static_cast<int32_t>(heads.size());
        auto check = [&](auto less, auto sort, const char* what) {
            std::vector<PATTINFO*> want = heads, got = heads;
            std::stable_sort(want.begin(), want.end(), less);
            // One start bit per element, 64 to a word, rounded up.
            std::vector<uint64_t> starts(static_cast<size_t>(n) / 64 + 1, 0);
            GTRSTATUS st{};
            ASSERT_EQ(sort(got.data(), &starts[0], &st), 0);
            ASSERT_EQ(got, want) << what << " seed " << seed << " round " << round;
            for (int32_t i = 0; i < n; ++i) {
                const bool starts_i = (starts[i >> 6] >> (i & 63)) & 1;
                // In a sorted list a new key starts where an element is strictly greater than its
                // predecessor, so each bit must match less() on that pair.
                const bool differs = i == 0 || less(got[i - 1], got[i]);
                ASSERT_EQ(starts_i, differs) << what << " at " << i << " seed " << seed;
            }
        };
        check([](const PATTINFO* a, const PATTINFO* b) { return voz_VpattCmp(a, b) < 0; },
              [&](PATTINFO** a, uint64_t* bits, GTRSTATUS* st) {
                  return voz_SortPattVAR(a, n, &kept, bits, st);
              }, "variable");
        check([](const PATTINFO* a, const PATTINFO* b) {
                  return memcmp(a->keyHead, b->keyHead, 6) < 0;
              },
              [&](PATTINFO** a, uint64_t* bits, GTRSTATUS* st) {
                  return voz_SortPattFIX(a, n, &kept, bits, st);
              }, "fixed");
    }
    voz_FreeSortScratch(kept);
}

TEST(PattSort, PrefixSortsBeforeItsExtension) {
    // a holds "abcdefghi" and b holds "abcdefgh", each spread over a head and one continuation, so
    // b is a prefix of a.
    PATTINFO a[3] = {}, b[3] = {};
    a[0].kind = b[0].kind = 'V';
    memcpy(a[0].keyHead, "abcdef", 6);
    memcpy(b[0].keyHead, "abcdef", 6);
    a[0].chainOrMark = 2;
    a[1].kind = 'C';
    reinterpret_cast<uint8_t*>(&a[1])[1] = 3;
    memcpy(voz_PattContKey(&a[1]), "ghi", 3);
    b[0].chainOrMark = 2;
    b[1].kind = 'C';
    reinterpret_cast<uint8_t*>(&b[1])[1] = 2;
    memcpy(voz_PattContKey(&b[1]), "gh", 2);
    EXPECT_GT(voz_VpattCmp(a, b), 0);
    EXPECT_LT(voz_VpattCmp(b, a), 0);
    PATTINFO* v[2] = {a, b};
    GTRSTATUS st{};
    voz_SortPattVAR(v, 2, &st);
    EXPECT_EQ(v[0], b);
}

}  // namespace

namespace {

// The pool entries of one key as the simple layout says: the key's stored
// bytes (three-byte units repacked into two: the first byte, then the low
// 8 bits of (third mod 6) x 64 + (second AND 63)) in a head of 6 bytes and
// continuations of 22, zero-filled.
std::vector<PATTINFO> LaidOut(const std::vector<uint8_t>& key, int iw, int32_t doc,
                              int32_t pos) {
    std::vector<uint8_t> stored;
    if (iw == 3) {
        for (size_t u = 0; u + 3 <= key.size(); u += 3) {
            stored.push_back(key[u]);
            // For a unit (0x10, 0x85, 0x0D): 13 mod 6 = 1 gives 64, 0x85 AND 63 = 5, so the stored
            // bytes are 0x10 and 0x45.
            stored.push_back(static_cast<uint8_t>((key[u + 2] % 6) * 64 + (key[u + 1] & 63)));
        }
    } else {
        stored = key;
    }
    const size_t n = stored.size();
    // 6 bytes go in the head and 22 in each continuation, the same counts EntriesPerKeyLength
    // checks.
    const size_t entries = n <= 6 ? 1 : (n - 6 + 21) / 22 + 1;
    std::vector<PATTINFO> out(entries);
    memset(out.data(), 0, sizeof(PATTINFO) * entries);
    out[0].kind = 'V';
    out[0].chainOrMark = static_cast<uint8_t>(entries);
    out[0].document = doc;
    out[0].position = pos;
    // A pooled ')' key is expected to carry weight 1.
    out[0].weight = 1;
    for (size_t b = 0; b < n; ++b) {
        if (b < 6) out[0].keyHead[b] = stored[b];
        else voz_PattContKey(&out[(b - 6) / 22 + 1])[(b - 6) % 22] = stored[b];
    }
    for (size_t e = 1; e < entries; ++e) {
        out[e].kind = 'C';
        // e + 1 < entries marks a full continuation, and the last one holds the remainder: 28
        // stored bytes in 2 entries leave 22.
        reinterpret_cast<uint8_t*>(&out[e])[1] =
            static_cast<uint8_t>(e + 1 < entries ? 22 : n - 6 - 22 * (entries - 2));
    }
    return out;
}

TEST(PattPool, ChainsOfRandomKeysAsTheSimpleLayout) {
    const uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    for (int iw : {3, 2}) {
        GTRCREATEPARM p = Parm();
        p.inputUnitWidth = static_cast<uint8_t>(iw);
        p.fixedKeyUnits = 2;
        Cycle c;
        c.start(p);
        ASSERT_OK(c.st);
        for (int round = 0; round < 300; ++round) {
            // At most 180 three-byte units store 360 bytes and 120 two-byte units 240, which take
            // 18 and 12 entries, both within a 36-entry chain.
            const int units = 1 + static_cast<int>(rng() % (iw == 3 ? 180 : 120));
            std::vector<uint8_t> key(static_cast<size_t>(units * iw));
            for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
            const int32_t before = Used(c.cwp);
            ASSERT_EQ(VOZ_pattPool(c.cwp, ')', key.data(), 1, 1 + round, units, &c.st), 0)
                << "seed " << seed;
            // Document 1 with position 1 + round keeps positions rising within the one document.
            const std::vector<PATTINFO> want = LaidOut(key, iw, 1, 1 + round);
            ASSERT_EQ(Used(c.cwp) - before, static_cast<int32_t>(want.size()));
            EXPECT_EQ(memcmp(c.cwp->pool.start + before, want.data(),
                             sizeof(PATTINFO) * want.size()),
                      0)
                << "seed " << seed << " units " << units << " width " << iw;
            // Rewinding the cursor drops the earlier entries, so the pool never fills and no flush
            // or growth changes the entries being checked.
            if (Used(c.cwp) > 200) c.cwp->pool.cursor = c.cwp->pool.start;
        }
    }
}

}  // namespace
