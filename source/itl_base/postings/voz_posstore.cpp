// voz_posstore.cpp - the function interface of the position store (see
// voz_posstore.hpp).  Each function runs its storage calls inside Guard()
// (vozGuardStore, voz_posstore_guard.hpp), the one seam at which a
// CVozException becomes the caller's status.  The slot audit is in
// voz_posstore_slots.cpp.
#include "postings/voz_posstore.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "files/voz_deldocs.hpp"
#include "files/voz_file.hpp"
#include "postings/voz_idxset.hpp"
#include "postings/voz_posbroker.hpp"
#include "postings/voz_posstore_guard.hpp"
#include "postings/voz_poslevel.hpp"

namespace {

template <typename F>
bool Guard(GTRSTATUS* st, F body) { return vozGuardStore(st, body); }

CVozPosBrokerNormal* Sequential(_FCTLHEAD* files) {
    CVozPosBrokerNormal* b =
        files != nullptr
            ? dynamic_cast<CVozPosBrokerNormal*>(files->posBroker)
            : nullptr;
    if (b == nullptr) throw CVozException(VOZ_RC_INCONSISTENT, 3420);
    return b;
}

// Stores a reader back into a scratch record and deletes it, also when
// storing fails (the failure is thrown after the deletion).
void EndReader(CVozPos* reader) {
    std::unique_ptr<CVozPos> owned(reader);
    POS_ATTR scratch{};
    owned->Externalize(scratch);
}

// Whether the record holds the key with a list of its own. A header slot
// of a half without that mark is written level 0, location 0, length 0:
// no list, and in the block store no slot (unit 0, offset 0 is another
// list's).
bool HoldsList(const MCTLHEAD& m) {
    return m.holdsKey == 'Y' && m.curKey[0].dataLength != 0;
}

void HandDeletions(CVozPos* list, _FCTLHEAD& fs) {
    uint32_t n = vozGetNumDeletedDocs(fs.deletedDocs);
    if (n > 0) list->DeleteDocs(vozGetDeletedDocs(fs.deletedDocs), n);
}

CVozPosBroker* NewBroker(_FCTLHEAD* files) {
    if (files->flags & VOZ_FCTL_BTREE) {
        CVozPosBroker* b = new (std::nothrow) CVozPosBrokerMulti();
        if (b == nullptr) throw CVozException(VOZ_RC_MEMORY, 3407);
        return b;
    }
    if (files->workSet == 0) {
        CVozPosBroker* b = new (std::nothrow) CVozPosBrokerNormal(1);
        if (b == nullptr) throw CVozException(VOZ_RC_MEMORY, 3409);
        return b;
    }
    _FCTLHEAD* owner = files->sharedFrom;
    CVozPosBrokerWork* shared =
        owner != nullptr ? dynamic_cast<CVozPosBrokerWork*>(owner->posBroker)
                         : nullptr;
    if (shared != nullptr) return shared->Replica();
    CVozPosBroker* b = new (std::nothrow) CVozPosBrokerWork();
    if (b == nullptr) throw CVozException(VOZ_RC_MEMORY, 3408);
    return b;
}

}  // namespace

void vozFreePosBroker(CVozPosBroker* broker, GTRSTATUS* st) {
    if (broker == nullptr) return;
    bool ok = Guard(st, [&] { broker->Commit(); });
    GTRSTATUS closeSt{};
    Guard(&closeSt, [&] { broker->Close(); });
    delete broker;
    if (ok && voz_Failed(&closeSt) && !voz_Failed(st)) *st = closeSt;
}

CVozPosBroker* vozAllocatePosBroker(_FCTLHEAD* files, const char* mode,
                                    GTRSTATUS* st) {
    CVozPosBroker* broker = nullptr;
    bool ok = Guard(st, [&] {
        broker = NewBroker(files);
        broker->Open(files, mode);
        if ((files->flags & VOZ_FCTL_BTREE) && !files->noAutoTransaction) {
            broker->Transaction();
        }
    });
    if (ok) return broker;
    if (broker != nullptr) {
        GTRSTATUS ignored{};
        Guard(&ignored, [&] { broker->Close(); });
        delete broker;
    }
    return nullptr;
}

void vozCreateFirstIndex(_FCTLHEAD* files, GTRSTATUS* st) {
    files->flags |= VOZ_FCTL_CREATING;
    Guard(st, [&] { CVozPosBrokerMulti::CreateFirstIndex(files); });
}

int vozCreateIndexDirectory(_FCTLHEAD* files, GTRSTATUS* st) {
    static const struct { uint16_t kind; int32_t reason; } kDirs[] = {
        {VOZ_FT_DIR | VOZ_FT_SHARED, 3405}, {VOZ_FT_DIR, 3401}};
    for (const auto& d : kDirs) {
        char name[VOZ_FNAME_LEN];
        voz_IDXgetFname(name, files, d.kind);
        // Any other answer than "there" is for the creation to settle.
        if (voz_lookPath(name) == VOZ_LOOK_THERE) continue;
        if (voz_makeDirectory(name, d.reason, st) != 0) return -1;
    }
    return 0;
}

uint64_t vozGetOffset(CVozPosBroker* broker, GTRSTATUS* st) {
    uint64_t size = 0;
    if (broker == nullptr) return 0;
    Guard(st, [&] { size = broker->GetFileSize(); });
    return size;
}

void vozRenamePosFiles(_FCTLHEAD* from, _FCTLHEAD* to, GTRSTATUS* st) {
    Guard(st, [&] { CVozPosBrokerMulti::RenamePosFiles(from, to); });
}

void vozCopyPosFiles(_FCTLHEAD* from, _FCTLHEAD* to, GTRSTATUS* st) {
    Guard(st, [&] { CVozPosBrokerMulti::CopyPosFiles(from, to); });
}

int vozRemovePosFiles(_FCTLHEAD* files, GTRSTATUS* st) {
    int rc = -1;
    Guard(st, [&] { rc = CVozPosBrokerMulti::RemovePosFiles(files); });
    return rc;
}

void vozRecoverPosControls(_FCTLHEAD* files, GTRSTATUS* st) {
    Guard(st, [&] { CVozPosBrokerMulti::RecoverControls(files); });
}

bool vozPosControlsPending(_FCTLHEAD* files, GTRSTATUS* st) {
    bool pending = false;
    Guard(st, [&] { pending = CVozPosBrokerMulti::ControlsPending(files); });
    return pending;
}

FILE_CONTROL* vozSequentialPosFile(_FCTLHEAD* files) {
    auto* b = files != nullptr
                  ? dynamic_cast<CVozPosBrokerNormal*>(files->posBroker)
                  : nullptr;
    return b != nullptr ? b->File() : nullptr;
}

void voz_fseek_POSFILE(_FCTLHEAD* files, int64_t offset, GTRSTATUS* st) {
    Guard(st, [&] {
        CVozPosBrokerNormal* b = Sequential(files);
        if (offset == -1) {
            b->Seek(0, 2);
        } else {
            b->Seek(offset, 0);
        }
        files->posOffset = b->Tell();
    });
}

void voz_fread_POSFILE(void* buffer, int32_t length, _FCTLHEAD* files,
                       GTRSTATUS* st) {
    Guard(st, [&] {
        Sequential(files)->Read(buffer, length);
        files->posOffset += length;
    });
}

void voz_fwrite_POSFILE(const void* buffer, int32_t length, _FCTLHEAD* files,
                        GTRSTATUS* st) {
    Guard(st, [&] {
        Sequential(files)->Write(buffer, length);
        files->posOffset += length;
    });
}

int64_t voz_ftell_POSFILE(_FCTLHEAD* files, GTRSTATUS* st) {
    int64_t pos = 0;
    Guard(st, [&] { pos = Sequential(files)->Tell(); });
    return pos;
}

namespace {

// The start of a move to a later document: false when the list has ended
// or was dropped from the index (then it ends here, with no reader).
bool MayMoveToADocument(PCTLHEAD* pctl) {
    if (pctl->endOfDocs == 'Y') return false;
    if (pctl->reader == nullptr && pctl->posAttr.level ==
                                       VOZ_POS_LEVEL_DROPPED) {
        pctl->endOfDocs = 'Y';
        pctl->curDoc = static_cast<int32_t>(VOZ_POS_NO_DOC);
        return false;
    }
    return true;
}

// The list's reader, made on the first move (inside Guard).
CVozPos* ReaderToMove(_FCTLHEAD* files, PCTLHEAD* pctl) {
    if (pctl->reader == nullptr) {
        if (files == nullptr || files->posBroker == nullptr) {
            throw CVozException(VOZ_RC_INCONSISTENT, 3421);
        }
        pctl->reader = files->posBroker->InternalizeWithCreation(pctl->posAttr);
    }
    return pctl->reader;
}

// The end of a move: `doc` found (rc 0) or the list's end, which lets
// its reader go. A document above the highest one that the key record
// gives for its list (or above the last document number) is damage: the
// walk must not hand it on as a hit. True when a document was found.
bool MovedToDocument(PCTLHEAD* pctl, int32_t rc, uint32_t doc) {
    pctl->endOfPos = 'N';
    pctl->curPos = 0;
    if (rc == 0 && (doc > pctl->posAttr.lastDoc || doc >= VOZ_POS_NO_DOC))
        throw CVozException(VOZ_RC_INCONSISTENT, 3423);
    if (rc == 0) {
        pctl->curDoc = static_cast<int32_t>(doc);
        return true;
    }
    pctl->endOfDocs = 'Y';
    pctl->curDoc = static_cast<int32_t>(VOZ_POS_NO_DOC);
    CVozPos* reader = pctl->reader;
    pctl->reader = nullptr;
    EndReader(reader);
    return false;
}

}  // namespace

void voz_PointVvgSkip(_FCTLHEAD* files, PCTLHEAD* pctl, uint32_t target,
                      GTRSTATUS* st) {
    if (target == 0xFFFFFFFFu) target = 0;
    if (!MayMoveToADocument(pctl)) return;
    Guard(st, [&] {
        uint32_t doc = VOZ_POS_NO_DOC;
        const int32_t rc = ReaderToMove(files, pctl)->PointVvgSkip(target, doc);
        MovedToDocument(pctl, rc, doc);
    });
}

void voz_PointDocFirst(_FCTLHEAD* files, PCTLHEAD* pctl, uint32_t docTarget,
                       int32_t posTarget, GTRSTATUS* st) {
    if (docTarget == 0xFFFFFFFFu) docTarget = 0;
    if (!MayMoveToADocument(pctl)) return;
    Guard(st, [&] {
        uint32_t doc = VOZ_POS_NO_DOC;
        int32_t pos = VOZ_POS_NO_POS;
        const int32_t rc = ReaderToMove(files, pctl)->PointDocFirst(
            docTarget, posTarget - pctl->basePos, pctl->posAttr.lastDoc, doc,
            pos);
        if (!MovedToDocument(pctl, rc, doc)) return;
        if (pos < VOZ_POS_NO_POS) {
            pctl->prevPos = 0;
            pctl->curPos = pos + pctl->basePos;
        } else {
            pctl->endOfPos = 'Y';
        }
    });
}

void voz_PointPosSkip(_FCTLHEAD* files, PCTLHEAD* pctl, int32_t target,
                      GTRSTATUS* st) {
    (void)files;
    if (pctl->reader == nullptr) {
        pctl->endOfPos = 'Y';
        return;
    }
    Guard(st, [&] {
        int32_t pos = VOZ_POS_NO_POS, count = 0;
        int32_t rc = pctl->reader->PointPosSkip(target - pctl->basePos, pos,
                                                count);
        if (rc == 0 && pos < VOZ_POS_NO_POS) {
            pctl->prevPos = pctl->curPos;
            pctl->curPos = pos + pctl->basePos;
        } else {
            pctl->endOfPos = 'Y';
        }
    });
}

void voz_PointPosPass(_FCTLHEAD* files, PCTLHEAD* pctl, int32_t q,
                      int32_t* steps, GTRSTATUS* st) {
    (void)files;
    *steps = 0;
    if (pctl->endOfPos == 'Y' || pctl->curPos > q) return;
    if (pctl->reader == nullptr) {
        pctl->endOfPos = 'Y';
        return;
    }
    Guard(st, [&] {
        const int32_t base = pctl->basePos;
        int32_t pos = pctl->curPos - base, prev = pctl->prevPos - base;
        const bool more = pctl->reader->PointPosPass(q - base, 1 - base, pos,
                                                     prev, *steps);
        pctl->curPos = pos + base;
        pctl->prevPos = prev + base;
        if (!more) pctl->endOfPos = 'Y';
    });
}

void vozFreePos(CVozPos* reader, GTRSTATUS* st) {
    if (reader == nullptr) return;
    Guard(st, [&] { EndReader(reader); });
}

// Reads every list of a key that some index dropped, keeping sequential
// readers in step, and marks the output as dropped.
static void MergeDropped(MCTLHEAD* sources, KEY_REC* out, int n,
                         uint64_t* counter) {
    for (int i = 0; i < n; ++i) {
        MCTLHEAD& s = sources[i];
        if (!HoldsList(s)) continue;
        if (counter != nullptr) ++*counter;
        CVozPos* list = s.idx.posBroker->Internalize(s.curKey[0]);
        uint32_t doc = 0;
        list->PointVvgSkip(VOZ_POS_NO_DOC, doc);
    }
    out->level = VOZ_POS_LEVEL_DROPPED;
    out->location = VOZ_POS_NO_BLOCK;
    out->locationHigh = 0;
    out->dataLength = 0;
    out->lengthHigh = 0;
}

void vozMergeMerge(MCTLHEAD* target, MCTLHEAD* sources, KEY_REC* out, int n,
                   uint64_t* counter, GTRSTATUS* st) {
    Guard(st, [&] {
        bool dropped = target->holdsKey == 'Y' &&
                       target->curKey[0].level == VOZ_POS_LEVEL_DROPPED;
        for (int i = 0; i < n; ++i) {
            if (sources[i].holdsKey == 'Y' &&
                sources[i].curKey[0].level == VOZ_POS_LEVEL_DROPPED) {
                dropped = true;
            }
        }
        if (dropped) {
            MergeDropped(sources, out, n, counter);
            return;
        }
        CVozPosBroker* broker = target->idx.posBroker;
        if (broker == nullptr) throw CVozException(VOZ_RC_INCONSISTENT, 3422);
        CVozPos* list;
        // A target that holds the key without a list (an empty header slot
        // of a half merged in place) starts a new one: loaded, its location
        // would be given up when the merged list is stored.
        if (HoldsList(*target)) {
            if (counter != nullptr) ++*counter;
            list = broker->Internalize(target->curKey[0]);
        } else {
            list = broker->Internalize();
        }
        HandDeletions(list, target->idx);
        for (int i = 0; i < n; ++i) {
            MCTLHEAD& s = sources[i];
            if (!HoldsList(s)) continue;
            if (s.idx.posBroker == nullptr) {
                throw CVozException(VOZ_RC_INCONSISTENT, 3422);
            }
            if (counter != nullptr) ++*counter;
            CVozPos* src = s.idx.posBroker->Internalize(s.curKey[0]);
            HandDeletions(src, s.idx);
            broker->Add(*src);
        }
        broker->Externalize(*out);
    });
}

CVozDeletedDocs* vozAllocateDeletedDocs(_FCTLHEAD* files, uint8_t keepEmpty,
                                        GTRSTATUS* st) {
    CVozDeletedDocs* list = new (std::nothrow) CVozDeletedDocs();
    if (list == nullptr) {
        voz_setStatus(st, VOZ_RC_MEMORY, 3410);
        return nullptr;
    }
    bool ok = Guard(st, [&] {
        if (files == nullptr) return;
        char name[VOZ_FNAME_LEN];
        voz_IDXgetFname(name, files, VOZ_FT_DELETED);
        list->Internalize(name);
    });
    if (!ok || (!keepEmpty && list->Count() == 0)) {
        delete list;
        return nullptr;
    }
    return list;
}

void vozFreeDeletedDocs(CVozDeletedDocs* list, _FCTLHEAD* files,
                        GTRSTATUS* st) {
    if (list == nullptr) return;
    std::unique_ptr<CVozDeletedDocs> owned(list);
    if (files == nullptr) return;
    GTRSTATUS probe{};
    char const answer = voz_IDXqueryExistence(files, nullptr, &probe);
    if (answer == VOZ_UNKNOWN) {
        if (st != nullptr && !voz_Failed(st)) *st = probe;
        return;
    }
    if (answer != VOZ_EXISTS) {
        // Dropping the deletions silently would bring the documents back.
        if (list->Count() > 0) {
            char name[VOZ_FNAME_LEN];
            voz_IDXgetFname(name, files, VOZ_FT_DIR | VOZ_FT_SHARED);
            voz_setStatus(st, VOZ_RC_NO_TEMP_DIR, 3411, name, ENOENT);
        }
        return;
    }
    vozWriteDeletedDocs(owned.release(), files, st);
}

void vozWriteDeletedDocs(CVozDeletedDocs* list, _FCTLHEAD* files,
                         GTRSTATUS* st) {
    if (list == nullptr) return;
    std::unique_ptr<CVozDeletedDocs> owned(list);
    char dir[VOZ_FNAME_LEN], name[VOZ_FNAME_LEN];
    voz_IDXgetFname(dir, files,
                    VOZ_FT_DIR | VOZ_FT_PREFIX_HASH | VOZ_FT_DELETED);
    voz_IDXgetFname(name, files, VOZ_FT_PREFIX_HASH | VOZ_FT_DELETED);
    if (list->Count() > 0 && voz_makeDirectory(dir, 3412, st) != 0) return;
    Guard(st, [&] { list->Externalize(name); });
}

const uint32_t* vozGetDeletedDocs(CVozDeletedDocs* list) {
    return list != nullptr ? list->Numbers() : nullptr;
}

uint32_t vozGetNumDeletedDocs(CVozDeletedDocs* list) {
    return list != nullptr ? list->Count() : 0;
}

// Registers ids in `list`, made from the file of `files` (null: none)
// when it is null. false on failure.
static bool RegisterIn(CVozDeletedDocs** list, _FCTLHEAD* files,
                       const uint32_t* ids, uint32_t n, GTRSTATUS* st) {
    if (*list == nullptr) {
        *list = vozAllocateDeletedDocs(files, 1, st);
        if (voz_Failed(st)) return false;
    }
    return Guard(st, [&] { (*list)->RegisterDeletedDocs(ids, n); });
}

void vozAddDeletedDocs(CVozDeletedDocs** list, const uint32_t* ids,
                       uint32_t n, GTRSTATUS* st) {
    if (list == nullptr || n == 0) return;
    RegisterIn(list, nullptr, ids, n, st);
}

// Registers ids in both halves, reading each half's list first.
static void RegisterInHalves(_FCTLHEAD* halves, const uint32_t* ids,
                             uint32_t n, GTRSTATUS* st) {
    for (int h = 0; h < 2; ++h) {
        _FCTLHEAD& fs = halves[h];
        if (!RegisterIn(&fs.deletedDocs, &fs, ids, n, st)) return;
    }
}

void vozRegisterUpdateDoc(_FCTLHEAD* halves, uint32_t docId, GTRSTATUS* st) {
    if (halves == nullptr) {
        voz_setStatus(st, VOZ_RC_HANDLE, 3402);
        return;
    }
    RegisterInHalves(halves, &docId, 1, st);
}

void VOZ_deleteDocs(_FCTLHEAD* halves, uint32_t n, const uint32_t* ids,
                    GTRSTATUS* st) {
    if (n == 0) return;
    if (halves == nullptr) {
        voz_setStatus(st, VOZ_RC_HANDLE, 3402);
        return;
    }
    if (ids == nullptr) {
        voz_setStatus(st, VOZ_RC_PARAMETER, 3403);
        return;
    }
    RegisterInHalves(halves, ids, n, st);
}

void VOZ_printThreadIdProcessId() {
    std::printf("pid/tid =%6x/%6x", static_cast<unsigned>(getpid()), 0u);
    std::fflush(stdout);
}
