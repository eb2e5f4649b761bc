// Crash tests of the dictionary's commits: a forked child compiles
// dictionary B over dictionary A (or over every other starting state of
// cnet_starts.hpp, or clears A) and is killed just before each file
// operation (counted through the thesaurus file hook and the engine's
// commit hook) and at random moments. Afterwards the dictionary
// must answer as A or as B as a whole (after a clear, as A or as none for
// every call), set 0 must equal a reference
// compile of A or of B byte for byte, no lock file may be missing, and the
// next compile must succeed and leave no temporary file. The killed
// compiles run their temporary store with a run of three records, so that
// the kills fall between the flushes and merges of the store as well.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <random>
#include <sstream>

#include <dirent.h>

#include "calls/voz_gtrcreate.hpp"
#include "cnet_base.hpp"
#include "cnet_compile.hpp"
#include "cnet_dict_util.hpp"
#include "cnet_starts.hpp"

namespace {

using cstart::answers;
using cstart::kDefA;
using cstart::kDefB;

// The temporary files ("th.$NN") in `dir`.
int tempFiles(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).find("th.$") == 0) ++n;
    closedir(d);
    return n;
}

void plantTempFiles(const std::string& dir) {
    for (const char* n : {"$00", "$01", "$10", "$11", "$20", "$21"})
        writeFile(dir + "/th." + n, "left by a killed compile");
}

// The child's kill counter: operations before the kill (-1 never); with
// g_opLog, each operation's kind and path, a line each.
long g_killAt = -1;
long g_ops = 0;
std::string* g_opLog = nullptr;
int countOp(const char* op, const char* path) {
    if (g_ops++ == g_killAt) kill(getpid(), SIGKILL);
    if (g_opLog != nullptr) *g_opLog += std::string(op) + " " + path + "\n";
    return 0;
}
int countEngineOp(const char* op, const char* path) { return countOp(op, path); }

struct Reference {
    TempDir a{"cnet_crash_ra", fastTempParent()};
    TempDir b{"cnet_crash_rb", fastTempParent()};
    std::string filesA, filesB, ansA, ansB;
    Reference() {
        EXPECT_EQ(cdict::compile(a.path(), "th", kDefA).retcode, 0u);
        EXPECT_EQ(cdict::compile(b.path(), "th", kDefB).retcode, 0u);
        filesA = cdict::liveFiles(a.path(), "th");
        filesB = cdict::liveFiles(b.path(), "th");
        ansA = answers(a.path());
        ansB = answers(b.path());
        EXPECT_NE(ansA, ansB);
    }
};

// The plain build interrupts a compile or a clear before every operation. A
// sanitized child runs many times slower, so a sanitized build interrupts
// every fourth operation, the first and the last two (the plain build
// still covers every one).
bool interruptAt(long k, long total) {
#if defined(__SANITIZE_ADDRESS__)
    return k % 4 == 0 || k >= total - 2;
#else
    (void)total;
    (void)k;
    return true;
#endif
}

// Runs `action` in a child killed before operation `killAt` (-1: never)
// or after `delayUs` microseconds (when >= 0). Returns the operations the
// child counted when it ran to its end (through its exit status, capped);
// with `log`, the child writes its operations there (countOp).
int runKilled(const std::function<void()>& action, long killAt, long delayUs,
              const std::string* log = nullptr) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        g_killAt = killAt;
        g_ops = 0;
        const CnetCompileSettings smallRuns{false, 3, 0, 0};
        cnetSetCompileSettings(&smallRuns);
        cnetSetTestHooks(&countOp, nullptr);
        vozSetCommitTestHook(&countEngineOp);
        std::string ops;
        if (log != nullptr) g_opLog = &ops;
        action();
        if (log != nullptr && !writeFile(*log, ops)) _exit(252);
        _exit(static_cast<int>(std::min<long>(g_ops, 250)));
    }
    if (delayUs >= 0) {
        usleep(static_cast<useconds_t>(delayUs));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void compileB(const std::string& dir) {
    CNETSTATUS st = cdict::compile(dir, "th", kDefB);
    if (st.retcode != 0) _exit(251);
}

void compileSpecB(const cstart::Place& p) {
    if (p.compileB().retcode != 0) _exit(251);
}

// Returns 'A' or 'B' for the state found ('X' neither).
char checkAfter(const Reference& ref, const std::string& dir, const std::string& what) {
    const std::string ans = answers(dir);
    const bool isA = ans == ref.ansA, isB = ans == ref.ansB;
    EXPECT_TRUE(isA || isB) << what << "\n" << ans;
    if (isA || isB) {
        EXPECT_EQ(cdict::liveFiles(dir, "th"), isA ? ref.filesA : ref.filesB) << what;
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(exists(dir + "/th.lk" + std::to_string(n))) << what << " lk" << n;
    }
    EXPECT_FALSE(exists(dir + "/th.lkc")) << what;
    // The next compile succeeds and is complete.
    EXPECT_EQ(cdict::compile(dir, "th", kDefB).retcode, 0u) << what;
    EXPECT_EQ(answers(dir), ref.ansB) << what;
    EXPECT_EQ(cdict::liveFiles(dir, "th"), ref.filesB) << what;
    EXPECT_EQ(tempFiles(dir), 0) << what;
    return isA ? 'A' : isB ? 'B' : 'X';
}

TEST(CnetCrash, CompileKilledBeforeEveryOperation) {
    Reference ref;
    TempDir count{"cnet_crash_n", fastTempParent()};
    ASSERT_EQ(cdict::compile(count.path(), "th", kDefA).retcode, 0u);
    const int total = runKilled([&] { compileB(count.path()); }, -1, -1);
    ASSERT_GT(total, 10);
    ASSERT_LT(total, 250);
    std::string seen;
    int leftTemp = 0;   // kills that left temporary files
    for (long k = 0; k < total; ++k) {
        if (!interruptAt(k, total)) continue;
        TempDir d{"cnet_crash", fastTempParent()};
        ASSERT_EQ(cdict::compile(d.path(), "th", kDefA).retcode, 0u);
        runKilled([&] { compileB(d.path()); }, k, -1);
        if (tempFiles(d.path()) > 0) ++leftTemp;
        seen += checkAfter(ref, d.path(), "killed before operation " + std::to_string(k));
    }
    // Early kills leave A, kills after the commit mark leave B.
    std::printf("%d operations, states %s, %d left temporary files\n", total, seen.c_str(),
                leftTemp);
    EXPECT_GT(leftTemp, 0);
    EXPECT_NE(seen.find('A'), std::string::npos);
    EXPECT_NE(seen.find('B'), std::string::npos);
}

// CNET_CRASH_STARTS=all: every start, every operation.
bool allKills() {
    const char* every = std::getenv("CNET_CRASH_STARTS");
    return every != nullptr && std::string(every) == "all";
}

// CI's kills of each start besides the first operation: of the commit's
// operations and of the others (fewer in a sanitized build, whose
// children run many times slower).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kCommitKills = 1, kOtherKills = 0;
#else
constexpr long kCommitKills = 4, kOtherKills = 2;
#endif

// The operations to kill a compile before, of `total` whose kinds and
// paths `log` lists: every one with CNET_CRASH_STARTS=all (every fourth
// in a sanitized build, interruptAt), else the first, kCommitKills of the
// commit's (its renames, lock files and mark) and kOtherKills others,
// chosen by `rng`.
std::vector<long> killPoints(const std::string& log, long total, std::mt19937& rng) {
    std::vector<long> all, commit, others;
    std::istringstream lines(log);
    std::string line;
    for (long k = 0; k < total && std::getline(lines, line); ++k) {
        if (interruptAt(k, total)) all.push_back(k);
        const bool ofTheCommit = line.rfind("rename ", 0) == 0 ||
                                 line.rfind("lock-create ", 0) == 0 ||
                                 (line.size() > 4 && line.compare(line.size() - 4, 4, ".lkc") == 0);
        if (k > 0) (ofTheCommit ? commit : others).push_back(k);
    }
    if (allKills()) return all;
    std::shuffle(commit.begin(), commit.end(), rng);
    std::shuffle(others.begin(), others.end(), rng);
    std::vector<long> chosen{0};
    const long ofCommit = std::min<long>(kCommitKills, static_cast<long>(commit.size()));
    const long ofOthers = std::min<long>(kOtherKills, static_cast<long>(others.size()));
    chosen.insert(chosen.end(), commit.begin(), commit.begin() + ofCommit);
    chosen.insert(chosen.end(), others.begin(), others.begin() + ofOthers);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// The same from the other starting states of cnet_starts.hpp: no
// dictionary yet, A over two folders, and the set a compile of C killed
// inside its commit left (over A, into an empty folder, over A in two
// folders): a reader finds the old dictionary (none, A or C) or B whole
// (cstart::judge), and the next compile leaves no temporary file. CI
// kills a sample of the operations (killPoints, seed printed).
class CnetCrashStart : public ::testing::TestWithParam<cstart::Start> {};

TEST_P(CnetCrashStart, CompileKilledBeforeEveryOperation) {
    const cstart::Dictionary b = cstart::reference(cstart::kDefB);
    cstart::Dictionary old;
    TempDir count{"cnet_crash_n", fastTempParent()};
    const cstart::Place counted(count.path(), GetParam());
    ASSERT_NO_FATAL_FAILURE(cstart::make(counted, &old));
    ASSERT_NE(old.answers, b.answers);
    const std::string log = count.path() + "/operations";
    const int total = runKilled([&] { compileSpecB(counted); }, -1, -1, &log);
    ASSERT_GT(total, 10);
    ASSERT_LT(total, 250);
    std::mt19937 rng(testSeed());
    int kept = 0, changed = 0;
    for (long k : killPoints(readFile(log), total, rng)) {
        TempDir d{"cnet_crash", fastTempParent()};
        const cstart::Place p(d.path(), GetParam());
        ASSERT_NO_FATAL_FAILURE(cstart::make(p, &old));
        runKilled([&] { compileSpecB(p); }, k, -1);
        const bool isOld = cstart::answers(p.spec) == old.answers;
        (isOld ? kept : changed)++;
        EXPECT_EQ(cstart::judge(p, old, b, false), "") << "killed before operation " << k;
        EXPECT_EQ(tempFiles(p.dir), 0) << "killed before operation " << k;
    }
    std::printf("%d operations: %d kills kept the old dictionary, %d left B\n", total, kept,
                changed);
}

// A compile into an empty folder killed after its mark, before it made
// its access lock ".lk1": the lookup that finishes the commit leaves the
// lock files the commit would have left, ".lk3" holding "CL03".
int killBeforeTheAccessLock(const char* op, const char* path) {
    const std::string p = path;
    if (std::strcmp(op, "lock-create") == 0 && p.size() > 4 &&
        p.compare(p.size() - 4, 4, ".lk1") == 0)
        kill(getpid(), SIGKILL);
    return 0;
}

TEST(CnetCrash, ACommitKilledBeforeItsAccessLockLeavesEveryLockFile) {
    TempDir d{"cnet_crash", fastTempParent()};
    const cstart::Place p(d.path(), cstart::Start::None);
    cstart::Dictionary old;
    ASSERT_NO_FATAL_FAILURE(cstart::make(p, &old));
    std::fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        cnetSetTestHooks(&killBeforeTheAccessLock, nullptr);
        p.compileB();
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(exists(p.dir + "/th.lkc"));
    ASSERT_FALSE(exists(p.dir + "/th.lk1"));
    EXPECT_EQ(cstart::judge(p, old, cstart::reference(kDefB), true), "");
    EXPECT_EQ(readFile(p.dir + "/th.lk3"), "CL03");
}

// CI runs no dictionary and the killed commits' recoveries, in one folder
// and in two; CNET_CRASH_STARTS=all every start (A alone is the test
// above).
std::vector<cstart::Start> crashStarts() {
    std::vector<cstart::Start> out;
    for (cstart::Start s : cstart::starts(allKills()))
        if (s != cstart::Start::Set && (allKills() || s != cstart::Start::TwoFolders))
            out.push_back(s);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Starts, CnetCrashStart, ::testing::ValuesIn(crashStarts()),
                         [](const ::testing::TestParamInfo<cstart::Start>& info) {
                             return std::string(cstart::nameOf(info.param));
                         });

// A compile into an empty folder killed between its renames leaves its
// mark and a set in part: every call that meets it (a lookup, a
// verification, a dump, a compile without replacing, a clear) finishes the
// commit first and answers from the dictionary it made, or of it (a
// compile without replacing finds it there: 544).
TEST(CnetCrash, EveryCallFinishesACommitKilledBetweenItsRenames) {
    const cstart::Dictionary c = cstart::reference(cstart::kDefC);
    struct Call {
        const char* name;
        uint32_t (*run)(const cstart::Place&);
        uint32_t retcode;
        bool cleared;
    };
    const Call calls[] = {
        {"lookup",
         [](const cstart::Place& p) {
             cdict::Lookup lk;
             return lk.run(p.spec, "th", "car", nullptr).retcode;
         },
         0, false},
        {"verify",
         [](const cstart::Place& p) {
             CNETEXEC o{};
             CNETSTATUS st;
             vozCNETverify(p.spec.c_str(), "th", &o, nullptr, nullptr, &st);
             return st.retcode;
         },
         0, false},
        {"dump",
         [](const cstart::Place& p) {
             const std::string to = p.root + "/dump.def";
             CNETDEFINE d{};
             d.kind = CNET_DEFINE_KIND_FILE;
             d.fileName = to.c_str();
             CNETEXEC o{};
             CNETSTATUS st;
             vozCNETdump(p.spec.c_str(), "th", nullptr, &d, &o, nullptr, &st);
             return st.retcode;
         },
         0, false},
        {"compile without replacing",
         [](const cstart::Place& p) {
             return cdict::compileFile(p.spec, "th", p.defB, 8, 0).retcode;
         },
         544, false},
        {"clear",
         [](const cstart::Place& p) {
             CNETSTATUS st;
             vozCNETclear(p.spec.c_str(), "th", &st);
             return st.retcode;
         },
         0, true},
    };
    for (const Call& call : calls) {
        TempDir d{"cnet_crash", fastTempParent()};
        const cstart::Place p(d.path(), cstart::Start::KilledNew);
        cstart::Dictionary old;
        ASSERT_NO_FATAL_FAILURE(cstart::make(p, &old));
        ASSERT_EQ(cnetLook((p.dir + "/th.wdf").c_str()), CNET_LOOK_THERE);
        ASSERT_EQ(cnetLook((p.dir + "/th.grf").c_str()), CNET_LOOK_ABSENT);
        // The compile without replacing decides from the mark alone.
        const bool finished = call.retcode == 0;
        EXPECT_EQ(call.run(p), call.retcode) << call.name;
        EXPECT_EQ(exists(p.dir + "/th.lkc"), !finished) << call.name;
        EXPECT_EQ(answers(p.spec), call.cleared ? "543" : c.answers) << call.name;
        if (!call.cleared) {
            EXPECT_EQ(p.liveFiles(), c.files) << call.name;
        }
    }
}

TEST(CnetCrash, CompileKilledAtRandomMoments) {
    Reference ref;
    const uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    TempDir t{"cnet_crash_t", fastTempParent()};
    ASSERT_EQ(cdict::compile(t.path(), "th", kDefA).retcode, 0u);
    auto t0 = std::chrono::steady_clock::now();
    runKilled([&] { compileB(t.path()); }, -1, -1);
    const long us = std::max<long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - t0).count());
    for (int i = 0; i < 12; ++i) {
        TempDir d{"cnet_crash", fastTempParent()};
        ASSERT_EQ(cdict::compile(d.path(), "th", kDefA).retcode, 0u);
        const long delay = static_cast<long>(rng() % static_cast<uint32_t>(us));
        runKilled([&] { compileB(d.path()); }, -1, delay);
        checkAfter(ref, d.path(),
                   "seed " + std::to_string(seed) + " delay " + std::to_string(delay));
    }
}

// The starts a clear is killed from: A beside the temporary files a killed
// compile left (step -1), and A beside what a compile of C killed before
// one of its steps left (cstart::compileSteps; its set 1, its temporary
// files, its word index's build folder with the lock file beside it, its
// commit mark). CI: the steps that leave the build folder made and
// locked, marked but holding only its unfinished owner file, holding the
// built word index, inside the word index's commit (the mark standing),
// and the commit's removal of the old word index cut short before its
// folder went; CNET_CRASH_STARTS=all every step.
std::vector<long> clearStarts() {
    std::vector<long> steps{-1};
    if (allKills()) {
        const long total =
            static_cast<long>(std::count(cstart::compileSteps().begin(),
                                         cstart::compileSteps().end(), '\n'));
        for (long k = 0; k < total; ++k) steps.push_back(k);
        return steps;
    }
    for (const char* what : {"owner", "built", "exchange", "rmdir"}) {
        const long k = cstart::compileStep(what);
        EXPECT_GE(k, 0) << what;
        steps.push_back(k);
        if (std::strcmp(what, "owner") == 0) steps.push_back(k + 1);
    }
    return steps;
}

std::string startText(long step) {
    return step < 0 ? "A and temporary files"
                    : "A and a compile of C killed before step " + std::to_string(step);
}

void makeClearStart(const cstart::Place& p, cstart::Dictionary* old) {
    ASSERT_NO_FATAL_FAILURE(cstart::make(p, old));
    if (p.start == cstart::Start::Set) plantTempFiles(p.dir);
}

// Whether the operation of a log line ("<kind> <path>") takes part in the
// removal of a word index's build folder: a removal in it, of it or of its
// lock file, or the sync of the folder itself (not those of the files a
// build writes, which a commit's recovery syncs).
bool removesABuild(const std::string& line) {
    const size_t space = line.find(' ');
    const size_t at = line.find("/th!");
    if (space == std::string::npos || at == std::string::npos) return false;
    const std::string kind = line.substr(0, space);
    if (kind == "remove" || kind == "unlink" || kind == "rmdir") return true;
    return kind == "fsync" && line.find('/', at + 1) == std::string::npos;
}

// The operations to kill a clear before, of `total` whose kinds and paths
// `log` lists: from A beside temporary files, and with
// CNET_CRASH_STARTS=all, every one (every fourth in a sanitized build,
// interruptAt); from a killed compile's leftovers else the first, every
// that removes a build of the word index (removesABuild), and
// kOtherKills others chosen by `rng`.
std::vector<long> clearKillPoints(long step, const std::string& log, long total,
                                  std::mt19937& rng) {
    std::vector<long> all, build, others;
    std::istringstream lines(log);
    std::string line;
    for (long k = 0; k < total && std::getline(lines, line); ++k) {
        if (!interruptAt(k, total)) continue;
        all.push_back(k);
        if (k > 0) (removesABuild(line) ? build : others).push_back(k);
    }
    if (step < 0 || allKills()) return all;
    std::shuffle(others.begin(), others.end(), rng);
    std::vector<long> chosen{0};
    chosen.insert(chosen.end(), build.begin(), build.end());
    const long ofOthers = std::min<long>(kOtherKills, static_cast<long>(others.size()));
    chosen.insert(chosen.end(), others.begin(), others.begin() + ofOthers);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// A clear of each start killed before its operations (clearKillPoints;
// seed printed): the old
// dictionary (A, or C when the killed compile's commit had its mark) whole,
// or no dictionary for every call (cstart::judgeCleared: every reader 543,
// a compile without replacing and one with, over the state the kill left,
// make B whole); a second clear completes the removal: nothing of the
// dictionary is left but its lock files ".lk1" and ".lk2", nothing of the
// killed compile either (its temporary files, set 1, word index build).
TEST(CnetCrash, ClearKilledBeforeEveryOperation) {
    const cstart::Dictionary b = cstart::reference(kDefB);
    auto clear = [](const cstart::Place& p) {
        CNETSTATUS st;
        vozCNETclear(p.spec.c_str(), "th", &st);
        if (st.retcode != 0) _exit(251);
    };
    std::mt19937 rng(testSeed());
    for (long step : clearStarts()) {
        const cstart::Start start = step < 0 ? cstart::Start::Set : cstart::Start::KilledAtStep;
        cstart::Dictionary old;
        TempDir count{"cnet_crash_n", fastTempParent()};
        const cstart::Place counted(count.path(), start, step);
        ASSERT_NO_FATAL_FAILURE(makeClearStart(counted, &old));
        const std::string log = count.path() + "/operations";
        const int total = runKilled([&] { clear(counted); }, -1, -1, &log);
        ASSERT_GT(total, 3) << startText(step);
        ASSERT_LT(total, 250) << startText(step);
        EXPECT_EQ(cstart::leftOfTheDictionary(counted), "") << startText(step);
        std::string seen;
        for (long k : clearKillPoints(step, readFile(log), total, rng)) {
            const std::string what =
                startText(step) + ", clear killed before operation " + std::to_string(k);
            TempDir d{"cnet_crash", fastTempParent()};
            const cstart::Place p(d.path(), start, step);
            ASSERT_NO_FATAL_FAILURE(makeClearStart(p, &old));
            runKilled([&] { clear(p); }, k, -1);
            // What the kill left, to put back for the compile with replacing.
            const std::string kept = d.path() + "/kept";
            std::filesystem::copy(p.root, kept, std::filesystem::copy_options::recursive);
            auto restore = [&] {
                std::filesystem::remove_all(p.root);
                std::filesystem::copy(kept, p.root, std::filesystem::copy_options::recursive);
            };
            seen += answers(p.spec) == "543" ? 'X' : 'A';
            EXPECT_EQ(cstart::judgeCleared(p, old, b, false, restore), "") << what;
            CNETSTATUS st;
            vozCNETclear(p.spec.c_str(), "th", &st);
            EXPECT_EQ(st.retcode, 0u) << what << " " << st.fname1;
            EXPECT_EQ(answers(p.spec), "543") << what;
            EXPECT_EQ(cstart::leftOfTheDictionary(p), "") << what;
        }
        std::printf("%s: %d operations, states %s\n", startText(step).c_str(), total,
                    seen.c_str());
        if (step < 0) {
            EXPECT_NE(seen.find('X'), std::string::npos);
        }
    }
}

}  // namespace
