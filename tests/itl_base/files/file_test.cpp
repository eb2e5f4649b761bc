// Tests of FILE_CONTROL (buffered engine files), partitioned files and the
// named file record NAMEDFCTL.
//
// Partitioned files are split for real: a forked child lowers
// RLIMIT_FSIZE (SIGXFSZ ignored) so that the file system refuses writes
// with EFBIG, and the parts it leaves are checked by name and size.
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ti_test_util.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "files/voz_file.hpp"
#include "files/voz_filecache.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

// A fresh directory, removed with everything in it.
std::string pattern(size_t n, unsigned salt = 0) {
    // Byte i is (i * 7 + salt) % 251, so for salt 3 the bytes run 3, 10, 17, … and byte 36 is 255
    // % 251 = 4. The pattern repeats only every 251 bytes, so a read from a shifted offset or from
    // the wrong part compares unequal, and a different salt gives different contents of the same
    // length.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + salt) % 251);
    return s;
}

int64_t fileSize(const std::string& path) {
    struct stat sb;
    // A failed stat gives -1, which the tests use to assert that a part such as "0001" does not
    // exist; 0 means the part exists but is empty.
    return stat(path.c_str(), &sb) == 0 ? sb.st_size : -1;
}

std::string readAll(FILE_CONTROL* f) {
    std::string out;
    char buf[1000];
    size_t n;
    while ((n = voz_XXread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

bool writeAll(FILE_CONTROL* f, const std::string& s) {
    // The whole string is one item of s.size() bytes, so success is a count of exactly 1 and a
    // short write shows as 0.
    return voz_XXwrite(s.data(), s.size(), 1, f) == 1;
}

// Runs `body` in a child whose files may not exceed `limit` bytes (EFBIG
// instead of SIGXFSZ).  The body returns "" or a failure text; the parent
// gets that text back.
std::string runLimited(rlim_t limit, const std::function<std::string()>& body) {
    // The pipe carries the child's failure text to the parent. The child has no other channel once
    // it is forked.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // fork gives the body its own process, so the lowered file size limit never reaches the test
    // runner or later tests.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child. The partitioned file reacts to that EFBIG by starting a new part.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both set, so the body cannot raise the limit again; every part
        // is capped at `limit` bytes.
        struct rlimit rl = {limit, limit};
        std::string msg = "setrlimit failed";
        try {
            // The body runs only if setrlimit succeeded; otherwise "setrlimit failed" is reported.
            // An exception escaping the body becomes a failure text rather than terminating the
            // forked copy.
            if (setrlimit(RLIMIT_FSIZE, &rl) == 0) msg = body();
        } catch (const std::exception& e) {
            msg = std::string("exception: ") + e.what();
        }
        // Only a non-empty message is sent. If the pipe write itself fails, exit code 2 tells the
        // parent something failed even with no text.
        if (!msg.empty() && write(fds[1], msg.data(), msg.size()) < 0) _exit(2);
        // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent, so
        // the forked copy does not repeat the parent's output or teardown.
        _exit(msg.empty() ? 0 : 1);
    }
    // The parent must close its write end, or read below would never see end of file after the
    // child exits.
    close(fds[1]);
    std::string msg;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal (for example a crash inside the body) has no exit code, so the
    // raw wait status is reported.
    if (!WIFEXITED(status)) return "child died " + std::to_string(status);
    // A non-zero exit with no text happens when the pipe write failed (exit 2); it still counts as
    // a failure.
    if (WEXITSTATUS(status) != 0 && msg.empty()) return "child failed";
    return msg;
}

}  // namespace

// In "wb" mode a new name becomes a directory holding an empty part 0000, with missing parent
// directories "a/b" made along the way. No part 0001 exists yet.
TEST(PartitionedFile, CreatingModeMakesDirectoryWithPartZero) {
    TempDir dir;
    std::string path = dir / "a/b/file";
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(voz_XXtell64(f), 0);
    EXPECT_EQ(voz_XXclose(f), 0);
    struct stat sb;
    ASSERT_EQ(stat(path.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    EXPECT_EQ(fileSize(path + "/0000"), 0);
    EXPECT_EQ(fileSize(path + "/0001"), -1);
}

// Part 0 holds 1000 bytes and part 1 holds 10, so the logical size is 1010. The part size is taken
// from part 0 because a second part exists.
TEST(PartitionedFile, ReopenSumsPartsAndTakesPartSizeFromPartZero) {
    TempDir dir;
    std::string path = dir / "f";
    mkdir(path.c_str(), 0770);
    std::string p0 = pattern(1000, 1), p1 = pattern(10, 2);
    ASSERT_TRUE(writeFile(path + "/0000", p0));
    ASSERT_TRUE(writeFile(path + "/0001", p1));
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->logsize, 1010);
    EXPECT_EQ(f->partsize, 1000);
    char c = 0;
    // Position 1005 lies in part 1 at offset 1005 - 1000 = 5, hence p1[5].
    ASSERT_EQ(voz_XXseek64(f, 1005, 0), 0);
    ASSERT_EQ(voz_XXread(&c, 1, 1, f), 1u);
    EXPECT_EQ(c, p1[5]);
    char across[10];
    // A read of 10 at 995 takes bytes 995..999 from part 0 and bytes 0..4 from part 1.
    ASSERT_EQ(voz_XXseek64(f, 995, 0), 0);
    ASSERT_EQ(voz_XXread(across, 10, 1, f), 1u);
    EXPECT_EQ(std::string(across, 10), p0.substr(995) + p1.substr(0, 5));
    ASSERT_EQ(voz_XXseek64(f, 0, 0), 0);
    EXPECT_EQ(readAll(f), p0 + p1);
    EXPECT_TRUE(voz_XXeof(f));
    voz_XXclose(f);

    // A single part keeps the unknown part size.
    remove((path + "/0001").c_str());
    f = voz_XXopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->partsize, VOZ_PART_SIZE_UNKNOWN);
    EXPECT_EQ(f->logsize, 1000);
    voz_XXclose(f);
}

// Under a 4096-byte limit, 10000 bytes are expected to land in parts of 4096, 4096 and 10000 -
// 8192 = 1808 bytes, with the part size learned from the first refused write.
TEST(PartitionedFile, SplitsAtTheFileSizeLimitAndReadsBackWhole) {
    TempDir dir;
    const std::string path = dir / "big";
    const std::string data = pattern(10000, 3);
    std::string err = runLimited(4096, [&]() -> std::string {
        FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb+");
        if (f == nullptr) return "open failed";
        // Small buffered pieces first, then one large direct write.
        for (size_t off = 0; off < 5000; off += 1000) {
            if (!writeAll(f, data.substr(off, 1000))) return "write piece";
        }
        if (!writeAll(f, data.substr(5000))) return "write rest";
        // The partition size must equal the limit once a write has been refused there.
        if (f->partsize != 4096) return "part size not learned";
        // Overwrite across the border of parts 1 and 2, then read it back.
        if (voz_XXseek64(f, 8190, 0) != 0 || !writeAll(f, "XYZW"))
            return "overwrite";
        char got[12];
        if (voz_XXseek64(f, 8186, 0) != 0 || voz_XXread(got, 12, 1, f) != 1)
            return "read across border";
        // The read at 8186 covers 4 untouched bytes, the 4 overwritten ones, then 4 untouched
        // bytes from 8194.
        std::string expect = data.substr(8186, 4) + "XYZW" + data.substr(8194, 4);
        if (std::string(got, 12) != expect) return "bytes across border";
        return voz_XXclose(f) == 0 ? "" : "close failed";
    });
    ASSERT_EQ(err, "");
    EXPECT_EQ(fileSize(path + "/0000"), 4096);
    EXPECT_EQ(fileSize(path + "/0001"), 4096);
    // 10000 - 2 * 4096 = 1808 bytes remain for the third part, and no fourth part may appear.
    EXPECT_EQ(fileSize(path + "/0002"), 10000 - 8192);
    EXPECT_EQ(fileSize(path + "/0003"), -1);

    std::string expect = data;
    expect.replace(8190, 4, "XYZW");
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->partsize, 4096);
    EXPECT_EQ(readAll(f), expect);
    // Seeks across part borders in both directions.
    for (int64_t pos : {4095, 4096, 8191, 100, 9999, 4097, 0}) {
        char c;
        ASSERT_EQ(voz_XXseek64(f, pos, 0), 0) << pos;
        ASSERT_EQ(voz_XXread(&c, 1, 1, f), 1u) << pos;
        EXPECT_EQ(c, expect[pos]) << pos;
        EXPECT_EQ(voz_XXtell64(f), pos + 1);
    }
    voz_XXclose(f);
}

// A write at 100 in an empty file leaves bytes 0..99 as zeros, making part 0 101 bytes long.
TEST(PartitionedFile, GapBeyondTheEndIsFilledWithZerosAcrossParts) {
    TempDir dir;
    const std::string small = dir / "small";
    FILE_CONTROL* f = voz_XXopen(small.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(voz_XXseek64(f, 100, 0), 0);
    ASSERT_TRUE(writeAll(f, "x"));
    ASSERT_EQ(voz_XXclose(f), 0);
    EXPECT_EQ(fileSize(small + "/0000"), 101);
    f = voz_XXopen(small.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), std::string(100, '\0') + "x");
    voz_XXclose(f);

    // Under a limit the gap runs over two part borders.
    const std::string path = dir / "gap";
    // Under a 3000-byte limit, "head" at 0 and "tail" at 7000 give logsize 7004. The zero gap from
    // 4 to 6999 crosses the borders at 3000 and 6000, so parts are 3000, 3000 and 7004 - 6000 =
    // 1004.
    std::string err = runLimited(3000, [&]() -> std::string {
        FILE_CONTROL* g = voz_XXopen(path.c_str(), "wb");
        if (g == nullptr) return "open";
        if (!writeAll(g, "head") || voz_XXseek64(g, 7000, 0) != 0 ||
            !writeAll(g, "tail") || voz_XXflush(g) != 0)
            return "write";
        if (g->logsize != 7004) return "size " + std::to_string(g->logsize);
        return voz_XXclose(g) == 0 ? "" : "close";
    });
    ASSERT_EQ(err, "");
    EXPECT_EQ(fileSize(path + "/0000"), 3000);
    EXPECT_EQ(fileSize(path + "/0001"), 3000);
    EXPECT_EQ(fileSize(path + "/0002"), 1004);
    f = voz_XXopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "head" + std::string(6996, '\0') + "tail");
    voz_XXclose(f);
}

// far is 3 << 30 = 3221225472, past the 2^31 range of a 32-bit offset. Without a size limit, part
// 0 is expected to end at VOZ_PART_SIZE_UNKNOWN bytes and the rest to go into part 1.
TEST(PartitionedFile, PositionsPastTwoGigabytesWork) {
    TempDir dir;
    const std::string path = dir / "huge";
    const int64_t far = 3LL << 30;  // 3 GB, sparse on disk
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(voz_XXseek64(f, far, 0), 0);
    ASSERT_TRUE(writeAll(f, "tail"));
    EXPECT_EQ(voz_XXtell64(f), far + 4);
    ASSERT_EQ(voz_XXclose(f), 0);
    EXPECT_EQ(fileSize(path + "/0000"), VOZ_PART_SIZE_UNKNOWN);
    EXPECT_EQ(fileSize(path + "/0001"), far + 4 - VOZ_PART_SIZE_UNKNOWN);

    f = voz_XXopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->logsize, far + 4);
    char buf[8];
    // Origin 2 counts from the end: (far + 4) - 6 = far - 2. The 6 bytes read are two gap zeros
    // followed by "tail".
    ASSERT_EQ(voz_XXseek64(f, -6, 2), 0);
    EXPECT_EQ(voz_XXtell64(f), far - 2);
    ASSERT_EQ(voz_XXread(buf, 6, 1, f), 1u);
    EXPECT_EQ(std::string(buf, 6), std::string(2, '\0') + "tail");
    // Starting 2 bytes before part 0's end, the 4-byte read takes 2 zero bytes from part 0 and 2
    // from part 1.
    ASSERT_EQ(voz_XXseek64(f, VOZ_PART_SIZE_UNKNOWN - 2, 0), 0);
    ASSERT_EQ(voz_XXread(buf, 4, 1, f), 1u);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    voz_XXclose(f);
}

// Part 0 has 1000 bytes, so a 1500-byte read must continue into part 1. Part 1 is a directory
// there, which makes the read fail with EISDIR.
TEST(PartitionedFile, UnreadablePartIsAReadErrorNotEndOfData) {
    // Part 1 cannot be read (a directory stands in its place).  Reading
    // across it used to end quietly as end of data after part 0.
    TempDir dir;
    const std::string path = dir / "broken";
    mkdir(path.c_str(), 0770);
    ASSERT_TRUE(writeFile(path + "/0000", pattern(1000)));
    mkdir((path + "/0001").c_str(), 0770);
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[1500];
    // As one item of 1500 bytes, the partial data from part 0 does not count, so the item count is
    // 0.
    EXPECT_EQ(voz_XXread(buf, sizeof buf, 1, f), 0u);
    EXPECT_EQ(f->error, EISDIR);
    EXPECT_FALSE(voz_XXeof(f));
    // While the error flag is set, tell reports -1. After voz_XXclearerror the position is back at
    // 0, so the failed read did not move it.
    EXPECT_EQ(voz_XXtell64(f), -1);  // sticky until cleared
    voz_XXclearerror(f);
    EXPECT_EQ(voz_XXtell64(f), 0);
    voz_XXclose(f);

    // The same failure through a named record: the reason code passed to each call (11, 12, 13) is
    // what a failure records as errcode. The read of 1000 at 500 again crosses into part 1.
    NAMEDFCTL rec = {};
    snprintf(rec.name, sizeof rec.name, "%s", path.c_str());
    GTRSTATUS st = {};
    ASSERT_EQ(voz_FileCtl_Open(&rec, "rb", 11, &st), 0);
    // A failed read returns -1 and fills the status with the read return code, the caller's reason
    // 12, the record's name and EISDIR.
    EXPECT_EQ(voz_FileCtl_Read(&rec, 500, buf, 1000, 12, &st), -1);
    EXPECT_EQ(st.retcode, VOZ_RC_READ);
    EXPECT_EQ(st.errcode, 12);
    EXPECT_EQ(std::string(st.errfname1), path);
    EXPECT_EQ(st.system_errno, EISDIR);
    voz_FileCtl_Close(&rec, 13, &st);
}

// Random writes, reads, seeks, reopens and buffer changes run against a std::string model under a
// 5000-byte limit, so parts split at 5000. The seed comes from testSeed so a failing sequence can
// be repeated.
TEST(PartitionedFile, RandomOperationsAgreeWithAModel) {
    const uint32_t seed = testSeed();
    TempDir dir;
    const std::string path = dir / "model";
    std::string err = runLimited(5000, [&]() -> std::string {
        std::mt19937 rng(seed);
        std::string model;
        FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb+");
        if (f == nullptr) return "open";
        int64_t pos = 0;
        for (int step = 1; step <= 1500; ++step) {
            // Of the 11 values, 0..3 write, 4..6 read, 7..8 seek, 9 reopens, and 10 changes the
            // buffer size.
            int op = rng() % 11;
            if (op < 4) {  // write at the current position
                std::string s = pattern(1 + rng() % 6000, step);
                if (!writeAll(f, s)) return "write at step " + std::to_string(step);
                // A write past the model's end first pads the model with zeros up to pos, as the
                // file fills a gap.
                if (pos > static_cast<int64_t>(model.size())) model.resize(pos, '\0');
                // The write overlays existing bytes and appends the rest. For example, with model
                // size 10, pos 8 and 5 bytes, it replaces 2 and the model grows to 13.
                model.replace(pos, std::min(s.size(), model.size() - pos), s);
                pos += s.size();
            } else if (op < 7) {  // read
                size_t want = 1 + rng() % 6000;
                std::string buf(want, '\0');
                size_t got = voz_XXread(&buf[0], 1, want, f);
                // The expected read length is 0 at or past the end, otherwise the smaller of the
                // request and the bytes left.
                size_t expect = pos >= static_cast<int64_t>(model.size())
                                    ? 0 : std::min(want, model.size() - pos);
                if (got != expect ||
                    (got > 0 && buf.substr(0, got) != model.substr(pos, got)))
                    return "read at step " + std::to_string(step);
                pos += got;
            } else if (op < 9) {  // seek, sometimes beyond the end
                // The target can be up to 299 bytes beyond the end, exercising seeks into a future
                // gap.
                pos = rng() % (model.size() + 300);
                if (voz_XXseek64(f, pos, 0) != 0) return "seek";
            } else if (op < 10) {  // reopen
                if (voz_XXclose(f) != 0) return "close";
                // The reopen uses "rb+" so the existing file is kept. The size must survive the
                // close, and the position restarts at 0.
                f = voz_XXopen(path.c_str(), "rb+");
                if (f == nullptr) return "reopen";
                if (f->logsize != static_cast<int64_t>(model.size()))
                    return "size after reopen at step " + std::to_string(step);
                pos = 0;
            } else {  // another buffer, with what the old one holds
                // The sizes include 0 and 9000, which is not a power of two. The call must keep
                // whatever data the old buffer holds.
                static const size_t kSizes[] = {0, 4096, 9000, 65536};
                if (voz_XXsetbufsize(f, kSizes[rng() % 4]) != 0) return "buffer";
            }
            // Position and size are checked after every operation, so a failure names the first
            // step that went wrong.
            if (voz_XXtell64(f) != pos) return "tell at step " + std::to_string(step);
            if (voz_XXsize64(f) != static_cast<int64_t>(model.size()))
                return "size at step " + std::to_string(step);
        }
        if (voz_XXseek64(f, 0, 0) != 0 || readAll(f) != model) return "final read";
        if (voz_XXclose(f) != 0) return "final close";
        // Every part except the last must be exactly 5000 bytes. The loop runs while (part + 1) *
        // 5000 < size, so a 12000-byte model checks parts 0 and 1, and a 10000-byte model checks
        // only part 0.
        for (int part = 0; (part + 1) * 5000 < static_cast<int>(model.size()); ++part) {
            char name[16];
            // Part names are four lower-case hex digits after a slash, matching "/0000", "/0001"
            // and so on.
            snprintf(name, sizeof name, "/%04x", part);
            if (fileSize(path + name) != 5000) return std::string("part size ") + name;
        }
        return "";
    });
    EXPECT_EQ(err, "");
}

// Reading only: random reads and seeks (forward, back into the buffer,
// back before it, from the end) over a plain file, a partitioned file of
// one part and one of three parts agree with the bytes written, with and
// without a read cache (which a plain file does not take).
TEST(FileControl, ReadOnlySeeksAndReadsAgreeWithTheBytes) {
    const uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    TempDir dir;
    const std::string model = pattern(14000, 3);
    auto put = [](const std::string& name, const std::string& bytes) {
        FILE* out = fopen(name.c_str(), "wb");
        ASSERT_NE(out, nullptr) << name;
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        fclose(out);
    };
    put(dir / "plain", model);
    mkdir((dir / "one").c_str(), 0770);
    put(dir / "one/0000", model);
    mkdir((dir / "three").c_str(), 0770);
    put(dir / "three/0000", model.substr(0, 5000));
    put(dir / "three/0001", model.substr(5000, 5000));
    put(dir / "three/0002", model.substr(10000));
    for (int run = 0; run < 6; ++run) {
        // Runs cycle through plain, one part and three parts; runs 3..5 repeat them with a read
        // cache. The rng is shared across runs, so each run gets a different sequence.
        const char* name = run % 3 == 0 ? "plain" : run % 3 == 1 ? "one" : "three";
        const bool cached = run >= 3;
        SCOPED_TRACE(cached ? "cached" : "uncached");
        FILE_CONTROL* f = voz_XXopen((dir / name).c_str(), "rb");
        ASSERT_NE(f, nullptr) << name;
        if (cached) voz_XXcacheStart(f);
        // Only the two partitioned files get a cache; the plain file keeps f->cache null even
        // after voz_XXcacheStart.
        EXPECT_EQ(f->cache != nullptr, cached && run % 3 != 0) << name;
        int64_t pos = 0;
        for (int step = 0; step < 3000; ++step) {
            int op = static_cast<int>(rng() % 8);
            if (op < 4) {
                // Op 0 reads up to 9000 bytes, more than one 5000-byte part, so reads cross part
                // borders. Ops 1..3 read at most 300.
                size_t want = 1 + rng() % (op == 0 ? 9000 : 300);
                std::string buf(want, '\0');
                size_t got = voz_XXread(&buf[0], 1, want, f);
                size_t expect = pos >= static_cast<int64_t>(model.size())
                                    ? 0 : std::min(want, model.size() - pos);
                ASSERT_EQ(got, expect) << name << " step " << step;
                if (got > 0) {
                    ASSERT_EQ(buf.substr(0, got), model.substr(pos, got))
                        << name << " step " << step;
                }
                pos += static_cast<int64_t>(got);
            } else if (op < 6) {  // a short way back or forward
                // The offset lies in -400..199, clamped at 0. It is passed as a relative seek
                // (origin 1), often landing back inside the buffered data.
                int64_t to = pos + static_cast<int64_t>(rng() % 600) - 400;
                if (to < 0) to = 0;
                ASSERT_EQ(voz_XXseek64(f, to - pos, 1), 0) << name;
                pos = to;
            } else if (op < 7) {
                // An absolute seek can go up to 99 bytes beyond the end; reads there must return
                // 0.
                pos = rng() % (model.size() + 100);
                ASSERT_EQ(voz_XXseek64(f, pos, 0), 0) << name;
            } else {
                // A seek from the end goes back 0..199 bytes, so pos becomes 14000 - back.
                int64_t back = rng() % 200;
                ASSERT_EQ(voz_XXseek64(f, -back, 2), 0) << name;
                pos = static_cast<int64_t>(model.size()) - back;
            }
            ASSERT_EQ(voz_XXtell64(f), pos) << name << " step " << step;
        }
        EXPECT_EQ(voz_XXclose(f), 0);
    }
}

// A cached file serves the pages it loaded from memory: once read whole it
// reads the same after its parts are gone. A page it cannot load (a part
// that cannot be read) is read from the parts, and fails as it would.
TEST(FileControl, ReadCacheServesLoadedPagesAndFailsAsTheParts) {
    TempDir dir;
    const std::string model = pattern(10000, 5);
    mkdir((dir / "f").c_str(), 0770);
    for (int part = 0; part < 2; ++part) {
        // The name is "000" plus one digit, which gives "f/0000" and "f/0001" for these two parts
        // only.
        std::ofstream((dir / ("f/000" + std::to_string(part))).c_str(),
                      std::ios::binary)
            << model.substr(part * 5000, 5000);
    }
    FILE_CONTROL* f = voz_XXopen((dir / "f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    voz_XXcacheStart(f);
    ASSERT_NE(f->cache, nullptr);
    // Reading the whole file loads every page into the cache. After both parts are unlinked, the
    // reads below can only be served from memory.
    EXPECT_EQ(readAll(f), model);
    ASSERT_EQ(unlink((dir / "f/0000").c_str()), 0);
    ASSERT_EQ(unlink((dir / "f/0001").c_str()), 0);
    ASSERT_EQ(voz_XXseek64(f, 123, 0), 0);
    EXPECT_EQ(readAll(f), model.substr(123));
    EXPECT_EQ(voz_XXclose(f), 0);

    // Part 1 replaced by a directory: the cache loads part 0's pages but
    // not the rest, and the read across the border is a read error.
    std::ofstream((dir / "f/0000").c_str(), std::ios::binary) << model.substr(0, 5000);
    std::ofstream((dir / "f/0001").c_str(), std::ios::binary) << model.substr(5000);
    f = voz_XXopen((dir / "f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(unlink((dir / "f/0001").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "f/0001").c_str(), 0770), 0);
    voz_XXcacheStart(f);
    ASSERT_NE(f->cache, nullptr);
    std::string buf(3000, '\0');
    // The first 3000 bytes lie inside part 0, so they come back whole.
    ASSERT_EQ(voz_XXread(&buf[0], 1, buf.size(), f), buf.size());
    EXPECT_EQ(buf, model.substr(0, 3000));
    std::string rest(7000, '\0');
    // The remaining 7000 bytes cross into part 1, so the read comes back short and leaves an error
    // set.
    EXPECT_LT(voz_XXread(&rest[0], 1, rest.size(), f), rest.size());
    EXPECT_NE(f->error, 0);
    voz_XXclose(f);
}

TEST(FileControl, ModesAndPlainFiles) {
    TempDir dir;
    const std::string missing = dir / "missing";
    // Rejected modes: those without 'b', "ab+", an empty mode and a trailing space. The x file is
    // never created by these calls.
    for (const char* mode : {"r", "w", "a", "ab+", "", "rb "}) {
        EXPECT_EQ(voz_XXopen((dir / "x").c_str(), mode), nullptr) << mode;
    }
    // "ab" does not create a missing file; the size check below confirms nothing was left at the
    // name.
    EXPECT_EQ(voz_XXopen(missing.c_str(), "ab"), nullptr);  // no create
    EXPECT_EQ(voz_XXopen(missing.c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fileSize(missing), -1);
    // A folder without part 0 (empty, or with a later part only) is no
    // file to read.
    mkdir((dir / "empty").c_str(), 0770);
    mkdir((dir / "late").c_str(), 0770);
    { std::ofstream((dir / "late/0001").c_str()) << "x"; }
    // An empty folder, a folder with only part 0001, and a path under a missing directory all fail
    // with ENOENT. errno is reset first, so a stale value cannot pass the check.
    for (const char* name : {"empty", "late", "missing/deeper"}) {
        errno = 0;
        EXPECT_EQ(voz_XXopen((dir / name).c_str(), "rb"), nullptr) << name;
        EXPECT_EQ(errno, ENOENT) << name;
    }

    // Plain file: opened as a file; a directory is refused.
    const std::string plain = dir / "plain";
    // A third argument of 0 opens a plain file, which has no part directory.
    FILE_CONTROL* f = voz_XXopenEx(plain.c_str(), "wb", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->partdir, nullptr);
    ASSERT_TRUE(writeAll(f, "abc"));
    ASSERT_EQ(voz_XXclose(f), 0);
    // Opening an existing plain file through voz_XXopen keeps it plain rather than turning it into
    // a part directory.
    f = voz_XXopen(plain.c_str(), "ab");  // an existing plain file stays plain
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writeAll(f, "def"));
    // The size counts the 3 bytes still in the buffer on top of the 3 already on disk.
    EXPECT_EQ(voz_XXsize64(f), 6);  // the buffered bytes count
    ASSERT_EQ(voz_XXclose(f), 0);
    f = voz_XXopenEx(plain.c_str(), "rb", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "abcdef");
    voz_XXclose(f);
    mkdir((dir / "d").c_str(), 0770);
    // With partitioning off, a directory at the name is refused with EISDIR.
    EXPECT_EQ(voz_XXopenEx((dir / "d").c_str(), "rb", 0), nullptr);
    EXPECT_EQ(errno, EISDIR);
    // Closing a null handle is accepted and returns 0.
    EXPECT_EQ(voz_XXclose(nullptr), 0);
}

// A file opened to be written from the start is made anew: another name of
// the inode that stood at its name (a caller's hard link) keeps its bytes,
// and anything else there (a link, a FIFO) stays and is not opened. The
// open truncated in place and wrote through the hard link.
TEST(FileControl, WritingFromTheStartMakesTheFileAnew) {
    TempDir dir;
    const std::string theirs = dir / "theirs.txt";
    const std::string name = dir / "work";
    // Both modes start with "work" as a hard link to "theirs". readFile and unlink on the name
    // afterwards expect a regular file in either mode.
    for (int partition : {0, 1}) {
        SCOPED_TRACE(partition);
        ASSERT_TRUE(writeFile(theirs, "the caller's"));
        ASSERT_EQ(link(theirs.c_str(), name.c_str()), 0);
        FILE_CONTROL* f = voz_XXopenEx(name.c_str(), "wb", partition);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(writeAll(f, "the engine's"));
        ASSERT_EQ(voz_XXclose(f), 0);
        EXPECT_EQ(readFile(theirs), "the caller's");
        EXPECT_EQ(readFile(name), "the engine's");
        unlink(name.c_str());
    }
    // voz_openAnew itself: a regular file's name is taken, anything else
    // stays (EEXIST).
    ASSERT_EQ(link(theirs.c_str(), name.c_str()), 0);
    // voz_openAnew replaces a regular file's name with a new inode, so the write of "x" leaves the
    // linked "theirs" unchanged.
    int fd = voz_openAnew(name.c_str(), O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(readFile(theirs), "the caller's");
    EXPECT_EQ(readFile(name), "x");
    unlink(name.c_str());
    // For a symbolic link the call returns -1 with EEXIST, and lstat shows the link still
    // standing.
    ASSERT_EQ(symlink(theirs.c_str(), name.c_str()), 0);
    EXPECT_EQ(voz_openAnew(name.c_str(), O_WRONLY, 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    struct stat sb;
    ASSERT_EQ(lstat(name.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    unlink(name.c_str());
    // A FIFO at the name is refused the same way, without being opened.
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    EXPECT_EQ(voz_openAnew(name.c_str(), O_WRONLY, 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(theirs), "the caller's");
}

// A file written in place ("rb+", "ab") that has another name (a hard
// link, a snapshot made with "cp -al") gets a name of its own first: the
// other name keeps every byte, the file's own name holds the write, no
// copy stays beside it; its permissions go with it. Where the copy cannot
// be made the open fails and nothing is written.
TEST(FileControl, WritingInPlaceNeverReachesAnotherName) {
    TempDir dir;
    const std::string theirs = dir / "theirs";
    const std::string name = dir / "file";
    for (int partition : {0, 1}) {
        for (const char* mode : {"rb+", "ab"}) {
            SCOPED_TRACE(std::string(mode) + (partition ? " partitioned" : " plain"));
            // In the partitioned case, the file that carries the second name is part 0.
            const std::string file = partition ? name + "/0000" : name;
            if (partition) {
                ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
            }
            ASSERT_TRUE(writeFile(file, "0123456789"));
            // The 0640 mode lets the test check that the file's own copy keeps its permissions.
            ASSERT_EQ(chmod(file.c_str(), 0640), 0);
            ASSERT_EQ(link(file.c_str(), theirs.c_str()), 0);
            FILE_CONTROL* f = voz_XXopenEx(name.c_str(), mode, partition);
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(writeAll(f, "ab"));
            ASSERT_EQ(voz_XXclose(f), 0);
            EXPECT_EQ(readFile(theirs), "0123456789");
            EXPECT_EQ(readFile(file),
                      std::string(mode) == "ab" ? "0123456789ab" : "ab23456789");
            struct stat sb;
            ASSERT_EQ(stat(file.c_str(), &sb), 0);
            // A link count of 1 shows the written file is a new inode, no longer shared with
            // "theirs".
            EXPECT_EQ(sb.st_nlink, 1u);
            EXPECT_EQ(sb.st_mode & 0777, 0640u);
            EXPECT_FALSE(exists(file + VOZ_OWN_NAME_SUFFIX));
            unlink(theirs.c_str());
            // voz_XXremove takes the part directory in the partitioned case; unlink takes the
            // plain file.
            voz_XXremove(name.c_str());
            unlink(name.c_str());
        }
    }
    // The copy refused: no open, no write, both names as they were.
    ASSERT_TRUE(writeFile(name, "0123456789"));
    ASSERT_EQ(link(name.c_str(), theirs.c_str()), 0);
    // The hook makes the copy step fail with ENOSPC by returning 1 after setting errno.
    voz_setOwnNameTestHook([](const char*, const char*) {
        errno = ENOSPC;
        return 1;
    });
    errno = 0;
    // The open fails with the hook's errno. Both names still share one inode (link count 2), and
    // no file with the suffix is left behind.
    EXPECT_EQ(voz_XXopenEx(name.c_str(), "rb+", 0), nullptr);
    EXPECT_EQ(errno, ENOSPC);
    voz_setOwnNameTestHook(nullptr);
    EXPECT_EQ(readFile(theirs), "0123456789");
    struct stat sb;
    ASSERT_EQ(stat(name.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_nlink, 2u);
    EXPECT_FALSE(exists(name + VOZ_OWN_NAME_SUFFIX));
}

TEST(FileControl, AppendGoesToTheEndOfAPartitionedFile) {
    TempDir dir;
    const std::string path = dir / "app";
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb");
    ASSERT_TRUE(writeAll(f, "12345"));
    voz_XXclose(f);
    f = voz_XXopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(voz_XXtell64(f), 5);
    ASSERT_TRUE(writeAll(f, "678"));
    // After a seek to 0, the write of "9" still goes to the end because the file is open for
    // appending, so the size and tell end at 9.
    ASSERT_EQ(voz_XXseek64(f, 0, 0), 0);  // append mode writes at the end
    ASSERT_TRUE(writeAll(f, "9"));
    ASSERT_EQ(voz_XXflush(f), 0);
    EXPECT_EQ(voz_XXtell64(f), 9);
    ASSERT_EQ(voz_XXclose(f), 0);
    f = voz_XXopen(path.c_str(), "rb");
    EXPECT_EQ(readAll(f), "123456789");
    voz_XXclose(f);
}

TEST(FileControl, SwitchingBetweenReadAndWriteKeepsThePosition) {
    TempDir dir;
    for (int partition : {0, 1}) {
        const std::string path = dir / ("rw" + std::to_string(partition));
        FILE_CONTROL* f = voz_XXopenEx(path.c_str(), "wb+", partition);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(writeAll(f, "hello world"));
        char buf[8] = {};
        // Read right after a write: the written bytes go out first.
        EXPECT_EQ(voz_XXread(buf, 1, 4, f), 0u);
        EXPECT_TRUE(voz_XXeof(f));
        ASSERT_EQ(voz_XXseek64(f, 2, 0), 0);
        ASSERT_EQ(voz_XXread(buf, 3, 1, f), 1u);
        EXPECT_EQ(std::string(buf, 3), "llo");
        // After reading "llo" from position 2 the position is 5, so "__" replaces " w" and the
        // text becomes "hello__orld".
        ASSERT_TRUE(writeAll(f, "__"));  // at 5, not at the read buffer's end
        // The read continues at 7, giving "or", which leaves the position at 9.
        ASSERT_EQ(voz_XXread(buf, 2, 1, f), 1u);
        EXPECT_EQ(std::string(buf, 2), "or");
        EXPECT_EQ(voz_XXtell64(f), 9);
        // Seeking back 3 from 9 lands at 6, inside the data already read, so the read gives "_or".
        ASSERT_EQ(voz_XXseek64(f, -3, 1), 0);  // back within read data
        ASSERT_EQ(voz_XXread(buf, 3, 1, f), 1u);
        EXPECT_EQ(std::string(buf, 3), "_or");
        ASSERT_EQ(voz_XXflush(f), 0);
        EXPECT_EQ(voz_XXtell64(f), 9);
        ASSERT_EQ(voz_XXseek64(f, 0, 0), 0);
        EXPECT_EQ(readAll(f), "hello__orld");
        ASSERT_EQ(voz_XXclose(f), 0);
    }
}

// A relative seek whose target does not fit 64 bits is refused, never
// computed with an overflow.
TEST(FileControl, RelativeSeekPastTheLargestPositionIsRefused) {
    TempDir dir;
    for (int partition : {0, 1}) {
        const std::string path = dir / ("far" + std::to_string(partition));
        FILE_CONTROL* f = voz_XXopenEx(path.c_str(), "wb+", partition);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(writeAll(f, "0123456789"));
        // 10 + INT64_MAX does not fit in 64 bits, so the seek returns -1 with EINVAL. After the
        // error is cleared, the position is still 10.
        EXPECT_EQ(voz_XXseek64(f, INT64_MAX, 1), -1);
        EXPECT_EQ(f->error, EINVAL);
        voz_XXclearerror(f);
        EXPECT_EQ(voz_XXtell64(f), 10);
        ASSERT_EQ(voz_XXclose(f), 0);
    }
}

TEST(FileControl, CallerBufferAndEof) {
    TempDir dir;
    const std::string path = dir / "buf";
    char own[16];
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    // A 16-byte caller buffer is smaller than the 90-byte second write, so that write cannot fit
    // in the buffer.
    voz_XXsetvbuf(f, own, 0, sizeof own);
    const std::string data = pattern(100, 9);
    ASSERT_TRUE(writeAll(f, data.substr(0, 10)));
    ASSERT_TRUE(writeAll(f, data.substr(10)));
    ASSERT_EQ(voz_XXseek64(f, 0, 0), 0);
    char got[10];
    ASSERT_EQ(voz_XXread(got, 10, 1, f), 1u);
    EXPECT_FALSE(voz_XXeof(f));
    ASSERT_EQ(voz_XXseek64(f, 95, 0), 0);
    // At 95, ten 1-byte items are asked but only 5 remain, so 5 come back and eof is set.
    EXPECT_EQ(voz_XXread(got, 1, 10, f), 5u);
    EXPECT_TRUE(voz_XXeof(f));
    EXPECT_EQ(std::string(got, 5), data.substr(95));
    // A seek clears the eof flag.
    ASSERT_EQ(voz_XXseek64(f, 0, 0), 0);
    EXPECT_FALSE(voz_XXeof(f));
    EXPECT_EQ(readAll(f), data);
    ASSERT_EQ(voz_XXclose(f), 0);
}

TEST(FileControl, RemoveTakesPartsAndDirectory) {
    TempDir dir;
    const std::string path = dir / "gone";
    FILE_CONTROL* f = voz_XXopen(path.c_str(), "wb");
    ASSERT_TRUE(writeAll(f, "x"));
    voz_XXclose(f);
    ASSERT_TRUE(writeFile(path + "/0001", "y"));
    // The remove takes part 0, the extra part 0001 and the directory itself. A second remove fails
    // with ENOENT.
    EXPECT_EQ(voz_XXremove(path.c_str()), 0);
    EXPECT_EQ(voz_access(path.c_str()), -1);
    EXPECT_NE(voz_XXremove(path.c_str()), 0);
    EXPECT_EQ(errno, ENOENT);

    // mkTreeDir makes every missing directory of the path and returns 0 again when the path
    // already exists.
    EXPECT_EQ(mkTreeDir((dir / "p/q/r").c_str()), 0);
    EXPECT_EQ(voz_access((dir / "p/q/r").c_str()), 0);
    EXPECT_EQ(mkTreeDir((dir / "p/q/r").c_str()), 0);  // existing is fine
}

TEST(NamedFile, EveryFailingCallFillsTheStatus) {
    TempDir dir;
    const std::string existing = dir / "exists";
    FILE_CONTROL* f = voz_XXopen(existing.c_str(), "wb");
    ASSERT_TRUE(writeAll(f, pattern(100)));
    voz_XXclose(f);
    const std::string notEmpty = dir / "full";
    mkTreeDir((notEmpty + "/sub").c_str());
    ASSERT_TRUE(writeFile(notEmpty + "/sub/file", "x"));
    // The name is built longer than 700 characters from repeated components, long enough that the
    // status field has to shorten it.
    std::string longName = dir.operator/("");
    while (longName.size() < 700) longName += "component/";
    longName += "last";

    struct Case {
        const char* what;
        std::string name;
        std::function<void(NAMEDFCTL*, GTRSTATUS*)> act;
        int32_t rc, reason, sysErrno;
    } cases[] = {
        {"open of a missing file", dir / "none",
         [](NAMEDFCTL* r, GTRSTATUS* st) { voz_FileCtl_Open(r, "rb", 101, st); },
         VOZ_RC_OPEN, 101, ENOENT},
        {"open of a long missing name", longName,
         [](NAMEDFCTL* r, GTRSTATUS* st) { voz_FileCtl_Open(r, "rb", 102, st); },
         VOZ_RC_OPEN, 102, ENOENT},
        {"read past the end", existing,
         [](NAMEDFCTL* r, GTRSTATUS* st) {
             // The file has 100 bytes, so 50 at offset 80 leaves only 20. The test expects a read
             // failure with no system errno.
             char b[50];
             voz_FileCtl_Open(r, "rb", 1, st);
             voz_FileCtl_Read(r, 80, b, 50, 103, st);
         },
         VOZ_RC_READ, 103, 0},
        {"seek out of range", existing,
         [](NAMEDFCTL* r, GTRSTATUS* st) {
             char b[1];
             voz_FileCtl_Open(r, "rb", 1, st);
             // Offset INT64_MAX is refused as a seek failure with EINVAL, before any read happens.
             voz_FileCtl_Read(r, INT64_MAX, b, 1, 104, st);
         },
         VOZ_RC_SEEK, 104, EINVAL},
        {"write to a read-only file", existing,
         [](NAMEDFCTL* r, GTRSTATUS* st) {
             // The test expects a 5000-byte write into a file opened "rb" to fail at once with
             // EBADF.
             std::string big(5000, 'w');
             voz_FileCtl_Open(r, "rb", 1, st);
             voz_FileCtl_Write(r, big.data(), big.size(), 105, st);
         },
         VOZ_RC_WRITE, 105, EBADF},
        // The buffered data a close cannot write out is a failed write (a
        // full disk reports its ENOSPC with the code of a write).
        {"close that flushes into a read-only file", existing,
         [](NAMEDFCTL* r, GTRSTATUS* st) {
             voz_FileCtl_Open(r, "rb", 1, st);
             // The 3 bytes are only buffered here. The failure is expected at close, recorded with
             // the write return code and the close's reason 106.
             voz_FileCtl_Write(r, "abc", 3, 1, st);  // buffered
             voz_FileCtl_Close(r, 106, st);
         },
         VOZ_RC_WRITE, 106, EBADF},
        {"remove of a directory that holds a directory", notEmpty,
         [](NAMEDFCTL* r, GTRSTATUS* st) { voz_FileCtl_Remove(r, 107, st); },
         VOZ_RC_REMOVE, 107, ENOTEMPTY},
    };
    for (auto& c : cases) {
        // Each case gets a fresh record and status, so one case's state cannot leak into the next.
        NAMEDFCTL rec = {};
        snprintf(rec.name, sizeof rec.name, "%s", c.name.c_str());
        GTRSTATUS st = {};
        c.act(&rec, &st);
        EXPECT_EQ(st.retcode, c.rc) << c.what;
        EXPECT_EQ(st.errcode, c.reason) << c.what;
        EXPECT_EQ(st.system_errno, c.sysErrno) << c.what;
        char expectName[VOZ_STATUS_NAME_LEN];
        // The expected name goes through the same voz_StatusName shortening, so the long name
        // compares equal after shortening.
        voz_StatusName(expectName, c.name.c_str());
        EXPECT_STREQ(st.errfname1, expectName) << c.what;
        EXPECT_LT(strlen(st.errfname1), VOZ_STATUS_NAME_LEN) << c.what;
        // Cases that opened the record leave it open, so it is closed here.
        if (rec.fctl != nullptr) voz_XXclose(rec.fctl);
    }
    char shortened[VOZ_STATUS_NAME_LEN];
    voz_StatusName(shortened, longName.c_str());
    // A shortened name starts with ".../".
    EXPECT_EQ(std::string(shortened).substr(0, 4), ".../");
}

TEST(NamedFile, ReadPositionsAndCloseKeepsTheFirstError) {
    TempDir dir;
    NAMEDFCTL rec = {};
    snprintf(rec.name, sizeof rec.name, "%s", (dir / "n").c_str());
    GTRSTATUS st = {};
    ASSERT_EQ(voz_FileCtl_Open(&rec, "wb+", 1, &st), 0);
    EXPECT_EQ(voz_FileCtl_Opened(&rec), 1);
    EXPECT_EQ(voz_FileCtl_Write(&rec, "0123456789", 10, 2, &st), 10);
    // With VOZ_FILECTL_END and no buffer, the call returns the end offset, 10. Each read returns
    // the offset after it: 2 + 3 = 5, then 5 + 2 = 7.
    EXPECT_EQ(voz_FileCtl_Read(&rec, VOZ_FILECTL_END, nullptr, 0, 3, &st), 10);
    char b[4];
    EXPECT_EQ(voz_FileCtl_Read(&rec, 2, b, 3, 4, &st), 5);
    EXPECT_EQ(std::string(b, 3), "234");
    // Offset -1 reads from the current offset, 5, so the two bytes are "56".
    EXPECT_EQ(voz_FileCtl_Read(&rec, -1, b, 2, 5, &st), 7);  // current offset
    EXPECT_EQ(std::string(b, 2), "56");
    EXPECT_EQ(st.retcode, 0);

    // A failing close does not overwrite an earlier failure.
    FILE_CONTROL* ro = voz_XXopen(rec.name, "rb");
    ASSERT_NE(ro, nullptr);
    // The write succeeds only because it is buffered. Flushing into the read-only handle is what
    // fails at close.
    ASSERT_TRUE(writeAll(ro, "zz"));
    voz_setStatus(&st, VOZ_RC_READ, 77, "earlier", 1);
    // voz_fclose reports the failure with -1, but the status keeps the earlier reason 77 rather
    // than 88.
    EXPECT_EQ(voz_fclose(ro, "later", 88, &st), -1);
    EXPECT_EQ(st.errcode, 77);
    // A null handle closes without error.
    EXPECT_EQ(voz_fclose(nullptr, "x", 1, &st), 0);

    GTRSTATUS clean = {};
    // A successful close marks the record closed and resets its offset to 0.
    EXPECT_EQ(voz_FileCtl_Close(&rec, 9, &clean), 0);
    EXPECT_EQ(voz_FileCtl_Opened(&rec), 0);
    EXPECT_EQ(rec.offset, 0);
    EXPECT_EQ(voz_FileCtl_Remove(&rec, 10, &clean), 0);
    EXPECT_EQ(voz_access(rec.name), -1);
    NAMEDFCTL unnamed = {};
    // A record with no name removes nothing, returns 0 and leaves the status clean.
    EXPECT_EQ(voz_FileCtl_Remove(&unnamed, 11, &clean), 0);
    EXPECT_EQ(clean.retcode, 0);
}
