// Tests of the slot audit of the block store (voz_VerifySlots): a small
// index of two halves whose main half is damaged by hand, a row each, the
// way merges of an earlier release damaged it. The control marks free the
// slot of a list at each storage level (a level-1 and a level-2 list, the
// root of a tree that is one leaf and the root branch of a larger tree),
// of a list the merge rewrites and of one it keeps;
// two lists are pointed at one slot; a freed slot is written over. For
// each row the verification reports what it is; a merge takes a freed
// slot back (the live half reads as before until the commit, the merged
// half then holds the documents of both halves, the
// verification is clean, and an append and a merge after it are too) or
// refuses the rest before it writes anything. Sound indexes, in the block
// store and the sequential store, verify and merge as before.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "build/voz_merge.hpp"
#include "build/voz_verify.hpp"
#include "characters/voz_cut.hpp"
#include "engine_test_util.hpp"
#include "files/voz_bigendian.hpp"
#include "files/voz_keyfile_codec.hpp"
#include "blocks/voz_posattr.hpp"
#include "blocks/voz_sharedblock_ctrl.hpp"
#include "maint_fixture.hpp"

using namespace maintfix;

namespace {

constexpr uint32_t kSlotBlock = 32768;  // the shared block of 4 KB leaves
constexpr int kBitmapLimit = 18;        // classes below keep a bitmap

// The bytes of a file, or of part 0000 of a partitioned one.
std::string PartOf(const std::string& path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) ? path + "/0000" : path;
}

void Patch(const std::string& path, long offset, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr) << path;
    fseek(f, offset, SEEK_SET);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string Be32(uint32_t v) {
    uint8_t b[4];
    voz_putBE32(b, v);
    return std::string(reinterpret_cast<char*>(b), 4);
}

// One list of main: where its key record lies in the key file, the record
// and the key's name in the model ("slot<n>" or KeyText).
struct List {
    std::string name;
    long offset;
    KEY_REC rec;
};

// Documents first..first+count-1 of the corpus of `seed` (level-1 lists),
// each followed by "m" 30 times (a tree of several leaves under a root
// branch), "t" 6 times (a level-2 list) and, up to document 200, "w" 25
// times (a tree of two leaves; of one once documents 101-200 are gone).
std::vector<Occ> Docs(uint32_t seed, int32_t first, int32_t count) {
    std::vector<Occ> out;
    for (const Occ& o : Corpus(seed, first, count, 6)) {
        if (o.kind != '&') {
            out.push_back(o);
            continue;
        }
        int32_t pos = o.pos;
        for (auto [key, times] : {std::pair<char, int>{'m', 30}, {'t', 6}, {'w', 25}}) {
            if (key == 'w' && o.doc > 200) continue;
            for (int i = 0; i < times; ++i) out.push_back({')', std::string{key, 0}, 0, o.doc, ++pos});
        }
        out.push_back({'&', "", 0, o.doc, pos});
    }
    return out;
}

// A slot: unit and offset.
struct Slot {
    uint32_t unit;
    uint16_t offset;
};

struct Damage;

class Damaged {
public:
    Index ix{"verify_slots", fastTempParent()};
    std::vector<Occ> all;

    // main: documents 1-400 with 101-200 removed, merged with 401-450 (so
    // that "w" shrinks to a tree of one leaf); supp: 451-500.
    void build(bool blockStore) {
        std::vector<Occ> a = Docs(5, 1, 400), b = Docs(6, 401, 50), c = Docs(7, 451, 50);
        ASSERT_OK(RunCycle(ix.out, ix.work, 'N', a, StoreParm(blockStore), Sys(65536)).st);
        std::vector<uint32_t> gone;
        for (uint32_t doc = 101; doc <= 200; ++doc) gone.push_back(doc);
        GTRSTATUS st{};
        DeleteDocs(ix.out, gone, 'G', &st);
        ASSERT_OK(st);
        ASSERT_OK(RunCycle(ix.out, ix.work, 'A', b, StoreParm(blockStore), Sys(65536)).st);
        ASSERT_EQ(merge(&st), 0) << st.retcode << "/" << st.errcode;
        ASSERT_OK(RunCycle(ix.out, ix.work, 'A', c, StoreParm(blockStore), Sys(65536)).st);
        for (const Occ& o : a)
            if (o.doc < 101 || o.doc > 200) all.push_back(o);
        all.insert(all.end(), b.begin(), b.end());
        all.insert(all.end(), c.begin(), c.end());
    }
    // The index of `base`, copied.
    void copy(const Damaged& base) {
        std::error_code ec;
        std::filesystem::remove_all(ix.out, ec);
        std::filesystem::copy(base.ix.out, ix.out, std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        all = base.all;
    }
    std::string keyFile() { return PartOf(FilePath(ix.out, VOZ_HALF_MAIN, VOZ_FT_KEY)); }
    std::string control() {
        return FilePath(ix.out, VOZ_HALF_MAIN, VOZ_FT_SHARED | VOZ_FT_CONTROL);
    }
    std::string slotFile() { return PartOf(FilePath(ix.out, VOZ_HALF_MAIN, VOZ_FT_SHARED)); }

    // Every list of main: the header slots, then the key file's heads.
    std::vector<List> lists() {
        const std::string bytes = readFile(keyFile());
        std::vector<List> out;
        auto at = [&](long off, const std::string& name) {
            KEY_REC r;
            voz_KeyAnyDecode(reinterpret_cast<const uint8_t*>(bytes.data()) + off, &r);
            if (r.dataLength != 0 && r.level != 0 && r.level != 16) out.push_back({name, off, r});
            return r;
        };
        for (int s = 0; s < VOZ_KEY_SLOTS; ++s)
            at(VOZ_KEYINFO_SLOT_OFFSET + VOZ_KEYREC_SIZE * s, "slot" + std::to_string(s));
        const uint32_t records = voz_getBE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 52) +
                                 voz_getBE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 60);
        for (uint32_t r = 0; r < records;) {
            const long off = VOZ_KEYINFO_SIZE + VOZ_KEYREC_SIZE * long(r);
            std::vector<KEY_REC> chain(255);
            KEY_REC head = at(off, "");
            uint32_t n = head.kind == 'V' && head.recCount > 1 ? head.recCount : 1;
            for (uint32_t i = 0; i < n; ++i)
                voz_KeyAnyDecode(reinterpret_cast<const uint8_t*>(bytes.data()) + off +
                                     VOZ_KEYREC_SIZE * long(i),
                                 &chain[i]);
            if (!out.empty() && out.back().offset == off) out.back().name = KeyText(chain.data());
            r += n;
        }
        return out;
    }
    // The first list of main at `level` that supp holds too (`inSupp`) or
    // not, of the slot class of a list `length` bytes long (0: any).
    List pick(uint8_t level, bool inSupp, uint32_t length = 0) {
        const Half supp = ix.half(VOZ_HALF_SUPP);
        for (const List& l : lists())
            if (l.rec.level == level && (supp.lists.count(l.name) != 0) == inSupp &&
                (length == 0 || CVozSharedBlockCtrl::WhatClass(l.rec.dataLength) ==
                                    CVozSharedBlockCtrl::WhatClass(length)))
                return l;
        ADD_FAILURE() << "no list at level " << int(level) << (inSupp ? " in supp" : "");
        return {};
    }
    // Marks the slot free in main's slot control, its unit's count with it.
    void free(Slot s) {
        const std::string path = PartOf(control());
        const std::string c = readFile(path);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(c.data());
        const uint32_t units = voz_getBE32(p + 8);
        ASSERT_LT(s.unit, units);
        const long rec = 128 + 16 * long(s.unit);
        const int cls = p[rec + 14];
        const uint32_t slot = s.offset / CVozSharedBlockCtrl::usSlotLength[cls];
        const uint32_t bits = voz_getBE32(p + rec + 4);
        if (cls < kBitmapLimit) {
            const long at = 128 + 16 * long(units) + bits + slot / 8;
            const uint8_t mask = uint8_t(0x80u >> (slot % 8));
            ASSERT_EQ(p[at] & mask, 0) << "held";
            Patch(path, at, std::string(1, char(p[at] | mask)));
        } else {
            ASSERT_EQ(bits & (0x80000000u >> slot), 0u) << "held";
            Patch(path, rec + 4, Be32(bits | (0x80000000u >> slot)));
        }
        Patch(path, rec, Be32(voz_getBE32(p + rec) + 1));
    }
    // Points the key record of `l` at slot `s`.
    void point(const List& l, Slot s) {
        uint8_t b[6];
        voz_putBE16(b, s.offset);
        voz_putBE32(b + 2, s.unit);
        Patch(keyFile(), l.offset + 10, std::string(reinterpret_cast<char*>(b), 6));
    }

    int verify(GTRSTATUS* st) {
        return VOZ_checkDocno("idx", ix.out.c_str(), "KPLQ", "Full", nullptr, 'N', nullptr,
                              vozCHmarkUnit_Chk, st);
    }
    // A whole merge, `between` run after it was processed and before its
    // commit; 0 or -1 with the status.
    int merge(GTRSTATUS* st, const std::function<void()>& between = nullptr,
              bool inPlace = false) {
        MERGEWRK* m = nullptr;
        GTRSYSPARM sys = Sys(8192);
        if (inPlace) sys.filler[0] = 'Y';  // the flush flag: no transaction
        InDir here(ix.work);
        VOZ__mergeIndex(&m, "idx", ix.out.c_str(), "KPLQ", "Full", ix.work.c_str(), &sys,
                        nullptr, vozCHmarkUnit_Chk, VOZ_MERGE_SUPP, nullptr, st);
        if (st->retcode != 0) return -1;
        if (between) between();
        return VOZ__mergeIndexFinish(m, nullptr, 1, 0, 'G', st);
    }
    // Every file below the index's folder, by path.
    std::map<std::string, std::string> files() {
        std::map<std::string, std::string> out;
        std::function<void(const std::string&)> walk = [&](const std::string& dir) {
            for (const std::string& n : DirNames(dir)) {
                const std::string p = dir + "/" + n;
                struct stat sb;
                if (stat(p.c_str(), &sb) != 0) continue;
                if (S_ISDIR(sb.st_mode)) walk(p);
                else out[p] = readFile(p);
            }
        };
        walk(ix.dir);
        return out;
    }
};

struct Damage {
    const char* name;
    int32_t verifyRc, verifyEc;   // the verification's answer
    int32_t mergeRc, mergeEc;     // the merge's (0: merged)
    std::function<std::string(Damaged&)> make;  // damages; the lists named
    bool inPlace = false;         // merged with the flush flag
};

std::string Freed(Damaged& d, uint8_t level, bool inSupp) {
    List l = d.pick(level, inSupp);
    d.free({l.rec.location, l.rec.locationHigh});
    return l.name;
}

const Damage kDamages[] = {
    {"a level-1 list's slot marked free, the list rewritten", 158, 493, 0, 0,
     [](Damaged& d) { return Freed(d, VOZ_POS_LEVEL_LOW, true); }},
    {"a level-1 list's slot marked free, the list kept", 158, 493, 0, 0,
     [](Damaged& d) { return Freed(d, VOZ_POS_LEVEL_LOW, false); }},
    {"a level-1 list's slot marked free, merged in place", 158, 493, 0, 0,
     [](Damaged& d) { return Freed(d, VOZ_POS_LEVEL_LOW, true); }, true},
    {"a level-2 list's slot marked free", 158, 493, 0, 0,
     [](Damaged& d) { return Freed(d, VOZ_POS_LEVEL_MED, true); }},
    {"a leaf root's slot marked free", 158, 493, 0, 0,
     [](Damaged& d) { return Freed(d, VOZ_POS_LEVEL_HIGH_LEAF, false); }},
    {"a branch root's slot marked free", 158, 493, 0, 0,
     [](Damaged& d) { return Freed(d, VOZ_POS_LEVEL_HIGH_BRANCH, true); }},
    {"two level-1 lists on one slot", 159, 494, 159, 2131,
     [](Damaged& d) {
         List b = d.pick(VOZ_POS_LEVEL_LOW, false);
         List a = d.pick(VOZ_POS_LEVEL_LOW, true, b.rec.dataLength);
         d.point(b, {a.rec.location, a.rec.locationHigh});
         return a.name + " " + b.name;
     }},
    {"a freed slot written over", 159, 495, 159, 2132,
     [](Damaged& d) {
         List l = d.pick(VOZ_POS_LEVEL_LOW, false);
         d.free({l.rec.location, l.rec.locationHigh});
         Patch(d.slotFile(), long(l.rec.location) * kSlotBlock + l.rec.locationHigh,
               std::string(l.rec.dataLength, '\x7F'));
         return l.name;
     }},
};

// The block-store index every row starts from, built once.
const Damaged& Base() {
    static Damaged* base = [] {
        auto* d = new Damaged;
        d->build(true);
        return d;
    }();
    return *base;
}

TEST(VerifySlots, EachDamageIsReportedAndMendedOrRefusedByTheMerge) {
    ASSERT_NO_FATAL_FAILURE(Base());
    for (const Damage& row : kDamages) {
        SCOPED_TRACE(row.name);
        Damaged d;
        ASSERT_NO_FATAL_FAILURE(d.copy(Base()));
        const std::string named = row.make(d);
        if (named.empty() || named.front() == ' ') continue;  // no such list: failed
        GTRSTATUS st{};
        EXPECT_EQ(d.verify(&st), -1);
        EXPECT_EQ(st.retcode, row.verifyRc);
        EXPECT_EQ(st.errcode, row.verifyEc);
        EXPECT_EQ(std::string(st.errfname1), d.control());
        EXPECT_NE(std::string(st.errfname2), "");
        const std::map<std::string, std::string> before = d.files();
        const Lists mainBefore = row.mergeRc == 0 ? d.ix.half(VOZ_HALF_MAIN).lists : Lists();
        st = GTRSTATUS{};
        d.merge(&st, [&] {
            // The slot taken back is held from the start: the merge writes
            // nothing over the live half, which still answers (unless it
            // writes it in place).
            if (!row.inPlace) {
                EXPECT_EQ(FirstDiff(d.ix.half(VOZ_HALF_MAIN).lists, mainBefore), "");
            }
        }, row.inPlace);
        EXPECT_EQ(st.retcode, row.mergeRc) << st.errcode;
        EXPECT_EQ(st.errcode, row.mergeEc);
        if (row.mergeRc != 0) {
            EXPECT_EQ(d.files(), before) << "a refused merge writes nothing";
            EXPECT_EQ(d.ix.leftovers(), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(FirstDiff(NonEmpty(d.ix.half(VOZ_HALF_MAIN).lists), NonEmpty(ModelOf(d.all))),
                  "") << named;
        st = GTRSTATUS{};
        EXPECT_EQ(d.verify(&st), 0) << st.retcode << "/" << st.errcode;
        // The slot taken back stays the list's: the next writes leave it.
        std::vector<Occ> more = Docs(8, 501, 50);
        ASSERT_OK(RunCycle(d.ix.out, d.ix.work, 'A', more, StoreParm(true), Sys(65536)).st);
        d.all.insert(d.all.end(), more.begin(), more.end());
        st = GTRSTATUS{};
        EXPECT_EQ(d.merge(&st), 0) << st.retcode << "/" << st.errcode;
        EXPECT_EQ(FirstDiff(NonEmpty(d.ix.half(VOZ_HALF_MAIN).lists), NonEmpty(ModelOf(d.all))),
                  "");
        st = GTRSTATUS{};
        EXPECT_EQ(d.verify(&st), 0) << st.retcode << "/" << st.errcode;
    }
}

TEST(VerifySlots, SoundIndexesVerifyAndMergeInBothStores) {
    for (bool blockStore : {true, false}) {
        SCOPED_TRACE(blockStore ? "block store" : "sequential store");
        Damaged d;
        ASSERT_NO_FATAL_FAILURE(d.build(blockStore));
        GTRSTATUS st{};
        EXPECT_EQ(d.verify(&st), 0) << st.retcode << "/" << st.errcode;
        EXPECT_EQ(d.merge(&st), 0) << st.retcode << "/" << st.errcode;
        EXPECT_EQ(FirstDiff(NonEmpty(d.ix.half(VOZ_HALF_MAIN).lists), NonEmpty(ModelOf(d.all))),
                  "");
        EXPECT_EQ(d.verify(&st), 0) << st.retcode << "/" << st.errcode;
    }
}

}  // namespace
