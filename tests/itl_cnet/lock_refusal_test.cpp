// Dictionary locks that cannot be taken for another reason than a holder.
//
// A member of a group whose colleague compiled a dictionary under umask
// 022 (lock files 0644) asked for a clear or a compile with replacing and
// was answered 531 "Locked. Try again." though nobody held the
// dictionary: the open for writing had failed with EACCES, and every
// refusal of the open was taken for a holder. A commit's lock even waited
// its 15 seconds first. Now only a holder is 531; a lock file that cannot
// be made, opened or locked otherwise is 530 (510 when it could not be
// made), naming the file, and its second name says what failed, the owner
// and mode of the file or its folder, and what to do.
//
// This program defines open(): the opens of the lock files fail on demand
// with a chosen errno (EACCES, EPERM, EROFS, ENOENT, EIO), beside a real
// holder of each lock. The cases of real users (root only) make the
// refusals the kernel gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cnet_dict_util.hpp"
#include "cnet_lock.hpp"
#include "cnet_shared_folder.hpp"
#include "files/voz_names.hpp"
#include "itl_api.h"
#include "itl_thesaurus.h"
#include "ti_child_process.hpp"
#include "ti_interpose.hpp"
#include "ti_test_util.hpp"

namespace {

// The open that fails: of a path ending with `suffix`, made (O_CREAT) or
// opened (for a lock, read and write, or read only where a reader may not
// write), with `error`, once `skip` such opens went through.
struct OpenFault {
    int error = 0;
    const char* suffix = "";
    bool making = false;
    int skip = 0;
};
OpenFault g_fault;

bool endsWith(const char* path, const char* suffix) {
    const size_t n = std::strlen(path), k = std::strlen(suffix);
    return n >= k && std::strcmp(path + n - k, suffix) == 0;
}

bool refused(const char* path, int flags) {
    if (g_fault.error == 0 || path == nullptr || !endsWith(path, g_fault.suffix)) return false;
    const bool making = (flags & O_CREAT) != 0;
    if (making != g_fault.making) return false;
    if (g_fault.skip > 0) {
        --g_fault.skip;
        return false;
    }
    return true;
}

int openPassed(const char* path, int flags, mode_t mode) {
    if (refused(path, flags)) {
        errno = g_fault.error;
        return -1;
    }
    static auto const next = tiNextDefinition<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

}  // namespace

extern "C" {
int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return openPassed(path, flags, mode);
}
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int __open_2(const char* path, int flags) { return openPassed(path, flags, 0); }
int __open64_2(const char* path, int flags) { return openPassed(path, flags, 0); }
}

namespace {

const char* const kDef = ":WORDS:SYNONYM\ncar\nauto\n";

std::string messageOf(const CNETSTATUS& st) {
    char text[VOZ_CNET_MESSAGE_MAX];
    vozCNETgetMessage(8, &st, text);
    return text;
}

// A forked child holding one lock file (exclusively or shared) until the
// holder goes.
class Holder {
public:
    Holder(const std::string& path, int kind) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) std::abort();
        std::fflush(stdout);
        std::fflush(stderr);
        m_pid = fork();
        if (m_pid == 0) {
            close(up[0]);
            close(down[1]);
            int err = 0;
            const char held = cnetLockFile(path.c_str(), kind, &err) >= 0 ? 'y' : 'n';
            if (write(up[1], &held, 1) != 1) _exit(2);
            char c;
            while (read(down[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        m_down = down[1];
        char held = 0;
        m_held = read(up[0], &held, 1) == 1 && held == 'y';
        close(up[0]);
    }
    ~Holder() {
        close(m_down);
        waitpid(m_pid, nullptr, 0);
    }
    bool held() const { return m_held; }

private:
    pid_t m_pid;
    int m_down;
    bool m_held;
};

// A complete dictionary "th" with its three lock files.
struct Dict {
    TempDir dir{"cnet_lock_refusal", fastTempParent()};
    std::string path() const { return dir.path(); }
    std::string lk(int n) const { return dir.file("th.lk" + std::to_string(n)); }
    Dict() { EXPECT_EQ(cdict::compile(path(), "th", kDef).retcode, 0u); }
    // A commit's mark left standing: the next reader recovers the commit.
    void markACommit() const { writeFile(dir.file("th.lkc"), "CLCM"); }
};

std::string lookupStatus(const Dict& d, CNETSTATUS* st) {
    cdict::Lookup l;
    std::vector<cdict::Found> found;
    *st = l.run(d.path(), "th", "car", &found);
    return found.empty() ? "" : found.back().term;
}

// Each lock of the thesaurus: how it is asked for, the file it locks, the
// kind, and its errcodes when held and when refused otherwise.
struct Lock {
    const char* name;
    int file;  // 1 ".lk1", 2 ".lk2"
    int kind;  // the lock's kind
    uint32_t heldSite, otherSite;
    bool absentGoesOn;  // a lock file gone meanwhile guards nothing
    int opensBefore;    // opens of its lock file by the call's other locks
    // Asks for the lock: the status.
    std::function<CNETSTATUS(const Dict&)> ask;
};

CNETSTATUS lockMode(const Dict& d, int mode) {
    CNETLOCK lk;
    cnetLockInit(&lk);
    CNETSTATUS st{};
    CNETEXEC quiet{};
    cnetLock(&quiet, mode, d.path().c_str(), "th", &lk, &st);
    CNETSTATUS ignored{};
    cnetUnlock(&quiet, mode == 2 ? 3 : mode, d.path().c_str(), "th", &lk, &ignored);
    return st;
}

const std::vector<Lock>& locks() {
    static const std::vector<Lock> all = {
        {"a compile's start", 2, CNET_LOCK_EXCLUSIVE, 340, 341, false, 0,
         [](const Dict& d) { return lockMode(d, 1); }},
        {"a commit", 1, CNET_LOCK_EXCLUSIVE, 350, 351, false, 0,
         [](const Dict& d) { return lockMode(d, 2); }},
        {"a clear's compiler lock", 2, CNET_LOCK_EXCLUSIVE, 360, 361, false, 0,
         [](const Dict& d) { return lockMode(d, 3); }},
        {"a clear's access lock", 1, CNET_LOCK_EXCLUSIVE, 362, 363, true, 0,
         [](const Dict& d) { return lockMode(d, 3); }},
        {"a reader", 1, CNET_LOCK_SHARED, 370, 371, true, 0,
         [](const Dict& d) { return lockMode(d, 4); }},
        {"a reader's recovery, its compiler lock", 2, CNET_LOCK_EXCLUSIVE, 720, 722, true, 0,
         [](const Dict& d) {
             d.markACommit();
             CNETSTATUS st;
             lookupStatus(d, &st);
             return st;
         }},
        {"a reader's recovery, its access lock", 1, CNET_LOCK_EXCLUSIVE, 721, 723, true, 1,
         [](const Dict& d) {
             d.markACommit();
             CNETSTATUS st;
             lookupStatus(d, &st);
             return st;
         }},
    };
    return all;
}

// Every lock of the thesaurus, held by another process: 531 naming the
// lock file ("Locked. Try again."); refused at its open with each errno
// an open gives: 530 naming it, its second name the errno's text and what
// to do, the message saying so, at once (no wait), and the dictionary as
// it was. (ENOENT where the lock file was there a moment before: the
// locks that take an absent lock file for no lock go on without it.)
TEST(CnetLockRefusal, OnlyAHolderIsLockedEveryOtherFailureSaysWhatFailed) {
    struct Cause {
        const char* name;
        int error;  // 0: another process holds the lock
        const char* words;
    };
    const Cause causes[] = {
        {"held by another process", 0, nullptr},
        {"EACCES", EACCES, "Permission denied (errno 13): this process"},
        {"EPERM", EPERM, "Operation not permitted (errno 1): this process"},
        {"EROFS", EROFS, "Read-only file system (errno 30)"},
        {"ENOENT", ENOENT, "No such file or directory (errno 2): its folder"},
        {"EIO", EIO, "Input/output error (errno 5)"},
    };
    for (const Lock& lock : locks()) {
        SCOPED_TRACE(lock.name);
        for (const Cause& c : causes) {
            SCOPED_TRACE(c.name);
            Dict d;
            const std::string file = d.lk(lock.file);
            ScopedHooks hooks;
            CNETSTATUS st;
            if (c.error == 0) {
                // A shared holder keeps out an exclusive lock, and lets a
                // reader's own shared lock in on the way to its recovery.
                Holder holder(file, lock.kind == CNET_LOCK_SHARED ? CNET_LOCK_EXCLUSIVE
                                                                 : CNET_LOCK_SHARED);
                ASSERT_TRUE(holder.held());
                st = lock.ask(d);
                EXPECT_EQ(st.retcode, 531u);
                EXPECT_EQ(st.errcode, lock.heldSite);
                EXPECT_EQ(std::string(st.fname1), file);
                EXPECT_NE(messageOf(st).find("Locked.  Try again."), std::string::npos);
                continue;
            }
            if (c.error == ENOENT && lock.absentGoesOn) continue;
            g_fault = {c.error, file.c_str() + file.size() - 4, false, lock.opensBefore};
            st = lock.ask(d);
            g_fault = OpenFault();
            EXPECT_EQ(st.retcode, 530u);
            EXPECT_EQ(st.errcode, lock.otherSite);
            EXPECT_EQ(std::string(st.fname1), file);
            EXPECT_EQ(std::string(st.fname2).rfind(c.words, 0), 0u) << st.fname2;
            const std::string message = messageOf(st);
            EXPECT_EQ(message.find("Try again"), std::string::npos) << message;
            EXPECT_NE(message.find("File: " + file), std::string::npos) << message;
            EXPECT_NE(message.find(st.fname2), std::string::npos) << message;
            EXPECT_EQ(hooks.sleeps, 0) << "a refusal is no holder to wait for";
            EXPECT_EQ(readFile(d.lk(3)), "CL03");
            CNETSTATUS after;
            EXPECT_EQ(lookupStatus(d, &after), "AUTO") << after.retcode;
        }
    }
}

// A lock file that cannot be made (the first compile or clear of a name,
// a recovery of a commit cut short before its lock files): 510 naming it,
// with the words of the failure.
TEST(CnetLockRefusal, ALockFileThatCannotBeMadeSaysWhatFailed) {
    const struct {
        int error;
        const char* words;
    } causes[] = {
        {EACCES, "Permission denied (errno 13): this process (user "},
        {EROFS, "Read-only file system (errno 30)"},
        {EIO, "Input/output error (errno 5)"},
    };
    for (const auto& c : causes) {
        SCOPED_TRACE(c.words);
        TempDir dir{"cnet_lock_refusal", fastTempParent()};
        g_fault = {c.error, ".lk2", true, 0};
        const CNETSTATUS compiled = cdict::compile(dir.path(), "th", kDef);
        CNETSTATUS cleared;
        vozCNETclear(dir.path().c_str(), "th", &cleared);
        g_fault = OpenFault();
        for (const CNETSTATUS& st : {compiled, cleared}) {
            EXPECT_EQ(st.retcode, 510u);
            EXPECT_EQ(std::string(st.fname1), dir.file("th.lk2"));
            EXPECT_EQ(std::string(st.fname2).rfind(c.words, 0), 0u) << st.fname2;
            EXPECT_NE(messageOf(st).find(st.fname2), std::string::npos);
        }
        EXPECT_FALSE(exists(dir.file("th.wdf")));
    }
    // A folder that is not there: the compile and the clear say so.
    TempDir dir{"cnet_lock_refusal", fastTempParent()};
    const std::string gone = dir.file("gone");
    writeFile(dir.file("th.def"), kDef);
    const CNETSTATUS compiled = cdict::compileFile(gone, "th", dir.file("th.def"));
    CNETSTATUS cleared;
    vozCNETclear(gone.c_str(), "th", &cleared);
    for (const CNETSTATUS& st : {compiled, cleared}) {
        EXPECT_EQ(st.retcode, 510u);
        EXPECT_EQ(std::string(st.fname2).rfind("No such file or directory (errno 2): its folder "
                                               "is not there",
                                               0),
                  0u)
            << st.fname2;
    }
}

// Another kind of entry at the name of a lock file, the completion mark
// or the commit mark (a symbolic link to a caller's file, a FIFO, a
// folder): a lock was opened through the link, locking and opening the
// caller's file for writing, and a reader's open of a FIFO waited for a
// writer for ever; a commit removed a caller's entry at ".lk3". Now every
// call that would lock, replace or remove it is refused at once with 530
// naming it and saying what it is, and the entry and the caller's file
// stay as they were; a lookup, which locks ".lk1" alone, goes on beside
// another entry at ".lk2" or ".lk3". (Each call runs in a child that an
// alarm ends should it wait for ever.)
TEST(CnetLockRefusal, AnEntryOfALockFilesNameThatIsNoFileIsRefusedNamingIt) {
    struct Planted {
        const char* name;
        std::function<bool(const std::string& at, const std::string& callers)> plant;
        const char* words;
    } const planted[] = {
        {"a link to a caller's file",
         [](const std::string& at, const std::string& callers) {
             return symlink(callers.c_str(), at.c_str()) == 0;
         },
         "it is a symbolic link (owner user "},
        {"a FIFO",
         [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0666) == 0; },
         "it is a FIFO (owner user "},
        {"a folder",
         [](const std::string& at, const std::string&) { return mkdir(at.c_str(), 0777) == 0; },
         "it is a folder (owner user "},
    };
    struct Call {
        const char* name;
        std::function<std::string(const Dict&)> run;
        bool locksOnlyTheAccessLock;
    } const calls[] = {
        {"a compile with replacing",
         [](const Dict& d) {
             return cshared::answer(cdict::compileFile(d.path(), "th", d.dir.file("m.def")));
         },
         false},
        {"a clear",
         [](const Dict& d) {
             CNETSTATUS st;
             vozCNETclear(d.path().c_str(), "th", &st);
             return cshared::answer(st);
         },
         false},
        {"a lookup",
         [](const Dict& d) {
             CNETSTATUS st;
             const std::string found = lookupStatus(d, &st);
             return st.retcode != 0 ? cshared::answer(st) : found;
         },
         true},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        for (int file : {1, 2, 3}) {
            SCOPED_TRACE(file);
            for (const Call& c : calls) {
                SCOPED_TRACE(c.name);
                Dict d;
                writeFile(d.dir.file("m.def"), ":WORDS:SYNONYM\ncar\nmotorcar\n");
                const std::string callers = d.dir.file("mine.txt");
                writeFile(callers, "the caller's bytes");
                ASSERT_EQ(unlink(d.lk(file).c_str()), 0);
                ASSERT_TRUE(p.plant(d.lk(file), callers));
                const auto before = cshared::treeOf(d.path());
                std::fflush(stdout);
                std::fflush(stderr);
                const tichild::Text t = tichild::runForText([&] {
                    alarm(60);  // ends a wait for ever, and only that
                    return c.run(d);
                });
                ASSERT_TRUE(WIFEXITED(t.status)) << "the call did not end: " << t.status;
                if (c.locksOnlyTheAccessLock && file != 1) {
                    EXPECT_EQ(t.text, "AUTO");
                } else {
                    EXPECT_EQ(t.text.rfind("530 ", 0), 0u) << t.text;
                    EXPECT_NE(t.text.find("File: " + d.lk(file) + "  " + p.words),
                              std::string::npos)
                        << t.text;
                    EXPECT_NE(t.text.find("move it out of the folder"), std::string::npos)
                        << t.text;
                }
                EXPECT_EQ(cshared::changes(before, cshared::treeOf(d.path())), "");
                EXPECT_EQ(readFile(callers), "the caller's bytes");
            }
        }
    }
}

// A failure of the word index's commit after the commit mark (the open of
// the owner file in the index the compile replaces, failed as a full disk
// fails it): the compile's status and every lookup's until the commit is
// finished carry ENOSPC into their messages (they said "errno = 0"), the
// exported lookup's context too. Once the disk has room, the next lookup
// finishes the commit.
TEST(CnetLockRefusal, AFailureAfterTheCommitMarkCarriesItsErrno) {
    Dict d;
    writeFile(d.dir.file("m.def"), ":WORDS:SYNONYM\ncar\nmotorcar\n");
    const std::string owner = std::string("/th/") + VOZ_BUILD_OWNER_WORK_NAME;
    g_fault = {ENOSPC, owner.c_str(), true, 0};
    const CNETSTATUS compiled = cdict::compileFile(d.path(), "th", d.dir.file("m.def"));
    CNETSTATUS looked;
    lookupStatus(d, &looked);
    const std::string exported = cshared::itlLookup(d.path());
    g_fault = OpenFault();
    for (const CNETSTATUS& st : {compiled, looked}) {
        EXPECT_EQ(st.retcode, 10005u);
        EXPECT_EQ(st.sysErrno, ENOSPC);
        EXPECT_NE(cshared::answer(st).find(d.dir.file("th") + " Write error.errcode = 2562 errno = 28"),
                  std::string::npos)
            << cshared::answer(st);
    }
    EXPECT_NE(exported.find("No space left on device (errno 28)"), std::string::npos) << exported;
    EXPECT_TRUE(exists(d.dir.file("th.lkc")));
    CNETSTATUS after;
    EXPECT_EQ(lookupStatus(d, &after), "MOTORCAR") << cshared::answer(after);
    EXPECT_FALSE(exists(d.dir.file("th.lkc")));
}

}  // namespace

namespace {

using namespace cshared;

// The case of the report: a dictionary the owner compiled under umask 022
// in the group's setgid folder (lock files 0644). The member's compile
// with replacing and clear are refused with 530 naming the compiler lock
// file, its owner and mode and what to do, nothing changed; its lookups go
// on. Once the owner gives the group write permission on the lock files,
// both go through. Under umask 077 (lock files 0600) the member's lookup
// is refused the same way, naming its reading.
TEST(CnetLockRefusal, ALockFileAnotherMemberMadeSaysWhoseItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as two users of one group";
    TempDir dir{"cnet_lock_refusal", fastTempParent()};
    const std::string shared = dir.file("shared");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0770), 0);
    ASSERT_EQ(chown(shared.c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02770), 0);
    const std::string lk2 = shared + "/th.lk2", lk1 = shared + "/th.lk1";
    ASSERT_EQ(as(kOwner, 022, [&] { return answer(cdict::compile(shared, "th", kDef)); }), "");
    ASSERT_EQ(as(kOwner, 022, [&] { return writeFile(shared + "/m.def", kDef) ? "" : "no"; }),
              "");
    const std::string wdf = readFile(shared + "/th.wdf");
    const auto compile = [&] {
        return answer(cdict::compileFile(shared, "th", shared + "/m.def"));
    };
    const auto clear = [&] {
        CNETSTATUS st;
        vozCNETclear(shared.c_str(), "th", &st);
        return answer(st);
    };
    const auto lookup = [&] {
        cdict::Lookup l;
        std::vector<cdict::Found> found;
        CNETSTATUS st = l.run(shared, "th", "car", &found);
        return st.retcode != 0 ? answer(st) : found.empty() ? "none" : found.back().term;
    };
    const std::string owner = "owner user " + std::to_string(kOwner) + ", group " +
                              std::to_string(kGroup);
    for (const auto& call : {std::function<std::string()>(compile), std::function<std::string()>(clear)}) {
        const std::string refused = as(kMember, 002, call);
        EXPECT_EQ(refused.rfind("530 ", 0), 0u) << refused;
        EXPECT_EQ(refused.find("Try again"), std::string::npos) << refused;
        for (const std::string& part :
             {"File: " + lk2, std::string("Permission denied (errno 13)"),
              "user " + std::to_string(kMember), owner + ", mode 0644",
              std::string("to let it in, user ") + std::to_string(kOwner) +
                  " or root runs: cd " + shared +
                      " && find th th.lk1 th.lk2 ! -type l -exec chmod g+rwX {} +",
              std::string("umask 002")})
            EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
        EXPECT_EQ(readFile(shared + "/th.wdf"), wdf);
        EXPECT_EQ(as(kMember, 002, lookup), "AUTO");
    }
    // What the message says to do: the owner gives the group write
    // permission on the dictionary's files and folders.
    ASSERT_EQ(as(kOwner, 022, [&]() -> std::string {
                  for (const auto& e : std::filesystem::recursive_directory_iterator(shared)) {
                      struct stat sb;
                      if (lstat(e.path().c_str(), &sb) == 0 && sb.st_uid == kOwner &&
                          chmod(e.path().c_str(), (sb.st_mode & 07777) | S_IWGRP) != 0)
                          return "cannot give " + e.path().string();
                  }
                  return "";
              }),
              "");
    EXPECT_EQ(as(kMember, 002, compile), "");
    EXPECT_EQ(as(kOwner, 002, lookup), "AUTO");
    EXPECT_EQ(as(kMember, 002, clear), "");
    EXPECT_EQ(as(kOwner, 002, lookup).rfind("543 ", 0), 0u);

    // Lock files only their owner may read: the member's lookup is refused
    // naming the access lock and its reading.
    ASSERT_EQ(as(kOwner, 077, [&] {
                  return unlink(lk1.c_str()) == 0 && unlink(lk2.c_str()) == 0
                             ? answer(cdict::compile(shared, "th", kDef))
                             : "no";
              }),
              "");
    const std::string refused = as(kMember, 002, lookup);
    EXPECT_EQ(refused.rfind("530 ", 0), 0u) << refused;
    for (const std::string& part : {"File: " + lk1, owner + ", mode 0600",
                                    std::string("may not open it for reading"),
                                    std::string("-exec chmod g+rX {} +")})
        EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
    // The same through the exported lookup functions: 16, naming the file.
    const std::string exported = as(kMember, 002, [&] { return itlLookup(shared); });
    EXPECT_EQ(exported.rfind("8/16: ", 0), 0u) << exported;
    for (const std::string& part : {"File name: " + lk1, owner + ", mode 0600"})
        EXPECT_NE(exported.find(part), std::string::npos) << part << " in " << exported;
    EXPECT_EQ(as(kOwner, 077, lookup), "AUTO");
}

// A read-only file system (a read-only bind mount of the dictionary's
// folder, in a mount namespace of a child): a compile and a clear are
// refused with 530 saying so, nothing changed.
TEST(CnetLockRefusal, AReadOnlyFolderSaysSo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    Dict d;
    writeFile(d.dir.file("m.def"), kDef);
    const std::string wdf = readFile(d.dir.file("th.wdf"));
    std::fflush(stdout);
    std::fflush(stderr);
    const tichild::Text t = tichild::runForText([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(d.path().c_str(), d.path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, d.path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                  nullptr) != 0)
            return "skip";
        CNETSTATUS cleared;
        vozCNETclear(d.path().c_str(), "th", &cleared);
        return answer(cdict::compileFile(d.path(), "th", d.dir.file("m.def"))) + "\n" +
               answer(cleared);
    });
    if (t.text == "skip") GTEST_SKIP() << "cannot mount here";
    const std::string both = t.text;
    const size_t cut = both.find('\n');
    ASSERT_NE(cut, std::string::npos) << both;
    for (const std::string& one : {both.substr(0, cut), both.substr(cut + 1)}) {
        EXPECT_EQ(one.rfind("530 ", 0), 0u) << one;
        EXPECT_NE(one.find("File: " + d.lk(2) + "  Read-only file system (errno 30)"),
                  std::string::npos)
            << one;
    }
    EXPECT_EQ(readFile(d.dir.file("th.wdf")), wdf);
}

}  // namespace
