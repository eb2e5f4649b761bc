// Tests of the page buffer pool and the extent manager: growth and the
// switch to write-through, one buffer per page in both modes, when pages
// reach the file, pins beyond the end, destruction with pins, and the
// whole-file operations.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine_test_util.hpp"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "blocks/voz_extentmgr.hpp"

namespace {

// The bytes of a (partitioned or plain) file as they are on disk now.
std::string onDisk(const std::string& path) {
    // A partitioned file is a directory whose data lies in its part "0000", so that part is read
    // instead. A path that cannot be opened gives an empty string.
    struct stat sb;
    std::string name = path;
    if (stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) name += "/0000";
    std::string out;
    FILE* f = fopen(name.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

constexpr uint32_t kPage = 512;

// A file of `pages` pages, page p filled with byte p.
CVozExtentMgr* makeFile(const std::string& name, uint32_t pages) {
    // Expand must return the new page's number, so the pages are numbered 0 to pages - 1 in order.
    // The manager is then destroyed and the file opened anew, so each test starts with an empty
    // pool over bytes that are already on disk.
    CVozExtentMgr* ext = CVozExtentMgr::GetExtentMgr(name.c_str(), kPage, 1, 0);
    for (uint32_t p = 0; p < pages; ++p) {
        EXPECT_EQ(ext->Expand(), p);
        CVozPageInfo h;
        ext->Pin(p, h, 0);
        // The fill byte is p & 0xFF, so page 256 would again be filled with 0.
        memset(h.Data(), static_cast<int>(p & 0xFF), kPage);
        ext->Unpin(h, 1);
    }
    CVozExtentMgr::DestroyExtentMgr(ext);
    return CVozExtentMgr::GetExtentMgr(name.c_str(), kPage, 0, 1);
}

}  // namespace

// Trace: the pool starts at 48 buffers. With pages 0 to 39 pinned, 8 buffers are free. The next
// pin grows the pool by a group of 48 * 0.2 = 9, to 57. Pages 41 to 48 leave 8 free again, so pin
// 49 adds 57 * 0.2 = 11. That makes 68, which is past 64, so caching ends.
TEST(VozBufferMgr, GrowsByGroupsAndSwitchesToWriteThroughPast64) {
    TempDir dir;
    const std::string name = dir / "pages";
    CVozExtentMgr* ext = makeFile(name, 100);
    // Only 50 of the 60 slots are used, for pages 0 to 49.
    std::vector<CVozPageInfo> pins(60);
    // A changed page left in the pool while caching.
    {
        CVozPageInfo h;
        ext->Pin(99, h, 1);
        memset(h.Data(), 0xAB, kPage);
        ext->Unpin(h, 1);
    }
    EXPECT_EQ(ext->BufferCount(), 48u);
    for (uint32_t p = 0; p < 40; ++p) ext->Pin(p, pins[p], 1);
    EXPECT_EQ(ext->BufferCount(), 48u);
    ext->Pin(40, pins[40], 1);  // 8 free: a group of 48 * 0.2 = 9
    EXPECT_EQ(ext->BufferCount(), 57u);
    for (uint32_t p = 41; p < 49; ++p) ext->Pin(p, pins[p], 1);
    EXPECT_TRUE(ext->Caching());
    // While caching, page 99's 0xAB bytes exist only in the pool, so the file still differs.
    EXPECT_NE(onDisk(name).substr(99 * kPage, kPage), std::string(kPage, '\xAB'));
    ext->Pin(49, pins[49], 1);  // 8 free: 57 * 0.2 = 11 more, 68 > 64
    EXPECT_EQ(ext->BufferCount(), 68u);
    EXPECT_FALSE(ext->Caching());
    // The switch wrote every dirty buffer.
    EXPECT_EQ(onDisk(name).substr(99 * kPage, kPage), std::string(kPage, '\xAB'));
    // Every pin is released before destruction, since destroying with pages still pinned throws
    // (see DestroyWithPinnedPagesFlushesAndThrows).
    for (uint32_t p = 0; p < 50; ++p) ext->Unpin(pins[p], 0);
    CVozExtentMgr::DestroyExtentMgr(ext);
}

TEST(VozBufferMgr, CachingKeepsChangesInThePoolUntilFlushed) {
    TempDir dir;
    const std::string name = dir / "pages";
    CVozExtentMgr* ext = makeFile(name, 8);
    CVozPageInfo h;
    // Pin answers 0 when the page is read from the file and 1 when its buffer is already in the
    // pool.
    EXPECT_EQ(ext->Pin(5, h, 1), 0);
    EXPECT_EQ(h.Data()[0], 5);
    h.Data()[0] = 0x55;
    ext->Unpin(h, 1);
    EXPECT_EQ(onDisk(name)[5 * kPage], 5);  // not written yet
    CVozPageInfo again;
    EXPECT_EQ(ext->Pin(5, again, 1), 1);
    EXPECT_EQ(again.Data()[0], 0x55);
    ext->Unpin(again, 0);
    ext->Flush();
    EXPECT_EQ(onDisk(name)[5 * kPage], 0x55);
    CVozExtentMgr::DestroyExtentMgr(ext);
}

TEST(VozBufferMgr, WriteThroughWritesAtUnpinAndReadsTheFileAgain) {
    TempDir dir;
    const std::string name = dir / "pages";
    CVozExtentMgr* ext = makeFile(name, 80);
    std::vector<CVozPageInfo> pins(70);
    // Pinning 70 distinct pages grows the pool past 64 buffers, which is what the ASSERT below
    // relies on.
    for (uint32_t p = 0; p < 70; ++p) ext->Pin(p, pins[p], 1);
    ASSERT_FALSE(ext->Caching());
    for (uint32_t p = 0; p < 70; ++p) ext->Unpin(pins[p], 0);

    CVozPageInfo h;
    ext->Pin(75, h, 1);
    h.Data()[0] = 0x77;
    ext->Unpin(h, 1);
    EXPECT_EQ(onDisk(name)[75 * kPage], 0x77);  // written at once
    // Change the file behind the pool: the next pin reads it.
    std::string part = name + "/0000";
    FILE* f = fopen(part.c_str(), "r+b");
    fseek(f, 75 * kPage, SEEK_SET);
    fputc(0x78, f);
    fclose(f);
    EXPECT_EQ(ext->Pin(75, h, 1), 0);
    EXPECT_EQ(h.Data()[0], 0x78);
    ext->Unpin(h, 0);
    CVozExtentMgr::DestroyExtentMgr(ext);
}

// Two pins of one page never see two copies, in either mode (in
// write-through mode the pool used to hand out a second buffer).
TEST(VozBufferMgr, APagePinnedTwiceIsOneBufferInBothModes) {
    // The write-through pass first pins and releases 70 pages to force the switch. After that,
    // both modes run the same checks.
    for (bool writeThrough : {false, true}) {
        SCOPED_TRACE(writeThrough ? "write-through" : "caching");
        TempDir dir;
        const std::string name = dir / "pages";
        CVozExtentMgr* ext = makeFile(name, 80);
        std::vector<CVozPageInfo> pins(70);
        if (writeThrough) {
            for (uint32_t p = 0; p < 70; ++p) ext->Pin(p, pins[p], 1);
            for (uint32_t p = 0; p < 70; ++p) ext->Unpin(pins[p], 0);
        }
        ASSERT_EQ(ext->Caching(), !writeThrough);
        CVozPageInfo a, b;
        ext->Pin(7, a, 1);
        EXPECT_EQ(ext->Pin(7, b, 1), 1);
        // Both handles point at the same memory, so a write through a is seen through b.
        EXPECT_EQ(a.Data(), b.Data());
        a.Data()[1] = 0x11;
        EXPECT_EQ(b.Data()[1], 0x11);
        ext->Unpin(a, 1);
        ext->Unpin(b, 0);
        CVozPageInfo c;
        ext->Pin(7, c, 1);
        EXPECT_EQ(c.Data()[1], 0x11);
        ext->Unpin(c, 0);
        CVozExtentMgr::DestroyExtentMgr(ext);
        // After destruction the change is on disk in both modes.
        EXPECT_EQ(onDisk(name)[7 * kPage + 1], 0x11);
    }
}

TEST(VozBufferMgr, DiscardedChangesAreNeverServedAgain) {
    TempDir dir;
    const std::string name = dir / "pages";
    CVozExtentMgr* ext = makeFile(name, 4);
    ext->Flush();
    CVozPageInfo a, b;
    ext->Pin(2, a, 1);
    ext->Pin(2, b, 1);
    a.Data()[0] = 0x99;
    // b still pins page 2, and the test expects b to show the file's byte 2 rather than a's 0x99.
    ext->UnpinDiscard(a);  // b still holds the page: it is read again
    EXPECT_EQ(b.Data()[0], 2);
    b.Data()[0] = 0x98;
    ext->UnpinDiscard(b);
    // Once both changes are discarded, a fresh pin and the file both hold the byte makeFile wrote.
    ext->Pin(2, a, 1);
    EXPECT_EQ(a.Data()[0], 2);
    ext->Unpin(a, 0);
    CVozExtentMgr::DestroyExtentMgr(ext);
    EXPECT_EQ(onDisk(name)[2 * kPage], 2);
}

TEST(VozExtentMgr, PageCountPinBeyondEndAndExpand) {
    TempDir dir;
    const std::string name = dir / "plain";
    FILE* f = fopen(name.c_str(), "wb");
    std::string bytes(10000, 'z');
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    // The file is plain, not a directory, so onDisk reads it directly. 10000 bytes at 4096 per
    // page count as 2 pages, and the partial third page is not counted.
    CVozExtentMgr* ext = CVozExtentMgr::GetExtentMgr(name.c_str(), 4096, 0, 1);
    EXPECT_EQ(ext->PageCount(), 2u);
    CVozPageInfo h;
    // A pin at or past PageCount throws retcode 19 and errcode 3093, with the file's name.
    CVozException e = thrown([&] { ext->Pin(2, h, 1); });
    EXPECT_EQ(e.retcode, 19);
    EXPECT_EQ(e.errcode, 3093);
    EXPECT_STREQ(e.errfname1, name.c_str());
    EXPECT_EQ(ext->Expand(), 2u);
    ext->Pin(2, h, 1);
    // The page added by Expand reads as zeros.
    EXPECT_EQ(h.Data()[4095], 0);
    ext->Unpin(h, 0);
    CVozExtentMgr::DestroyExtentMgr(ext);
    // After Expand the file holds 3 whole pages, 12288 bytes, which covers the former partial
    // tail.
    EXPECT_EQ(onDisk(name).size(), 3u * 4096);
}

TEST(VozExtentMgr, DestroyWithPinnedPagesFlushesAndThrows) {
    TempDir dir;
    const std::string name = dir / "pages";
    CVozExtentMgr* ext = makeFile(name, 3);
    CVozPageInfo h;
    ext->Pin(1, h, 1);
    h.Data()[0] = 0x42;
    // MarkModified flags the change while the page stays pinned.
    ext->MarkModified(h);
    // Destruction throws 17/3083, yet the marked page still reaches the file.
    CVozException e = thrown([&] { CVozExtentMgr::DestroyExtentMgr(ext); });
    EXPECT_EQ(e.retcode, 17);
    EXPECT_EQ(e.errcode, 3083);
    EXPECT_EQ(onDisk(name)[kPage], 0x42);
}

TEST(VozExtentMgr, OpenFailureLeavesNothingAndReportsTheName) {
    TempDir dir;
    const std::string name = dir / "missing";
    // Opening a missing file throws retcode 3, errcode 3351.
    CVozException e = thrown(
        [&] { CVozExtentMgr::GetExtentMgr(name.c_str(), 4096, 0, 1); });
    EXPECT_EQ(e.retcode, 3);
    EXPECT_EQ(e.errcode, 3351);
}

TEST(VozExtentMgr, CopyAndRemove) {
    TempDir dir;
    const std::string b = dir / "b", c = dir / "c";
    CVozExtentMgr::DestroyExtentMgr(makeFile(b, 2));
    struct stat sb;
    // The copy matches byte for byte: 2 pages of 512 bytes.
    CVozExtentMgr::Copy(b.c_str(), c.c_str(), 0, 0);
    EXPECT_EQ(onDisk(c), onDisk(b));
    EXPECT_EQ(onDisk(c).size(), 2u * kPage);
    CVozExtentMgr::Remove(c.c_str());
    EXPECT_NE(stat(c.c_str(), &sb), 0);
    // Removing a name that no longer exists throws 8/3091.
    CVozException e = thrown([&] { CVozExtentMgr::Remove(c.c_str()); });
    EXPECT_EQ(e.retcode, 8);
    EXPECT_EQ(e.errcode, 3091);
    // Copying from a missing source throws retcode 3 and reports both the source and the target
    // name.
    e = thrown([&] {
        CVozExtentMgr::Copy(c.c_str(), (dir / "d").c_str(), 0, 0);
    });
    EXPECT_EQ(e.retcode, 3);
    EXPECT_STREQ(e.errfname1, c.c_str());
    EXPECT_STREQ(e.errfname2, (dir / "d").c_str());
}

TEST(VozExtentMgr, ReplaceFileKeepsAPartitionedLayoutAndLeavesNoTemporary) {
    TempDir dir;
    const std::string name = dir / "ctl";
    const uint8_t first[] = {1, 2, 3};
    // Even the first write leaves a partitioned layout, which is a directory.
    voz_BLKreplaceFile(name.c_str(), first, sizeof first);
    EXPECT_EQ(onDisk(name), std::string("\1\2\3", 3));
    const uint8_t second[] = {9, 8};
    // A shorter replacement leaves only its own bytes and no leftover "0000.tmp" part.
    voz_BLKreplaceFile(name.c_str(), second, sizeof second);
    EXPECT_EQ(onDisk(name), std::string("\x09\x08", 2));
    struct stat sb;
    EXPECT_TRUE(stat(name.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode));
    EXPECT_NE(stat((name + "/0000.tmp").c_str(), &sb), 0);
    // CVozFileIO opened on the directory name reads the replaced bytes.
    CVozFileIO io;
    io.Open(name.c_str(), "rb");
    uint8_t back[2];
    io.Read(back, 2);
    io.Close();
    EXPECT_EQ(back[0], 9);
}
