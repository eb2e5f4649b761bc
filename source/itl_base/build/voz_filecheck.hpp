// voz_filecheck.hpp - the quick check of a sub-index's files that a writer
// makes before it starts a cycle on an existing index, and that a search
// makes when the engine found no index: every file the index's key-file
// headers ask for is there and long enough. It reads the header of each
// key file, the headers of the block-store control files and the sizes of
// the files, nothing else, so it catches files removed, emptied or cut
// short, not damage inside them. It writes nothing: no roll-forward, no
// file made, changed or removed (the roll-forward of an interrupted commit
// is the business of the writers and of the commit's own recovery, under
// the exclusive lock).
//
// What a sub-index (letters, prefix) must hold, half by half ("main",
// "supp"), once its half directory exists:
//   - the regular set's key file, at least as long as its header counts
//     (basic information, key records, key-index entries);
//   - its position data: the sequential file, at least as long as the
//     header's key slots reach and not empty while a key of the set has
//     postings (a merge keeps the keys whose documents were all removed,
//     without postings: the header's highest document is then -1, and an
//     emptied, merged index has an empty position file); or,
//     for a block-store set, the three control files, each at least as
//     long as its header counts (the vacated-block list; the unit records
//     and bitmap of the shared slot file's), and the three block files,
//     each holding every block its control counts (block size times
//     count);
//   - the X-index (set 1) when the regular set's header counts variable
//     keys that the key filter left for it, checked the same way and made
//     with the regular set's index options.
// A sub-index without a main half directory holds no index (nothing to
// check) unless its supp half directory exists. A half directory that is
// empty counts as none (the engine makes its own there when it needs
// one); one that is no folder of the engine's, or holds what is not the
// engine's at any depth (a caller's folder or link at the name of a half
// the index does not have yet; a regular file of the engine's name is the
// engine's, whatever its count of names), is
// refused as the engine's removals refuse it, 141/2470 naming the first
// entry in the way: it is no damage. While the commit journal's
// mark "voz.JNL" stands (voz_journal.hpp: a commit is switching the half
// directories, or a kill stopped one that did), a half may stand under
// its old or new name: nothing is judged then, and both calls pass.
//
// Failures: retcode 16 with the damaged file's path in errfname1 and
//   2740 a key file (or its first part) missing,
//   2741 a key file shorter than its basic information, or of another
//        version,
//   2742 a key file shorter than its header counts,
//   2743 position data missing (VOZ_checkPositionsPresent too),
//   2744 position data shorter than the key file's header says, a
//        block-store control file shorter than its header counts, or a
//        block file shorter than its control's blocks,
//   2745 an X-index missing, or made with other index options,
//   2746 a supp half without a main half,
//   2747 (VOZ_checkIndexPresent, VOZ_checkNothingBeside) the index
//        directory or the main half directory missing, with that
//        directory's path;
//   2748 (VOZ_checkDeletedBeside) a deleted-document list missing beside
//        the other sub-index's, with the path of its directory when that
//        is missing too, else of the list;
//   2749 (VOZ_checkSuppBeside) a supp half missing beside the other
//        sub-index's, with the path of its directory, or a supp half
//        without its key file (its first part), with the key file's;
// a file that cannot be opened or looked at for another reason than its
// absence gives retcode 3 with the same errcode, its path and errno (a
// control file that cannot be read, retcode 4 and 2744); a failed header
// read keeps the key file's codes (voz_ReadKeyInfo).
#ifndef VOZ_FILECHECK_HPP
#define VOZ_FILECHECK_HPP

#include <cstdint>

struct GTRSTATUS;

// The return code of damage, and the error codes of the parts found
// missing (see above).
constexpr int32_t VOZ_FC_DAMAGED = 16;
constexpr int32_t VOZ_FC_KEY_MISSING = 2740;
constexpr int32_t VOZ_FC_POS_MISSING = 2743;
constexpr int32_t VOZ_FC_XINDEX = 2745;
constexpr int32_t VOZ_FC_NO_INDEX = 2747;
constexpr int32_t VOZ_FC_NO_DELETED = 2748;
constexpr int32_t VOZ_FC_NO_SUPP = 2749;

// Checks sub-index `prefix`/`letters` of idxdir/idxname. An index
// directory given with an alternate directory (a TAB in `idxdir`) is not
// checked. 0 or -1.
int VOZ_checkIndexFiles(const char* idxname, const char* idxdir,
                        const char* letters, const char* prefix,
                        GTRSTATUS* gsp);

// Checks that sub-index `prefix`/`letters` of idxdir/idxname holds an
// index, for a caller whose own records say it must (an index library's
// document maps that have handed out numbers): its index directory, its
// main half directory and the first part of that half's key file are
// there. The first missing of them is damage (2747 naming the directory,
// 2740 the key file). Costs two stat calls when the key file is there.
// Alternate directories and a standing mark as above. 0 or -1.
int VOZ_checkIndexPresent(const char* idxname, const char* idxdir,
                          const char* letters, const char* prefix,
                          GTRSTATUS* gsp);

// Checks that sub-index `prefix`/`letters` of idxdir/idxname has the
// deleted-document list of its main set when sub-index
// `withPrefix`/`withLetters` has one, for an index whose two sub-indexes
// are built together (an index library's text and items): a removal goes
// into both lists and a replacement into the first one's at least, and a
// merge drops both, so the second's list without the first's is a list
// removed (2748: its directory when missing, else the list's first part).
// One stat call when the second has no list. Alternate directories and a
// standing mark as above. 0 or -1.
int VOZ_checkDeletedBeside(const char* idxname, const char* idxdir,
                           const char* letters, const char* prefix,
                           const char* withLetters, const char* withPrefix,
                           GTRSTATUS* gsp);

// Checks that sub-index `prefix`/`letters` of idxdir/idxname has a supp
// half when sub-index `withPrefix`/`withLetters` has one, for an index
// whose two sub-indexes are built together (an index library's text and
// items: every update that adds a document makes or extends the supp half
// of both, and a merge folds both into their main halves), and that a supp
// half that stands holds its key file. The other's supp half without this
// one's is a half lost (2749 naming its directory); a half without its
// key file's first part is 2749 naming the key file (2740 and 2747 stay
// the main half's, which a caller may take for an index never built). A
// folder at a half's name is judged as VOZ_checkIndexFiles judges it:
// empty, none; holding what is not the engine's, 141/2470 (no damage).
// One stat call when this one's half is there; else a look at its folder
// and the same at the other's. Alternate directories and a standing mark
// as above. 0 or -1.
int VOZ_checkSuppBeside(const char* idxname, const char* idxdir,
                        const char* letters, const char* prefix,
                        const char* withLetters, const char* withPrefix,
                        GTRSTATUS* gsp);

// Checks that each half of sub-index `prefix`/`letters` of idxdir/idxname
// whose regular key file is there has its X-index key file when the
// regular set's header counts variable keys that the key filter left for
// it, for a count that reads neither: 2745 naming the X-index key file,
// with ENOENT as the errno, which tells it from an X-index of other
// options (the regular key file's header failing as VOZ_checkIndexFiles
// has it). What stands at the X-index key file's name, or a part's, and
// is not the engine's (a folder, a link) is 141/2470 naming it, as
// voz_CheckOwnTree refuses it: no damage. One stat call a half when the X-index key file is there; else
// a look at the regular key file and a read of its header. Alternate
// directories and a standing mark as above. 0 or -1.
int VOZ_checkXindexPresent(const char* idxname, const char* idxdir,
                           const char* letters, const char* prefix,
                           GTRSTATUS* gsp);

// Checks that each set of sub-index `prefix`/`letters` of idxdir/idxname
// whose key file is there (the regular set and the X-index of each half)
// has its position data, for a count that reads neither: the sequential
// file, or for a block-store set its three control files and the three
// block files they count in. A set without its key file is the other
// checks' to judge. 2743 naming the first file missing (errno ENOENT);
// an entry that is not the engine's at a file's name or a part's (a
// folder, a link), 141/2470 naming it, as voz_CheckOwnTree refuses it (no
// damage); a look that fails otherwise, 3 with its errno. One look a set whose
// sequential position file is there; else one at its key file, and at
// each control and block file of a block-store set; the key file's header
// is read only when neither the sequential file nor the first control
// file is there. Alternate directories and a standing mark as above. 0 or
// -1.
int VOZ_checkPositionsPresent(const char* idxname, const char* idxdir,
                              const char* letters, const char* prefix,
                              GTRSTATUS* gsp);

// For sub-index `prefix`/`letters` of idxdir/idxname without its main
// half (VOZ_checkIndexPresent found its directory or key file missing),
// in an index whose two sub-indexes are built together: checks that
// nothing of an index stands beside it, its own supp half, sub-index
// `withPrefix`/`withLetters`'s halves, or the lists of removed documents
// of either. Every update that gives the engine a document makes the main
// halves of both (the first one) or the supp halves (later ones), and a
// merge or a clear leaves no supp half and no list without the main
// halves: any of them beside a missing main half is that half lost, 2747
// naming its directory (2740 naming its key file when the directory
// stands), errno ENOENT. A folder at a half's name is judged as
// VOZ_checkIndexFiles judges it: empty, none; holding what is not the
// engine's, 141/2470 (no damage). Up to seven stat calls and three looks
// at a folder when nothing stands. Alternate directories and a standing
// mark as above. 0 or -1.
int VOZ_checkNothingBeside(const char* idxname, const char* idxdir,
                           const char* letters, const char* prefix,
                           const char* withLetters, const char* withPrefix,
                           GTRSTATUS* gsp);

#endif  // VOZ_FILECHECK_HPP
