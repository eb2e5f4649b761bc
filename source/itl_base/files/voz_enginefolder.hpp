// voz_enginefolder.hpp - what in an index directory D/I is the engine's:
// the table of every entry the engine's writers make there, and the one
// judge of it that every removal there asks.
//
// The entries, level by level (all names exact; "{P}" a sub-index prefix
// in each of its three forms, live "Full"/"Item", new "#ull"/"#tem", old
// "%ull"/"%tem"; "{k}" a key letter, "{p}" a position letter of a
// sub-index, K L P Q for "Full", M N R S for "Item"; "{r}" nothing, or the
// two names a file or folder has while it is replaced whole,
// VOZ_REPLACE_NEW_SUFFIX ".~new" and VOZ_REPLACE_OLD_SUFFIX ".~old"; the
// work names are those of files/voz_names.hpp):
//
//   level       entry                           kind           inside
//   root        {P}main{r} {P}supp{r}           folder         half of {P}
//   root        {P}del{r}                       folder         deleted lists
//   root        voz.{p}SB{r} voz.{p}ND{r}       data file      parts
//               voz.{p}LF{r}  (block files)
//   root        voz.STP                         data file      parts
//   root        voz.STP.tmp                     plain file
//   root        voz.JNL voz.JNL.tmp voz.JNL.pnd plain file
//               voz.OWN voz.OWN.tmp
//   half        voz.{k}EY{r} voz.{p}OS{r}       data file      parts
//   half        voz.{p}SC{r} voz.{p}NC{r}       data file      control parts
//               voz.{p}LC{r}  (control files)
//   half        voz.{p}SC.tmp voz.{p}NC.tmp     plain file
//               voz.{p}LC.tmp
//   half        voz.{p}SC.jnl voz.{p}SC.jnl.tmp plain file
//   deleted     Main.DEL{r} Supp.DEL{r}         data file      parts
//   parts       0000 .. ffff                    plain file
//   ctl. parts  0000 .. ffff, and each + ".tmp" plain file
//   any         a part or a data file + ".~own" plain file
//               (its copy while it is given a name of its own)
//
// A data file is a plain file or a partitioned one (a folder of parts,
// files/voz_file.hpp). A plain file is a regular file; a symbolic link, a
// FIFO, a socket or a device is never an entry of the engine's, whatever
// its name. The names of the live and new halves, the deleted lists and
// every file of a file set come from voz_IDXgetFname; each work name from
// its declaration in files/voz_names.hpp, which its writer uses too.
//
// Every removal the engine makes in D/I goes through voz_RemoveOwnTree:
// an entry goes only when it and everything below it are the engine's by
// this table (recursing only into the engine's folders, taking only
// entries of the exact name and kind); anything else refuses the removal
// whole, nothing removed, with return code 141 and errcode
// VOZ_EC_NOT_THE_INDEXS naming the entry in the way. Every rename asks
// voz_CheckOwnRename first. Both go from D/I down: D/I itself and each
// folder below it are opened relative to the folder opened before,
// without following a link, and judged before anything in them is
// touched, so a link in the place of a folder on the way (a half, D/I) is
// refused, never followed, and a folder swapped for a link meanwhile is
// never entered. The index library (itl_index_name_folder.hpp) judges a
// name's folder by the same table and removes leftovers the same way
// (voz_RemoveEngineEntries).
#ifndef VOZ_ENGINEFOLDER_HPP
#define VOZ_ENGINEFOLDER_HPP

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct GTRSTATUS;

// The errcode of a removal refused because the entry holds, or is, what
// is not the engine's (return code 141, VOZ_RC_DIR_NOT_REMOVABLE):
// errfname1 the entry in the way, errfname2 the index directory D/I,
// system_errno ENOTEMPTY.
constexpr int32_t VOZ_EC_NOT_THE_INDEXS = 2470;

// Where an entry stands.
enum class VozFolderLevel : uint8_t {
    Root,          // D/I itself
    HalfFull,      // a half of the text sub-index ("Fullmain", "#ullsupp", ...)
    HalfItem,      // a half of the item sub-index
    Deleted,       // a folder of deleted-document lists ("Fulldel", ...)
    Parts,         // a partitioned file
    ControlParts,  // a partitioned control file
    None           // a plain file holds no entries
};

// What an entry is, as lstat sees it.
enum class VozEntryKind : uint8_t {
    File,    // a regular file
    Folder,  // a directory
    Other    // a symbolic link, a FIFO, a socket, a device
};

VozEntryKind voz_EntryKindOf(mode_t mode);

// One entry of a folder.
struct VozFolderEntry {
    std::string name;
    VozEntryKind kind;
};

// The entries of the folder `path` but "." and "..", in name order, each
// with its kind (lstat). False with errno set, and *failed the path, when
// the folder cannot be listed whole or an entry cannot be looked at (a
// listing cut short is no shorter listing); a folder or an entry gone
// meanwhile holds nothing and is left out.
bool voz_ListFolder(const std::string& path, std::vector<VozFolderEntry>* out,
                    std::string* failed);

// Whether `name`, standing at `at` as `kind`, is an entry the engine makes
// there; *inside receives the level of its entries (None for a file).
bool voz_IsEngineEntry(VozFolderLevel at, const char* name, VozEntryKind kind,
                       VozFolderLevel* inside);

// The level at which the engine gives an entry of D/I the name `name`,
// whatever the kind of the entry: Root, a half's or Deleted; None for a
// name the engine gives no entry of D/I at those levels (a part, a work
// file of a cycle in its working directory).
VozFolderLevel voz_EngineNameLevel(const char* name);

// Looks through the folder `path`, which stands at `at`: *foreign receives
// the path below `path` ("a/b") of the first entry in it, or in one of the
// engine's folders below it, that is not the engine's (name order, depth
// first), or "" when every entry is the engine's. A regular file of the
// engine's name is the engine's whatever its count of names (a snapshot
// made with "cp -al" gives each a second one; the engine gives a file a
// name of its own before it writes it in place, files/voz_file.hpp). 0,
// or -1 when a look or a listing fails (errno set, *failed the path): a
// listing that ends early would pass for a folder that holds less. The
// folder `path` and every folder below it are opened without following
// a link.
int voz_FirstForeignEntry(const std::string& path, VozFolderLevel at,
                          std::string* foreign, std::string* failed);

// Removes the file or folder `path` with everything below it. When its
// name is one the engine gives an entry of D/I (voz_EngineNameLevel), the
// removal is judged from D/I down: D/I and the folder between it and the
// entry (a half's, a deleted list's) are opened without following a link
// and must be folders of the engine's of their names, and only an entry
// of the engine's kind holding only the engine's entries goes, entry by
// entry, each step relative to the folder judged before it; otherwise
// nothing is removed and the status is 141/VOZ_EC_NOT_THE_INDEXS naming
// the first entry in the way (see above). (An entry of a half's name in a
// folder not named like one of D/I's lies outside an index directory, in
// a cycle's work folder: its folder is taken as its path names it, and
// the entry itself judged.) Any other name (a work file) is
// removed whole. Nothing there (nor a folder on its way): 0. A look or
// listing that fails: 3/`reason` with the path and errno; a removal that
// fails: 8/`reason`. 0 or -1.
int voz_RemoveOwnTree(const char* path, int32_t reason, GTRSTATUS* st);

// What voz_RemoveOwnTree would refuse of `path`, refused the same way (a
// look or listing that fails as well); nothing is removed. A path not
// there, or of a name that is none of D/I's, passes. 0 or -1.
int voz_CheckOwnTree(const char* path, int32_t reason, GTRSTATUS* st);

// What a reader asks of a folder of the engine's (a half's, a deleted
// list's) before it opens the files in it, by one look at its name: 0
// when it is a folder or nothing stands there, -1 with
// 141/VOZ_EC_NOT_THE_INDEXS naming it when another kind of entry does (a
// caller's link there is never followed into the caller's files), or
// 3/`reason` when the look fails.
int voz_CheckEngineFolderKind(const char* path, int32_t reason, GTRSTATUS* st);

// Asked before the engine renames `from` to `to`: `from` is judged as
// voz_CheckOwnTree judges it (what moves must be the engine's, and reached
// through the engine's folders only), and so are the way to `to` and what
// stands at `to` (which the rename would replace). 0, or -1 refused the
// same way; nothing is changed.
int voz_CheckOwnRename(const char* from, const char* to, int32_t reason,
                       GTRSTATUS* st);

// Who may take an entry away. A process may remove an entry of a folder,
// rename it away or rename another entry over it only when it may write
// in and search the folder, and, in a folder with the sticky bit (a group
// project folder of mode 1770, 3770 or 3777, the temporary folder), only
// when its effective user owns the entry or the folder, or it holds
// CAP_FOWNER over the entry (root does). These tell it from looks alone,
// changing nothing (voz_enginefolder_rights.cpp).
//
// A capability counts only where the kernel honours it: a process holds
// the capabilities of its user namespace, and one in a namespace of its
// own (a rootless container, "unshare -Ur") holds them all, but the
// kernel grants one over a file only when that namespace maps both the
// file's owner and its group (/proc/self/uid_map, gid_map). Over a file of
// a user or group the namespace does not map, the process has no more
// rights than its user and groups give it. The ids a look shows are those
// of the process's namespace, where every id it does not map shows as
// the overflow id (/proc/sys/kernel/overflowuid, overflowgid): in a
// namespace that leaves any id unmapped, an entry that shows the overflow
// id is taken for unmapped, and for no one's own. Where a map cannot be
// read nothing is taken as mapped, so no capability counts (a writer is
// then refused plainly rather than let in to fail half way).

// Whether this process may write in and search the folder `name` of the
// folder open at `dirfd` (AT_FDCWD: `name` a path), weighed as the kernel
// weighs its effective user, groups, access lists and privileges: 1 when
// it may, 0 when it may not (EACCES, EPERM, EROFS: errno keeps which), -1
// when the look failed (errno).
int voz_MayWriteIn(int dirfd, const char* name);

// Whether this process holds the capability `capability` (CAP_FOWNER,
// CAP_DAC_OVERRIDE, ...) in its effective set and the kernel honours it
// over the entry looked at as `entry`: its user namespace maps the
// entry's owner and group. Asked each time: a process may give up its
// privileges, or enter a namespace of its own, at any moment. Where the
// set cannot be read, an effective user 0 is taken to hold it.
bool voz_HoldsCapabilityOver(int capability, const struct stat& entry);

// Whether this process holds `capability` in its effective set but its
// user namespace leaves the owner or the group of the entry looked at as
// `entry` unmapped, so that the kernel does not honour it there (what a
// refusal names).
bool voz_CapabilityStopsAt(int capability, const struct stat& entry);

// Whether the owner `owner` of an entry, as a look shows it, is this
// process's effective user as the kernel compares them: an entry that
// shows the overflow id in a user namespace that leaves ids unmapped is
// nobody's here.
bool voz_OwnedByMe(uid_t owner);

// Whether the sticky bit of the folder looked at as `folder` keeps this
// process from taking its entry looked at as `entry` (false for a folder
// without it): it owns neither, and holds no CAP_FOWNER the kernel
// honours over the entry.
bool voz_StickyKeeps(const struct stat& folder, const struct stat& entry);

// Why an entry may not be taken (voz_FirstEntryNotToTake,
// VOZ_firstNotToTake).
enum class VozNotToTake : uint8_t {
    None,     // every entry may be taken
    NoWrite,  // a folder this process may not write in and search
    Sticky,   // an entry the sticky bit of its folder keeps
    NoRewrite // a file this process may not open for reading and writing
};

// The first entry of the engine's in the index directory `root` (D/I, its
// last component not followed) that this process may not take, where a
// writer of the index replaces or removes them all in turn (a commit sets
// halves aside and removes them, a clear or a destroy removes them, the
// next writer removes what a killed one left): `root` itself or a folder
// of the engine's below it that it may not write in and search
// (NoWrite), or an entry of the engine's in such a folder with the sticky
// bit that the bit keeps from it (Sticky). *entry receives its path below
// `root` ("" for `root` itself) and *sb its look; *why None, when every
// entry may be taken, nothing is at `root` or it is no folder. Entries
// that are not the engine's are no matter here (itl_index_name_folder.hpp
// refuses them). 0, or -1 when a look or a listing failed (errno,
// *failed its path).
int voz_FirstEntryNotToTake(const std::string& root, std::string* entry,
                            struct stat* sb, VozNotToTake* why,
                            std::string* failed);

// The same rules for a writer of a store of its own beside the engine's
// (the thesaurus: its dictionary files, lock files and word index), which
// names what it replaces, removes and rewrites, one entry at a time.
enum class VozTakeKind : uint8_t {
    Folder,   // a folder it writes in: it must write in and search it
    Entry,    // made anew, renamed over, renamed away or removed: its
              // folder's write and search, and its folder's sticky bit
    Tree,     // an index directory D/I replaced or removed whole: as an
              // Entry, then every entry of the engine's below it
              // (voz_FirstEntryNotToTake)
    InPlace   // a regular file opened for reading and writing where it
              // stands (a lock file): its own mode (another kind of entry
              // at its name is the caller's to judge)
};

struct VozTakeItem {
    std::string path;
    VozTakeKind kind;
};

// What keeps a writer from an item (VOZ_firstNotToTake).
struct VozTakeRefusal {
    VozNotToTake why = VozNotToTake::None;
    std::string path;      // the folder, entry or file that keeps it
    struct stat sb = {};   // its look
    struct stat holder = {};  // Sticky: the look of the folder holding it
    int error = 0;         // the errno the kernel would give the writer
    bool unmapped = false;  // Sticky: the process holds CAP_FOWNER, but
                            // its user namespace leaves the entry's
                            // owner or group unmapped
};

// The first item of `items`, in their order, that this process may not
// take as its kind says, weighed as the kernel weighs it, changing
// nothing: *refusal says why (None: every item may be taken). An item
// whose folder, or which itself, is not there passes (the writer makes
// it, or the call says what it finds). 0, or -1 when a look or a listing
// failed (errno, *failed its path).
int VOZ_firstNotToTake(const std::vector<VozTakeItem>& items,
                       VozTakeRefusal* refusal, std::string* failed);

// Removes from the index directory `root` (D/I, its last component not
// followed) every entry of the engine's, with the engine's entries inside
// it, then every folder so emptied, `root` last; everything else stays,
// with the folders that hold it (also what another puts there meanwhile).
// Each step goes from the folder opened before it, never through a link.
// Nothing at `root`, or no folder: nothing is done. A look or listing
// that fails: 3/`reason` with the path and errno; a removal: 8/`reason`.
// `ask`, when given, is asked ("unlink", path) before each removal; a
// non-zero answer fails that removal (errno as the hook left it): failure
// and kill tests. 0 or -1.
using VozRemovalHook = int (*)(const char* operation, const char* path);
int voz_RemoveEngineEntries(const char* root, int32_t reason, GTRSTATUS* st,
                            VozRemovalHook ask = nullptr);

// Removes from the index directory `root` (D/I, its last component not
// followed) the copies a file's split leaves when it is killed before the
// copy is renamed over the file ("<part>.~own", "<data file>.~own": the
// entries of the table ending in VOZ_OWN_NAME_SUFFIX), from every folder
// of the engine's below it; nothing else, and no folder. For a holder of
// the writer lock alone: no split runs then, so every such copy is dead
// work. Each step goes from the folder opened before it, never through a
// link. Nothing at `root`, or no folder: nothing is done. Failures and
// `ask` as voz_RemoveEngineEntries. 0 or -1.
int voz_RemoveOwnNameCopies(const char* root, int32_t reason, GTRSTATUS* st,
                            VozRemovalHook ask = nullptr);

#endif  // VOZ_ENGINEFOLDER_HPP
