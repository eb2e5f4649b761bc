// voz_worklevel.cpp -- vozSetWorkFctl: the next section of a work level
// (see voz_worklevel.hpp).
#include "build/voz_worklevel.hpp"

#include <cerrno>
#include <cstring>

#include "files/voz_file.hpp"
#include "files/voz_keyfile_io.hpp"
#include "files/voz_status.hpp"
#include "postings/voz_idxset.hpp"
#include "postings/voz_posstore.hpp"

namespace {

// Positions `section` at the ends of the level's shared files: keyBase and
// keyEnd at the key file's end, posStart at the position file's. 0 or -1.
int seekToEnds(_FCTLHEAD* section, GTRSTATUS* st) {
    FILE_CONTROL* kf = voz_KeyFileOf(section);
    // A missing key file is reported with EBADF; whence 2 seeks to the end.
    if (kf == nullptr || voz_XXseek64(kf, 0, 2) != 0) {
        voz_KeyFileFail(section, st, voz_XXseekFailure(kf), 2298,
                        kf == nullptr ? EBADF : errno);
        return -1;
    }
    // keyBase and keyEnd both start at the current end, so the new section's key records follow
    // those of earlier sections.
    section->keyBase = section->keyEnd = static_cast<uint64_t>(voz_XXtell64(kf));
    GTRSTATUS why{};
    voz_fseek_POSFILE(section, -1, &why);
    // Errcode 2229 stands for a failed seek of the position file and 2230 for a failed tell.
    int32_t reason = 2229;
    int64_t at = 0;
    if (why.retcode == 0) {
        reason = 2230;
        at = voz_ftell_POSFILE(section, &why);
    }
    if (why.retcode != 0) {
        voz_setStatus(st, why.retcode, reason, why.errfname1, why.system_errno);
        return -1;
    }
    // The section's positions also begin at the position file's current end.
    section->posStart = static_cast<uint64_t>(at);
    section->posOffset = at;
    return 0;
}

// The level's record of a section that continues the owner's files: the
// section's bases, the owner's names, no open files of its own.
void continuingRecord(MCTLHEAD* rec, const _FCTLHEAD& section, MCTLHEAD* owner) {
    rec->idx = section;
    // Only the owner's record keeps the open files; this record points back to the owner through
    // sharedFrom.
    rec->idx.keyFile = nullptr;
    rec->idx.posFile = nullptr;
    rec->idx.posBroker = nullptr;
    rec->idx.deletedDocs = nullptr;
    rec->idx.sharedFrom = &owner->idx;
    rec->idx.sharesFile = 1;
}

}  // namespace

int vozSetWorkFctl(_FCTLHEAD* section, MCTLINFO* lvl, _FCTLHEAD* model,
                   const char* workDir, GTRSTATUS* st) {
    // rec is the next free slot of the level.
    uint16_t n = lvl->numSections;
    MCTLHEAD* rec = &lvl->sections[n];
    // When the previous section shares its files, this section continues the owner's files;
    // otherwise it becomes a new owner with files of its own.
    if (n > 0 && lvl->sections[n - 1].idx.sharesFile == 1) {
        MCTLHEAD* owner = &lvl->sections[lvl->fileOwner];
        *section = owner->idx;
        memset(rec, 0, sizeof *rec);
        // If the files are closed, they are reopened "rb+" through the copy, and the new handles
        // are stored back in the owner's record.
        if (!lvl->filesOpen) {
            // The copy is cleared of sharedFrom so that it opens the files itself rather than as a
            // sharer.
            section->sharedFrom = nullptr;
            if (voz_IDXopen(section, "rb+", st) != 0) return -1;
            owner->idx = *section;
            lvl->filesOpen = 1;
        }
        if (seekToEnds(section, st) != 0) return -1;
        continuingRecord(rec, *section, owner);
    } else {
        memset(section, 0, sizeof *section);
        memcpy(section->indexName, model->indexName, sizeof section->indexName);
        // At most VOZ_FNAME_LEN - 1 characters of workDir are copied; the memset has already
        // zeroed the terminator.
        strncpy(section->directory, workDir, VOZ_FNAME_LEN - 1);
        section->setIndex = model->setIndex;
        memcpy(section->generation, model->generation, sizeof section->generation);
        memcpy(section->subdirPrefix, model->subdirPrefix, sizeof section->subdirPrefix);
        // The file type is offset by the level, so level 2 gives VOZ_HALF_LEVEL0 + 2.
        section->fileType = VOZ_HALF_LEVEL0 + static_cast<int32_t>(lvl->level);
        section->workSet = 1;
        // sharesFile = 1 makes the next call for this level continue these files.
        section->sharesFile = 1;
        section->ioBufSize = VOZ_FCTL_STREAM_BUFSIZE;
        memset(rec, 0, sizeof *rec);
        // "wb" creates the level's files, and this section becomes their owner.
        if (voz_IDXopen(section, "wb", st) != 0) return -1;
        rec->idx = *section;
        lvl->fileOwner = n;
        lvl->filesOpen = 1;
    }
    // The open flag is set on both the caller's set and the level's record.
    section->flags |= VOZ_FCTL_OPEN;
    rec->idx.flags |= VOZ_FCTL_OPEN;
    ++lvl->numSections;
    return 0;
}
