// voz_gtradmin.hpp - the engine calls that act on a whole index: delete it
// (VOZ_deleteIndex), rename, copy or move it (VOZ_moveIndex), verify
// one of its sub-indexes (GTRverifyIndex), and check that its files are
// all there (vozCheckIndexFiles, vozCheckIndexPresent).  Each works sub-index by
// sub-index through the builder (build/voz_idxadmin.hpp,
// build/voz_verify.hpp), treats a missing sub-index as nothing to do, and
// reports in processed_index which sub-indexes it touched: 0x80 text
// ("Full", "KPLQ"), 0x40 item ("Item", "MRNS").
//
// Conventions: every call clears the caller's status on entry and fills it
// at the first failing step; a failure of the builder or the storage keeps
// their retcode, errcode, file names and errno.  While the marker file
// "GTRbtrc" exists each call appends its binary-trace record and an end
// record (calls/voz_btrace.hpp).
#ifndef VOZ_GTRADMIN_HPP
#define VOZ_GTRADMIN_HPP

#include <cstdint>

struct GTRSTATUS;

// Document information returned by GTRverifyIndex (56 bytes, cleared by
// the call): the live-document figures of the checked sub-index.
//   off size  field
//     0    4  lowest live document of main (-1: none)
//     4    4  highest live document of main (-1: none)
//     8    4  live documents of main
//    12    4  lowest live document of supp (-1: none)
//    16    4  highest live document of supp (-1: none)
//    20    4  live documents of supp
//    24   32  zero
struct GTRVERIFYINFO {
    int32_t mainLowest;
    int32_t mainHighest;
    int32_t mainCount;
    int32_t suppLowest;
    int32_t suppHighest;
    int32_t suppCount;
    uint8_t reserved[32];
};
static_assert(sizeof(GTRVERIFYINFO) == 56, "GTRVERIFYINFO layout");

// Deletes sub-indexes of idxdir/idxname: func bit 0 text, bit 1 item.
// Null names 2/2671; lengths together over 2046 35/2672; func without bit
// 0 or 1 or with another bit 2/2673.  A missing sub-index is skipped.
void VOZ_deleteIndex(int8_t func, const char* idxname, const char* idxdir,
                     GTRSTATUS* gsp);

// function 'R': renames the index to `targetname` in the same directory;
// 'C': copies it under its name into directory `targetname`; 'M': moves it
// there, as a copy followed by the deletion of the source.  A rename that
// fails with retcode 9 (another file system) turns into the same.  A copy
// is durable when the call returns 0 (every file and folder of its root
// fsynced, deepest first, then `targetname`; a failing fsync 5/2681, a
// failing look at or listing of the copy 3/2683), and a source goes only
// after that.  Null names 2/2674; lengths 35/2675; other functions
// 2/2676; neither sub-index: 20.
void VOZ_moveIndex(char function, const char* idxname, const char* idxdir,
                   const char* targetname, GTRSTATUS* gsp);

// Verifies the text sub-index (option bit 0x40) or the item sub-index
// (clear), printing progress unless bit 0x08 is set; `outfn` (may be null)
// receives the live document numbers, main then supp, 4 bytes host order.
// `docip` may be null.  processed_index names the sub-index checked, also
// after a failure, and docip receives the figures reached.  Besides the
// inconsistencies of build/voz_verify.hpp (16, 18, 23, ...), the slots of
// a block-store half that a merge of an earlier release damaged: a list
// on a slot the control marks free 158 (the next merge takes it back),
// two lists on one slot or one written over 159 (the index cannot be
// merged); errfname1 the slot control file, errfname2 the lists.
void GTRverifyIndex(const char* idxname, const char* idxdir,
                    const char* outfn, int8_t option, GTRVERIFYINFO* docip,
                    GTRSTATUS* gsp);

// Asks the index `idxdir`/`idxname` what VOZ_moveIndex('R') asks of it
// before it moves anything (build/voz_idxadmin.hpp, VOZ_renameIndexReady):
// a commit it decided is finished, and its sub-indexes are found. A
// damaged or unreadable journal or key file fails here, as the rename
// would, with nothing moved. Null names 2/2682; too long 35/2684.
void vozCheckIndexRenamable(const char* idxname, const char* idxdir,
                            GTRSTATUS* gsp);

// Checks that the files of both sub-indexes are there and as long as their
// key-file headers say (build/voz_filecheck.hpp: headers and sizes only;
// nothing is written): before a cycle writes to the index, and when a
// search found no index. An index without files passes. Damage is retcode
// 16 with the file's path in errfname1; processed_index names the
// sub-index that failed. Null names 2/2677; lengths together over 2046
// 35/2678.
void vozCheckIndexFiles(const char* idxname, const char* idxdir,
                        GTRSTATUS* gsp);

// Checks that the text and the item sub-index each hold an index
// (build/voz_filecheck.hpp, VOZ_checkIndexPresent), for a caller whose own
// records say that the index holds documents and that builds both
// sub-indexes in every update (an index library's pair of creation
// handles), and that the text sub-index has its deleted-document list
// when the item sub-index has one (VOZ_checkDeletedBeside), that the text
// sub-index's halves have their X-index key files where their headers ask
// for one (VOZ_checkXindexPresent), and that each sub-index has its supp
// half, with its key file, when the other has one (VOZ_checkSuppBeside).
// The first that is missing, text first, is damage (retcode 16, the path
// in errfname1, processed_index 0x80 for the text, 0x40 for the item
// sub-index): a missing index directory, main half directory or key file
// (2747, 2740), a missing list (2748, text), a missing X-index key file
// (2745, errno ENOENT), a missing supp half or its key file (2749), and
// each set's position data beside its key file
// (VOZ_checkPositionsPresent: 2743, errno ENOENT). A look at a file is two
// stat calls (its first part and the next). Twenty looks at files, and
// six at the commit journal's mark, when both sub-indexes have both
// halves, each half an X-index, and both lists of removed documents stand
// (the position files take eight and two marks, the item sub-index's
// X-index key files two and a mark, the lists four); without supp halves,
// a look at each one's folder (twice: each beside the other). Null names
// 2/2679; lengths together over 2046 35/2680.
void vozCheckIndexPresent(const char* idxname, const char* idxdir,
                          GTRSTATUS* gsp);

// For an index whose text sub-index vozCheckIndexPresent found missing
// (its directory or its main half's key file): checks that nothing of an
// index stands beside it, the text sub-index's supp half, the item
// sub-index's halves or the lists of removed documents of either
// (build/voz_filecheck.hpp, VOZ_checkNothingBeside). Any of them is the
// text index lost: damage, retcode 16 naming the text main half's
// directory (2747) or key file (2740), processed_index 0x80. Null names
// 2/2733; lengths together over 2046 35/2734.
void vozCheckNothingBeside(const char* idxname, const char* idxdir,
                           GTRSTATUS* gsp);

#endif  // VOZ_GTRADMIN_HPP
