// cnet_base.cpp -- status helpers, dictionary names, output and test hooks
// of the thesaurus dictionary engine (see cnet_base.hpp).
#include "cnet_base.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/voz_status.hpp"

// Records of the public header with sizes that callers rely on.
static_assert(sizeof(CNETRESULT) == 256, "a lookup result record is 256 bytes");
static_assert(sizeof(CNETUSERREL) == 16, "a user relation entry is 16 bytes");
static_assert(sizeof(CNETREL) == 2, "a relation code is 2 bytes");
static_assert(sizeof(CNETBASE) == 80, "a base term is 80 bytes");
static_assert(sizeof(CNETSTATUS) == 1088, "a status record is 1088 bytes");
static_assert(sizeof(CNETATTRI) == 16, "dictionary attributes are 16 bytes");

// Rows are the file sets 0..3 and columns follow the CNET_WORD_SLOTS..CNET_GROUP_VALUES order, so
// cnet_ext[1][CNET_GROUP_VALUES] is "g1v".
const char* const cnet_ext[4][4] = {
    {"wdf", "wdv", "grf", "grv"},  // the live dictionary
    {"w1f", "w1v", "g1f", "g1v"},  // being compiled; becomes set 0
    {"w2f", "w2v", "g2f", "g2v"},  // compilation work sets
    {"w3f", "w3v", "g3f", "g3v"},
};

namespace {

// Room of a shortened name's tail: 511 bytes minus the "..." before it,
// minus one more byte so that the text always ends inside the field.
constexpr size_t kTail = 507;

// Both hooks stay null until cnetSetTestHooks, and null keeps the real behaviour in
// cnetFileOpRefused and cnetSleep.
CnetFileOpHook gs_fileOpHook = nullptr;
CnetSleepHook gs_sleepHook = nullptr;

}  // namespace

void cnetClearStatus(CNETSTATUS* st) {
    if (st != nullptr) std::memset(st, 0, sizeof *st);
}

void cnetStatusName(char* field, const char* path) {
    if (path == nullptr) path = "";
    size_t len = std::strlen(path);
    // A path that fits the field with its terminator is copied whole, terminator included.
    if (len < VOZ_CNET_NAME_LEN) {
        std::memcpy(field, path, len + 1);
        return;
    }
    // The tail starts at the last 507 bytes. For a 600-byte path it begins at offset 93, so "..."
    // plus the tail plus the terminator stays within 511 bytes.
    const char* tail = path + len - kTail;
    const char* slash = nullptr;
    for (const char* p = tail; *p != '\0'; ++p)
        if (*p == '/') slash = p;
    // The last '/' in that window gives the shortest tail that begins at a slash; a path ending in
    // '/' keeps just "/".
    if (slash != nullptr) tail = slash;
    std::memcpy(field, "...", 3);
    std::strcpy(field + 3, tail);
}

void cnetSetStatus(CNETSTATUS* st, uint32_t rc, uint32_t ec,
                   const char* name1, const char* name2) {
    // An earlier failure stays recorded, so a later clean-up failure cannot overwrite it.
    if (st == nullptr || st->retcode != 0) return;
    st->retcode = rc;
    st->errcode = ec;
    if (name1 != nullptr) cnetStatusName(st->fname1, name1);
    if (name2 != nullptr) cnetStatusName(st->fname2, name2);
}

void cnetSetEngineStatus(CNETSTATUS* st, const GTRSTATUS& gs) {
    if (st == nullptr || st->retcode != 0) return;
    // Engine codes are offset, so an engine retcode of 7 is reported as 10007.
    cnetSetStatus(st, CNET_RC_ENGINE + static_cast<uint32_t>(gs.retcode),
                  CNET_RC_ENGINE + static_cast<uint32_t>(gs.errcode), gs.errfname1,
                  gs.errfname2);
    st->sysErrno = gs.system_errno;
}

bool cnetSplitDirs(const char* dirspec, const char* name, CNETDIRS* dirs,
                   CNETSTATUS* st) {
    // Zeroing first means the memcpy calls below need no explicit terminators, and `two` is false
    // on every failing return.
    std::memset(dirs, 0, sizeof *dirs);
    if (dirspec == nullptr || name == nullptr || *dirspec == '\0' ||
        *name == '\0' || std::strlen(name) > CNET_NAME_MAX) {
        cnetSetStatus(st, CNET_RC_NAME_LENGTH, 101);
        return false;
    }
    // Only the first TAB splits the list. A trailing TAB gives two directories with an empty
    // second, which then names "/name.ext".
    const char* tab = std::strchr(dirspec, '\t');
    size_t firstLen = tab != nullptr ? static_cast<size_t>(tab - dirspec)
                                     : std::strlen(dirspec);
    size_t secondLen = tab != nullptr ? std::strlen(tab + 1) : 0;
    if (firstLen > CNET_NAME_MAX || secondLen > CNET_NAME_MAX) {
        cnetSetStatus(st, CNET_RC_NAME_LENGTH, 102);
        return false;
    }
    std::memcpy(dirs->first, dirspec, firstLen);
    if (tab != nullptr) {
        dirs->two = true;
        std::memcpy(dirs->second, tab + 1, secondLen);
    }
    if (std::strcmp(dirs->first, "/") == 0) dirs->first[0] = '\0';
    if (std::strcmp(dirs->second, "/") == 0) dirs->second[0] = '\0';
    return true;
}

int cnetLook(const char* path, bool follow) {
    struct stat sb;
    if ((follow ? stat(path, &sb) : lstat(path, &sb)) == 0)
        return CNET_LOOK_THERE;
    // Only these two errnos prove absence; any other failure leaves the file's presence unknown.
    if (errno == ENOENT || errno == ENOTDIR) return CNET_LOOK_ABSENT;
    return CNET_LOOK_FAILED;
}

bool cnetFileName(char* out, const CNETDIRS* dirs, const char* name,
                  const char* ext) {
    // The second directory is preferred only when its file is there. When it is absent, the name
    // falls back to the first directory.
    if (dirs->two) {
        std::snprintf(out, CNET_PATH_MAX, "%s/%s.%s", dirs->second, name, ext);
        int const found = cnetLook(out);
        if (found == CNET_LOOK_THERE) return true;
        if (found == CNET_LOOK_FAILED) return false;
    }
    // The first directory's name is returned without looking, so the caller decides whether its
    // absence matters.
    std::snprintf(out, CNET_PATH_MAX, "%s/%s.%s", dirs->first, name, ext);
    return true;
}

// ---- output ---------------------------------------------------------------

bool cnetShowProgress(const CNETEXEC* opts) {
    // A null options pointer shows progress and, in cnetShowWarnings, warnings too.
    return opts == nullptr || (opts->flags & CNET_EXEC_PROGRESS) != 0;
}

bool cnetShowWarnings(const CNETEXEC* opts) {
    return opts == nullptr || (opts->flags & CNET_EXEC_WARNINGS) != 0;
}

// An empty program name counts as none, so no bare ": " is printed.
static const char* programName(const CNETEXEC* opts) {
    if (opts == nullptr || opts->program == nullptr || opts->program[0] == '\0')
        return nullptr;
    return opts->program;
}

void cnetProgress(const CNETEXEC* opts, uint64_t done, uint64_t total) {
    if (!cnetShowProgress(opts) || total == 0) return;
    // For example, done 3 of total 8 prints 37%. The trailing \r lets the next call overwrite the
    // same terminal line.
    std::printf("          %ld%%\r", static_cast<long>(done * 100 / total));
    std::fflush(stdout);
}

void cnetTimef(const CNETEXEC* opts, const char* fmt, ...) {
    if (!cnetShowProgress(opts)) return;
    char stamp[64];
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // The 64-byte buffer holds the stamp text with its trailing ": ".
    std::strftime(stamp, sizeof stamp, "%a %b %d %X %Y: ", &local);
    std::fputs(stamp, stdout);
    if (const char* prog = programName(opts)) std::printf("%s: ", prog);
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

void cnetOutf(const CNETEXEC* opts, const char* fmt, ...) {
    if (!cnetShowProgress(opts)) return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

void cnetWarnf(const CNETEXEC* opts, const char* source, const char* fmt, ...) {
    if (!cnetShowWarnings(opts)) return;
    // An explicit source replaces the program name rather than adding to it.
    const char* prefix = source != nullptr ? source : programName(opts);
    if (prefix != nullptr) std::fprintf(stderr, "%s: ", prefix);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fflush(stderr);
}

// ---- test hooks -------------------------------------------------------------

void cnetSetTestHooks(CnetFileOpHook fileOp, CnetSleepHook sleeper) {
    gs_fileOpHook = fileOp;
    gs_sleepHook = sleeper;
}

// errno is set from the hook's answer so that callers reporting failures through errno see the
// refused value as if the call itself had failed.
int cnetFileOpRefused(const char* operation, const char* path) {
    if (gs_fileOpHook == nullptr) return 0;
    int err = gs_fileOpHook(operation, path);
    if (err != 0) errno = err;
    return err;
}

void cnetSleep(unsigned seconds) {
    // Tests can skip the real delays of rename retries and lock waits.
    if (gs_sleepHook != nullptr)
        gs_sleepHook(seconds);
    else
        sleep(seconds);
}
