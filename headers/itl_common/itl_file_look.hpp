// itl_file_look.hpp: a look at a file that tells "not there" from "the
// look failed".
//
// Only "no such file" (ENOENT, or ENOTDIR where a component of the path
// is a file) means that nothing is there; a listing of a folder that
// fails is no shorter listing. Any other failure of a stat or
// lstat (an I/O error, no memory, no descriptor, a name too long) says
// nothing of the file: a caller that would act on its absence (take an
// index for missing, skip a step of a commit, drop a list, go on without
// a lock) reports it instead, as reason 16 (return code 8) with the
// context line "File name: <path> (<errno>)".
#ifndef ITL_FILE_LOOK_HPP
#define ITL_FILE_LOOK_HPP

#include <string>
#include <vector>

#include "itl_codes.hpp"

struct stat;

// What a look found.
enum ItlEnLook {
  ItlEnLook_Failed = -1,  // errno tells why
  ItlEnLook_Absent = 0,
  ItlEnLook_There = 1
};

// stat (lstat when `follow` is false) of `path`, into *sb when given.
ItlEnLook itlLook(char const* path, bool follow = true,
                  struct stat* sb = nullptr);

// Whether `path` is there. A failed look raises 16 as above from
// `sourceFile`/`line` (ITL_SOURCE).
bool itlIsThere(char const* sourceFile, unsigned line, char const* path,
                bool follow = true, struct stat* sb = nullptr);

// The entries of the folder `path` but "." and ".." into `entries`: false
// when no folder is there (no such file). A listing that cannot be opened
// or read to its end (opendir, or readdir ending with errno set) raises 16
// as above naming the folder: it never passes for a shorter one.
bool itlListFolder(char const* sourceFile, unsigned line, char const* path,
                   std::vector<std::string>& entries);

// Whether `path` names the file open as `fd` (a lock file or folder held
// through `fd`): 0 it does; ESTALE it was removed or replaced (no such
// file there, or another one); else the errno of a look that failed (an
// I/O error says nothing about the file, and is not taken for its
// removal). The look at `path` asks the file-operation test hook first
// ("stat", itl_file_util.hpp).
int itlHeldFileState(int fd, std::string const& path);

// Raises `reason` (return code 8) with the context line "File name:
// <path> (<error>)" and `error` as the exception's system error: a file
// that is there, or may be, and cannot be looked at, opened or locked
// (16), written (18), ...
[[noreturn]] void itlRaiseFileFailure(char const* sourceFile, unsigned line,
                                      ItlEnReasonCode reason, char const* path,
                                      int error);

#endif  // ITL_FILE_LOOK_HPP
