// Index file sets: a set is written, copied, renamed, moved, appended to
// another as a second section and switched into place, and every copy reads
// back list for list; existence tests with an alternate directory; removal;
// the failure paths with their return codes and reasons; a rename that
// cannot be completed leaves the target as it was.
#include <gtest/gtest.h>

#include "ti_test_util.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/voz_bigendian.hpp"
#include "files/voz_enginefolder.hpp"
#include "postings/voz_bufferpos.hpp"
#include "postings/voz_idxset.hpp"
#include "files/voz_keyfile.hpp"
#include "files/voz_keywrite.hpp"
#include "postings/voz_posstore.hpp"
#include "posstore_fixture.hpp"

namespace {

namespace stdfs = std::filesystem;

// key -> documents -> positions
using Lists = std::map<uint32_t, std::map<uint32_t, std::vector<int32_t>>>;


// Builds the descriptor of the set named "idx" under `dir` and then sets its fileType. The status
// of the setup is dropped, so a bad directory shows up only when the set is opened.
_FCTLHEAD Set(const std::string& dir, int type = 0) {
    _FCTLHEAD f;
    GTRSTATUS st{};
    voz_SetFctlForRead(&f, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    f.fileType = type;
    return f;
}

// Documents enter the list in ascending id order, as the map iterates, and posfix::Encode turns
// that list into the bytes stored for one key.
std::vector<uint8_t> Encode(const std::map<uint32_t, std::vector<int32_t>>& l) {
    posfix::List list;
    for (auto& [id, pos] : l) list.push_back({id, pos});
    return posfix::Encode(list);
}

// Key firstKey+k gets 20+k*scale documents, with ids d*3+k and positions {d, d+7+k}. For
// MakeLists(1, 6, 400), key 6 (k=5) holds 2020 documents; its third one (d=2) is id 11 with
// positions {2, 14}.
Lists MakeLists(uint32_t firstKey, uint32_t keys, uint32_t scale) {
    Lists l;
    for (uint32_t k = 0; k < keys; ++k) {
        for (uint32_t d = 0; d < 20 + k * scale; ++d) {
            l[firstKey + k][d * 3 + k] = {int32_t(d), int32_t(d + 7 + k)};
        }
    }
    return l;
}

// Writes `lists` as the section at fs->keyBase of the open set `fs`.
void WriteSection(_FCTLHEAD& fs, const Lists& lists, GTRSTATUS& st) {
    // The header is written once before the keys and again after the loop, so the header last on
    // disk is the one written after every voz_WriteKey on `info`.
    KEYINFO_0 info{};
    memcpy(info.version, "V4_0", 4);
    voz_WriteKeyInfo(&fs, &info, &st);
    for (auto& [key, docs] : lists) {
        std::vector<uint8_t> bytes = Encode(docs);
        // The seek comes before fs.posOffset is read, so the offset taken as the record's location
        // is the one where voz_fwrite_POSFILE then puts the bytes.
        voz_fseek_POSFILE(&fs, -1, &st);
        KEY_REC k{};
        k.kind = VOZ_KIND_FIXED;
        k.recCount = 1;
        voz_putBE32(k.key, key);
        // The 64-bit offset is split between the two fields. Offset 0x100000010 gives location
        // 0x10 and locationHigh 1; bits above 48 are lost.
        k.location = uint32_t(fs.posOffset);
        k.locationHigh = uint16_t(uint64_t(fs.posOffset) >> 32);
        k.dataLength = uint32_t(bytes.size());
        k.docCount = uint32_t(docs.size());
        // rbegin is the highest document id. It needs a non-empty document map, which MakeLists
        // always gives (at least 20 documents).
        k.lastDoc = docs.rbegin()->first;
        voz_fwrite_POSFILE(bytes.data(), int32_t(bytes.size()), &fs, &st);
        voz_WriteKey(&fs, &info, &k, 255, nullptr, &st);
    }
    voz_WriteKeyInfo(&fs, &info, &st);
}

// Takes the descriptor by value, so the open and close here leave the caller's copy unchanged.
// Failures pile up in the one `st` that the tests check afterwards.
void CreateSet(_FCTLHEAD fs, const Lists& lists, GTRSTATUS& st) {
    vozCreateIndexDirectory(&fs, &st);
    voz_IDXopen(&fs, "wb+", &st);
    WriteSection(fs, lists, st);
    voz_IDXclose(&fs, &st);
}

// Reads the section at `keyBase` of the set back through the interface.
Lists ReadSet(_FCTLHEAD fs, GTRSTATUS& st, uint64_t keyBase = 0) {
    Lists out;
    fs.keyBase = keyBase;
    if (voz_IDXopen(&fs, "rb", &st) != 0) return out;
    KEYINFO_0 info;
    voz_ReadKeyInfo(&fs, &info, 0, nullptr, &st);
    // Stops at the first failing status, so a damaged key ends the walk instead of filling the map
    // with partial lists.
    for (uint32_t r = 0; r < info.fixedRecords && st.retcode == 0; ++r) {
        KEY_REC k[2];
        // Room for two records is handed over; only k[0] is used.
        voz_ReadKey(&fs, k, int32_t(r), &st);
        PCTLHEAD p{};
        voz_InitPctl(&p, &k[0], 0, 'N', &st);
        auto& docs = out[voz_getBE32(k[0].key)];
        for (voz_PointVvgSkip(&fs, &p, 0, &st); p.endOfDocs != 'Y' && !st.retcode;
             voz_PointVvgSkip(&fs, &p, 0, &st)) {
            // operator[] creates the entry before any position is read, so a document without
            // positions still appears in the result.
            auto& pos = docs[uint32_t(p.curDoc)];
            for (voz_PointPosSkip(&fs, &p, 0, &st); p.endOfPos != 'Y';
                 voz_PointPosSkip(&fs, &p, 0, &st)) {
                pos.push_back(p.curPos);
            }
        }
        // Each key's reader is ended before the next key is read, and the set is closed even after
        // a failure.
        voz_TermPctl(&p, &st);
    }
    voz_IDXclose(&fs, &st);
    return out;
}

bool Exists(const std::string& p) {
    struct stat sb;
    return stat(p.c_str(), &sb) == 0;
}

using posfix::Name;

TEST(IndexFileSets, CopyRenameMoveAndSwitchKeepEveryList) {
    TempDir dir("idxset");
    // Six keys, the largest with 2020 documents.
    Lists lists = MakeLists(1, 6, 400);
    GTRSTATUS st{};
    _FCTLHEAD a = Set(dir.path() + "/a");
    CreateSet(a, lists, st);
    ASSERT_OK(st);
    ASSERT_EQ(ReadSet(a, st), lists);

    _FCTLHEAD b = Set(dir.path() + "/b");
    // After the copy, both the copy and the source must read back the same lists.
    ASSERT_EQ(voz_IDXcopy(&a, &b, &st), 0);
    ASSERT_OK(st);
    EXPECT_EQ(ReadSet(b, st), lists);
    EXPECT_EQ(ReadSet(a, st), lists);

    _FCTLHEAD c = Set(dir.path() + "/c");
    ASSERT_EQ(voz_IDXrename(&b, &c, &st), 0);
    ASSERT_OK(st);
    // After the rename, the old name must be gone.
    EXPECT_EQ(voz_IDXqueryExistence(&b, nullptr, &st), VOZ_MISSING);
    EXPECT_EQ(ReadSet(c, st), lists);

    ASSERT_EQ(voz_IDXmove(&c, (dir.path() + "/d").c_str(), &st), 0);
    // The moved set is reached through a fresh descriptor for its new directory.
    _FCTLHEAD d = Set(dir.path() + "/d");
    EXPECT_EQ(ReadSet(d, st), lists);
    ASSERT_OK(st);

    // A new half "#main" with other lists is switched over main.
    Lists other = MakeLists(100, 3, 900);
    // Same directory as `a` but a different fileType, so this set's files sit beside a's under
    // other names until the switch.
    _FCTLHEAD fresh = Set(dir.path() + "/a", VOZ_HALF_MAIN_NEW);
    CreateSet(fresh, other, st);
    ASSERT_OK(st);
    // After the switch, `a` reads the new lists, the new half's directory is gone and nothing
    // named with ".~" is left in a/idx.
    ASSERT_EQ(voz_IDXswitchDir(&fresh, &a, &st), 0);
    ASSERT_OK(st);
    EXPECT_EQ(ReadSet(a, st), other);
    EXPECT_FALSE(Exists(Name(fresh, VOZ_FT_DIR)));
    for (auto& e : stdfs::directory_iterator(dir.path() + "/a/idx")) {
        EXPECT_EQ(e.path().string().find(".~"), std::string::npos)
            << e.path();
    }
    // The whole index directory moves under another name.
    _FCTLHEAD moved = a;
    strcpy(moved.indexName, "idx2");
    ASSERT_EQ(voz_IDXswitchRootDir(&a, &moved, &st), 0);
    EXPECT_EQ(ReadSet(moved, st), other);
    ASSERT_OK(st);
}

TEST(IndexFileSets, AppendedSectionReadsBackBesideTheFirst) {
    TempDir dir("idxset");
    Lists first = MakeLists(1, 4, 300), second = MakeLists(50, 5, 200);
    GTRSTATUS st{};
    _FCTLHEAD to = Set(dir.path() + "/w");
    CreateSet(to, first, st);
    _FCTLHEAD from = Set(dir.path() + "/s");
    CreateSet(from, second, st);
    ASSERT_OK(st);
    // The second section starts where the first part of the key file ends; both sections are then
    // read by their keyBase.
    uint64_t base = stdfs::file_size(Name(to, VOZ_FT_KEY) + "/0000");
    _FCTLHEAD sec = to;
    sec.keyBase = base;
    // The target is opened for update at the new base before the other set is appended.
    ASSERT_EQ(voz_IDXopen(&sec, "rb+", &st), 0);
    ASSERT_EQ(voz_IDXappend(&sec, &from, &st), 0);
    ASSERT_OK(st);
    voz_IDXclose(&sec, &st);
    EXPECT_EQ(ReadSet(to, st, 0), first);
    EXPECT_EQ(ReadSet(to, st, base), second);
    ASSERT_OK(st);
}

TEST(IndexFileSets, ExistenceWithAlternateDirectory) {
    TempDir dir("idxset");
    GTRSTATUS st{};
    Lists lists = MakeLists(1, 2, 10);
    CreateSet(Set(dir.path() + "/alt"), lists, st);
    CreateSet(Set(dir.path() + "/prim"), lists, st);
    ASSERT_OK(st);
    // The alternate directory keeps the key file only.
    _FCTLHEAD alt = Set(dir.path() + "/alt");
    // Only `alt` loses its position file; `prim` stays whole.
    voz_RemoveTree(Name(alt, VOZ_FT_POS).c_str());
    // A tab separates the two directories, primary first.
    std::string spec = dir.path() + "/prim\t" + dir.path() + "/alt";
    _FCTLHEAD both;
    voz_SetFctlForRead(&both, "idx", spec.c_str(), 0, 0, "KPLQ", "Full", &st);
    EXPECT_EQ(voz_IDXqueryExistence(&both, nullptr, &st), VOZ_EXISTS);
    ASSERT_EQ(voz_IDXopen(&both, "rb", &st), 0);
    EXPECT_EQ(both.altUse[0], 'Y');
    EXPECT_EQ(both.altUse[1], 'N');
    voz_IDXclose(&both, &st);
    // ReadSet opens again from the same descriptor, so the lists must come whole from the two
    // directories.
    EXPECT_EQ(ReadSet(both, st), lists);
    ASSERT_OK(st);
    KEYINFO_0 info;
    _FCTLHEAD none = Set(dir.path() + "/none");
    EXPECT_EQ(voz_IDXqueryExistence(&none, &info, &st), VOZ_MISSING);
    // `info` was never set here, so a zero first byte shows that the query wrote it for a missing
    // set.
    EXPECT_EQ(info.version[0], 0);
}

TEST(IndexFileSets, RemoveGoesOnWithoutThePositionFile) {
    TempDir dir("idxset");
    GTRSTATUS st{};
    _FCTLHEAD fs = Set(dir.path());
    CreateSet(fs, MakeLists(1, 2, 10), st);
    // The position file is removed first, so the removal must go on without it.
    voz_RemoveTree(Name(fs, VOZ_FT_POS).c_str());
    ASSERT_EQ(voz_IDXremove(&fs, &st), 0);
    ASSERT_OK(st);
    EXPECT_FALSE(Exists(Name(fs, VOZ_FT_KEY)));
    EXPECT_FALSE(Exists(Name(fs, VOZ_FT_DIR)));
    // Removing all contents must also take away the shared directory that voz_IDXremove left.
    ASSERT_EQ(voz_IDXremoveAllContents(&fs, &st), 0);
    EXPECT_FALSE(Exists(Name(fs, VOZ_FT_DIR | VOZ_FT_SHARED)));
}

// Fault mended: a rename used to remove the target first and then try to
// move the source in; when that failed, the target was gone.  The target
// now stays until its replacement is complete; a source holding what no
// copy can read (a socket) is refused before anything moves.
TEST(IndexFileSets, FailedRenameLeavesTheTargetIntact) {
    // The second file system is needed so the rename cannot be a plain rename and must copy.
    if (!Exists("/dev/shm")) GTEST_SKIP() << "needs a second file system";
    TempDir dir("idxset");
    // The process id keeps concurrent runs from sharing a directory.
    std::string shm = "/dev/shm/idxset_test." + std::to_string(getpid());
    GTRSTATUS st{};
    Lists kept = MakeLists(1, 3, 50);
    _FCTLHEAD target = Set(dir.path());
    CreateSet(target, kept, st);
    _FCTLHEAD source = Set(shm);
    CreateSet(source, MakeLists(9, 1, 1), st);
    ASSERT_OK(st);
    // An entry that no copy can read: a socket inside the source's key file.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sp = Name(source, VOZ_FT_KEY) + "/sock";
    // `addr` is zeroed and at most sun_path-1 bytes are copied, so the path always ends in a zero
    // byte.
    strncpy(addr.sun_path, sp.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int rc = voz_IDXrename(&source, &target, &st);
    // The socket is closed only after the rename, so its file is in place for the whole call.
    close(sock);
    // Refused before anything moves: what no copy can read is no entry of
    // the engine's (voz_CheckOwnRename), so the copy never begins.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(st.retcode, VOZ_RC_DIR_NOT_REMOVABLE);
    EXPECT_EQ(st.errcode, VOZ_EC_NOT_THE_INDEXS);
    EXPECT_EQ(std::string(st.errfname1), sp);
    EXPECT_TRUE(Exists(Name(source, VOZ_FT_KEY)));
    // The status is reset inside the call, so the rename's failure does not stop ReadSet.
    EXPECT_EQ(ReadSet(target, st = GTRSTATUS{}), kept);
    // Removing the tree also removes the socket's file.
    voz_RemoveTree(shm.c_str());
}

TEST(IndexFileSets, FailurePathsReportTheirCodes) {
    TempDir dir("idxset");
    GTRSTATUS st{};
    _FCTLHEAD fs = Set(dir.path());
    CreateSet(fs, MakeLists(1, 1, 1), st);
    ASSERT_OK(st);
    struct Case {
        const char* what;
        int32_t rc, reason;
        GTRSTATUS st;
    };
    std::vector<Case> cases;
    // Each case gets a fresh status, so a code set by one case cannot hide another's. All cases
    // are checked together afterwards.
    auto run = [&](const char* what, int32_t rc, int32_t reason, auto f) {
        GTRSTATUS s{};
        f(s);
        cases.push_back({what, rc, reason, s});
    };
    run("open without key file", 3, 223, [&](GTRSTATUS& s) {
        _FCTLHEAD m = Set(dir.path() + "/none");
        voz_IDXopen(&m, "rb", &s);
    });
    run("key file alone", 3, 2302, [&](GTRSTATUS& s) {
        _FCTLHEAD m = Set(dir.path() + "/none");
        voz_IDXopenKey(&m, "rb", &s);
    });
    run("alternate and primary missing", 3, 240, [&](GTRSTATUS& s) {
        _FCTLHEAD m;
        std::string spec = dir.path() + "/x\t" + dir.path() + "/y";
        voz_SetFctlForRead(&m, "idx", spec.c_str(), 0, 0, "KPLQ", "Full", &s);
        voz_IDXopen(&m, "rb", &s);
    });
    // The parent is missing two levels deep.
    run("switch into a missing parent", 9, 1806, [&](GTRSTATUS& s) {
        _FCTLHEAD to = Set(dir.path() + "/missing/deeper");
        voz_IDXswitchDir(&fs, &to, &s);
    });
    run("deleted-documents directory not removable", 141, 1809,
        [&](GTRSTATUS& s) {
            // voz_RemoveDelDir takes both halves; here both are the same set.
            _FCTLHEAD sets[2] = {fs, fs};
            std::string del = Name(fs, VOZ_FT_DIR | VOZ_FT_DELETED);
            // A stray subdirectory keeps the deleted-documents directory from being removed.
            stdfs::create_directories(del + "/stray");
            voz_RemoveDelDir(sets, &s);
        });
    run("append onto a set without a sequential broker", 17, 3420,
        [&](GTRSTATUS& s) {
            // Neither set is opened, so there is no sequential broker to append through.
            _FCTLHEAD to = Set(dir.path());
            _FCTLHEAD from = Set(dir.path());
            voz_IDXappend(&to, &from, &s);
        });
    for (const Case& c : cases) {
        EXPECT_EQ(c.st.retcode, c.rc) << c.what;
        EXPECT_EQ(c.st.errcode, c.reason) << c.what;
    }
    // A close after a failure keeps the first failure.
    _FCTLHEAD m = Set(dir.path() + "/none");
    voz_IDXopen(&m, "rb", &st);
    // The close runs on a status that already holds the open's failure, and errcode 223 must
    // survive it.
    voz_IDXclose(&m, &st);
    EXPECT_EQ(st.errcode, 223);
}

}  // namespace
