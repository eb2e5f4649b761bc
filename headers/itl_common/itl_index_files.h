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
 * The writer lock D/<name>.lck (ITL_INDEX_LOCK_SUFFIX) is the index's too,
 * but no operation copies or removes it: the handle that holds it removes
 * it when it lets go, and the next writer takes over one a killed writer
 * left. Compiles as C.
 */
#ifndef ITL_INDEX_FILES_H
#define ITL_INDEX_FILES_H

/* One entry of the lists below: a suffix, '.' first, as a C string. */
typedef char const* ItlTyIndexFileSuffix;

/* The files of a committed state: the configuration, the stop words, the
 * document models and their directory, the field and attribute name maps,
 * the document-name maps and the deleted documents. */
#define ITL_INDEX_LIVE_FILE_SUFFIXES                                      \
  ".ini", ".stw", ".mox", ".mdx", ".tf", ".an", ".as", ".did", ".dii",   \
      ".ded", ".dei", ".del"

/* The files of work in progress: a file being written whole (".ini.tmp",
 * "~", "$"), the prepared files of a commit (".#.."; ".#in" the
 * configuration a document-map migration prepares), the files a
 * document-map commit sets aside (".!.."), and the marks of a document-map
 * commit (".#dm"), an administration (".#ad") and a commit of the whole
 * index (".cmt"), each with the temporary name it is written under. */
#define ITL_INDEX_WORK_FILE_SUFFIXES                                      \
  ".ini.tmp", ".#in", ".mdx$", ".tf~", ".#tf", ".an~", ".#an", ".as~",   \
      ".#as", ".#id", ".#ii", ".#ed", ".#ei", ".#el", ".!id", ".!ii",     \
      ".!ed", ".!ei", ".!el", ".#dm", ".#dm~", ".#ad", ".#ad~", ".cmt",   \
      ".cmt~"

/* Every file of the index but its writer lock. */
#define ITL_INDEX_FILE_SUFFIXES \
  ITL_INDEX_LIVE_FILE_SUFFIXES, ITL_INDEX_WORK_FILE_SUFFIXES

/* The writer lock's file. */
#define ITL_INDEX_LOCK_SUFFIX ".lck"

/* The working folder itlIndexSetWorkingDirectory makes in the directory
 * it is given: this prefix and the index's name ("TMP_<name>"). */
#define ITL_INDEX_WORK_FOLDER_PREFIX "TMP_"

#endif /* ITL_INDEX_FILES_H */
