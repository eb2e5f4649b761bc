// voz_integrity.cpp -- voz_CheckIntegrity (see voz_integrity.hpp).
#include "build/voz_integrity.hpp"

#include <cerrno>

#include "files/voz_file.hpp"
#include "files/voz_keyfile_io.hpp"
#include "files/voz_keyrec.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"
#include "postings/voz_posstore.hpp"

// Fills rec->posDataMB from the postings store, then checks that the key file's length matches the
// record counts in rec; returns 0, or -1 with the failure set in `st`.
int voz_CheckIntegrity(_FCTLHEAD* fs, KEYINFO_0* rec, GTRSTATUS* st) {
    constexpr uint64_t kMB = 1048576;
    if (fs->posSize != 0) {
        // Counts a started megabyte as a whole one plus one: a posSize of 1048576 gives 2, and 500
        // gives 1.
        rec->posDataMB = static_cast<uint32_t>(fs->posSize / kMB + 1);
    } else {
        GTRSTATUS ignored{};  // a store without a size counts as empty
        // Otherwise the broker's offset is used, rounded down, and any status it reports is
        // discarded.
        rec->posDataMB = static_cast<uint32_t>(vozGetOffset(fs->posBroker, &ignored) / kMB);
    }
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    // Seeks to the end (whence 2) so that the tell below yields the key file's length.
    if (f == nullptr || voz_XXseek64(f, 0, 2) != 0) {
        voz_KeyFileFail(fs, st, voz_XXseekFailure(f), 516,
                        f == nullptr ? EBADF : errno);
        return -1;
    }
    int64_t length = voz_XXtell64(f);
    // The file should end right after the fixed and variable records, followed by one key-index
    // entry for each keyIndexEntries and extraRecords16.
    int64_t expected =
        voz_KeyRecOffset(fs->keyBase, static_cast<int64_t>(rec->fixedRecords) +
                                          rec->varRecords) +
        static_cast<int64_t>(VOZ_KEYIDX_ENTRY_SIZE) *
            (static_cast<int64_t>(rec->keyIndexEntries) + rec->extraRecords16);
    if (length != expected) {
        voz_KeyFileFail(fs, st, 16, 517, 0);
        return -1;
    }
    return 0;
}

void voz_MakeKeyInfo3() {}
