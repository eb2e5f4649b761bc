// Pinned directories: a pin holds while its path names the directory it
// pinned, or stays empty for an absent pin, and fails for every other
// outcome, including a new directory made at the path once the pinned one
// was renamed away and removed.
#include <gtest/gtest.h>

#include "ti_test_util.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "files/voz_dirpin.hpp"

namespace {

TEST(DirPin, HoldsOnlyForTheSameDirectoryOrTheSameAbsence) {
    TempDir tmp("dirpin");
    const std::string a = tmp.path() + "/main";
    const std::string old = tmp.path() + "/%main";
    ASSERT_EQ(mkdir(a.c_str(), 0750), 0);
    VOZDIRPIN held, absent, file;
    voz_PinDir(a.c_str(), &held);
    ASSERT_EQ(held.state, VOZ_PIN_HELD);
    EXPECT_TRUE(voz_PinHolds(a.c_str(), &held));

    const std::string none = tmp.path() + "/supp";
    voz_PinDir(none.c_str(), &absent);
    EXPECT_EQ(absent.state, VOZ_PIN_ABSENT);
    EXPECT_EQ(absent.fd, -1);
    EXPECT_TRUE(voz_PinHolds(none.c_str(), &absent));
    ASSERT_EQ(mkdir(none.c_str(), 0750), 0);
    EXPECT_FALSE(voz_PinHolds(none.c_str(), &absent)) << "it appeared";

    // The switch of a commit: the live directory moves aside, a new one
    // takes its name, the old one is removed.
    ASSERT_EQ(rename(a.c_str(), old.c_str()), 0);
    EXPECT_FALSE(voz_PinHolds(a.c_str(), &held)) << "nothing at the path";
    ASSERT_EQ(mkdir(a.c_str(), 0750), 0);
    ASSERT_EQ(rmdir(old.c_str()), 0);
    EXPECT_FALSE(voz_PinHolds(a.c_str(), &held)) << "another directory";

    // A plain file is no sub-index directory: never pinned, never holds.
    const std::string f = tmp.path() + "/file";
    FILE* fp = fopen(f.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    voz_PinDir(f.c_str(), &file);
    EXPECT_EQ(file.state, VOZ_PIN_UNKNOWN);
    EXPECT_FALSE(voz_PinHolds(f.c_str(), &file));
    voz_PinDir((f + "/x").c_str(), &file);  // under a file: ENOTDIR
    EXPECT_FALSE(voz_PinHolds((f + "/x").c_str(), &file));

    voz_Unpin(&held);
    voz_Unpin(&held);
    voz_Unpin(&absent);
    EXPECT_EQ(held.fd, -1);
    EXPECT_FALSE(voz_PinHolds(a.c_str(), &held)) << "unpinned never holds";
}

// A settled stamp of a held directory holds until an entry of the
// directory is created, removed or renamed (what a commit does there);
// bytes written into a file of it leave it. A pin that holds nothing, or
// an unsettled stamp, never holds.
TEST(DirPin, SettledStampHoldsUntilAnEntryChanges) {
    TempDir tmp("dirpin");
    const std::string d = tmp.path() + "/idx";
    ASSERT_EQ(mkdir(d.c_str(), 0750), 0);
    ASSERT_EQ(mkdir((d + "/main").c_str(), 0750), 0);
    auto touch = [](const std::string& f) {
        FILE* fp = fopen(f.c_str(), "a");
        ASSERT_NE(fp, nullptr) << f;
        fputs("x", fp);
        fclose(fp);
    };
    touch(d + "/file");
    VOZDIRPIN pin;
    voz_PinDir(d.c_str(), &pin);
    ASSERT_EQ(pin.state, VOZ_PIN_HELD);
    const struct {
        const char* what;
        std::function<void()> change;
        bool holds;
    } cases[] = {
        {"bytes written into a file", [&] { touch(d + "/file"); }, true},
        {"a file created", [&] { touch(d + "/voz.JNL"); }, false},
        {"a file removed", [&] { unlink((d + "/voz.JNL").c_str()); }, false},
        {"a directory renamed", [&] { rename((d + "/main").c_str(), (d + "/%main").c_str()); }, false},
        {"a directory made", [&] { mkdir((d + "/main").c_str(), 0750); }, false},
        {"a directory removed", [&] { rmdir((d + "/%main").c_str()); }, false},
    };
    for (const auto& c : cases) {
        usleep(2 * VOZ_STAMP_SETTLE_NS / 1000);
        VOZDIRSTAMP s;
        ASSERT_TRUE(voz_PinStamp(&pin, &s)) << c.what;
        EXPECT_TRUE(voz_PinStampHolds(&pin, &s)) << c.what;
        c.change();
        EXPECT_EQ(voz_PinStampHolds(&pin, &s), c.holds) << c.what;
        s.settled = false;
        EXPECT_FALSE(voz_PinStampHolds(&pin, &s)) << c.what;
    }
    voz_Unpin(&pin);
    VOZDIRSTAMP s;
    EXPECT_FALSE(voz_PinStamp(&pin, &s));
    EXPECT_FALSE(s.settled);
}

}  // namespace

// A stamp is trusted only once the clock has passed the granularity of
// its times: 50 ms for fine times, 3 s for times that are whole seconds,
// as a file system that keeps whole seconds gives every change within the
// second the same stamp (a kept reader would miss the second change).
TEST(DirPin, AStampOfWholeSecondsSettlesOnlyAfterItsSecondIsPast) {
    constexpr int64_t s = 1000LL * 1000 * 1000, ms = s / 1000;
    const int64_t t = 1797288745 * s;
    struct Case {
        const char* what;
        int64_t mtime, ctime, now;
        bool settled;
    };
    const Case cases[] = {
        {"fine, 60 ms behind", t + 7, t + 9, t + 9 + 60 * ms, true},
        {"fine, 40 ms behind", t + 7, t + 9, t + 9 + 40 * ms, false},
        {"fine change time decides", t, t + 500 * ms, t + 520 * ms, false},
        {"whole seconds, 500 ms behind", t, t, t + 500 * ms, false},
        {"whole seconds, 2.9 s behind", t, t, t + 2900 * ms, false},
        {"whole seconds, 3.1 s behind", t, t, t + 3100 * ms, true},
        {"one whole, one fine", t, t + 1, t + 60 * ms, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voz_StampSettled(c.mtime, c.ctime, c.now), c.settled) << c.what;
}
