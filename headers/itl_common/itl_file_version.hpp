// itl_file_version.hpp: which version of a file a reader read, told from a
// later one also within a tick of the file system's clock.
//
// A reader of a file that other processes replace (the configuration, the
// name maps, the document-model directory) keeps what it read and asks
// later whether the file at the path is still that one. Its identity
// (device, inode, size, modification time) tells most versions apart: a
// replacement is another inode. But a file made again within one tick of
// the clock (one second on a file system of whole seconds), on the inode
// the old one freed, with the same size, carries the old identity. So an
// identity alone is trusted only when its stamp was settled
// (itlFileStampSettled) when it was taken; until then the bytes read are
// kept, and a look whose identity is the same compares them with the
// file's, until they are found the same under a settled stamp. Settled, a
// look is the caller's one stat and no read.
//
// Used by: the configuration (itl_index_config), the name maps
// (itl_map_abase) and the document-model store (itl_documentmodels).
// Not thread-safe: one reader object serves one thread at a time.
#ifndef ITL_FILE_VERSION_HPP
#define ITL_FILE_VERSION_HPP

#include <string>

#include "itl_file_identity.hpp"

// A file as one read gave it: its bytes, the identity of the very file
// they came from (its fstat) and whether that identity's stamp was
// settled then.
struct ItlStFileRead {
  std::string content;
  ItlStFileIdentity identity;
  bool settled = false;
};

class ItlClFileVersion {
 public:
  // Reads all of `path` (itlReadWholeFile: without waiting; a FIFO or a
  // device is no file here, EINVAL, a folder EISDIR) into `read`. False
  // with errno: ENOENT or ENOTDIR nothing there, 0 not whole (it changed
  // while read), else the failed call's.
  static bool read(char const* path, ItlStFileRead& read);

  // From now on the version is the file `read` gave (its bytes are taken,
  // and kept while its stamp is not settled).
  void note(ItlStFileRead& read);
  // The version is the file now at `path`, which holds `content` (a
  // writer's own file, just put in place under its writer lock). A look
  // that fails leaves the version unknown.
  void noteWritten(char const* path, std::string content);
  // The version is: no file at the path.
  void noteMissing();
  // Nothing is known: no file there is this version (a read that failed,
  // a file about to be replaced).
  void forget();

  ItlStFileIdentity const& identity() const { return iv_stIdentity; }

  // Whether the file whose identity a look at `path` just gave (`now`) is
  // this version. The same identity settled: true. The same identity not
  // settled: the file is read and its bytes compared; found the same
  // under a stamp settled now, the version is settled from here on (and
  // its bytes dropped). *error is the errno of such a read that failed
  // otherwise than with "no such file" or a change while it read (0
  // else), which answers false.
  bool isCurrent(char const* path, ItlStFileIdentity const& now,
                 int* error = nullptr);

 private:
  ItlStFileIdentity iv_stIdentity;
  bool iv_bSettled = false;
  // Known and unsettled, or a missing file (settled): see noteMissing.
  bool iv_bKnown = false;
  std::string iv_strContent;  // while known and not settled
};

#endif  // ITL_FILE_VERSION_HPP
