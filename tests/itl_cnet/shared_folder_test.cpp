// A dictionary in a folder that users of one group share, written by a
// member who may not finish (root only: the users are numeric ids of no
// account).
//
// The owner compiled the dictionary again under umask 022: its live set
// became 0644 and its word index's folders 0750, while the lock files
// (made by an earlier compile under umask 002) stayed writable for the
// group. A member's compile with replacing then took both locks, wrote its
// commit mark, renamed its set over the owner's and failed on the word
// index ("10005 .../th Write error ... errno = 0"); the mark stood, and
// every member's lookup answered the same until the owner's next call
// finished the commit. In a folder with the sticky bit the member's
// renames over the owner's files fail the same way, past the mark.
//
// Now every writer (a compile, with or without replacing, a clear, and the
// finishing of a commit cut short that any call runs) checks, with its
// locks held and before it changes anything, that the kernel will let it
// finish, by the rules the index's writers are judged by; a writer that
// may not is refused with 530 naming the entry, its owner and mode, this
// process's user and what to do, and every user's lookups go on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cnet_dict_util.hpp"
#include "cnet_shared_folder.hpp"

namespace {

using namespace cshared;

const char* const kDef = ":WORDS:SYNONYM\ncar\nauto\n";
const char* const kMine = ":WORDS:SYNONYM\ncar\nmotorcar\n";

#define SKIP_WITHOUT_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as two users of one group"

// The group's folder "shared" (of kGroup, owned by `folderOwner`), set to
// `mode` at the end, holding the dictionary "th" that its owner compiled under umask
// 002 and then again under umask 022 (lock files 0664, live set 0644, the
// word index's folders 2750), and the member's definition "m.def".
struct Place {
    TempDir dir{"cnet_shared_folder", fastTempParent()};
    std::string folder = dir.file("shared");
    std::string made;  // "" or why the place could not be made
    explicit Place(mode_t mode, uid_t folderOwner = 0) {
        if (chmod(dir.path().c_str(), 0755) != 0 || mkdir(folder.c_str(), 0770) != 0 ||
            chown(folder.c_str(), folderOwner, kGroup) != 0 ||
            chmod(folder.c_str(), 02770) != 0) {
            made = "cannot make the folder";
            return;
        }
        made = as(kOwner, 002, [&] { return answer(cdict::compile(folder, "th", kDef)); });
        made += as(kOwner, 022, [&] { return answer(cdict::compile(folder, "th", kDef)); });
        made += as(kMember, 002, [&] {
            return writeFile(folder + "/m.def", kMine) ? "" : "no definition";
        });
        if (made.empty() && chmod(folder.c_str(), mode) != 0) made = "cannot set the mode";
    }
    // The entry `entry` of the folder; null: the folder itself.
    std::string path(const char* entry) const {
        return entry == nullptr ? folder : folder + "/" + entry;
    }
};

// A synonym lookup of "car" as the user `uid`: the last synonym, or the
// failure.
std::string lookupAs(uid_t uid, const std::string& folder) {
    return as(uid, 002, [&] {
        cdict::Lookup l;
        std::vector<cdict::Found> found;
        const CNETSTATUS st = l.run(folder, "th", "car", &found);
        return st.retcode != 0 ? answer(st) : found.empty() ? "none" : found.back().term;
    });
}

// Runs `call` as the member (umask 002): its answer, followed by " ops "
// and the file operations it asked for (writes, syncs, renames, removals,
// lock files made) when it asked for any.
std::string memberRuns(const std::function<CNETSTATUS()>& call) {
    return as(kMember, 002, [&] {
        ScopedHooks hooks;
        std::string out = answer(call());
        std::string ops;
        // (A lock file's creation is asked for before it is found there.)
        for (const auto& [op, count] : hooks.ops)
            if (op != "read" && op != "lock-create") ops += " " + op;
        return ops.empty() ? out : out + " ops" + ops;
    });
}

CNETSTATUS compileMine(const std::string& folder, uint16_t flags) {
    return cdict::compileFile(folder, "th", folder + "/m.def", 8, flags);
}

CNETSTATUS clear(const std::string& folder) {
    CNETSTATUS st;
    vozCNETclear(folder.c_str(), "th", &st);
    return st;
}

// Gives the group write permission on every entry the owner made.
std::string grantGroupWrite(const std::string& folder) {
    return as(kOwner, 002, [&]() -> std::string {
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            struct stat sb;
            if (lstat(e.path().c_str(), &sb) == 0 && sb.st_uid == kOwner &&
                chmod(e.path().c_str(), (sb.st_mode & 07777) | S_IWGRP) != 0)
                return "cannot give " + e.path().string();
        }
        return "";
    });
}

// The member's compile with replacing, clear, and compile without
// replacing (over what a clear cut short left: the completion mark and the
// word slot file gone) of the owner's dictionary, in the group's folder of
// each mode: refused with 530 before any file operation, naming what keeps
// it out (with the sticky bit the owner's live set; in a setgid folder the
// word index's folder the owner made under umask 022; in the owner's folder
// without write permission for the group, that folder), every entry as it
// was, and every user's lookups answering as before. Once the owner gives
// the group write permission on what it made, the member's calls go
// through in the setgid folder, where the kernel lets them finish, but for
// an access lock the member may not open for writing (which the compile's
// commit takes); with the sticky bit only the owner may replace the
// owner's files, and the refusal stays, as it does in the owner's folder.
TEST(CnetSharedFolder, AWriterThatCannotFinishIsRefusedBeforeAnyChange) {
    SKIP_WITHOUT_ROOT();
    struct Mode {
        mode_t mode;
        uid_t folderOwner;
        const char* keeps;     // the entry named (null: the folder)
        const char* cutKeeps;  // the entry named over the cut clear's state
        const char* words;     // what the refusal says
    } const modes[] = {
        {01770, 0, "th.wdf", "th.wdv", "sticky bit (mode 1770, owner user 0)"},
        {03777, 0, "th.wdf", "th.wdv", "sticky bit (mode 3777, owner user 0)"},
        {02750, kOwner, nullptr, nullptr,
         "may not write in and search this folder (owner user 61001, group 61000, "
         "mode 2750)"},
        {02770, 0, "th", "th",
         "may not write in and search this folder (owner user 61001, group 61000, "
         "mode 2750)"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE("folder mode " + std::to_string(m.mode >> 9) +
                     std::to_string((m.mode >> 6) & 7) + std::to_string((m.mode >> 3) & 7) +
                     std::to_string(m.mode & 7));
        Place p(m.mode, m.folderOwner);
        ASSERT_EQ(p.made, "");
        const std::string& f = p.folder;
        struct Writer {
            const char* name;
            std::function<CNETSTATUS()> run;
            bool cut;  // over what a clear cut short left
        } const writers[] = {
            {"a compile with replacing", [&] { return compileMine(f, CNET_EXEC_REPLACE); }, false},
            {"a clear", [&] { return clear(f); }, false},
            {"a compile", [&] { return compileMine(f, 0); }, true},
        };
        for (const Writer& w : writers) {
            SCOPED_TRACE(w.name);
            if (w.cut) {
                ASSERT_EQ(as(kOwner, 022, [&] {
                              return unlink(p.path("th.lk3").c_str()) == 0 &&
                                             unlink(p.path("th.wdf").c_str()) == 0
                                         ? ""
                                         : "cannot cut";
                          }),
                          "");
            }
            const auto before = treeOf(f);
            const std::string refused = memberRuns(w.run);
            EXPECT_EQ(refused.rfind("530 ", 0), 0u) << refused;
            for (const std::string& part :
                 {"File: " + p.path(w.cut ? m.cutKeeps : m.keeps) + "  ", std::string(m.words),
                  std::string("this process (user 61002, group 61000)"),
                  std::string("2770) and compiles it with umask 002")})
                EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
            EXPECT_EQ(refused.find(" ops"), std::string::npos) << refused;
            EXPECT_EQ(changes(before, treeOf(f)), "");
            // The member's lookups answer as before: the dictionary, or none
            // where the clear was cut short.
            const std::string found = lookupAs(kMember, f);
            if (w.cut) EXPECT_EQ(found.rfind("543 ", 0), 0u) << found;
            else EXPECT_EQ(found, "AUTO");
        }
        // The owner compiles again (under umask 022) and gives the group
        // write permission.
        ASSERT_EQ(as(kOwner, 022, [&] { return answer(cdict::compile(f, "th", kDef)); }), "");
        ASSERT_EQ(grantGroupWrite(f), "");
        if (m.mode != 02770) {
            const std::string refused = memberRuns([&] { return compileMine(f, CNET_EXEC_REPLACE); });
            EXPECT_NE(refused.find("File: " + p.path(m.keeps) + "  "), std::string::npos)
                << refused;
            EXPECT_NE(refused.find(m.words), std::string::npos) << refused;
            EXPECT_EQ(lookupAs(kMember, f), "AUTO");
            continue;
        }
        // An access lock only its owner may write: the compile's commit
        // would lock it.
        ASSERT_EQ(chmod(p.path("th.lk1").c_str(), 0644), 0);
        const auto before = treeOf(f);
        const std::string refused = memberRuns([&] { return compileMine(f, CNET_EXEC_REPLACE); });
        for (const std::string& part :
             {std::string("530 "), "File: " + p.path("th.lk1") + "  Permission denied (errno 13)",
              std::string("may not open it for writing (owner user 61001, group 61000, mode "
                          "0644)")})
            EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
        EXPECT_EQ(refused.find(" ops"), std::string::npos) << refused;
        EXPECT_EQ(changes(before, treeOf(f)), "");
        ASSERT_EQ(chmod(p.path("th.lk1").c_str(), 0664), 0);
        // Everything the group may write: the member's calls finish.
        EXPECT_EQ(as(kMember, 002, [&] { return answer(compileMine(f, CNET_EXEC_REPLACE)); }), "");
        EXPECT_EQ(lookupAs(kOwner, f), "MOTORCAR");
        EXPECT_EQ(as(kMember, 002, [&] { return answer(clear(f)); }), "");
        EXPECT_EQ(lookupAs(kOwner, f).rfind("543 ", 0), 0u);
        EXPECT_EQ(as(kMember, 002, [&] { return answer(compileMine(f, 0)); }), "");
        EXPECT_EQ(lookupAs(kOwner, f), "MOTORCAR");
    }
}

// Ends the process at the first rename of a compile: after its commit
// mark, before the live set is replaced.
int dieAtRename(const char* operation, const char*) {
    if (std::strcmp(operation, "rename") == 0) _exit(0);
    return 0;
}

// The owner's compile (under umask 022) killed after its commit mark: a
// member's lookup, which would finish the commit, may not replace the
// word index the owner made; it is refused with 530 naming its folder
// (through the exported lookup: 8/16 with the file and what keeps the
// member out), every entry as it was. The owner's next lookup finishes
// the commit, and the member reads the new dictionary.
TEST(CnetSharedFolder, AReaderThatCannotFinishACommitIsRefusedBeforeAnyChange) {
    SKIP_WITHOUT_ROOT();
    Place p(02770);
    ASSERT_EQ(p.made, "");
    as(kOwner, 022, [&] {
        cnetSetTestHooks(&dieAtRename, nullptr);
        return answer(compileMine(p.folder, CNET_EXEC_REPLACE));
    });
    ASSERT_TRUE(exists(p.path("th.lkc")));
    const auto before = treeOf(p.folder);
    const std::string refused = lookupAs(kMember, p.folder);
    for (const std::string& part :
         {std::string("530 "), "File: " + p.path("th") + "  Permission denied (errno 13)",
          std::string("mode 2750), where the finishing of a commit cut short replaces")})
        EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
    const std::string exported = as(kMember, 002, [&] { return itlLookup(p.folder); });
    EXPECT_EQ(exported.rfind("8/16: ", 0), 0u) << exported;
    EXPECT_NE(exported.find("File name: " + p.path("th")), std::string::npos) << exported;
    EXPECT_EQ(changes(before, treeOf(p.folder)), "");
    EXPECT_EQ(lookupAs(kOwner, p.folder), "MOTORCAR");
    EXPECT_FALSE(exists(p.path("th.lkc")));
    EXPECT_EQ(lookupAs(kMember, p.folder), "MOTORCAR");
}

}  // namespace

namespace {

using namespace cshared;

// The step a refusal names (after "runs: ", up to "; and "), and the user
// who takes it: the one it names, else root.
struct Step {
    std::string command;
    uid_t user = 0;
};

Step stepOf(const std::string& refusal) {
    Step step;
    const size_t at = refusal.find(" runs: ");
    if (at == std::string::npos) return step;
    const size_t end = refusal.find("; and ", at);
    step.command = refusal.substr(at + 7, end == std::string::npos ? end : end - at - 7);
    const size_t user = refusal.rfind("to let it in, user ", at);
    if (user != std::string::npos)
        step.user = static_cast<uid_t>(std::stoul(refusal.substr(user + 19)));
    return step;
}

// What a step must leave alone beside the dictionary "th" of `folder`
// (in `dir`): the owner's own notes "th.notes" (0600), and a member's link
// "th.key" to the owner's private file "private" outside the folder.
bool putBeside(const std::string& dir, const std::string& folder) {
    const std::string notes = folder + "/th.notes", key = folder + "/th.key";
    const std::string secret = dir + "/private";
    return writeFile(notes, "mine\n") && chown(notes.c_str(), kOwner, kGroup) == 0 &&
           chmod(notes.c_str(), 0600) == 0 && writeFile(secret, "mine\n") &&
           chown(secret.c_str(), kOwner, kGroup) == 0 && chmod(secret.c_str(), 0600) == 0 &&
           symlink(secret.c_str(), key.c_str()) == 0 &&
           lchown(key.c_str(), kMember, kGroup) == 0;
}

// What of putBeside changed: "" when nothing did.
std::string besideChanged(const std::string& dir, const std::string& folder) {
    std::string changed;
    struct stat st;
    if (stat((folder + "/th.notes").c_str(), &st) != 0 || st.st_uid != kOwner ||
        (st.st_mode & 07777) != 0600)
        changed += "th.notes ";
    if (stat((dir + "/private").c_str(), &st) != 0 || st.st_uid != kOwner ||
        st.st_gid != kGroup || (st.st_mode & 07777) != 0600)
        changed += "private ";
    if (lstat((folder + "/th.key").c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
        st.st_uid != kMember)
        changed += "th.key ";
    return changed;
}

// Every refusal of a member's compile names one step, which run as printed
// by the user it names lets the member in: it said "chmod g+w", no help
// where the owner compiled under umask 077 (0600 lock files and word
// index) nor where root compiled the dictionary (root's files), and
// nothing for the owner's folder the group may not write in. The step
// changes nothing but the dictionary's own entries (and the folder, only
// where the group may not write in it): it named "th th.*", which took
// the owner's "th.notes" and followed a member's link "th.key" to the
// owner's private file (both made 0660).
TEST(CnetSharedFolder, TheStepARefusalNamesLetsTheMemberIn) {
    SKIP_WITHOUT_ROOT();
    struct Case {
        const char* name;
        uid_t compiler;
        mode_t mask;
        mode_t folder;  // the shared folder's mode at the end
        uid_t folderOwner;
    } const cases[] = {
        {"the owner's compile under umask 077", kOwner, 077, 02770, 0},
        {"the owner's compile under umask 022", kOwner, 022, 02770, 0},
        {"the owner's folder the group may not write in", kOwner, 002, 02750, kOwner},
        {"root's compile under umask 077", 0, 077, 02770, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir{"cnet_shared_step", fastTempParent()};
        const std::string folder = dir.file("shared");
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
        ASSERT_EQ(chown(folder.c_str(), 0, kGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
        ASSERT_EQ(as(c.compiler, c.mask, [&] { return answer(cdict::compile(folder, "th", kDef)); }),
                  "");
        ASSERT_TRUE(writeFile(dir.file("m.def"), kMine));
        ASSERT_EQ(chmod(dir.file("m.def").c_str(), 0644), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, kGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
        ASSERT_TRUE(putBeside(dir.path(), folder));
        const auto compile = [&] {
            return answer(cdict::compileFile(folder, "th", dir.file("m.def"), 8, CNET_EXEC_REPLACE));
        };
        const std::string refused = as(kMember, 002, compile);
        ASSERT_EQ(refused.rfind("530 ", 0), 0u) << refused;
        const Step step = stepOf(refused);
        ASSERT_NE(step.command, "") << refused;
        EXPECT_EQ(step.command.find('*'), std::string::npos) << refused;
        EXPECT_EQ(as(step.user, 022,
                     [&] {
                         return std::system(step.command.c_str()) == 0 ? ""
                                                                       : "failed: " + step.command;
                     }),
                  "")
            << refused;
        EXPECT_EQ(besideChanged(dir.path(), folder), "") << refused;
        struct stat holder;
        ASSERT_EQ(stat(folder.c_str(), &holder), 0);
        EXPECT_EQ(holder.st_mode & 07777, (c.folder & 030) == 030 ? c.folder : c.folder | 030)
            << refused;
        EXPECT_EQ(as(kMember, 002, compile), "") << refused;
        EXPECT_EQ(lookupAs(kMember, folder), "MOTORCAR");
        EXPECT_EQ(lookupAs(kOwner, folder), "MOTORCAR");
    }
}

}  // namespace
