// itl_index_work_place.hpp: which folders of a working directory the
// work of an index may go into, whose work in them its judges may take,
// and the folders a writer makes there for itself.
//
// The writers of an index are the users who may change its files: root,
// the owner of its directory, this process's user (a writer has passed
// the look at the index's files before it chooses its working folder),
// and, where the directory has no sticky bit, the members of its group
// when the group may write in it and everybody when everybody may. (In a
// sticky directory the others may add entries but change none of the
// index's: they are no writers of it.)
//
// The entries of a folder may be changed by its owner, by the members of
// its group when the group may write in it, and by everybody when
// everybody may. Then:
//   - The working directory (the folder given to
//     itlIndexSetWorkingDirectory, else the temporary directory) is
//     *closed* when every user who may change its entries is a writer of
//     the index, and its default access list gives no other user the
//     right to write in what is made there: whatever lies in it, a writer
//     of the index put there, and nobody else may change it.
//   - A folder found in it is *the index's* when it is a folder (no link
//     is followed) and every user who may change its entries is a writer
//     of the index (its owner is one when the working directory is
//     closed: only writers make entries there). Such a folder is used,
//     and the index's dead work in it taken, as before; any other entry
//     at a name the library uses (another user's folder, file, FIFO or
//     link) is passed over: it fails no call and is never entered,
//     followed, written or removed.
//   - "TMP_<name>" is made by a writer only in a closed working
//     directory. Elsewhere, and wherever "TMP_<name>" is not the index's
//     or holds another index's live work, a writer works in a folder of
//     its own, "TMP_<name'>.<16 hexadecimal digits of a random word>"
//     (name' the name cut to fit one component), made by itself
//     exclusively (a name nobody can take first), checked after making
//     (a folder of its user, written by nobody else: its group only where
//     the group's members write the index; no access list nor default
//     list inherited), and removed once it leaves it empty. What makes the library's entries stay is the working
//     directory's sticky bit (as the temporary directory's, root's or this
//     process's user's) where it is not closed, and folders above it that
//     nobody else may change, reached through no link another user may
//     point elsewhere (keeps): elsewhere a writer works in the temporary
//     directory when that keeps, or refuses.
//   - The judges take any writer's dead work from a folder that is the
//     index's; from the temporary directory and the folders of this
//     process's user that are not, only work of that user; from another
//     user's folder that is not the index's, nothing (never entered).
#ifndef ITL_INDEX_WORK_PLACE_HPP
#define ITL_INDEX_WORK_PLACE_HPP

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// What a folder of the working directory is to a writer of the index.
enum class ItlEnWorkFolderUse {
  Missing,   // no such folder
  Usable,    // the index's, and this process may make entries in it and
             // search it
  Unusable,  // the index's, but this process may not write in it or
             // search it (an access check of the effective user,
             // AT_EACCESS), or a look at it failed
  Foreign,   // an entry of another kind of this process's user: a
             // caller's (refused with 101 where it is in the way)
  Others,    // an entry that is not the index's (another user's folder,
             // file, FIFO or link; a folder others may write in): passed
             // over, never entered
};

// The writers of an index and the working directory they work in, as
// looked at when first needed (stat: the caller's paths are followed). A
// look that fails leaves that one unknown: an unknown index directory has
// root and this process's user for writers alone, an unknown working
// directory is not closed.
class ItlClWorkPlace {
 public:
  ItlClWorkPlace(std::string const& indexDirectory, std::string const& base);

  std::string const& base() const { return iv_strBase; }
  // Every user who may change the working directory's entries is a
  // writer of the index, and its default access list lets no other user
  // write in what is made in it (aclLetsOthersWrite).
  bool closed() const;
  // What this process makes in the working directory stays its own: no
  // user but a writer of the index may rename, remove or replace it, nor
  // the working directory itself. The working directory is closed, or
  // sticky and root's or this process's user's; every folder above it
  // (on the path given and on the path it resolves to) is root's or this
  // process's user's, and either sticky or changed by writers of the
  // index alone. An access list that lets a user who is no writer of the
  // index (or a group whose members are not) write in a folder counts as
  // their right to change its entries. A link on the way (the working
  // directory itself one, or any folder above it, on the path given or
  // in a link's target) of a user other than root and this process's
  // user keeps nothing: that user may point it elsewhere (in a sticky
  // folder the owner of an entry may replace it). A working directory
  // that cannot be looked at keeps nothing.
  bool keeps() const;
  // Why keeps() is false: the folder that decides it and the reason, a
  // text for a context line ("" when it keeps).
  std::string const& whyNotKept() const;
  // Whether the entry looked at (lstat) as `st`, in the working
  // directory, is a folder of the index's.
  bool trusts(struct stat const& st) const;
  // Whether every user who may change the entries of the folder looked at
  // as `st` is a writer of the index (its owner as well).
  bool changedByWritersOnly(struct stat const& st) const;
  // Whether the access list of the folder `path` (no link followed), or
  // of the one open as `fd` when `path` is null, lets a user who is no
  // writer of the index write in it (an entry of a named user or group
  // granting writing and searching, under the list's mask), or its
  // default list lets one write in what is made in it (such an entry, or
  // one of the owning group or of others, when the group a new entry
  // gets or everybody are no writers). A folder without a list, or on a
  // file system without them, has none; a list that cannot be read or
  // told counts as one that lets them.
  bool aclLetsOthersWrite(char const* path, int fd = -1) const;
  // Whether this process may make entries in the working directory and
  // search it (an access check of the effective user).
  bool mayWrite() const;
  // What the entry `path` of the working directory is to a writer.
  ItlEnWorkFolderUse use(std::string const& path) const;
  // Whether the members of the group `gid` are writers of the index.
  bool groupWrites(gid_t gid) const;
  // The group a folder this process makes in the working directory gets:
  // a setgid directory's, else this process's effective group.
  gid_t newEntryGroup() const;

 private:
  bool writer(uid_t uid) const;
  bool othersWrite() const;
  bool othersMayChange(struct stat const& st) const;
  bool listLetsOthersWrite(char const* list, char const* path,
                           int fd) const;
  bool judgeKeeps() const;
  // Walks the working directory's path as the kernel resolves it: every
  // folder a name of it is looked up in into *folders (once each). False,
  // with the reason in iv_strWhy, when a name cannot be looked at or
  // resolved, or a link on the way is another user's than root's.
  bool walk(std::vector<std::string>* folders) const;
  // Why the folder `path` looked at as `st`, above the working directory,
  // lets others change what lies below it ("" when it does not).
  std::string aboveWhy(std::string const& path, struct stat const& st) const;

  void lookAtIndex() const;
  void lookAtBase() const;

  std::string iv_strIndexDirectory;
  std::string iv_strBase;
  mutable struct stat iv_stIndex {};
  mutable struct stat iv_stBase {};
  mutable bool iv_bIndexLooked = false;
  mutable bool iv_bBaseLooked = false;
  mutable bool iv_bIndexKnown = false;
  mutable bool iv_bBaseKnown = false;
  mutable int iv_iClosed = -1;  // closed(): -1 not yet asked, 0 or 1
  mutable int iv_iKeeps = -1;   // keeps(): -1 not yet asked, 0 or 1
  mutable std::string iv_strWhy;  // whyNotKept()
};

// Whether the entry looked at as `st` is a folder of this process's user
// that nobody else may write in: the index's wherever it stands.
bool itlIsPrivateFolder(struct stat const& st);

// The rights the default list of the folder `path` gives the owning
// group of a folder made in it with mode 0770 (its owning-group entry
// under its mask), as mode bits; -1 when it has none (or its file system
// keeps none); 0 when it cannot be read.
int itlDefaultGroupRights(char const* path);

// Removes the access list and the default list of the folder open as
// `fd` (a file system without them has none): false with errno when a
// removal fails.
bool itlDropAccessLists(int fd);

// The folder that holds `path` ("/" for an entry of the root, "." for a
// bare name).
std::string itlFolderHolding(std::string const& path);

// The index name as the names of work carry it: cut to `bytes` (a name of
// ItlClIndex::MAX_NAME_LENGTH bytes with the widest tag or folder suffix
// must fit one file-name component).
std::string itlWorkNameOf(char const* name, size_t bytes);

// Whether `entry` names a folder of its own of a writer of the index
// `name` ("TMP_<name'>.<16 lowercase hexadecimal digits>").
bool itlIsOwnWorkFolderName(std::string const& entry, char const* name);

// The path of a folder of its own of a writer of the index `name` in the
// working directory `base`, of a new random word, not made: where a
// handle that has not written looks for its work (nothing is there).
std::string itlOwnWorkFolderName(std::string const& base, char const* name);

// Makes a new folder of this process's own for the work of the index
// `name` in the working directory of `place`: exclusively (a name that is
// taken, whoever took it, is never used: another is drawn), then checked
// through a descriptor of what stands at the name (a folder of this
// process's user; the group keeps its rights only where its members write
// the index; the access and default lists inherited from the working
// directory's default list go, and under such a list it is made 0700
// first, so that none of its entries lets anybody in meanwhile; modes
// and lists set on the descriptor). Its path. A folder that
// cannot be made raises 24 naming it and the errno. Until its maker keeps
// its tag in it (ItlClWorkFolderHold::keep, `own`), the empty folder may
// be taken by a judge of another index of the name as a killed writer's:
// the maker then makes a new one.
std::string itlOwnWorkFolderMake(ItlClWorkPlace const& place,
                                 char const* name);

// The folders of the working directory of `place` that may hold work of
// writers of the index `name` and that its judges may enter: "TMP_<name>"
// (when `shared`) and every folder of its own of such a writer, when it
// is the index's or this process's user's, sorted, with their looks. A working directory that is missing holds none; one whose
// listing fails for another reason than a refusal raises 16 naming it
// when `strict`, else holds none.
struct ItlStWorkFolderFound {
  std::string path;
  struct stat look;
};
std::vector<ItlStWorkFolderFound> itlWorkFoldersOf(
    ItlClWorkPlace const& place, char const* name, bool shared, bool strict);

#endif  // ITL_INDEX_WORK_PLACE_HPP
