/* itl_api.h: the exported functions of the text index library.
 *
 * Conventions of every itl function (C99 and C++):
 *  1. Handles are opaque pointers made by itlHandleNew... and destroyed by
 *     itlHandleDelete..., which takes a pointer to the handle and sets it
 *     to null. Objects are allocated through the memory callbacks in force.
 *  2. Every function returns an ItlEnReturnCode: 0 success, 4 success with
 *     warnings, 8 error, 16 a null handle (nothing is recorded then). The
 *     details of a warning or an error are in the error info reached from
 *     the handle (itl_api_errorinfo.h): reason, action, context, origin.
 *  3. Every call resets its error info's return code and warning count
 *     first, so read the details of an error before the next call: a
 *     rollback or a handle deletion made to clean up resets them too.
 *  4. No exception or signal leaves a function: every failure is a code.
 *  5. Texts handed out belong to the library; see each function for how
 *     long they stay valid.
 *
 * A guide to the rest:
 *  6. Threads and processes. The library starts no thread. A handle and
 *     the handles made from it are used by one thread at a time; a thread
 *     of its own takes a chain of its own, from its own error info. The
 *     trace and the memory callbacks (itl_api_library.h) are process-wide:
 *     set them before a second thread calls the library; a trace that is
 *     on then takes the records of every thread at once, and a trace
 *     callback is called from each calling thread, possibly at the same
 *     time. Processes share an index through its files only.
 *     One writer: an index has one writer at a time, the index handle
 *     whose update, merge or name-map migration handle holds its writer
 *     lock (an OS lock on "<directory>/<name>.lck", which the kernel
 *     releases when the holder dies). Each such handle holds it from its
 *     making to its deletion; handles made from the same index handle
 *     share it, so a merge handle may be made while the update handle
 *     lives. Any other index handle, in this process or another, is
 *     refused at once: the handle maker, itlIndexDestroy, itlIndexClear,
 *     itlIndexRename, itlIndexMove, itlIndexAddDocumentModel,
 *     itlIndexSetDefaultDocumentModel and itlConfigFileWriteAsR3File
 *     return 8 with reason 15
 *     (ItlEnReasonCode_Io_access_denied) and the context line "Context:
 *     the index is being updated or merged by another writer", and touch
 *     nothing. Delete the handles to let another writer in. The lock
 *     goes with the process that took it, also when that process dies and
 *     children it forked live on: the writer is a process, never its
 *     children. A child of fork() that calls a writer function through an
 *     update, merge or migration handle its parent made (while the parent
 *     lives or after its end, when another process may be the writer) gets
 *     8 with reason 15 ("Context: this handle holds the index's writer
 *     lock for process <pid>, which made it, not for this process (<pid>,
 *     a child of fork()), ...; nothing was written") and writes nothing;
 *     deleting those handles, or ending, takes nothing of the parent's
 *     lock or work. An index handle made by a process that held its
 *     writer lock when it forked carries that process's work: the child's
 *     writers through it (and Destroy, Clear, Rename, Move) are refused
 *     with 15 too; the child makes an index handle of its own to write.
 *     The names of work in a working directory (the name maps' work files,
 *     "<name>-<pid>-<n>-<random>.*", and the engine's cycle folders) are
 *     unique across processes, pid namespaces and hosts: writers that
 *     share a working directory from containers of their own (each pid 1)
 *     or from hosts of their own never share one. Every lock the library
 *     takes (the writer lock, the commit lock "<directory>/<name>.cml",
 *     the locks of the work in the working directory) is a lock of a
 *     regular file opened for reading and writing, the kind an NFS client
 *     passes to its server: in an index on an NFS volume the writers and
 *     readers of one host hold and share them as on a local disk (the
 *     tests run them all under an NFS client's rules), and writers on two
 *     hosts are kept apart as far as the server's lock service keeps its
 *     clients' locks apart (untested). An index made before commit lock
 *     files existed has none until its first writer makes it; its readers
 *     lock its directory until then, and on NFS, which locks no
 *     directory, read it without the commit lock. Never remove the lock
 *     file by hand (a fresh snapshot's are the one exception: Backups
 *     below), not even after a kill (the next writer takes it over): a writer whose
 *     lock file was removed or replaced commits nothing and fails with 15
 *     ("the writer lock file was removed or replaced while it was held");
 *     one whose look at its lock file fails (an I/O error) commits
 *     nothing either and fails with 16 naming the file and the errno. An
 *     empty "<name>.lck" left beside a destroyed index (or after a kill)
 *     is harmless: the next writer of that name takes it over.
 *     Administration beside other processes: itlIndexDestroy, Clear,
 *     Rename, Move, Copy and Create hold the writer lock of every name and
 *     directory they touch (a rename both names, a move and a copy the
 *     target too) until they end, and are refused with 15 while another
 *     holds one; the searches already running end first, and a handle
 *     made meanwhile finds the index whole under one name or none (100).
 *     After a kill: a handle made while another process finishes a clear
 *     waits for it (10 s at most, then itlHandleNewIndex returns 15), and
 *     never sees the half; Create, Rename, Copy and Move onto a name first
 *     clear what a killed operation left under it, but never touch a
 *     folder "<directory>/<name>" holding what the engine does not put
 *     there (a name the engine does not give, however it begins, or an
 *     entry of the engine's name and another kind), or a file of that
 *     name, or an entry "<directory>/<name><suffix>" of the index's file
 *     names (itl_index_files.h) that is not a regular file (a symbolic
 *     link, a FIFO, a socket, a folder): they return 8 with reason 101
 *     naming it and change nothing (an empty folder gives way); Destroy,
 *     Clear, Rename, Move and Copy refuse the same way when the index's
 *     own folder or files hold such an entry, and so do an update or merge
 *     whose commit would remove the part that holds it, and every load,
 *     writer and recovery of an index with such a file (the library never
 *     follows, removes, nor moves with the index, what it did not make:
 *     move the entry out and call again); what a kill leaves
 *     there is always the index's, and the next destroy, create, rename,
 *     copy or move takes it; a move that cannot remove its source after
 *     moving returns 4 (reason 23), also under a warning threshold: it is
 *     done, and the next handle in the source directory removes the rest;
 *     a rename or move that a kill or a failure stopped half-way is
 *     finished or undone by the next handle of its new name or either
 *     directory, so that the index lives whole under exactly one; and
 *     Destroy, Clear, Rename and Move return 15 while what a killed
 *     operation left under their index waits for another name's or
 *     directory's lock.
 *     A copy is a reader: it copies the last commit whole and never
 *     disturbs a writer.
 *     Backups: itlIndexCopy makes a backup at any time, beside writers
 *     and readers: the copy is the last commit whole, with lock files of
 *     its own. A copy of the index's files made another way (cp, rsync,
 *     tar, a snapshot of hard links "cp -al") is an index only when no
 *     commit of the index installs while it is taken: one taken while a
 *     commit renames its files in may hold some files of the commit
 *     before and some of the commit after, and then answers counts
 *     unlike its hits with no error, or is refused. Take such a copy
 *     while the index has no writer (every update, merge and migration
 *     handle of it deleted, no administration call or name-map tool
 *     running), or copy with itlIndexCopy. Whatever its moment, a
 *     snapshot never changes the index: the index writes no byte through
 *     another name of its files (itl_index_files.h). A snapshot of hard
 *     links shares the commit lock "<name>.cml" with the index: a commit
 *     of either waits for the searches and copies of both that run when
 *     it comes, holding back their new searches meanwhile (a copy of a
 *     large snapshot to a slow disk holds the index's commit as long).
 *     The writer lock "<name>.lck" is there only while a writer holds it
 *     (the holder removes it as it lets go): a snapshot taken while the
 *     index has no writer does not share it, and its writers and the
 *     index's run at once; one taken while a writer ran shares that
 *     writer's, and the snapshot's writers are refused (15) until that
 *     writer lets go. To give a snapshot locks of its own, remove its
 *     lock files right after making it, before any process opens it,
 *     with "rm -f <snapshot>/<name>.lck <snapshot>/<name>.cml" (the
 *     first is there only when a writer ran): the index keeps its own,
 *     and the snapshot's first writer makes new ones (until then its
 *     readers lock its directory, as those of an index made before commit
 *     lock files).
 *     itlConfigFileWriteAsR3File is a writer too (15),
 *     and refuses with 345 (ItlEnReasonCode_Version_conflict_detected) to
 *     write settings read before another writer replaced the file.
 *     Readers: any number of processes may search an index while it is
 *     written, and every search and lookup answers one whole commit, the
 *     last one decided, engine and names together. A commit holds a lock
 *     of the index (its file "<directory>/<name>.cml", made by create,
 *     rename, copy, move and the first writer of an index made before
 *     such files, which readers lock through its directory until then)
 *     while it installs, which searches share. A
 *     commit waits for the searches already running when it comes (and
 *     those begun within a few milliseconds after), never for later ones;
 *     a search may wait for an install in progress and for a commit that
 *     waits for the searches already running. The lock is the index's: a
 *     commit waiting to install holds back the new searches of that index
 *     until the searches already running end, up to about 10 s a call
 *     behind a long copy or a slow ranking callback. So a ranking callback
 *     must not commit to (an update, a merge, a model added or made the
 *     default, an administration), nor open as a marked index (one a
 *     killed administration left), the index it searches: its own thread
 *     would wait for itself. Document models
 *     change as one commit too: a load and a copy see the models and the
 *     defaults before or after an itlIndexAddDocumentModel or
 *     itlIndexSetDefaultDocumentModel, never between, and a handle that
 *     loaded the models earlier adds after those another process added
 *     meanwhile. The start of an update, merge or migration waits for
 *     searches only to finish a decided commit. A search that finds a
 *     commit its writer left unfinished (killed, or failed after the
 *     commit was decided) finishes it first. A search whose lock cannot be
 *     had (no descriptor left, an I/O error on the lock file) returns 8
 *     with reason 16 naming the lock file.
 *     Kept handles (a service that makes its index and search handles
 *     once and uses them for hours while other processes write and
 *     administer): after another process's update or merge, searches,
 *     lookups, estimates and itlIndexObtainNumberOfDocuments answer the
 *     last commit, the count equal to what a search finds. After its
 *     itlIndexClear they answer the cleared index; a clear whose process
 *     was killed is finished by the kept handle's next call (or by the
 *     making of its update or merge handle), or waited for while another
 *     process finishes it (15 past 10 s), never answered half. After
 *     itlIndexAddDocumentModel or itlIndexSetDefaultDocumentModel of
 *     another process, the next update transaction of the kept handle
 *     (and itlIndexLoad) reads the models again: its documents take the
 *     models and defaults as they now are. While no index is at the kept
 *     handle's name and place (destroyed, renamed or moved away), every
 *     call that reads the index returns 8 with reason 100
 *     (ItlEnReasonCode_Index_not_found): the count, searches, lookups,
 *     estimates and the makers of update, merge and search handles; once
 *     one is there again (renamed or moved back, created again) they
 *     answer it as it now is. The configuration, with the stop-word
 *     list and the layout of the document names, is read again after
 *     another process re-created the index (with another template too),
 *     wrote its configuration (itlConfigFileWriteAsR3File) or migrated
 *     its name maps: the count, lookups, searches and estimates look at
 *     the configuration's identity at their start, as they look for a
 *     newer commit (a look only when the index directory changed since
 *     their last one, so they cost nothing more while nothing changes),
 *     and so do the next update transaction's start and itlIndexLoad,
 *     which always brings the handle to the index as it now is. They
 *     answer the index as it now is (its word case, normalisation, stop
 *     words, names), or refuse plainly: a query whose terms were added
 *     under settings that changed before its processing returns 8 with
 *     reason 345 (ItlEnReasonCode_Version_conflict_detected, "Context:
 *     the index's configuration changed since this query's terms were
 *     added ..."); built again (a new query, or a reset of a processed
 *     one and its terms added again) it answers. A kept handle that holds
 *     settings it has not written (itlConfigFileSetMaxDocIDLength) keeps
 *     them: its own write then refuses with 345.
 *     Working directory. itlIndexSetWorkingDirectory makes nothing: a
 *     handle that only searches makes no folder, and the first writer
 *     makes "TMP_<name>" where only writers of the index may make entries
 *     (the writers of an index: root, the owner of its directory, and,
 *     where that directory has no sticky bit, the members of its group
 *     when the group may write in it, everybody when everybody may).
 *     Indexes of one name in different directories, or of different
 *     users, never work in it at the same time: a writer works there when
 *     it is the index's (a folder nobody but a writer of the index may
 *     change: its owner is one, and its group and others may not write in
 *     it unless they are writers), its process may write in and search it
 *     and no other process's work in it is live (or of a user whose work
 *     it may not look at); else in a folder of its own beside it,
 *     "TMP_<name>.<16 hexadecimal digits of a random word>", made by
 *     itself exclusively (a name nobody can take first, never one it
 *     finds) and checked after making (its user's, written by nobody else;
 *     its group's too only where the group writes the index), which it
 *     removes when it leaves it empty; itlIndexGetWorkingDirectory names
 *     the folder in use. A writer or a search works in a directory only
 *     where nobody who does not write the index may rename, remove or
 *     replace what lies in it: a working directory that only writers of
 *     the index may change, or a sticky one (1777 as /tmp) that belongs
 *     to root or to the process's user; and every folder above it
 *     belongs to root or to that user and is sticky or not writable by
 *     others. An access list that lets a user who does not write the
 *     index write in a folder counts as writing by others. Elsewhere (a
 *     0777 folder, a sticky folder of another user, a group's 2770 folder
 *     whose members do not all write the index, any folder below one
 *     others may write in) the work goes to the temporary folder when
 *     that is such a place, else the writer (an update, merge or
 *     migration handle's maker or call) returns 8 with reason 3
 *     (ItlEnReasonCode_Permission_denied), "Directory: <the folder>" and
 *     a context saying why, and changes nothing. In a sticky working
 *     directory a writer works only in folders of its own so made;
 *     another user's folder, file, FIFO or link at any name the library
 *     uses there ("TMP_<name>", a folder of that shape, a search's spill)
 *     is passed over: it fails no call and is never entered, followed,
 *     written or removed. A writer checks before each transaction that
 *     its folder of its own is still the one it made (gone or replaced:
 *     it makes a new one, never the same name again). A search spills a
 *     large answer into the working folder when it is the index's and the
 *     process may write in it, else into the directory given when it is
 *     such a place, else into the temporary folder when that is one,
 *     else nowhere (the answer stays in memory); a spill is the search's
 *     user's alone (0700). A destroy
 *     removes only the index's own work from "TMP_<name>" (for the name
 *     the index had when it was set) and from the folders of its writers'
 *     own beside it, and each once it is empty (as does a destroy that
 *     finds no index of the name, 100, with an empty "TMP_<name>" of the
 *     index's): an index of the same name in another directory that
 *     shares it goes on committing, and a kept handle's next update,
 *     merge or migration makes its folder again when it is gone (an
 *     update, merge or migration handle keeps it while it lives). The
 *     work of killed writers in the working directory (the temporary
 *     folder too) is taken away by the next writer or destroy of their
 *     index, at its start, whoever ran them where the folder is the
 *     index's (in the temporary folder, and in a folder of a writer's own
 *     that others may write in, only its own user's), also after a power
 *     cut (a record that names a piece of work's index is synced before
 *     the work, and the work's removal before the record's): what a writer
 *     makes in the working directory (the records of its work, its cycle
 *     folders and the engine's files in them) follows the index folder's
 *     permissions as the index's own files do (0660 for files, 0770 for
 *     folders, less the umask; the group of a setgid folder), so writers
 *     of one group with umask 002 take each other's killed work. Work and
 *     folders in the working directory that a writer or destroy may not
 *     use or remove (another user's made under umask 022, another user's
 *     in a sticky folder such as the temporary folder or a group project
 *     folder, a folder of mode 000) are passed over: they fail no call
 *     and leave no mark, and wait until a writer who may takes them
 *     (their user, or root). A destroy looks at the working folders
 *     before it changes anything: one it cannot read for an error of the
 *     disk refuses it (8, reason 16 naming the folder), nothing changed.
 *     An entry of another kind (a folder, a socket, a FIFO, a link) at the
 *     name of such work's record is a caller's, left alone and never in
 *     the way. After a rename or move a service makes new handles at the
 *     new name or place. An update or merge
 *     handle holds the writer lock for its life: another process's
 *     Destroy, Clear, Rename, Move and model calls are refused with 15
 *     until it is deleted.
 *     Folders shared by a group. A writer of an index replaces and
 *     removes its files and what killed writers left, in the index's
 *     directory and in its folder "<directory>/<name>". So every writer
 *     (each call above that takes the writer lock, the name-map tools,
 *     itlConfigFileMigrateR1R3, and Create, Rename, Copy and Move for the
 *     name and place they take) first makes sure, changing nothing, that
 *     its process may take all of it: it may write in the directory; where
 *     the directory has the sticky bit (a group project folder of mode
 *     1770, 3770 or 3777), in which only an entry's owner, the directory's
 *     owner and root may replace or remove the entry, every file of the
 *     index's name there (itl_index_files.h) and its folder are its user's;
 *     and it may write in that folder and in every folder in it (the same
 *     rule where one has the sticky bit); and it may open the commit lock
 *     file "<name>.cml", which every writer locks, for reading and writing
 *     (a model added: the model file "<name>.mox" too, written in place).
 *     An empty folder there that it may not write in (what a refused or
 *     failed writer of another user made) it takes and makes again.
 *     Otherwise it returns 8 with
 *     reason 3 (ItlEnReasonCode_Permission_denied), the context lines
 *     "Directory: <the folder>", in a sticky one "File name: <the entry>
 *     (1)", or "File name: <the file> (13)", and "Context: ..." with the
 *     owner and mode that keep it out and a step that lets the user in
 *     (on a file system mounted read-only: that it is), and nothing is
 *     changed; a refusal on the index's own files and folders names how
 *     many more of them keep the user out and ends with the one command
 *     that lets it in ("...; to let it in, user <uid> (who owns it all) or
 *     root runs: cd <directory> && chmod -R g+rwX <name> <name>.*"; where
 *     root or several users own them, root's "chown -R" back to the owner
 *     of the configuration, with that chmod for another user); the searches of every user go on. Root's
 *     rights are weighed as the kernel weighs them: a process in a user
 *     namespace of its own (a rootless container, "unshare -Ur") has them
 *     only over files whose owner and group its namespace maps, and over
 *     the others' files it is refused as any member is (the context says
 *     so), never let in to fail after its commit was decided. In a
 *     sticky folder only the index's owner (besides the folder's owner
 *     and root) writes it, and another member's writer is refused. A
 *     group whose members all write one index keeps it in a folder of the
 *     group with the setgid bit and without the sticky bit (mode 2770)
 *     and writes it with umask 002: every file and folder a writer makes
 *     there and in the working directory is then the group's to write,
 *     and each member's writer takes another's killed work. Every file
 *     and folder the library makes takes the caller's umask (0660 for
 *     files, 0770 for folders, less the umask): under umask 022 nobody but
 *     its user may write what it made. So a writer of another user's index
 *     (not the user of its configuration, nor root) whose umask withholds
 *     anything from the group (umask 022, 077) is refused with reason 3
 *     before it makes anything, its umask named: the folders it would make
 *     in "<directory>/<name>" (0750) would keep the owner's writers out.
 *     Where the kernel does not show the umask (no "Umask:" line in
 *     /proc/self/status: kernels before 4.7, no /proc), a child process
 *     tells it; where none can be started, such a writer is refused with
 *     reason 3 saying so, nothing made. A writer run as root (or holding
 *     CAP_CHOWN over the owner) on another user's index gives every file
 *     and folder it makes there ("<directory>/<name>", below it and
 *     "<name>.<suffix>", the lock files too) to the user and group of the
 *     index's configuration as it makes it, with the modes the index's own
 *     files and folders have (those of "<directory>/<name>", its setgid
 *     bit too), so the owner's and the group's searches and
 *     writers go on as before whatever root's umask (022, 027, 077), and
 *     nobody else gains anything; its work in the working directory stays
 *     its own.
 *     Such folders made otherwise (by an earlier release, or their modes
 *     changed) keep the other members' writers out with reason 3 naming
 *     the first and its owner: a killed writer's work until that member's
 *     next writer takes it, the parts its commits made until that member
 *     commits again with umask 002 (an update replaces what updates make,
 *     a merge every part), or until root removes or opens them. A search
 *     that finds another user's killed commit, rename, clear or destroy
 *     finishes it where it may (a rename's new lock file takes the old
 *     one's mode), else answers from the whole commit the files hold or is
 *     refused with 3 naming the user whose call finishes it. A copy
 *     a killed split left ("<name>.mox.~own") that the writer may not
 *     remove is passed over: it fails no call, no Destroy, Rename or Move
 *     takes it along, and it waits for a writer who may remove it.
 *  7. Order of deletion: the reverse of the making. Error info, then
 *     context, then index; on the index, update, merge, search, document
 *     id and highlighter handles; on a search handle, queries; then query
 *     results, lists, iterators. Iterators go before their list, every
 *     handle on an index before the index, the context before its error
 *     info. Deleting an update handle rolls back its open transaction.
 *  8. Walking a list (itl_api_list.h):
 *       for (ok = itlListIteratorSetToFirst(it); ok;
 *            ok = itlListIteratorSetToNext(it, 1)) { ... }
 *     itlListIteratorIsValid stays true at the last element, so a loop on
 *     it that steps with SetToNext never ends.
 *  9. Search strings (itl_api_search_string.h): blanks inside one search
 *     string make a phrase, its words in that order and next to each
 *     other; separate words take a search term each, joined by operators.
 *     Mask characters (itlSearchStringSetMasks) act only in a term that
 *     prefers them, itlSearchTermPreferMasks(term, true); elsewhere they
 *     are searched as written. A word that is a mask alone ("*", "?") is
 *     searched as that character too, never as every word.
 * 10. CCSIDs: itlIndexUpdateDocument with *ccsid 0 guesses the CCSID and
 *     writes it back. HTML reads as a browser does: a byte-order mark
 *     decides (UTF-8 1208; UTF-16 1200, either byte order); else the
 *     first META tag within the first 1024 bytes that declares an
 *     encoding, <meta charset="..."> or <meta http-equiv="Content-Type"
 *     content="text/html; charset=...">, in any letter case, by any
 *     label browsers accept, read as a browser reads its encoding and
 *     written back as: utf-8 (utf8, unicode-1-1-utf-8 ...) 1208; ibm866
 *     866; iso-8859-2 912, -3 913, -4 914, -5 915, -6 1089, -7 9005, -8
 *     and -8-i 5012, -10 919, -13 921, -14 57344, -15 923, -16 57345
 *     (iso8859-2, latin2, cyrillic, greek, ...); koi8-r 878, koi8-u 57349;
 *     macintosh 1275, x-mac-cyrillic 1283; windows-874 (tis-620,
 *     iso-8859-11) 1162; windows-1250 to -1254 5346 to 5350, -1255 to
 *     -1257 9447 to 9449, -1258 5354; gbk (gb2312) 1386; gb18030 1392;
 *     big5 (big5-hkscs) 1375; euc-jp 954; iso-2022-jp 5054; shift_jis
 *     943; euc-kr 1363; iso-2022-kr 25546; hz-gb-2312 57346; iso-2022-cn
 *     57347, -ext 57348 (57344 to 57349 are this library's own numbers;
 *     57349 is koi8-u and koi8-ru as browsers read them, with ў and Ў at
 *     0xAE and 0xBE, where 1168 keeps its box-drawing signs).
 *     Every one of them converts back with itlHandleNewCpConverter. As in
 *     a browser, iso-8859-1, latin1 and us-ascii give windows-1252
 *     (5348), iso-8859-9 gives windows-1254 (5350), and utf-16 in a META
 *     tag gives UTF-8, x-user-defined windows-1252. A META tag with
 *     charset alone gives no warning. A declared label that names no
 *     encoding ("replacement", a name no browser knows) is passed over;
 *     when no other META tag declares one, the page gets the guess below
 *     and warning 11 (return code 4) with the context lines "Value:
 *     <label>" and "Document CCSID: <the CCSID guessed>". XML: a
 *     byte-order mark (UTF-8 1208; UTF-16 1200, either byte order), else
 *     the XML declaration's encoding (in double or single quotes, any
 *     letter case), read by the same labels as a META tag and giving the
 *     same CCSID (windows-1251 5347, KOI8-R 878, Shift_JIS 943, GBK 1386,
 *     Big5 1375, EUC-JP 954, iso-8859-1 and windows-1252 5348, utf-16
 *     1208, ...), and beyond them by the names ibm-N for N = 737, 813,
 *     819, 850, 874, 912, 915, 916, 920, 921, 922, 1046, 1089, 1124, 1163,
 *     1208, 1250 to 1256 or 1258, Latin-1 (819), iso-8859-8i (916) and
 *     utf_8 (the bare numbers N, and the labels 866 and iso_8859-1:1987
 *     and the like, are read too, but are no XML encoding names: the parse
 *     stops with warning 622 and the text is lost, as in any XML reader).
 *     A declared name that is none of these gets the guess below and
 *     warning 11 (return code 4) with the context lines "Value: <name>"
 *     and "Document CCSID: <the CCSID guessed>", as in HTML. An XML
 *     document with neither a mark nor an encoding declaration is UTF-8
 *     (1208), as XML has it; bytes in it that are not UTF-8 (a character
 *     cut off at its end among them) are read as U+FFFD, and warning 35
 *     (return code 4) names the first of them: "Value: 0xE9 at byte 11"
 *     and "Context: (1,11)" (line from 1, column in characters from 0), so
 *     that the document can be given again with its CCSID; the same holds
 *     for an XML document whose mark or declaration says UTF-8. Warning
 *     11 and 35 are what the error info holds after the call, over the
 *     warnings the document gives later (a cut document's parse stops
 *     too, 611 or 608; 631 and 632 of a page): those reach the error
 *     callback as they come, and an error replaces them. An HTML
 *     page that declares nothing, and any TEXT document (a mark included)
 *     get the guess, silently: 819 (ISO 8859-1) when more of the first 128
 *     bytes look like ASCII than like EBCDIC, else 500 (EBCDIC); a
 *     Cyrillic or Japanese file is then indexed as Latin-1 words. So give
 *     the CCSID whenever it is known: 1208 for UTF-8, 1200 for UTF-16 with
 *     its mark, 915 for ISO 8859-5. The guess reads bytes, not a language:
 *     a short UTF-8 text is easily guessed 500 ("Größe" alone is), a
 *     longer non-English one 819, and either is then indexed as wrong
 *     words; give 1208 for every UTF-8 text. A document whose bytes end
 *     inside a character of its CCSID (UTF-8, Shift_JIS, EUC, Big5 or
 *     gb18030 cut off, UTF-16 of an odd length), given or guessed, is read
 *     with one U+FFFD for the cut character and every word before it,
 *     without an error (in XML read as UTF-8 on the library's judgement,
 *     with warning 35 as above), by itlIndexUpdateDocument and
 *     itlHighlighterProcessDocument alike; every other sequence that is
 *     invalid in its CCSID, and a UTF-16 surrogate that is not half of a
 *     pair, is read as one U+FFFD without an error too, the words before
 *     and after it indexed, in XML as well. Only a mixed EBCDIC document
 *     (930, 939, ...) that ends shifted out is refused, with 502. The
 *     multi-byte pages are read as a browser reads them: an invalid
 *     sequence is a lead byte with the byte after it, except that an
 *     ASCII byte after a lead byte is read again as itself ("81 20" in
 *     Shift_JIS is U+FFFD and a blank); EUC-JP (954) with JIS X 0212
 *     (0x8F and two bytes: 8F AB D1 is U+00F3); Big5 (1375) with the HKSCS
 *     characters (88 40 is U+31C0; 88 62, 88 64, 88 A3 and 88 A5 are
 *     U+00CA or U+00EA with a combining macron or caron, two code
 *     points); GBK (1386) with the gb18030 decoder, its four-byte
 *     characters and 0x80 (the euro sign) included; ISO-2022-KR (25546)
 *     with KS X 1001 as EUC-KR reads it. Where a browser reads no
 *     character and the page's own table, through which earlier releases
 *     read it, has one, that character is read, so none they found is
 *     lost: EUC-JP's 8E E0 to 8E E4 (¢ £ ¬ \ ~), its IBM rows 8F F3A1 to
 *     8F F4FE (ⅰ to ⅹ, Ⅰ to Ⅹ, ㈱, 炻, 髙 and the other IBM-extension
 *     kanji) and its C1 controls, and as private use the user-defined rows
 *     of EUC-JP (F5A1 to F8FE, FCEF, FCF0, FDA1 to FEFE, 8F F5A1 to 8F
 *     FEFE), EUC-KR (rows C9 and FE; 0x49 and 0x7E of ISO-2022-KR) and
 *     Big5 (81 40 to 84 FE). Documents stored by an earlier release keep
 *     the reading they were indexed with: such an index answers as before,
 *     and a search for
 *     what a browser shows where that reading had none or another (EUC-JP's
 *     JIS X 0212 letters, its IBM-extension kanji at F9A1 to FCFE such as
 *     髙 and 﨑, the HKSCS strokes of Big5, ḿ in GBK, the euro sign in
 *     gb18030) finds documents in 943, 954, 1363, 1375, 1386 and 1392 only
 *     once they are indexed again. In every code page the characters a
 *     reader takes for a space, an apostrophe or a hyphen are read as
 *     point 17 says: in an index of the typed reading, byte A0 of ISO
 *     8859-1 (819) and windows-1252 (5348) is a blank, bytes 91 and 92 of
 *     windows-1252 the apostrophe (92 alone in one of the first typed
 *     reading, 2). Unicode normalisation (the index's
 *     UnicodeNormalization NFC or NFKC) reads a document or a query of
 *     every code page after its conversion, as a Unicode one is read:
 *     under NFKC the words of a windows-1252 TEXT document beside "™", "½"
 *     or "…" are found and counted as in a UTF-8 one, "finance" finds
 *     "&#xFB01;nance" in a windows-1252 HTML page, and the highlighter's
 *     marks on the UTF-8 copy (point 12) stay on their words; an index
 *     made by a release before readings were recorded (point 17, readings
 *     2 and 3) normalises documents and queries of the Unicode CCSIDs
 *     (1200, 1208, 13488, 17584, 61955, 65501) only, as it did. The code-page
 *     converter (itlCpConverterConvert) still reports a character cut off
 *     at the end of its input as 502, for callers that convert a text in
 *     pieces.
 *     Symbols under Unicode normalisation. A symbol whose normalised form
 *     would begin or end with a letter or a digit (under NFKC the trade
 *     mark "™" as "TM", "℠", "℡", "℃", "㎏", the circled letters) stays a
 *     symbol of its own, parting words as without normalisation: "core"
 *     finds "Core™" (also byte 99 of windows-1252, "&#8482;" and
 *     "&trade;"), marked on "Core", and "™" finds the mark. Letters and
 *     numbers still read as their forms ("finance" finds "ﬁnance", "tea"
 *     full-width "ＴＥＡ"), and so does a symbol whose form the engine
 *     reads as no letter or digit at its ends ("明治" finds the era sign
 *     "㍾"). An index an earlier release made (point 17) reads such a
 *     symbol as its letters, as it did ("coretm" finds "Core™" there).
 * 11. Ranking: after itlQueryDoRank(query, true, formula) the result list
 *     holds the documents best first, each with its score as the `rank`
 *     of itlQueryResultElementObtainData (higher is better; unranked, 1.0
 *     in document-number order). The formula decides the score: 0
 *     (ItlEnRankFormula_Default) and 1 give every document the same one,
 *     so the list stays in document-number order; 2 weighs how often the
 *     terms occur in a document against its length, 3 how rare they are
 *     in the index, 4 both; 5, 6 and 7 are 2, 3 and 4 with the terms'
 *     weights. Rarity is counted within the part of the index that holds
 *     the document: the documents of its first commit or last merge are
 *     one part, those committed since another, until a merge
 *     (itl_api_merge.h) makes them one; so under 3, 4, 6 and 7 a document
 *     and its copy, one in each part, score apart until the index is
 *     merged. A limit (itlQueryResultSetLimit) keeps only that many best
 *     documents, and the result's statistics then count only those. The
 *     `score` of an element is what the context's ranking callback
 *     (itlContextRegisterRankingCallback) answered, in callback-ranked
 *     lists only. An element's `count` is 1 in the default data form
 *     (ItlEnResultDataForm_Documents, where the occurrences found equal
 *     the documents); after itlQueryResultSetDataForm(result,
 *     ItlEnResultDataForm_Occurrences) it is the document's occurrences.
 * 12. Occurrences for the highlighter (itl_api_highlight.h): result lists
 *     hand out none. The same query processed unranked into a result file
 *     (itlQueryResultSetSaveToFile, data form
 *     ItlEnResultDataForm_Occurrences) writes them: a 128-byte header
 *     (bytes 0-3 0xFFFFFFFF, 4-7 the documents found, 8-11 the
 *     occurrences, as uint32_t in host byte order), then one 16-byte
 *     record per occurrence, grouped by document, whose first 12 bytes are
 *     an ItlStOccurrence with the document number in iDocument. Before the
 *     highlighter takes them, set ucWeight to 0 and ucWordRule to the
 *     index's word rule (1, or 0 for an index with TreatNumbersAsWords ON)
 *     in place of the match grade the search wrote there, and keep them
 *     ascending without overlaps. A caller of the engine calls reads the
 *     same records from an engine result handle and turns them into byte
 *     offsets with the engine's hit calls (include/vqxtext/engine,
 *     calls/voz_gtrhit.hpp): only GTRgetHitinfoExt given the index's
 *     record (GTRgetIndexInfo fills it) reads a document as the index
 *     read it, so that every mark falls on its word's own bytes.
 *     GTRgetHitinfo and GTRgetHitOffset take no record and read it, as
 *     GTRgetHitinfoExt given none does, in reading 5 (point 17) whatever
 *     release calls them, so on an index of another reading a mark may
 *     fall beside its word: on one of reading 6 under TreatNumbersAsWords
 *     = ON, a mark falls a character later for each line end between two
 *     numbers before it. GTRgetHitinfoExt given no record also reads
 *     the document in the engine's code page 1 (Shift-JIS), whatever the
 *     index's: the bytes of a UTF-8 character beyond ASCII are read as
 *     other Shift-JIS characters, so in text beyond ASCII the marks land
 *     off their words (of 30 words in Thai, Hindi, Arabic, Korean,
 *     Chinese, Russian, accented Latin and plain ASCII, only the 4 plain
 *     ASCII ones were marked on their bytes; with the index's record,
 *     all 30). Every index this library makes reads UTF-8, the
 *     engine's code page 34 (37 for an index whose StopwordLanguage is
 *     tr-TR): pass GTRgetHitinfoExt the index's record, or give
 *     GTRgetHitinfo and GTRgetHitOffset that code page, and a document
 *     in UTF-8, converted as for the highlighter. The highlighter reads
 *     TEXT and XML documents in UTF-8 only: convert a document in another
 *     CCSID to 1208 first (itlCpConverterConvert, from the CCSID that
 *     itlIndexUpdateDocument wrote back); an XML document keeps its
 *     declaration, which the highlighter does not read. From UTF-16
 *     (1200, 13488, 17584, 61955, 65501) the converter reads a leading
 *     byte-order mark as documents are read: FE FF big-endian, FF FE
 *     little-endian, the mark not converted; without one the bytes are
 *     in host order. Convert a document in one call: each call reads its
 *     own mark.
 * 13. Memory callbacks (itlMemoryHandlerRegisterCallback) see the index
 *     library's own blocks: the object behind every handle, the lists it
 *     hands out, its document, query and hit buffers, its memory pools and
 *     its XML parsers. The engine's working memory (building, merging and
 *     searching an index, result sets) and the library's C++ standard
 *     containers come from malloc and operator new and never reach them.
 * 14. Plain functions, outside conventions 1 to 4: the default date and
 *     number recognisers (itl_attribute_callbacks.h), which also serve as
 *     a context's callbacks, and the Thai word breaking
 *     (itl_thai_break.h). They take no handle and answer directly; a
 *     caller includes their headers by name. itlThaiCreateBreakIterator
 *     returns null when ICU cannot make an iterator (its data missing,
 *     memory exhausted), and itlThaiProcessing given a null iterator
 *     writes and consumes nothing.
 * 15. Set-up (itl_api_index.h): an index's working files (working copies
 *     of a transaction, the engine's work in an update or a merge) go to
 *     the directory in the environment variable TMP (an empty TMP counts
 *     as unset), else /tmp (into a folder of each writer's own there,
 *     made by itself, where users who are no writers of the index may
 *     write, as in /tmp; only where others may not rename what lies
 *     there: point 6), until itlIndexSetWorkingDirectory names another. Call it when that
 *     directory is missing or not writable (updates fail then), or to keep
 *     the files beside the index; at commit they are moved into the index,
 *     copied when the two lie on different file systems. The language of
 *     a document (itlIndexUpdateDocument) and of a query
 *     (itlHandleNewQuery) changes which words are found for Thai only
 *     ("th": its text is broken into words, point 14, so give a query the
 *     language of its documents); any other only reaches the date and
 *     number callbacks, which the default ones ignore. An unknown language
 *     is refused with reason 8.
 * 16. Attributes (itl_api_update.h, itl_api_search_attribute.h): a DATE,
 *     NUMBER or STRING attribute needs no line in the index template; the
 *     index learns a name when a document first sets it, and a condition
 *     on a name no document set warns 403 and matches nothing. Date and
 *     number texts (a document's attribute fields, a range's bounds) are
 *     read by the context's callbacks, by default those of
 *     itl_attribute_callbacks.h: "EUR 12" is 12, "1 000" is 1000, but
 *     "1e300" is 1 and then a second value, 300, and "1,5" is 1 and 5; a
 *     bound takes the first value only. A range needs both bounds: give a
 *     far one for an open end ("99999999999999999999", "9999-12-31").
 * 17. Words of an HTML document: a word ends at a blank and at every tag
 *     of block, line, list or table structure, start and end tags alike,
 *     as a browser shows a break there (p, div, br and <br/>, li, td, th,
 *     tr, table, blockquote, pre, body, the HTML5 blocks such as section,
 *     nav and footer), and at the field tags (title, h1 to h6, a, ...), so
 *     a page written without blanks between its blocks keeps its words.
 *     Inline tags (b, i, em, strong, span, font, sub, sup, a comment, any
 *     other unknown name) join what stands on their two sides:
 *     "<b>bold</b>er" is the one word "bolder". No tag, attribute or
 *     comment is ever a word, however long and whatever it holds: a tag
 *     ends at the first ">" outside its quoted attribute values
 *     (<a title="x>y">), a comment at "-->" or "--!>" (when neither
 *     follows, at its first ">": "<!-- note > text" hides "note", not
 *     "text"); a "<" that no letter, "/", "!" or "?" follows is text
 *     ("a < b"). The content of
 *     script, style, textarea, title and xmp elements is text up to its
 *     own end tag, and of plaintext up to the end of the document, and is
 *     indexed: a "<" in it starts no tag ("if (a<b)" in a script, "<b>"
 *     in a textarea, "<xmp>a<b>c</xmp>" shows and indexes "a<b>c"); the
 *     references of textarea and title are read, those of the others
 *     stay as written. Such content never joins the words beside it:
 *     "before<script>var x;</script>after" gives before, var, x and after.
 *     References are read as a browser reads them, by the longest name of
 *     the browsers' table (the 2,231 names of HTML5): &eacute;, &#233;,
 *     &#xE9; and &#XE9; are all e with acute, and so is &eacute without
 *     ";" (as browsers read amp, lt, gt, quot, nbsp, the Latin-1 names and
 *     AMP, COPY, GT, LT, QUOT, REG); &parallel; is the parallel sign and
 *     &parallel without ";" the pilcrow and "llel"; &#128; to &#159; are the
 *     Windows-1252 characters (&#146; the right single quotation mark
 *     U+2019, &#138; S with caron U+0160); &#0;, surrogates and values
 *     past &#x10FFFF; are U+FFFD. A "&" that starts no reference is text
 *     ("R&D &amp; more" is "R&D & more"); "&#" without digits and an
 *     unknown name that ";" ends ("&bogus;") stay as written with warning
 *     632, whose context names it and its line and column ("Context:
 *     (2,4)", the column counted from 0, as in the warnings of XML
 *     documents).
 *     A soft hyphen (&shy;, U+00AD, in any format) only marks where a
 *     line may break: "golf&shy;hotel" is the word "golfhotel", and a
 *     query holding one finds it too. The line end itself stays a blank:
 *     "Zeilen", a soft hyphen, a line end and "ende" in a TEXT document
 *     are the two words "Zeilen" and "ende", as a reader sees them.
 *     Line ends. A line end (LF, CR LF, after blanks or with empty lines
 *     between) beside a letter or digit is a blank in every format and
 *     code page (between two punctuation characters the lines join, which
 *     parts the words alike), so what stands on its two sides is two
 *     words: an access log's size at a line's end
 *     and the next line's address ("2326" and "10.0.0.7"), a table's cells
 *     or a list's prices written a line each ("<td>1234</td>", a line end,
 *     "<td>5678</td>": "1234" and "5678"), as grep and a browser show
 *     them; a phrase finds them across the line end ("2326 10.0.0.7").
 *     The same under TreatNumbersAsWords = ON: a number at a line end
 *     and the next line's number are two words there too. Korean is
 *     written with blanks, and a line end between two Hangul words is the
 *     blank a reader sees, read exactly as a blank on one line: a phrase
 *     wrapped at a line end ("서울특별시" at one line's end, "인구는" at
 *     the next line's start) is found as typed, "서울특별시 인구는", and
 *     the run-together "서울특별시인구는" finds it not, in every format
 *     and code page (UTF-8, UTF-16, EUC-KR, windows-949); so is a line
 *     end between Hangul jamo ("ㅋㅋㅋ" ending a chat line and "ㅎㅎ"
 *     starting the next are found by "ㅋㅋㅋ ㅎㅎ", as on one line).
 *     Arabic-Indic and Persian digits are digits like 0 to 9: a number at
 *     a line end and the next line's are two words, and every mark after
 *     them falls on its word's bytes.
 *     Between two characters of scripts written without spaces between
 *     words (Han, kana, their punctuation and full-width forms, the
 *     full-width digits and Latin letters among them) the lines join
 *     without one, so a Japanese or Chinese word broken at a line end is
 *     found whole ("価格は１２３" and "４円です。" on two lines are found
 *     by "１２３４", as a browser shows "１２３４円"), and the highlighter
 *     marks it over the line end; a full stop that ends such a joined line
 *     still ends its sentence. Under UnicodeNormalization = NFKC, which
 *     reads full-width forms as ASCII ones ("1234" finds the price too),
 *     the line end reads as the document writes it, full-width or jamo. An index of readings 1 to 6 keeps joining
 *     its lines as its release did (the readings below): 1 to 4 without a
 *     blank unless a letter stands on one side, so "232610.0.0.7" is one
 *     of their words; 5 Hangul without a blank (the wrapped phrase is the
 *     one word "서울특별시인구는"), and under TreatNumbersAsWords = ON
 *     numbers as 1 to 4 do; 5 and 6 Hangul jamo without a blank
 *     ("ㅋㅋㅋㅎㅎ" one word), full-width digits and letters at a line end
 *     with one ("１２３" and "４" two words).
 *     Punctuation and word separators. Every character Unicode counts as
 *     punctuation or a word separator (its classes P and Z), of every
 *     script, parts the words beside it, as a blank or a comma does: the
 *     Ethiopic word space, full stop, comma and semicolon (U+1361 to
 *     U+1368: "ናት።" is the word "ናት", "ሰላም፡ለዓለም" the words "ሰላም" and
 *     "ለዓለም"), the Khmer khan and bariyoosan, the Sinhala kunddaliya,
 *     the Canadian syllabics full stop, the Balinese carik, the Thai
 *     fongman and angkhankhu, the Limbu and Tai Tham marks, and the rest.
 *     Such a character is never part of a word: a query finds each word
 *     beside it alone, and both with it typed between them. Indexes of
 *     readings 1 to 6 read those that their release took for letters
 *     (the blocks of Ethiopic, Khmer, Sinhala, Thai, Balinese, ... whole)
 *     as it did: "ናት።" is one of their words, "ናት" finds nothing.
 *     Spaces, apostrophes and hyphens are read as a user types them (the
 *     typed reading of every index made by this release), in documents of
 *     every format and code page and in queries alike: every space Unicode
 *     lists as White_Space (the no-break space &nbsp;, U+00A0, and the
 *     narrow one U+202F, U+0085, U+1680, U+2000 to U+200A, U+2028, U+2029,
 *     U+205F and the ideographic space U+3000) is a blank, so
 *     "New&nbsp;York" is found by the phrase "new york" (and Korean words
 *     join across it as across a blank); the typographic apostrophes
 *     U+2018 (&lsquo;, byte 91 of windows-1252, which word processors write
 *     before a leading apostrophe), U+2019 (&rsquo;, byte 92) and U+201B
 *     are the ASCII apostrophe, so "don't" finds "Don’t" and "'90s" finds
 *     "‘90s"; the hyphens U+2010 (&hyphen;) and U+2011 are the ASCII
 *     hyphen-minus, so "x-ray" finds "x‑ray" written with the non-breaking
 *     hyphen U+2011. The ASCII apostrophe and hyphen keep their meaning
 *     ("can't" finds "can't", "t-shirt" finds "t-shirt"), and a query that
 *     holds the character itself finds it. Highlights mark the document's
 *     own bytes, the no-break space inside a phrase's mark and the
 *     typographic apostrophe inside its word's.
 *     Readings. An index reads text as the release that made it read it,
 *     whatever release reads it now. The reading is kept twice, as
 *     "CharacterReading" in the [IndexId] section of the configuration,
 *     "<name>.ini", and in the engine's key files; the library writes both
 *     and no template sets them:
 *       8  the typed reading above, NFKC keeping symbols such as U+2122,
 *          a line end the blank a reader sees but within Han, kana and
 *          their full-width forms, Korean (jamo too) and numbers under
 *          every word rule parted, every script's punctuation parting
 *          words, every script's symbols characters of their own as "$"
 *          is (so "100" finds "฿100" and "1000" finds "1000៛"), and every
 *          script's decimal digits digits as the ASCII ones are (under
 *          TreatNumbersAsWords = ON "๑๒๓" finds "ราคา๑๒๓บาท") (every index
 *          this release makes);
 *       7  as 8, but 124 symbols of Thai, Khmer, Bengali, Tamil, Telugu,
 *          Gujarati, Arabic and other scripts (the baht, riel, taka and
 *          rial signs among them) letters of the number or word beside
 *          them, and the digits of twenty scripts (Devanagari, Bengali,
 *          Thai, Khmer, ...) letters (the indexes of the release before,
 *          0771d74b);
 *       6  as 7, but the punctuation of Ethiopic, Khmer, Sinhala, Thai,
 *          Balinese and the other scripts whose blocks its release took
 *          for letters joined to the words beside it, Hangul jamo at a
 *          line end joined without a blank, full-width digits and Latin
 *          letters at a line end parted (the indexes of d575d819);
 *       5  as 6, but two Hangul words at a line end joined without a
 *          blank, and under TreatNumbersAsWords = ON a number at a line
 *          end joined to the next line's (the indexes of bd922e5);
 *       4  as 5, but two lines joined without a blank unless a letter
 *          stands on one side, so a number that ends a line and one that
 *          starts the next are one word (the indexes of 0682677 and the
 *          releases since 4 was first recorded);
 *       1  the typed reading (the indexes of the release that first
 *          recorded readings);
 *       2  the first typed reading: as 1, but U+2018 (byte 91 of
 *          windows-1252) a character of its own, and Unicode
 *          normalisation of the Unicode CCSIDs only (point 10; the indexes
 *          of the release before, which recorded nothing);
 *       3  the earlier reading: the no-break spaces, the typographic
 *          apostrophes and hyphens (all of the above but U+3000, a blank in
 *          every reading) are characters of their own, so "New&nbsp;York"
 *          is found by a phrase that holds the no-break space and "Don’t"
 *          by a query that holds U+2019; normalisation as 2 (the indexes
 *          of every release before that one).
 *     An index made before readings were recorded has no record (no key, or
 *     the 0 that the release before this one wrote back for it): its first
 *     load tells its reading by what it holds. One whose words hold such a
 *     character as a character of its own was made in the earlier reading
 *     (3); any other, and one without documents, reads as 2, in which it
 *     answers alike for everything it holds (a query holding such a
 *     character finds its typed form). An index of 4d62112 that a329a6c
 *     wrote to, or of a329a6c that aaf9c5f wrote to (aaf9c5f indexed into it
 *     in the earlier reading), holds documents of two readings, which
 *     nothing in it tells apart: it reads as 3 when a word holds such a
 *     character, and the documents of the typed reading then miss a query
 *     pasted from them, and their highlights can fall on other words (after
 *     a no-break space, without NFKC), for good; index them into a new
 *     index. The telling reads the keys of the index once (bench/README.md
 *     says its cost); readers write nothing. The first writer of this
 *     release (an update, a merge, a configuration write-back, the name-map
 *     tools, the migrations, a rename, copy or move, a clear, a model's
 *     addition) records the reading, with its own commit, and every key file
 *     the engine writes records it too; an index then keeps it for good.
 *     The earlier releases write it no more, though it is sound and
 *     nothing needs restoring: 4d62112's and a329a6c's searches answer;
 *     after this release's update their removals answer 0 and their
 *     updates and merges fail on its recorded key files with 27 (the
 *     engine's 18/236); after its merge their updates and removals fail
 *     with 27 and their merges answer 0. Where this release's update or
 *     merge brought a half the index already had no new word or attribute
 *     value (a copy of a document; attributes repeating values the index
 *     holds), it wrote that half's key file again with the record and left
 *     its X-index as it was: their updates, removals and merges then fail
 *     with 103 (16/2745, "Index data are invalid" naming Fullsupp/voz.LEY,
 *     Itemsupp/voz.NEY, Fullmain/voz.LEY or Itemmain/voz.NEY), which their
 *     simpleindex calls damage; the call changes nothing (UPGRADING.md). aaf9c5f refuses the load (112);
 *     f765106 and 0682677 refuse an index of 5 to 8, bd922e5 one of 6 to
 *     8, d575d819 one of 7 or 8, and 0771d74b one of 8, at the load with
 *     112 naming a later release, while 4d62112 and a329a6c search an
 *     index of 5 to 8,
 *     fail its updates and removals with 27 and merge it (0);
 *     write it with this release, or index its documents into a new index
 *     with theirs. Every
 *     document indexed into an index is read in its reading, for its
 *     documents, queries and highlights alike, so a document and its copy
 *     answer alike whenever each was indexed (and rank alike once a merge
 *     holds both, point 11). A record the library did not write is refused
 *     by the first call that reads it (the load, a search, an update, on a
 *     handle kept from before too) with 112, naming CharacterReading, the
 *     file, its value and what to do, and nothing changes: an empty value or
 *     one that is not a number, one of a later release (said so), a
 *     configuration and key files that disagree (a record added by hand to
 *     an index without one, one taken out or changed), key files of two
 *     readings. To read an index of readings 1 to 7 as this release reads a
 *     new one, make a new index (itlIndexCreate, another name or folder) and
 *     index the documents into it again. Thesaurus dictionaries keep the
 *     reading they were compiled in too; those of the two releases that
 *     recorded none are told apart by their words (itl_thesaurus.h).
 * 18. What of a document is indexed besides what a reader sees (without a
 *     document model). HTML: the content of script and style elements, as
 *     text; the content of iframe, noscript, noembed and noframes
 *     elements, which a browser with scripting on reads as raw text up to
 *     the element's own end tag and does not show: the words of the
 *     fallback a browser without frames or scripts shows (its text, its
 *     tags dropped, its references read), apart from the words around the
 *     element ("<noscript><p>Enable <b>Java</b>Script</p></noscript>":
 *     Enable and JavaScript), up to a tag or comment that does not end
 *     before the end tag, which hides the rest of the content
 *     ("<noscript>a<!-- b </noscript>c": a and c); both values of a META
 *     statement ("<meta" or "<META" and a blank; the first attribute's
 *     value and the second's, name= and content= alike) as words, their
 *     references read as in an attribute value (content="Caf&eacute; &amp;
 *     Bar" gives the words of "Cafe & Bar", its e with acute; "&copy=1"
 *     stays as written), and nothing of one with a single value (warning
 *     631; a charset alone gives none: it declares the encoding, point
 *     10); a character reference the parser cannot read, as written
 *     (warning 632). Tag names, attribute values (alt, title, href) and
 *     comments are not indexed (point 17). XML: besides element text and
 *     CDATA, every attribute value (in the field of its path, "/a/@x"),
 *     the text of comments and the data of processing instructions
 *     ("<?php echo pihidden; ?>": echo and pihidden, not php); not the names of
 *     elements and attributes, nor the XML declaration. The highlighter
 *     (point 12) marks a hit in an attribute value over the whole start
 *     tag, and a hit in a processing instruction over the whole
 *     instruction (">><?php echo "pihidden"; ?><<"); a hit in text, CDATA
 *     or a comment over its word.
 * 19. Limits. A document name is at most MaxDocumentIDLength bytes (index
 *     configuration, 1 to 4096, default 256): itlDocumentIDSetName and
 *     itlDocumentIDRetrieveByName refuse a longer (or empty) one with
 *     reason 12 and the context line "Context: the name is 1,100 bytes
 *     long; at most 1,024". Fields nest at most 512 deep: an XML document
 *     without a model, where each element opens a field, nested deeper
 *     than 512 elements is refused whole by itlIndexUpdateDocument with
 *     reason 39, action Rollback, and "Context: nested deeper than 512
 *     levels"; 512 levels are indexed. A filter-converted document with
 *     more than 512 document properties open at once is refused the same
 *     way. Such a refusal breaks the transaction, as every error while a
 *     document is indexed does (itl_api_update.h): the documents given
 *     before it in the transaction are lost with it, and every later call
 *     but itlIndexUpdateRollback fails with reason 109, action Rollback,
 *     and the context "Context: an earlier call of this transaction was
 *     refused with reason 39; roll it back" followed by that refusal's
 *     context. Roll back, then give the other documents again in a new
 *     transaction.
 * 20. A damaged index. An index that lost a part of what its commits left
 *     (a partial restore, a removal by hand, a failing disk): its engine
 *     folder "<directory>/<name>", a half of the engine's text or item
 *     index in it ("Fullmain", "Fullsupp", "Itemmain", "Itemsupp") or a
 *     key or position file of one, one of the two lists of removed
 *     documents ("Fulldel", "Itemdel") while the other stands, the
 *     field- or attribute-name maps ("<name>.tf", ".an", ".as") or a
 *     document map (".did", ".dii", ".ded", ".dei"). Every count, search,
 *     merge advice and writer of it, and every itlIndexCopy,
 *     itlIndexRename and itlIndexMove, fails with 8, reason 103
 *     (ItlEnReasonCode_Index_corrupted) and the context lines "Index data
 *     are invalid: '<the missing part>'" and "Context: the file is
 *     missing: ..."; none answers from what is left, no update commits
 *     over the loss, and no copy, rename or move carries it on (they
 *     refuse before they change anything). Only a part that is not there
 *     is a loss: a file that cannot be looked at or opened for another
 *     reason (a permission, an I/O error) fails the call with reason 16,
 *     naming the file and the errno, and is no damage. What to do:
 *     restore the index's folder whole from one backup (point 6,
 *     Backups: single files of another moment do not fit the others), or
 *     make the index anew in a new folder and index its documents into it
 *     again. A reader beside a commit never meets 103 for it: the parts
 *     of an index are judged together, under its commit lock. An index
 *     only made, cleared, or given numbers by the name-map tools or the
 *     migration holds no document yet and is no damaged one, nor is one
 *     whose later names the tools numbered after its commits.
 *     Not found: the check finds parts missing, never parts of another
 *     moment, and some losses leave, file for file, a sound index of
 *     another history. The index then answers from what it holds, as
 *     that index would, and the next update commits over it:
 *     - the engine folder lost with all three name maps (what is left is
 *       an index only made whose names the tools numbered);
 *     - both second halves, "Fullsupp" and "Itemsupp", lost at once (the
 *       index of its earlier commits whose later names the tools
 *       numbered);
 *     - both lists of removed documents lost at once: the removed
 *       documents are in the engine again, and a search that finds one
 *       fails with reason 304 (a hit without its name);
 *     - a part copied back from an older backup beside newer ones, as
 *       the engine folder alone restored from last night's backup under
 *       today's "<name>.*" files: the name and document maps hold the
 *       documents indexed since, the engine none of them. Searches find
 *       none of them while the count counts them, and the next update
 *       commits over it; a program that indexes only the files changed
 *       since its last run (examples/simpleindex.c) never indexes them
 *       again.
 *     After any of these, restore the whole folder, the engine folder and
 *     every "<name>.*" file, from one backup, or index anew into a new
 *     folder; keep backups whole (point 6).
 */
#ifndef ITL_API_H
#define ITL_API_H

#include "itl_api_base.h"
#include "itl_api_attribute_map.h"
#include "itl_api_config.h"
#include "itl_api_docmap.h"
#include "itl_api_docmap_migration.h"
#include "itl_api_context.h"
#include "itl_api_docid.h"

#include "itl_api_cp_converter.h"
#include "itl_api_errorinfo.h"
#include "itl_api_highlight.h"
#include "itl_api_index.h"
#include "itl_api_library.h"
#include "itl_api_list.h"
#include "itl_api_query.h"
#include "itl_api_query_estimate.h"
#include "itl_api_query_result.h"

#include "itl_api_lookup.h"
#include "itl_api_merge.h"
#include "itl_api_normalizer.h"
#include "itl_api_search_attribute.h"
#include "itl_api_search_handle.h"
#include "itl_api_search_string.h"
#include "itl_api_search_term.h"
#include "itl_api_update.h"

#endif /* ITL_API_H */
