// voz_gtrreading.hpp -- what an index's key files tell of the character
// reading it was made with: the reading each key file records (byte 12 of
// its basic information) with the file's identity, and whether any of its
// keys holds a character that only the earlier reading keeps apart.
//
// The index library asks these to check the record of an index's reading
// against its configuration and, for an index made before readings were
// recorded (every key file 0), to tell which of the two unrecorded
// readings it was made with (voz_records.hpp):
//   VOZ_READING_EARLIER_KEPT  every White_Space character beyond ASCII but
//                             U+3000, U+2019, U+201B, U+2010 and U+2011 a
//                             character of its own: its key holds its unit;
//   VOZ_READING_TYPED_FIRST   those characters the blank, the apostrophe
//                             and the hyphen-minus: no key can hold the
//                             units the earlier reading gives them, since
//                             no character has them in this reading.
// Measured on indexes made by the release of each reading: the earlier one
// stores each of these characters (U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+2010, U+2011, U+2019, U+201B) in
// TEXT, HTML (its references too), XML, string attributes and documents of
// single-byte pages (819, 5348: A0, 85, 92) under no normalisation; NFC
// turns U+2000/U+2001 into U+2002/U+2003 first, NFKC leaves of the
// Unicode pages' text U+0085, U+1680, U+2028, U+2029, U+2010 (U+2011
// too), U+2019 and U+201B, and neither touches attributes or single-byte
// pages. The first typed reading stores none of them anywhere.
//
// Where the units stand (UTF-8 indexes, codes 34 and 37, whose key files
// keep 3-byte units):
//   'F' keys  6 bytes, two units of 3: a symbol and its neighbour. Every
//             one of the characters is a symbol of one unit in the earlier
//             reading but U+1680, which is a letter there.
//   'V' keys  words, each unit repacked into 2 bytes (the first byte, then
//             the second's low 6 bits plus 64 x (the mark mod 6)): U+1680
//             in a word. The repacking loses bytes, so only the repacked
//             units of U+0085, U+00A0 and U+1680, whose first bytes (C2 85
//             and C2 A0 rows, the moved E1 9A row) no other character of
//             the first typed reading repacks into, are evidence here.
// A key of the item sub-index whose head is a number's (second byte 31)
// holds bytes of a number, never units: it is passed over. 'D' records
// (field numbers), the header slots and the X-index derived from the key
// file hold nothing more.
#ifndef VOZ_GTRREADING_HPP
#define VOZ_GTRREADING_HPP

#include <cstdint>

#include "files/voz_status.hpp"

// One key file of an index: the text sub-index's main and supp halves,
// then the item sub-index's.
constexpr int VOZ_READING_FILES = 4;

struct VOZKEYREADING {
    uint8_t present;   // 1: the key file is there (or may be)
    uint8_t reading;   // its byte 12: VOZ_READING_*, 0 no record
    uint8_t unread;    // 1: there, but its header could not be read (a
                       // damaged or unreadable file: reading 0 tells
                       // nothing; the engine's calls report the damage)
    int32_t error;     // of an unread file: the errno of the open, look or
                       // read that failed (an I/O error, a permission); 0
                       // for a file that is no regular file, cut short or
                       // of another version, or was read
    // Its identity (the first part's): device, inode, size and
    // modification time in nanoseconds; all 0 when it is not there.
    uint64_t device, inode, size, modified;
    char path[2076];   // the key file, for messages ("" when not there)
};

// The four key files of index `idxname` in `idxdir` in `files`: each
// one's first part opened (without waiting, no link followed at its name)
// and its first 16 bytes read, four system calls; a file whose path and
// identity equal those `files` holds on entry (present and read) costs a
// stat and keeps its reading. A key file that is not there (no such file)
// is not present. One whose open or read fails otherwise (its errno in
// `error`), that is no regular file or whose header is of another version
// is present and `unread` (no failure here: the engine's calls on the
// index report the damage as they always did, a caller's link at a half's
// folder among it). 0. Reads under the caller's lock of the index (a commit must not
// switch the halves meanwhile).
int vozIndexKeyReadings(const char* idxname, const char* idxdir,
                        VOZKEYREADING files[VOZ_READING_FILES], GTRSTATUS* gsp);

// 1 when some key of the index holds the unit of a character that the
// earlier reading reads as a character of its own and the first typed
// reading as the blank, the apostrophe or the hyphen (see above); 0 when
// none does or the index has no key files; -1 when none found holds one
// but a key file could not be read whole (the status holds the first
// failure: its read codes, 3/2751 for a look): the answer is unknown.
// Reads every key record of both halves of both sub-indexes once.
int vozIndexHoldsEarlierUnits(const char* idxname, const char* idxdir,
                              GTRSTATUS* gsp);

// The units a key of index code page `code` (34 or 37) holds for those
// characters in the earlier reading: `fixed` the 3-byte units (22), and
// `repacked` the 2-byte repacked units that only they give (3). Exposed
// for the tests of their soundness.
int vozEarlierUnits(uint8_t code, uint8_t fixed[][3], int fixedRoom,
                    uint8_t repacked[][2], int repackedRoom,
                    int* repackedCount);

#endif  // VOZ_GTRREADING_HPP
