// voz_filecheck.hpp - the quick check of a sub-index's files that a writer
// makes before it starts a cycle on an existing index: every file the
// index's key-file headers ask for is there and long enough. It reads the
// header of each key file and the sizes of the files, nothing else, so it
// catches files removed, emptied or cut short, not damage inside them.
//
// What a sub-index (letters, prefix) must hold, half by half ("main",
// "supp"), once its half directory exists:
//   - the regular set's key file, at least as long as its header counts
//     (basic information, key records, key-index entries);
//   - its position data: the sequential file, at least as long as the
//     header's key slots reach and not empty while the set holds keys; or,
//     for a block-store set, the three block files and their control files;
//   - the X-index (set 1) when the regular set's header counts variable
//     keys that the key filter left for it, checked the same way and made
//     with the regular set's index options.
// A sub-index without a main half directory holds no index (nothing to
// check) unless its supp half directory exists.
//
// Failures: retcode 16 with the damaged file's path in errfname1 and
//   2740 a key file (or its first part) missing,
//   2741 a key file shorter than its basic information, or of another
//        version,
//   2742 a key file shorter than its header counts,
//   2743 position data missing,
//   2744 position data shorter than the key file's header says,
//   2745 an X-index missing, or made with other index options,
//   2746 a supp half without a main half;
// a file that cannot be opened or looked at for another reason than its
// absence gives retcode 3 with the same errcode, its path and errno; a
// failed header read keeps the key file's codes (voz_ReadKeyInfo).
#ifndef VOZ_FILECHECK_HPP
#define VOZ_FILECHECK_HPP

struct GTRSTATUS;

// Checks sub-index `prefix`/`letters` of idxdir/idxname after finishing a
// commit that a crash left with its mark (voz_journal.hpp). An index
// directory given with an alternate directory (a TAB in `idxdir`) is not
// checked. 0 or -1.
int VOZ_checkIndexFiles(const char* idxname, const char* idxdir,
                        const char* letters, const char* prefix,
                        GTRSTATUS* gsp);

#endif  // VOZ_FILECHECK_HPP
