// A look at a dictionary's file that fails otherwise than with "no such
// file" (through the interposer of ti_look_faults.hpp) is a failure to
// open it (510 naming the file): never "no such dictionary", a damaged one
// (541), nor the first directory's file in place of the second's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cnet_file.hpp"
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

}  // namespace
