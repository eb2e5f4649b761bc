// Tests of deleting, renaming and copying a sub-index and of creating a
// root directory: what moves, what stays, and the refusals that leave
// every file set as it was.  Indexes are checked whole by verification.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "ti_test_util.hpp"
#include "createend_fixture.hpp"
#include "deldoc_fixture.hpp"
#include "build/voz_deldoc.hpp"
#include "build/voz_idxadmin.hpp"
#include "build/voz_verify.hpp"
#include "characters/voz_cut.hpp"
#include "postings/voz_posstore.hpp"

using namespace endfix;
namespace fs = std::filesystem;

namespace {

// Compares retcode and errcode as one pair, so a failure prints both codes together; the int32_t
// casts make the literals match the status fields' type.
#define EXPECT_CODES(st, rc, ec) \
    EXPECT_EQ(std::make_pair((st).retcode, (st).errcode), std::make_pair(int32_t(rc), int32_t(ec)))

// Adds build to the fixture's directories; building with 'N' and then 'A' gives an index that has
// both a main and a supp half.
struct Index : IndexDirs {
    Index() : IndexDirs("idxadmin") {}
    // Index "idx" of `dir`: documents first..first+count-1 into main ('N')
    // or supp ('A').
    void build(char op, int32_t first, int32_t count, uint32_t seed,
               const std::string& dir = "") {
        // An empty `dir` means the fixture's own output directory, so most tests build "idx" there
        // without naming it.
        RunResult r = RunCycle(dir.empty() ? out : dir, work, op,
                               Corpus(seed, first, count, 10), Parm(), Sys(8192));
        // An ASSERT inside this helper returns only from build, not from the calling test, so a
        // failed cycle is recorded and the test goes on.
        ASSERT_EQ(r.st.retcode, 0) << r.st.errcode;
    }
};

// Verification of the text sub-index of dir/name: the six live figures,
// or the failure's codes.
std::vector<int32_t> Live(const std::string& dir, const std::string& name) {
    // On failure the first figure is -1000 minus the retcode, e.g. a missing sub-index with
    // retcode 20 gives -1020; that can never equal the -1 that an empty supp half reports.
    DOCSINFO d;
    GTRSTATUS st{};
    VOZ_checkDocno(name.c_str(), dir.c_str(), "KPLQ", "Full", nullptr, 'N', &d,
                   vozCHmarkUnit_Chk, &st);
    if (st.retcode != 0) return {-1000 - st.retcode, st.errcode};
    return {d.mainLowest, d.mainHighest, d.mainCount, d.suppLowest, d.suppHighest,
            d.suppCount};
}

// Every path under `root`, relative, with file sizes: a picture of a tree.
std::set<std::string> Tree(const std::string& root) {
    // A missing root gives an empty set, so a tree that was removed compares as empty instead of
    // throwing.
    std::set<std::string> t;
    if (!fs::exists(root)) return t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string p = fs::relative(e.path(), root).string();
        // Files carry their size and directories only their path, so added, removed or resized
        // entries all change the picture.
        if (e.is_regular_file()) p += " " + std::to_string(e.file_size());
        t.insert(p);
    }
    return t;
}

}  // namespace

// Main holds 1..20 and supp 21..30; documents 5 and 25 are deleted, so main counts 19.
TEST(IdxAdmin, DeleteRemovesTheWholeSubIndexOrItsSuppHalf) {
    Index ix;
    ix.build('N', 1, 20, 1);
    ix.build('A', 21, 10, 2);
    ix.remove({5, 25});
    GTRSTATUS st{};
    // func 1: the supp half goes with its deleted documents; main stays.
    EXPECT_EQ(VOZ__deleteIndex(1, "idx", ix.out.c_str(), "KPLQ", "Full", &st), 0);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(Live(ix.out, "idx"), (std::vector<int32_t>{1, 20, 19, -1, -1, 0}));
    // A new supp half does not inherit the old one's deletions.
    ix.build('A', 21, 10, 3);
    EXPECT_EQ(Live(ix.out, "idx"), (std::vector<int32_t>{1, 20, 19, 21, 30, 10}));

    // Function 0 removes the whole sub-index directory, not just one half.
    EXPECT_EQ(VOZ__deleteIndex(0, "idx", ix.out.c_str(), "KPLQ", "Full", &st), 0);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_FALSE(fs::exists(ix.out + "/idx"));
    // Missing: retcode 20, nothing else touched.
    mkdir((ix.out + "/keep").c_str(), 0770);
    EXPECT_EQ(VOZ__deleteIndex(0, "idx", ix.out.c_str(), "KPLQ", "Full", &st), -1);
    EXPECT_CODES(st, 20, 0);
    EXPECT_TRUE(fs::exists(ix.out + "/keep"));
    // The refused call left 20/0 in the status; clearing it makes the next check see only the next
    // call's codes.
    st = {};
    // This index has no supp half, so function 1 finds nothing to delete and reports the same 20/0
    // while main stays whole.
    ix.build('N', 1, 5, 4);
    EXPECT_EQ(VOZ__deleteIndex(1, "idx", ix.out.c_str(), "KPLQ", "Full", &st), -1);
    EXPECT_CODES(st, 20, 0);
    EXPECT_EQ(Live(ix.out, "idx"), (std::vector<int32_t>{1, 5, 5, -1, -1, 0}));
}

TEST(IdxAdmin, RootRenameMovesTheIndexOrRefuses) {
    Index ix;
    ix.build('N', 1, 12, 5);
    GTRSTATUS st{};
    const std::string other = ix.tmp.path() + "/other";
    mkdir(other.c_str(), 0770);
    // With 3 as the last argument the whole root moves to another directory under a new name; the
    // test also pins the processed_index value the call reports.
    EXPECT_EQ(VOZ_renameIndex("idx", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "moved",
                              other.c_str(), 3, &st),
              0);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(st.processed_index, 0x80);
    EXPECT_FALSE(fs::exists(ix.out + "/idx"));
    EXPECT_EQ(Live(other, "moved"), (std::vector<int32_t>{1, 12, 12, -1, -1, 0}));

    // Onto an existing root: refused, both stay.
    ix.build('N', 1, 3, 6);
    st = {};
    VOZ_renameIndex("idx", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "moved",
                    other.c_str(), 3, &st);
    EXPECT_CODES(st, 140, 2313);
    EXPECT_EQ(Live(ix.out, "idx"), (std::vector<int32_t>{1, 3, 3, -1, -1, 0}));
    EXPECT_EQ(Live(other, "moved"), (std::vector<int32_t>{1, 12, 12, -1, -1, 0}));
    // Neither sub-index there.
    st = {};
    VOZ_renameIndex("none", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "x",
                    other.c_str(), 3, &st);
    EXPECT_CODES(st, 20, 2312);
    // rename(2) itself failing (no such target directory) is retcode 9.
    st = {};
    // The target's parent path does not exist, so the move itself fails with retcode 9 and the
    // source stays live.
    VOZ_renameIndex("idx", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "x",
                    (other + "/missing/dir").c_str(), 3, &st);
    EXPECT_CODES(st, 9, 2314);
    EXPECT_EQ(Live(ix.out, "idx"), (std::vector<int32_t>{1, 3, 3, -1, -1, 0}));
}

// Main holds 1..15 and supp 16..20; deleting 3 and 17 gives counts 14 and 4, which the renamed
// sub-index must keep.
TEST(IdxAdmin, SubIndexRenameMovesEverySetOrNone) {
    Index ix;
    ix.build('N', 1, 15, 7);
    ix.build('A', 16, 5, 8);
    ix.remove({3, 17});
    GTRSTATUS st{};
    EXPECT_EQ(VOZ_renameIndex("idx", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "idx2",
                              ix.out.c_str(), 1, &st),
              0);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(Live(ix.out, "idx2"), (std::vector<int32_t>{1, 15, 14, 16, 20, 4}));
    EXPECT_EQ(Live(ix.out, "idx")[0], -1020);

    // A target that already has a supp half: refused, nothing moves.
    ix.build('N', 1, 4, 9);
    // Removing idx2's main half leaves a target that holds only the supp half; the snapshots taken
    // next show that neither tree changes.
    fs::remove_all(ix.out + "/idx2/Fullmain");
    const std::set<std::string> source = Tree(ix.out + "/idx");
    const std::set<std::string> target = Tree(ix.out + "/idx2");
    st = {};
    VOZ_renameIndex("idx", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "idx2",
                    ix.out.c_str(), 1, &st);
    EXPECT_CODES(st, 9, 459);
    EXPECT_STREQ(st.errfname1, "idx");
    EXPECT_STREQ(st.errfname2, "idx2");
    EXPECT_EQ(Tree(ix.out + "/idx"), source);
    EXPECT_EQ(Tree(ix.out + "/idx2"), target);
    // No such sub-index.
    st = {};
    // With 2 as the last argument the call finds no sub-index to move and reports 20 with errcode
    // 0.
    VOZ_renameIndex("idx", ix.out.c_str(), "KPLQ", "MRNS", "Full", "Item", "idx3",
                    ix.out.c_str(), 2, &st);
    EXPECT_CODES(st, 20, 0);
}

TEST(IdxAdmin, CopyKeepsTheSourceAndGivesAnEqualIndex) {
    // Each round builds the same corpus in one of the two store layouts, so the copy is checked
    // for both.
    for (bool blockStore : {false, true}) {
        SCOPED_TRACE(blockStore ? "block store" : "sequential");
        Index ix;
        GTRCREATEPARM p = Parm();
        if (blockStore) {
            p.storeParameter = 1;
            p.storeSubParameter = 4;
            p.storeBlockUnit = 4;
        }
        ASSERT_EQ(RunCycle(ix.out, ix.work, 'N', Corpus(10, 1, 25, 10), p, Sys(8192)).st.retcode,
                  0);
        ASSERT_EQ(RunCycle(ix.out, ix.work, 'A', Corpus(11, 26, 5, 10), p, Sys(8192)).st.retcode,
                  0);
        // Deleting 2 and 27 leaves main 1..25 with 24 documents and supp 26..30 with 4, the
        // figures expected of both source and copy.
        ix.remove({2, 27});
        const std::string copyDir = ix.tmp.path() + "/copies";
        GTRSTATUS st{};
        // The copy's root must exist before VOZ_copyIndex runs.
        ASSERT_EQ(vozCreateRootDirectory("copy", copyDir.c_str(), &st), 0);
        EXPECT_EQ(VOZ_copyIndex("idx", ix.out.c_str(), "KPLQ", "Full", "copy", copyDir.c_str(),
                                &st),
                  0);
        EXPECT_EQ(st.retcode, 0) << st.errcode << " " << st.errfname1;
        const std::vector<int32_t> want{1, 25, 24, 26, 30, 4};
        EXPECT_EQ(Live(ix.out, "idx"), want);
        EXPECT_EQ(Live(copyDir, "copy"), want);
        GTRSTATUS d{};
        // A further update cycle on the copy shows that it is a working index and not only a
        // readable one.
        ASSERT_EQ(RunCycle(copyDir, ix.work, 'A', Corpus(12, 31, 3, 5), p, Sys(8192)).st.retcode,
                  0)
            << "the copy takes updates";
        (void)d;
    }
}

// The index's stop-word file goes with a copy as the plain file of its
// source, byte for byte, also from a source that an older copy left
// partitioned (a folder with its part "0000"). (The copy made it a
// partitioned file, a folder, which the next update could not replace.)
TEST(IdxAdmin, CopyTakesTheStopWordFileAsAPlainFile) {
    Index ix;
    ix.build('N', 1, 5, 10);
    const std::string bytes = "the stop-word list's bytes";
    const std::string source = ix.out + "/idx/voz.STP";
    ASSERT_TRUE(writeFile(source, bytes));
    for (bool partitioned : {false, true}) {
        SCOPED_TRACE(partitioned ? "a partitioned source" : "a plain source");
        // The second round turns the source into a folder holding part "0000" with the same bytes.
        if (partitioned) {
            fs::remove(source);
            fs::create_directories(source);
            ASSERT_TRUE(writeFile(source + "/0000", bytes));
        }
        const std::string copyDir = ix.tmp.path() + "/copies";
        // Each round needs a new root name, because creating an existing root is refused with
        // 140/2319.
        const std::string name = partitioned ? "copy2" : "copy";
        GTRSTATUS st{};
        ASSERT_EQ(vozCreateRootDirectory(name.c_str(), copyDir.c_str(), &st), 0);
        EXPECT_EQ(VOZ_copyIndex("idx", ix.out.c_str(), "KPLQ", "Full", name.c_str(),
                                copyDir.c_str(), &st),
                  0)
            << st.errcode;
        const std::string copied = copyDir + "/" + name + "/voz.STP";
        // The check is the same for both rounds: the copy is always a regular file, never a
        // folder.
        EXPECT_TRUE(fs::is_regular_file(copied));
        EXPECT_EQ(readFile(copied), bytes);
    }
}

TEST(IdxAdmin, RefusalsAndArgumentChecks) {
    Index ix;
    GTRSTATUS st{};
    // Nothing has been built yet, so the copy finds no source: 20/2318, and no target directory
    // appears.
    VOZ_copyIndex("idx", ix.out.c_str(), "KPLQ", "Full", "c", ix.out.c_str(), &st);
    EXPECT_CODES(st, 20, 2318);
    EXPECT_FALSE(fs::exists(ix.out + "/c"));

    st = {};
    // Missing parent directories "a/b" are created along with the root.
    EXPECT_EQ(vozCreateRootDirectory("r", (ix.out + "/a/b").c_str(), &st), 0);
    EXPECT_TRUE(fs::is_directory(ix.out + "/a/b/r"));
    EXPECT_EQ(vozCreateRootDirectory("r", (ix.out + "/a/b").c_str(), &st), -1);
    EXPECT_CODES(st, 140, 2319);
    EXPECT_EQ(std::string(st.errfname1), ix.out + "/a/b/r");

    // A 2048-character name or directory drives the over-length cases: 29 marks a bad or empty
    // name, 35 a directory that is too long.
    const std::string longText(2048, 'x');
    const char* d = ix.out.c_str();
    const char* l = longText.c_str();
    struct Case {
        bool copy;
        const char *name, *dir, *newname, *newdir;
        int32_t rc, ec;
    } cases[] = {
        {false, "", d, "n", d, 29, 423},    {false, "i", d, nullptr, d, 29, 423},
        {false, l, d, "n", d, 29, 423},     {false, "i", l, "n", d, 35, 424},
        {false, "i", d, "n", l, 35, 2311},  {true, nullptr, d, "n", d, 29, 2315},
        {true, "i", d, "", d, 29, 2315},    {true, "i", l, "n", d, 35, 2316},
        {true, "i", d, "n", l, 35, 2317},
    };
    for (const Case& c : cases) {
        // Failures are labelled by the errcode each case expects, and the status is cleared so
        // every case starts without codes.
        SCOPED_TRACE(c.ec);
        st = {};
        if (c.copy)
            VOZ_copyIndex(c.name, c.dir, "KPLQ", "Full", c.newname, c.newdir, &st);
        else
            VOZ_renameIndex(c.name, c.dir, "KPLQ", "MRNS", "Full", "Item", c.newname,
                            c.newdir, 1, &st);
        EXPECT_CODES(st, c.rc, c.ec);
    }
}
