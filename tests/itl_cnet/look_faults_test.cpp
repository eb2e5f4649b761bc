// A look at a dictionary's file that fails otherwise than with "no such
// file" (through the interposer of ti_look_faults.hpp) is a failure to
// open it (510 naming the file): never "no such dictionary", a damaged one
// (541), nor the first directory's file in place of the second's. The
// same for a reader's look at the completion mark ".lk3" (never 543, no
// dictionary) and a dump's look at its output (never written over); the
// removal of the work store removes a file whose look failed too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cnet_dict_util.hpp"
#include "cnet_file.hpp"
#include "cnet_lock.hpp"
#include "cnet_tmpstore.hpp"
#include "ti_look_faults.hpp"
#include "ti_test_util.hpp"

namespace {

constexpr unsigned kStat = tilook::bit(tilook::Stat);

// The four files of the live set of "th" in `dir`.
void writeLiveSet(TempDir const& dir, std::string const& sub = "") {
    for (char const* ext : {"wdf", "wdv", "grf", "grv"})
        ASSERT_TRUE(writeFile(dir.file(sub + "th." + ext), ""));
}

TEST(CnetLookFaults, AFailedLookAtTheLiveSetIsNoMissingDictionary) {
    TempDir dir("cnet_look");
    writeLiveSet(dir);
    // The word-slot file (once: "no dictionary"), then a later file
    // (once: 541, a damaged one).
    for (char const* file : {"/th.wdf", "/th.grf"}) {
        CNETSTATUS st{};
        bool exists = true;
        tilook::arm(1, EIO, file, kStat);
        bool const ok = cnetExist(dir.path().c_str(), "th", &exists, nullptr, &st);
        int const looks = tilook::disarm();
        EXPECT_EQ(looks, 1) << file;
        EXPECT_FALSE(ok) << file;
        EXPECT_EQ(st.retcode, 510u) << file;
        EXPECT_EQ(st.fname1, dir.path() + file);
    }
    CNETSTATUS st{};
    bool exists = false;
    EXPECT_TRUE(cnetExist(dir.path().c_str(), "th", &exists, nullptr, &st));
    EXPECT_TRUE(exists);
}

TEST(CnetLookFaults, AFailedLookInTheSecondDirectoryIsNoFileThere) {
    TempDir dir("cnet_look");
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    writeLiveSet(dir, "b/");
    std::string const spec = dir.file("a") + "\t" + dir.file("b");
    CNETCTL* ctl = static_cast<CNETCTL*>(std::calloc(1, sizeof(CNETCTL)));
    CNETSTATUS st{};
    tilook::arm(1, EACCES, "/b/th.wdv", kStat);
    bool const ok = cnetSetCNETCTL(ctl, spec.c_str(), "th", 0, &st);
    tilook::disarm();
    EXPECT_FALSE(ok);
    EXPECT_EQ(st.retcode, 510u);
    EXPECT_EQ(st.fname1, dir.file("b/th.wdv"));
    st = CNETSTATUS{};
    ASSERT_TRUE(cnetSetCNETCTL(ctl, spec.c_str(), "th", 0, &st));
    EXPECT_EQ(ctl->f[1].name, dir.file("b/th.wdv"));
    std::free(ctl);
}

TEST(CnetLookFaults, AReaderWhoseLookAtTheCompletionMarkFailsIsNoMissingDictionary) {
    TempDir dir("cnet_look");
    CNETEXEC quiet{};
    CNETLOCK lk;
    cnetLockInit(&lk);
    CNETSTATUS st{};
    // A commit's lock and unlock leave ".lk3".
    ASSERT_TRUE(cnetLock(&quiet, 2, dir.path().c_str(), "th", &lk, &st)) << st.retcode;
    ASSERT_TRUE(cnetUnlock(&quiet, 2, dir.path().c_str(), "th", &lk, &st)) << st.retcode;
    tilook::arm(1, EIO, "/th.lk3", kStat);
    bool const ok = cnetLock(&quiet, 4, dir.path().c_str(), "th", &lk, &st);
    tilook::disarm();
    cnetUnlock(&quiet, 4, dir.path().c_str(), "th", &lk, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(st.retcode, 510u);  // once: 543, no dictionary
    EXPECT_EQ(st.fname1, dir.file("th.lk3"));
    st = CNETSTATUS{};
    EXPECT_TRUE(cnetLock(&quiet, 4, dir.path().c_str(), "th", &lk, &st)) << st.retcode;
    cnetUnlock(&quiet, 4, dir.path().c_str(), "th", &lk, nullptr);
}

TEST(CnetLookFaults, TheWorkStoresRemovalTakesAFileWhoseLookFailed) {
    TempDir dir("cnet_look");
    CNETDIRS dirs{};
    CNETSTATUS st{};
    ASSERT_TRUE(cnetSplitDirs(dir.path().c_str(), "th", &dirs, &st));
    char path[CNET_PATH_MAX];
    for (int pair = 0; pair < 3; ++pair)
        for (int file = 0; file < 2; ++file) {
            cnetTmpName(path, &dirs, "th", pair, file);
            ASSERT_TRUE(writeFile(path, "work"));
        }
    cnetTmpName(path, &dirs, "th", 1, 1);
    tilook::arm(1, EIO, "/th.$11", tilook::bit(tilook::Lstat));
    bool const ok = cnetTmpDelete(&dirs, "th", &st);
    int const looks = tilook::disarm();
    EXPECT_EQ(looks, 1);
    EXPECT_TRUE(ok) << st.retcode;
    struct stat sb;
    EXPECT_NE(lstat(path, &sb), 0) << "once: left behind";
}

TEST(CnetLookFaults, ADumpWhoseLookAtItsOutputFailsWritesNothing) {
    TempDir dir("cnet_look");
    ASSERT_EQ(cdict::compile(dir.path(), "th", ":WORDS:SYNONYM\ncar\nauto\n").retcode, 0u);
    std::string const out = dir.file("out.def");
    CNETDEFINE d{};
    d.kind = CNET_DEFINE_KIND_FILE;
    d.fileName = out.c_str();
    CNETEXEC quiet{};
    CNETSTATUS st{};
    tilook::arm(1, EACCES, "/out.def", kStat);
    vozCNETdump(dir.path().c_str(), "th", nullptr, &d, &quiet, nullptr, &st);
    tilook::disarm();
    EXPECT_EQ(st.retcode, 510u);  // once: 0, the output written over
    EXPECT_EQ(st.fname1, out);
    struct stat sb;
    EXPECT_NE(stat(out.c_str(), &sb), 0);
    vozCNETdump(dir.path().c_str(), "th", nullptr, &d, &quiet, nullptr, &st);
    EXPECT_EQ(st.retcode, 0u);
    EXPECT_NE(readFile(out).find("AUTO"), std::string::npos) << readFile(out);
}

}  // namespace
