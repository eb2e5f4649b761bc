/* voz_cnet.h -- the thesaurus dictionary engine's public records and calls
 * (libvqxthes, prefix vozCNET).
 *
 * Conventions of every vozCNET call:
 *  1. The caller owns every record it passes; the engine keeps no pointer
 *     into one after the call returns.
 *  2. Each call fills the caller's CNETSTATUS (last argument), clearing it
 *     on entry: retcode 0 is success, 501..567 a dictionary error, 10000 +
 *     an engine retcode an engine failure (with the errno of the system
 *     call that failed, when one did, in sysErrno). Nothing is thrown.
 *  3. A null CNETEXEC means "show everything": progress and time-stamped
 *     steps on standard output, warnings on standard error, no replacing.
 *  4. Reserved fields and reserved runs must be zero.
 *  5. Locking. A dictionary in one directory is locked between processes
 *     (and between calls of one process) through two lock files beside it,
 *     made when missing and never removed: "<name>.lk1", the access lock,
 *     which readers (lookup, expansion, verify, dump) share and which a
 *     compile's commit and a clear hold alone, and "<name>.lk2", which a
 *     compile holds for its whole run and a clear for its own. A call that
 *     finds a lock it needs held answers 531 at once; only a compile's
 *     commit waits for the readers (15 s), and a clear (3 s), before 531.
 *     531 means held, and nothing else: a lock file the call may not make,
 *     open or lock for another reason (another user's made under umask
 *     022, a read-only file system, an I/O error) is answered at once, 530
 *     (510 when it could not be made) with the file as fname1 and, as
 *     fname2, what failed, the owner and mode of the file or of its
 *     folder, and what to do; vozCNETgetMessage shows both. Another kind
 *     of entry at a lock file's name (a link, never followed; a FIFO,
 *     never waited on; a folder) is 530 naming it, and stays.
 *     A writer (a compile, a clear, and the finishing of a commit cut
 *     short, which any call runs when it finds one) that the system would
 *     stop half way is refused with 530 before it changes anything, its
 *     locks held: a folder of the dictionary or of its word index it may
 *     not write in, another user's file it replaces in a folder with the
 *     sticky bit, an access lock it may not open for writing. fname1 is
 *     that folder or file, fname2 its owner and mode, this process's user
 *     and what to do; every other call goes on. A group that shares a
 *     dictionary keeps it in a setgid folder without the sticky bit
 *     (2770) and compiles it with umask 002.
 *     A third file, "<name>.lk3", marks the dictionary complete: a set of
 *     files without it (a clear cut short, a copy made without the lock
 *     files) is no dictionary for any call, readers answer 543 and a
 *     compile without CNET_EXEC_REPLACE compiles over it.
 *     A dictionary given by two directories has no lock files and is never
 *     locked: a reader that runs beside a compile's commit or a clear is
 *     not kept out and may fail (541, 519, 543 and the like), and a clear
 *     beside a compile removes what the compile has written so far. Its
 *     callers keep such calls apart themselves.
 *
 * Character reading: a dictionary keeps the reading of characters it was
 * compiled with (which characters of its words are blanks, and which
 * typographic apostrophes and hyphens stand for the ASCII ones); every
 * lookup, expansion and dump reads the terms and conditions it is given as
 * the dictionary's own words were read, whatever release reads it. A
 * UTF-8 dictionary is read so, by the release that compiled it:
 *  - compiled now, or by any release that recorded the reading in its
 *    files: a term typed with U+2018, U+2019 or U+201B is read with the
 *    ASCII apostrophe, one with U+2010 or U+2011 with the hyphen-minus and
 *    one with a no-break or another Unicode space with the space (`don't`
 *    finds the word written `don` U+2019 `t`);
 *  - compiled by the release before those, which recorded nothing: the
 *    same, but U+2018 is a character of its own (`'90s` does not find the
 *    word written U+2018 `90s`);
 *  - compiled by a release before that one, which recorded nothing
 *    either: every such character but the ideographic space U+3000 is a
 *    character of its own (a term typed with U+2019 finds the words
 *    written with U+2019, not those with the ASCII apostrophe).
 * The library tells the last two apart by the dictionary's words: one
 * that holds such a character (U+2019, U+201B, U+2010, U+2011, a
 * White_Space character beyond ASCII but U+3000) was compiled by the
 * earliest; one that holds none is read in the reading of the release
 * after it, in which it answers alike for every word it holds (a term
 * typed with such a character then finds the word written with the ASCII
 * one). It reads the words once per process and dictionary, at the first
 * lookup, expansion or dump that needs the reading (a few bytes a word:
 * under 1 ms for 21,000 words), and writes nothing. A dictionary of
 * another code page reads alike in every reading. A dictionary moves to
 * the newest reading only by being compiled again (from its definition,
 * or from its dump, with CNET_EXEC_REPLACE). A dictionary whose files
 * record a reading this release does not know (made by a later release)
 * is refused with 542, one recording a reading no release writes in a
 * dictionary with 541, by every call that reads it; the message names the
 * file and what to do, and the dictionary is left as it is.
 *
 * The records hold native integers (the dictionary files themselves are
 * big-endian; the engine converts). Records with pointers take the natural
 * layout of the platform. This header compiles as C and as C++. */
#ifndef VOZ_CNET_H
#define VOZ_CNET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Width of each file-name text of CNETSTATUS, terminator included. */
#define VOZ_CNET_NAME_LEN 512

/* Size of the buffer vozCNETgetMessage needs: the longest message it can
 * write (two names of 511 bytes, the largest numbers, engine messages
 * included) with its terminator. Nothing longer is ever written. */
#define VOZ_CNET_MESSAGE_MAX 1280

/* Status record, filled by every dictionary call. */
typedef struct CNETSTATUS {
    uint32_t retcode;  /* 0 success; 501..567; 10000 + engine retcode */
    uint32_t errcode;  /* failing site; reason 1..10 for 567;
                          10000 + engine errcode for engine failures */
    uint32_t line;     /* definition-file line of a retcode 567 */
    char fname1[VOZ_CNET_NAME_LEN]; /* file concerned (rename: source) */
    char fname2[VOZ_CNET_NAME_LEN]; /* second file (rename: target) */
    uint32_t resultsCut; /* results left out at a limit */
    int32_t sysErrno;    /* an engine failure's errno (its message shows
                            it), 0 when it had none */
    uint8_t reserved[44];
} CNETSTATUS;

/* Execution options of long operations. */
#define CNET_EXEC_REPLACE  0x1 /* compile/dump may replace existing output */
#define CNET_EXEC_PROGRESS 0x2 /* progress and time-stamped steps, stdout */
#define CNET_EXEC_WARNINGS 0x4 /* warnings on standard error */
typedef struct CNETEXEC {
    uint16_t flags;        /* CNET_EXEC_* bits; others must be 0 */
    uint8_t reserved[14];  /* zero */
    const char* program;   /* written before warnings when non-empty */
} CNETEXEC;

/* Relation code: category (1 higher than, 2 lower than, 3 associative,
 * 255 any/member) and id (1 standard or synonym, 2 related, 128..255
 * user-defined relation id - 127). */
typedef struct CNETREL {
    uint8_t category;
    uint8_t id;
} CNETREL;

/* Definition source or target (a definition file). */
#define CNET_DEFINE_KIND_FILE 2
typedef struct CNETDEFINE {
    uint8_t kind;           /* 2 = a file named by fileName */
    uint8_t format;         /* 0, the only format */
    uint8_t reserved1[14];  /* zero */
    uint8_t unused[8];      /* not read */
    uint8_t reserved2[4];   /* zero */
    const char* fileName;   /* zero-terminated, at most 2047 bytes */
    uint8_t reserved3[16];  /* zero */
} CNETDEFINE;

/* Dictionary attributes of a compilation. */
typedef struct CNETATTRI {
    uint8_t codepage;       /* engine code-page code 1..36 of the words */
    uint8_t reserved[15];   /* zero */
} CNETATTRI;

/* Base term of a lookup or dump. */
typedef struct CNETBASE {
    uint8_t term[64];       /* in the dictionary's code page */
    uint16_t length;        /* 1..64 */
    uint16_t precision;     /* must be 100 */
    uint8_t singleMask;     /* single-character mask character */
    uint8_t multiMask;      /* multiple-character mask character */
    uint8_t reserved[10];   /* zero */
} CNETBASE;

/* Relation kinds of user relations and result records. */
#define CNET_KIND_SYNONYM    1
#define CNET_KIND_RELATED    2
#define CNET_KIND_HIGHER     3
#define CNET_KIND_LOWER      4
#define CNET_KIND_USER_ASSOC 5
#define CNET_KIND_USER_HIGHER 6
#define CNET_KIND_USER_LOWER 7

/* One user relation of a request (16 bytes). */
typedef struct CNETUSERREL {
    uint32_t kind;          /* 5, 6 or 7 */
    uint32_t number;        /* 1..128 */
    uint8_t reserved[8];
} CNETUSERREL;

/* Lookup request. */
#define CNET_TYPE_SYNONYM 0x80
#define CNET_TYPE_RELATED 0x40
#define CNET_TYPE_HIGHER  0x20
#define CNET_TYPE_LOWER   0x10
typedef struct CNETPATH {
    uint8_t types;          /* CNET_TYPE_* bits */
    uint8_t userKinds;      /* 0x40 assoc, 0x20 higher, 0x10 lower: all ids */
    uint8_t reserved1[14];  /* zero */
    uint32_t userCount;     /* entries of userRels */
    CNETUSERREL* userRels;
    uint32_t termLimit;     /* most result records */
    uint32_t depthLimit;    /* deepest level followed */
    uint8_t minStrength;    /* weaker relations are not followed */
    uint8_t reserved2[15];  /* zero */
} CNETPATH;

/* Result record of a lookup (256 bytes). */
typedef struct CNETRESULT {
    uint8_t term[192];      /* display form, not terminated */
    uint16_t length;        /* bytes of term */
    uint8_t reserved1[2];
    uint32_t depth;         /* 0 base entries, 1 direct relations, ... */
    uint8_t strength;       /* of the relation that reached the term */
    uint8_t reserved2[3];
    uint32_t relKind;       /* CNET_KIND_* */
    uint32_t relNumber;     /* user number for kinds 5..7 */
    uint8_t reserved3[8];
    uint32_t parent;        /* index of the record it came from; -1 none */
    uint8_t reserved4[32];
} CNETRESULT;

/* Output of a lookup: the caller's array of result records, with room for
 * the request's term limit, and the number of records filled. */
typedef struct CNETOUTPUT {
    uint32_t count;         /* out: records filled */
    uint8_t reserved[12];
    CNETRESULT* results;    /* termLimit records */
} CNETOUTPUT;

/* Compiles the definition `def` into dictionary `name` of the directory
 * specification `dirspec` (one directory, or two joined by a TAB), with the
 * words' engine code page of `attri`. Without CNET_EXEC_REPLACE an existing
 * dictionary is left alone (544); in one directory a set without its
 * completion mark "<name>.lk3" is none (convention 5), so a set copied there
 * without its lock files is compiled over, replaced, even without
 * CNET_EXEC_REPLACE. `reserved` must be NULL. A crash at any moment leaves
 * the old dictionary or the new one, whole. */
void vozCNETregist(const char* dirspec, const char* name, const CNETDEFINE* def,
                   const CNETATTRI* attri, const CNETEXEC* opts, void* reserved,
                   CNETSTATUS* status);

/* Removes the dictionary, its word index and its work files, and what
 * compiles killed before their end left (their new set, temporary files
 * and word-index builds "<stem>!xyz" with their lock files "<stem>!xyz.lck";
 * a build whose lock a live compile holds stays: over two directories a
 * clear may run beside a compile). A dictionary that is absent (or partly
 * removed) is no error. Its completion mark goes first, on the disk before
 * the rest: from then on every call finds no dictionary (543; a compile
 * without replacing compiles), whatever a crash or a power cut leaves of
 * the rest. 0 only once every removal is on the disk: a removal that fails
 * is 515 naming the file (the word index's, 10000 + the engine's retcode),
 * a look that fails 510 naming it, a failed sync of a folder 512 naming it;
 * an entry in a build that is not the engine's stays, 515 naming it and
 * the build. */
void vozCNETclear(const char* dirspec, const char* name, CNETSTATUS* status);

/* Finds the terms related to `base` (NULL: lists the top terms) as the
 * request `path` selects, into `output`. *referHandle (in/out, NULL at
 * first) keeps the word-index search between calls; vozCNETrefer_Release
 * frees it. `reserved` must be NULL. A lookup cut at the term limit
 * succeeds with status->resultsCut the number of terms left out. */
void vozCNETrefer(void** referHandle, const CNETEXEC* opts, const char* name,
                  const char* dirspec, const CNETBASE* base, const CNETPATH* path,
                  void* reserved, CNETOUTPUT* output, CNETSTATUS* status);
void vozCNETrefer_Release(void** referHandle, CNETSTATUS* status);

/* Query expansion: every plain search word of an engine search condition
 * (struct GTRSEARCH_COND of the engine's search calls) is looked up in the
 * dictionary, its related terms are added as further search words and the
 * order string ORs each word with its terms. */
struct GTRSEARCH_COND;

/* Options of an expansion. */
typedef struct CNETEXPAND {
    uint8_t version;        /* must be 1 */
    uint8_t reserved[31];   /* zero */
} CNETEXPAND;

/* Expands `cond` with the relations `path` selects (its term limit, 1..64,
 * is the most terms added per word) into *newCond, which points into the
 * expand handle *expandHandle (in/out, NULL at first; made on first use,
 * cleared by later calls) until the next call or the release. `reserved`
 * must be NULL. status->resultsCut sums the terms left out over the
 * words. */
void vozCNETexpandSearchCond(void** expandHandle, const char* dirspec,
                             const char* name, const struct GTRSEARCH_COND* cond,
                             const CNETPATH* path, const CNETEXPAND* options,
                             void* reserved, struct GTRSEARCH_COND* newCond,
                             CNETSTATUS* status);
/* Frees the expand handle and everything it holds; *expandHandle becomes
 * NULL. */
void vozCNETexpandSearchCond_Release(void** expandHandle, CNETSTATUS* status);

/* Checks the live dictionary's files against each other and its head
 * (541 for any damage), then its word index through the engine (10000 +
 * the engine's retcode). Both reserved pointers must be NULL. */
void vozCNETverify(const char* dirspec, const char* name, const CNETEXEC* opts,
                   void* reserved1, void* reserved2, CNETSTATUS* status);

/* Writes the dictionary (base NULL, of length 0 or starting with a zero
 * byte), or the groups of the words matching `base`, as a definition file
 * named by `out` that the compiler reads back. Without CNET_EXEC_REPLACE an
 * existing output gives 540; with it, a failed dump leaves the old output
 * as it was. `reserved` must be NULL. */
void vozCNETdump(const char* dirspec, const char* name, const CNETBASE* base,
                 const CNETDEFINE* out, const CNETEXEC* opts, void* reserved,
                 CNETSTATUS* status);

/* Writes the one-line English text of *status for the engine code-page
 * code `codepage` (1..37) into `msg` (VOZ_CNET_MESSAGE_MAX bytes, NUL
 * terminated) and returns its length. A code outside 1..37 gives
 * "Codepage parameter cannot be interpreted."; retcode 0 the empty text.
 * REQUIRES: status and msg not NULL. */
int32_t vozCNETgetMessage(uint8_t codepage, const CNETSTATUS* status,
                          char* msg);

#ifdef __cplusplus
}
#endif

#endif /* VOZ_CNET_H */
