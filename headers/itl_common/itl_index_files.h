/* itl_index_files.h: the files an index keeps in its directory, by the
 * suffix each has after the index's name.
 *
 * An index "<name>" in directory D is the folder D/<name> (the engine's
 * files) and the files D/<name><suffix> for exactly the suffixes below;
 * nothing else that begins with the name is the index's. Its working
 * folder (ITL_INDEX_WORK_FOLDER_PREFIX) lies where
 * itlIndexSetWorkingDirectory puts it. The library's administration takes
 * these files as the index's own (a rename moves them, a copy copies the
 * live ones, a destroy removes them, and so does a create that takes the
 * name from what a killed operation left), and a caller that judges a
 * folder as an index's (the example simpleindex) takes them from here:
 *
 *   static ItlTyIndexFileSuffix const kSuffixes[] = {ITL_INDEX_FILE_SUFFIXES};
 *
 * The index writes regular files only: an entry of such a name of another
 * kind (a symbolic link, a FIFO, a socket, a device, a folder) is not the
 * index's, and what would read, move or remove it refuses with reason 101
 * naming it and changes nothing. A regular file of such a name is the
 * index's whatever its count of names: another name of it (a backup made
 * with hard links, "cp -al") keeps its bytes, since the index writes every
 * file it replaces anew and gives a file it changes in place a name of its
 * own first. A lock file is never written, so a snapshot that shares one
 * by its inode shares the lock itself: the commit lock, which stays as
 * long as the index, makes a commit of either wait for the searches and
 * copies of both that run when it comes; the writer lock, there only
 * while a writer holds it, is shared only by a snapshot taken meanwhile,
 * whose writers that writer keeps out until it lets go (a fresh
 * snapshot's lock files removed before its first use, "rm -f" since the
 * writer lock's may be missing, give it locks of its own). A copy made by
 * other means than itlIndexCopy is an index only when no commit installed
 * while it was taken (itl_api.h point 6, Backups).
 *
 * The writer lock D/<name>.lck (ITL_INDEX_LOCK_SUFFIX) is the index's too,
 * but no operation copies or removes it: the handle that holds it removes
 * it when it lets go, and the next writer takes over one a killed writer
 * left. The commit lock D/<name>.cml (ITL_INDEX_COMMIT_LOCK_SUFFIX, in the
 * list below) is an empty file that commits lock exclusively and readers
 * shared (a lock of a regular file holds on NFS too, a folder's does
 * not); it stays as long as the index, and no operation copies or moves
 * it: a destroy, and a rename or move for the name it leaves, removes it
 * at its end, while holding it; one a killed operation left is taken over
 * by the next lock. Compiles as C.
 */
#ifndef ITL_INDEX_FILES_H
#define ITL_INDEX_FILES_H

/* One entry of the lists below: a suffix, '.' first, as a C string. */
typedef char const* ItlTyIndexFileSuffix;

/* Each file by the suffix its writer gives it; the lists below are built
 * from these, and every writer names its files by them, so that what the
 * writers write and what the administration and the examples take as the
 * index's are one list. Written to disk: never change one.
 *
 * The files of a committed state. */
#define ITL_INDEX_CONFIG_SUFFIX ".ini"          /* the configuration */
#define ITL_INDEX_STOP_WORDS_SUFFIX ".stw"      /* the stop words */
#define ITL_INDEX_MODELS_SUFFIX ".mox"          /* the document models */
#define ITL_INDEX_MODEL_DIRECTORY_SUFFIX ".mdx" /* and their directory */
#define ITL_INDEX_FIELD_MAP_SUFFIX ".tf"        /* field-name map */
#define ITL_INDEX_NUMBER_MAP_SUFFIX ".an"       /* NUMBER, DATE attributes */
#define ITL_INDEX_STRING_MAP_SUFFIX ".as"       /* STRING attributes */
#define ITL_INDEX_DID_SUFFIX ".did" /* document number to name: data */
#define ITL_INDEX_DII_SUFFIX ".dii" /* and its index */
#define ITL_INDEX_DED_SUFFIX ".ded" /* document name to number: data */
#define ITL_INDEX_DEI_SUFFIX ".dei" /* and its index */
#define ITL_INDEX_DEL_SUFFIX ".del" /* the deleted documents */

/* The files of work in progress. A file written whole under a temporary
 * name, then renamed over its live name: */
#define ITL_INDEX_CONFIG_TEMP_SUFFIX ITL_INDEX_CONFIG_SUFFIX ".tmp"
#define ITL_INDEX_MODEL_DIRECTORY_TEMP_SUFFIX \
  ITL_INDEX_MODEL_DIRECTORY_SUFFIX "$"
/* A name map's copy beside its file, which a commit of an earlier build
 * wrote across file systems (a leftover, removed as the index's): */
#define ITL_INDEX_FIELD_MAP_COPY_SUFFIX ITL_INDEX_FIELD_MAP_SUFFIX "~"
#define ITL_INDEX_NUMBER_MAP_COPY_SUFFIX ITL_INDEX_NUMBER_MAP_SUFFIX "~"
#define ITL_INDEX_STRING_MAP_COPY_SUFFIX ITL_INDEX_STRING_MAP_SUFFIX "~"
/* The model file's copy while a model file of more than one name (a
 * snapshot made with "cp -al") is given a name of its own before a model
 * is appended to it (renamed over it). One a kill or power cut leaves is
 * dead work: the next writer of the index removes it as it starts (it
 * holds the writer lock, so no such copy is being made), and so does a
 * rename before it begins; a destroy removes it with the rest, a move
 * with its source (it copies live files alone). One that the process may
 * not remove (another user's, in a directory with the sticky bit) is
 * passed over by all of them and stays where it is. A reader never
 * removes it. */
#define ITL_INDEX_MODELS_OWN_SUFFIX ITL_INDEX_MODELS_SUFFIX ".~own"
/* Every copy a file's split makes beside the folder (the engine's own, of
 * its parts and data files, lie in its folder: "<file>.~own"). */
#define ITL_INDEX_OWN_COPY_SUFFIXES ITL_INDEX_MODELS_OWN_SUFFIX
/* The prepared files of a commit, renamed over the live ones by its mark
 * (".#in" the configuration a document-map migration prepares): */
#define ITL_INDEX_CONFIG_PREPARED_SUFFIX ".#in"
#define ITL_INDEX_FIELD_MAP_PREPARED_SUFFIX ".#tf"
#define ITL_INDEX_NUMBER_MAP_PREPARED_SUFFIX ".#an"
#define ITL_INDEX_STRING_MAP_PREPARED_SUFFIX ".#as"
#define ITL_INDEX_DID_PREPARED_SUFFIX ".#id"
#define ITL_INDEX_DII_PREPARED_SUFFIX ".#ii"
#define ITL_INDEX_DED_PREPARED_SUFFIX ".#ed"
#define ITL_INDEX_DEI_PREPARED_SUFFIX ".#ei"
#define ITL_INDEX_DEL_PREPARED_SUFFIX ".#el"
/* The document-name files an older document-map commit set aside: */
#define ITL_INDEX_DID_ASIDE_SUFFIX ".!id"
#define ITL_INDEX_DII_ASIDE_SUFFIX ".!ii"
#define ITL_INDEX_DED_ASIDE_SUFFIX ".!ed"
#define ITL_INDEX_DEI_ASIDE_SUFFIX ".!ei"
#define ITL_INDEX_DEL_ASIDE_SUFFIX ".!el"
/* The marks of a document-map commit, an administration and a commit of
 * the whole index, each with the temporary name it is written under: */
#define ITL_INDEX_DOCMAP_MARK_SUFFIX ".#dm"
#define ITL_INDEX_DOCMAP_MARK_TEMP_SUFFIX ITL_INDEX_DOCMAP_MARK_SUFFIX "~"
#define ITL_INDEX_ADMIN_MARK_SUFFIX ".#ad"
#define ITL_INDEX_ADMIN_MARK_TEMP_SUFFIX ITL_INDEX_ADMIN_MARK_SUFFIX "~"
#define ITL_INDEX_COMMIT_MARK_SUFFIX ".cmt"
#define ITL_INDEX_COMMIT_MARK_TEMP_SUFFIX ITL_INDEX_COMMIT_MARK_SUFFIX "~"

/* The files of a committed state: the configuration, the stop words, the
 * document models and their directory, the field and attribute name maps,
 * the document-name maps and the deleted documents. */
#define ITL_INDEX_LIVE_FILE_SUFFIXES                                      \
  ITL_INDEX_CONFIG_SUFFIX, ITL_INDEX_STOP_WORDS_SUFFIX,                   \
      ITL_INDEX_MODELS_SUFFIX, ITL_INDEX_MODEL_DIRECTORY_SUFFIX,          \
      ITL_INDEX_FIELD_MAP_SUFFIX, ITL_INDEX_NUMBER_MAP_SUFFIX,            \
      ITL_INDEX_STRING_MAP_SUFFIX, ITL_INDEX_DID_SUFFIX,                  \
      ITL_INDEX_DII_SUFFIX, ITL_INDEX_DED_SUFFIX, ITL_INDEX_DEI_SUFFIX,   \
      ITL_INDEX_DEL_SUFFIX

/* The files of work in progress (above). */
#define ITL_INDEX_WORK_FILE_SUFFIXES                                      \
  ITL_INDEX_CONFIG_TEMP_SUFFIX, ITL_INDEX_CONFIG_PREPARED_SUFFIX,         \
      ITL_INDEX_MODEL_DIRECTORY_TEMP_SUFFIX, ITL_INDEX_MODELS_OWN_SUFFIX, \
      ITL_INDEX_FIELD_MAP_COPY_SUFFIX,                                    \
      ITL_INDEX_FIELD_MAP_PREPARED_SUFFIX,                                \
      ITL_INDEX_NUMBER_MAP_COPY_SUFFIX,                                   \
      ITL_INDEX_NUMBER_MAP_PREPARED_SUFFIX,                               \
      ITL_INDEX_STRING_MAP_COPY_SUFFIX,                                   \
      ITL_INDEX_STRING_MAP_PREPARED_SUFFIX, ITL_INDEX_DID_PREPARED_SUFFIX, \
      ITL_INDEX_DII_PREPARED_SUFFIX, ITL_INDEX_DED_PREPARED_SUFFIX,       \
      ITL_INDEX_DEI_PREPARED_SUFFIX, ITL_INDEX_DEL_PREPARED_SUFFIX,       \
      ITL_INDEX_DID_ASIDE_SUFFIX, ITL_INDEX_DII_ASIDE_SUFFIX,             \
      ITL_INDEX_DED_ASIDE_SUFFIX, ITL_INDEX_DEI_ASIDE_SUFFIX,             \
      ITL_INDEX_DEL_ASIDE_SUFFIX, ITL_INDEX_DOCMAP_MARK_SUFFIX,           \
      ITL_INDEX_DOCMAP_MARK_TEMP_SUFFIX, ITL_INDEX_ADMIN_MARK_SUFFIX,     \
      ITL_INDEX_ADMIN_MARK_TEMP_SUFFIX, ITL_INDEX_COMMIT_MARK_SUFFIX,     \
      ITL_INDEX_COMMIT_MARK_TEMP_SUFFIX

/* The lock that commits take exclusively and readers shared. */
#define ITL_INDEX_COMMIT_LOCK_SUFFIX ".cml"

/* Every file of the index but its writer lock. */
#define ITL_INDEX_FILE_SUFFIXES                                   \
  ITL_INDEX_LIVE_FILE_SUFFIXES, ITL_INDEX_WORK_FILE_SUFFIXES,     \
      ITL_INDEX_COMMIT_LOCK_SUFFIX

/* The writer lock's file. */
#define ITL_INDEX_LOCK_SUFFIX ".lck"

/* The working folder itlIndexSetWorkingDirectory sets in the directory
 * it is given: this prefix and the index's name ("TMP_<name>"), made by
 * the index's first writer. */
#define ITL_INDEX_WORK_FOLDER_PREFIX "TMP_"
/* A writer that may not work there (a folder that is not the index's or
 * that it may not write in, another index's live work in it, a working
 * directory others may write in) works in a folder of its own beside it,
 * made by itself: "TMP_<name>" (the name cut to fit one file-name
 * component: 255 bytes), this separator and as many lowercase hexadecimal
 * digits of a random word; it removes the folder once it leaves it
 * empty. */
#define ITL_INDEX_OWN_WORK_FOLDER_SEPARATOR "."
#define ITL_INDEX_OWN_WORK_FOLDER_DIGITS 16
/* The bytes of the index name that the names of a writer's work files in
 * its working folder carry ("<name>-<pid>-<n>-<16 hexadecimal digits>"
 * and a suffix of at most 4 bytes, pid and n at most 10 digits each): a
 * longer name is cut, so that every name the create accepts fits one
 * file-name component whatever the pid. */
#define ITL_INDEX_WORK_TAG_NAME_BYTES 212

#endif /* ITL_INDEX_FILES_H */
