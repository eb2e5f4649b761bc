// cnet_lock_rights.cpp -- who may write a dictionary: the writers' check,
// before they change anything, that the kernel will let them finish
// (cnetRefuseWriterWhoMayNotTake, cnet_lock.hpp).
//
// A compile replaces the live set by renames, makes its work files anew
// and removes them, and exchanges the word index for its new build and
// removes the old one; a clear removes all of it; a commit's recovery
// renames and rebuilds. A writer the kernel stops half way (another
// member's files in a folder with the sticky bit, a word index a member
// made under umask 022) fails past its commit mark, and the mark then
// fails every user's call until the owner's next call finishes it. So
// each writer names what it will replace, remove and rewrite, and the
// engine judges them by the rules the index's writers are judged by
// (VOZ_firstNotToTake): a writer that may not take one is refused with
// 530 before its first change, naming the entry, whose owner and mode,
// this process's user and what to do.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cnet_lock.hpp"
#include "cnet_regist.hpp"
#include "cnet_tmpstore.hpp"
#include "files/voz_enginefolder.hpp"

namespace {

// What the writer is called in a refusal.
const char* writerText(CnetWriter writer) {
    switch (writer) {
        case CnetWriter::Compile: return "a compile";
        case CnetWriter::Clear: return "a clear";
        default: return "the finishing of a commit cut short";
    }
}

// "owner user <u>, group <g>, mode <m>" of a look.
std::string ownerText(const struct stat& sb) {
    char text[96];
    std::snprintf(text, sizeof text, "owner user %lu, group %lu, mode %04o",
                  static_cast<unsigned long>(sb.st_uid),
                  static_cast<unsigned long>(sb.st_gid),
                  static_cast<unsigned>(sb.st_mode & 07777));
    return text;
}

// "user <u>, group <g>" of this process.
std::string thisProcess() {
    char text[64];
    std::snprintf(text, sizeof text, "user %lu, group %lu",
                  static_cast<unsigned long>(geteuid()),
                  static_cast<unsigned long>(getegid()));
    return text;
}

const char* const kGroupAdvice =
    "a group that shares a dictionary keeps it in a setgid folder without "
    "the sticky bit (2770) and compiles it with umask 002";

// 530 at `site` naming `path`, `words` as the second name.
bool refuse(CNETSTATUS* st, uint32_t site, const std::string& path,
            const char* format, ...) __attribute__((format(printf, 4, 5)));
bool refuse(CNETSTATUS* st, uint32_t site, const std::string& path,
            const char* format, ...) {
    char words[VOZ_CNET_NAME_LEN];
    va_list ap;
    va_start(ap, format);
    if (std::vsnprintf(words, sizeof words, format, ap) < 0) words[0] = '\0';
    va_end(ap);
    cnetSetStatus(st, CNET_RC_LOCKING, site, path.c_str(), words);
    return false;
}

// A failed look at `path`: 510 naming it, the errno's text second.
bool lookFailed(CNETSTATUS* st, uint32_t site, const std::string& path) {
    const int error = errno != 0 ? errno : EIO;
    cnetSetStatus(st, CNET_RC_OPEN, site, path.c_str(), std::strerror(error));
    errno = error;
    return false;
}

// The refusal VOZ_firstNotToTake found of the dictionary `name` whose
// first folder is `folder`.
bool refuseNotToTake(CnetWriter writer, const VozTakeRefusal& r, const char* folder,
                     const char* name, CNETSTATUS* st) {
    const std::string me = thisProcess();
    const std::string step = cnetStepIn(folder, name, r.sb, true);
    switch (r.why) {
        case VozNotToTake::NoWrite:
            return refuse(st, 390, r.path,
                          "%s (errno %d): this process (%s) may not write in and "
                          "search this folder (%s), where %s replaces and removes "
                          "the dictionary's files: nothing was changed; %s; and %s",
                          std::strerror(r.error), r.error, me.c_str(),
                          ownerText(r.sb).c_str(), writerText(writer), step.c_str(),
                          kGroupAdvice);
        case VozNotToTake::Sticky:
            return refuse(st, 392, r.path,
                          "%s (errno %d): user %lu owns it in a folder with the "
                          "sticky bit (mode %04o, owner user %lu), where only that "
                          "user, the folder's owner and root may replace or remove "
                          "it: this process (%s) changed nothing%s; that user runs "
                          "the call, or %s",
                          std::strerror(r.error), r.error,
                          static_cast<unsigned long>(r.sb.st_uid),
                          static_cast<unsigned>(r.holder.st_mode & 07777),
                          static_cast<unsigned long>(r.holder.st_uid), me.c_str(),
                          r.unmapped ? " (a user namespace's privileges count only "
                                       "over files of users and groups it maps)"
                                     : "",
                          kGroupAdvice);
        default:
            return refuse(st, 393, r.path,
                          "%s (errno %d): this process (%s) may not open it for "
                          "writing (%s), which %s needs: nothing was changed; %s; "
                          "and %s",
                          std::strerror(r.error), r.error, me.c_str(),
                          ownerText(r.sb).c_str(), writerText(writer), step.c_str(),
                          kGroupAdvice);
    }
}

// The folder of a path of the dictionary's (its directory "" is the root).
std::string inFolder(const char* dir, const std::string& file) {
    return std::string(dir[0] == '\0' ? "" : dir) + "/" + file;
}

}  // namespace

bool cnetRefuseWriterWhoMayNotTake(CnetWriter writer, const CNETDIRS* dirs,
                                   const char* name, CNETSTATUS* st) {
    const std::string stem = name;
    // The completion mark, the commit mark and the access lock are
    // regular files wherever they stand: another kind of entry there is a
    // caller's, never locked, replaced or removed.
    const std::string lk1 = inFolder(dirs->first, stem + ".lk1");
    const std::string lk3 = inFolder(dirs->first, stem + ".lk3");
    char mark[CNET_PATH_MAX];
    cnetCommitMarkName(mark, dirs, name);
    for (const std::string& path : {lk1, lk3, std::string(mark)}) {
        struct stat sb;
        if (lstat(path.c_str(), &sb) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;
            return lookFailed(st, 394, path);
        }
        if (!S_ISREG(sb.st_mode))
            return refuse(st, 391, path,
                          "it is %s (%s), not a file the dictionary makes at "
                          "that name, and %s neither follows, replaces nor "
                          "removes it: nothing was changed; move it out of the "
                          "folder",
                          cnetEntryKindText(sb.st_mode), ownerText(sb).c_str(),
                          writerText(writer));
    }
    std::vector<VozTakeItem> items;
    items.push_back({dirs->first[0] == '\0' ? "/" : dirs->first, VozTakeKind::Folder});
    if (dirs->two)
        items.push_back({dirs->second[0] == '\0' ? "/" : dirs->second, VozTakeKind::Folder});
    // The sets a writer renames, makes anew and removes, where each file
    // of them stands (over two folders, in the second when it is there).
    const int sets = writer == CnetWriter::Recovery ? 2 : 3;
    for (int set = 0; set < sets; ++set) {
        for (int i = 0; i < 4; ++i) {
            char path[CNET_PATH_MAX];
            if (!cnetFileName(path, dirs, name, cnet_ext[set][i]))
                return lookFailed(st, 394, path);
            items.push_back({path, VozTakeKind::Entry});
        }
    }
    items.push_back({mark, VozTakeKind::Entry});
    if (!dirs->two) items.push_back({lk3, VozTakeKind::Entry});
    if (writer != CnetWriter::Recovery) {
        for (int pair = 0; pair < 3; ++pair) {
            for (int file = 0; file < 2; ++file) {
                char path[CNET_PATH_MAX];
                cnetTmpName(path, dirs, name, pair, file);
                items.push_back({path, VozTakeKind::Entry});
            }
        }
    }
    items.push_back({inFolder(dirs->first, stem), VozTakeKind::Tree});
    // A compile's commit locks the access lock, which the other writers
    // hold already.
    if (writer == CnetWriter::Compile && !dirs->two)
        items.push_back({lk1, VozTakeKind::InPlace});
    VozTakeRefusal refusal;
    std::string failed;
    if (VOZ_firstNotToTake(items, &refusal, &failed) != 0)
        return lookFailed(st, 394, failed);
    return refusal.why == VozNotToTake::None ||
           refuseNotToTake(writer, refusal, dirs->first, name, st);
}
