// itl_file_util.hpp: small file helpers of the common services: an owned
// byte buffer from the cos memory manager, a closing FILE* holder, whole
// file reads, fsync of a directory and a copy that reaches the disk.
// None of them throws except through the memory manager (out of memory);
// failures are reported as false.
#ifndef ITL_FILE_UTIL_HPP
#define ITL_FILE_UTIL_HPP

#include <string>
#include <cstdint>
#include <cstdio>

#include "itl_file_identity.hpp"

// A buffer allocated through CosClMemoryManager, freed with the holder.
class ItlClByteBuffer {
 public:
  ItlClByteBuffer() : iv_pucData(nullptr), iv_uiSize(0) {}
  ~ItlClByteBuffer();
  ItlClByteBuffer(ItlClByteBuffer const&) = delete;
  ItlClByteBuffer& operator=(ItlClByteBuffer const&) = delete;

  // Replaces the content by `size` uninitialised bytes.
  uint8_t* resize(uint32_t size);
  uint8_t* data() const { return iv_pucData; }
  uint32_t size() const { return iv_uiSize; }

 private:
  uint8_t* iv_pucData;
  uint32_t iv_uiSize;
};

// A FILE* closed with the holder (unless released).
class ItlClStdioFile {
 public:
  // `name` opened as fopen opens it in `mode`, without waiting
  // (O_NONBLOCK), rather than hold the open, its reads or its writes for
  // good: to read, a FIFO or a device at the name gives no stream
  // (cosOpenNoWait, errno EINVAL); to append ("a"), a FIFO that nobody
  // reads gives none (ENXIO). To write from the start ("w") the file is
  // made anew (voz_openAnew, files/voz_file.hpp): a regular file at the
  // name is replaced, never truncated in place or written through another
  // name of its inode, and anything else there stays (EEXIST). A file
  // made takes `made` less the umask.
  ItlClStdioFile(char const* name, char const* mode, unsigned made = 0666);
  ~ItlClStdioFile() {
    if (iv_pFile != nullptr) std::fclose(iv_pFile);
  }
  ItlClStdioFile(ItlClStdioFile const&) = delete;
  ItlClStdioFile& operator=(ItlClStdioFile const&) = delete;

  FILE* get() const { return iv_pFile; }
  // Flushes, fsyncs and closes; false (errno of the first step that
  // failed) when any step fails.
  bool syncAndClose();

 private:
  FILE* iv_pFile;
};

// The whole content of `name` (at most 4 GB - 1), and into `sb` (when not
// null) what fstat gave of the file read. False when it cannot be opened
// or read, with errno of the call that failed (the open, fstat or read),
// EINVAL when it is a FIFO or a device (opened without waiting, never
// read; cosOpenNoWait), EISDIR when it is a folder, or 0 when the file is
// not whole (its size changed while it was read, or passes the limit).
bool itlReadWholeFile(char const* name, ItlClByteBuffer& content,
                      struct stat* sb = nullptr);
// The same from an open file, read from its current position: false when
// fewer bytes than its size arrive or more follow.
bool itlReadWholeFile(FILE* file, ItlClByteBuffer& content);
// fsync of the directory that holds `path`; false on failure.
bool itlSyncParentDirectory(char const* path);
// Copies `from` to `to` (made anew with `mode` less the umask, as every
// file the library makes) and fsyncs it;
// a failed copy removes `to`. False on failure, errno from the step that
// failed, and *failed (when given) the name to report: `from` when it
// cannot be opened or looked at, or is no file (opened without waiting,
// cosOpenNoWait: EINVAL for a FIFO or a device, EISDIR for a folder),
// else `to`. With `edit`, the whole text read goes through it and what it
// answers is written (for small files: the text is held in memory; a
// source of more than 1 MiB fails with EFBIG).
bool itlCopyFileSynced(char const* from, char const* to, unsigned mode,
                       char const** failed = nullptr,
                       std::string (*edit)(std::string const&) = nullptr);


// Test hook: asked before every file operation of a commit (write of a new
// file, fsync, copy, rename, unlink, directory fsync, the open of the index
// directory for the commit's lock and for a reader's shared lock, "lock";
// the look at the writer's lock file, "stat"; the copy that gives a file
// of more than one name a name of its own before it is written in place,
// the engine's too, "copy") with a short name of the operation and its
// path; a non-zero answer makes the operation fail, with errno the answer
// when it is above 1 (ENOSPC, ...), else EIO. Null: none. For crash and
// failure tests only.
using ItlFileOpTestHook = int (*)(char const* operation, char const* path);
void itlSetFileOpTestHook(ItlFileOpTestHook hook);
// True (errno set as the hook answered) when the test hook refuses the
// operation.
bool itlFileOpRefused(char const* operation, char const* path);

// A random 64-bit word for names no other process, pid namespace or host
// makes (the kernel's random source; without entropy at once, the clock,
// the process and a count mixed). Thread-safe.
uint64_t itlRandomWord();
// Test hook of itlRandomWord: while set, its answer is the hook's (a test
// fixes the names drawn, of a writer's own folder, a cycle folder, a tag,
// the engine's temporary files and folders (a search's spill) too, to
// plant something at the very name). Null: none. For tests only.
using ItlRandomWordTestHook = uint64_t (*)();
void itlSetRandomWordTestHook(ItlRandomWordTestHook hook);

// Test hook of the working files that a transaction writes before its
// commit (the document-number maps' temporary, sorted and working files):
// asked before each write, rename and creating open, with the operation's
// short name and its path ("" where only a descriptor is at hand); a
// non-zero answer makes the operation fail (errno as above). Apart from the
// commit hook, so that the crash tests, which stop at every operation of a
// commit, do not stop at every write of a transaction too. Null: none. For
// failure tests only.
void itlSetWorkFileTestHook(ItlFileOpTestHook hook);
// True (errno set as the hook answered) when the working-file test hook
// refuses the operation.
bool itlWorkFileOpRefused(char const* operation, char const* path);

#endif  // ITL_FILE_UTIL_HPP
