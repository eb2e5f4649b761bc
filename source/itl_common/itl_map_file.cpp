// itl_map_file.cpp: the "ITL-MAPFILE-1.00" file of a name map (layout in
// itl_map_abase.hpp): save, load, and the prepared file that the index's
// commit renames over the map file.
//
// Loading never trusts the file: every length is checked against what is
// left and against the longest name, every name must end with its NUL and
// the count must fit the map; any failure is reason 17 and leaves the map
// with its reserved entry only.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/voz_bigendian.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_files.h"
#include "itl_index_location.hpp"
#include "itl_map_abase.hpp"
#include "itl_map_private.hpp"
#include "itl_message_labels.hpp"

namespace {

// The work names each map file has beside it (itl_index_files.h): the
// copy that a commit of an earlier build wrote across file systems (a
// leftover goes at init), and the prepared file of the index's commit.
struct MapWorkNames {
  char const* map;
  char const* copy;
  char const* prepared;
};
constexpr MapWorkNames kMapWorkNames[] = {
    {ITL_INDEX_FIELD_MAP_SUFFIX, ITL_INDEX_FIELD_MAP_COPY_SUFFIX,
     ITL_INDEX_FIELD_MAP_PREPARED_SUFFIX},
    {ITL_INDEX_NUMBER_MAP_SUFFIX, ITL_INDEX_NUMBER_MAP_COPY_SUFFIX,
     ITL_INDEX_NUMBER_MAP_PREPARED_SUFFIX},
    {ITL_INDEX_STRING_MAP_SUFFIX, ITL_INDEX_STRING_MAP_COPY_SUFFIX,
     ITL_INDEX_STRING_MAP_PREPARED_SUFFIX},
};

// The work names of `map`, whose name is one of the suffixes above (the
// maps of itl_name_maps.hpp); another is a caller's fault (25).
MapWorkNames const& workNamesOf(ItlClMapABase const& map) {
  for (MapWorkNames const& names : kMapWorkNames)
    if (std::strcmp(names.map, map.getMapName()) == 0) return names;
  ItlClException(ITL_SOURCE("source/itl_common/itl_map_file"),
                 ItlEnReasonCode_Invalid_argument)
      .raise();
}

}  // namespace

CosClFilename itlMapCommitCopyName(ItlClMapABase const& map) {
  ItlClIndexLocation const& location = map.getIndexLocation();
  return CosClFilename(location.getIndexDirectory(), location.getIndexName(),
                       workNamesOf(map).copy);
}

void itlMapCopySynced(char const* from, char const* to) {
  // The shadow named when it cannot be read, else the copy.
  char const* failed = nullptr;
  if (!itlCopyFileSynced(from, to, 0660, &failed))
    itlRaiseFileFailure(ITL_SOURCE("source/itl_common/itl_map_file"),
                        failed == from ? ItlEnReasonCode_Io_open_error
                                       : ItlEnReasonCode_Io_write_error,
                        failed, errno);
}

void itlMapRaiseFileError(int reason, char const* name, int error) {
  ItlClException e(ITL_MAP_FILE_ORIGIN, ITL_MAP_FILE_LINE,
                   static_cast<ItlEnReasonCode>(reason));
  e.resetContext(name);
  if (error != 0) e.context(ITL_MSG_ERRNO) << ": " << error;
  e.raise();
}

namespace {

void put32(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  voz_putBE32(bytes, value);
  out.append(reinterpret_cast<char const*>(bytes), 4);
}

}  // namespace

std::string ItlClMapABase::encode() const {
  std::string out(ITL_MAP_MAGIC, ITL_MAP_MAGIC_SIZE);
  put32(out, getEntryCount());
  for (uint32_t n = 1; n <= getEntryCount(); ++n) {
    ItlStMapEntry const& entry = iv_clArray.getEntry(n);
    put32(out, entry.iv_uiNameLength);
    if (entry.iv_uiNameLength != 0)
      out.append(entry.iv_pacName, entry.iv_uiNameLength);
    put32(out, entry.iv_tyNumber);
    put32(out, entry.iv_ulHashValue);
  }
  return out;
}

std::string ItlClMapABase::saveToIndexFile(CosClFilename const& name) const {
  if (itlFileOpRefused("write", name)) itlMapRaiseFileError(18, name);
  std::string bytes = encode();
  // Owner and group, less the umask, as every file of the index.
  ItlClStdioFile file(name, "wb", 0660);
  if (file.get() == nullptr) itlMapRaiseFileError(18, name, errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) ==
            bytes.size();
  if (!ok || !file.syncAndClose()) {
    int const error = errno;  // ENOSPC of a full disk, ...
    unlink(name);
    itlMapRaiseFileError(18, name, error);
  }
  return bytes;
}

void ItlClMapABase::decode(std::string const& bytes, char const* fileName) {
  // Every length is checked against what is left before it is used.
  size_t at = 0;
  auto get32 = [&](uint32_t& value) {
    if (bytes.size() - at < 4) return false;
    value = voz_getBE32(reinterpret_cast<uint8_t const*>(bytes.data()) + at);
    at += 4;
    return true;
  };
  uint32_t count;
  if (bytes.size() < ITL_MAP_MAGIC_SIZE ||
      std::memcmp(bytes.data(), ITL_MAP_MAGIC, ITL_MAP_MAGIC_SIZE) != 0)
    itlMapRaiseFileError(17, fileName);
  at = ITL_MAP_MAGIC_SIZE;
  if (!get32(count) || count > iv_clArray.getMaxSize())
    itlMapRaiseFileError(17, fileName);
  for (uint32_t n = 1; n <= count; ++n) {
    uint32_t length, number, hash;
    if (!get32(length) || length > MAX_NAME_LENGTH ||
        bytes.size() - at < length)
      itlMapRaiseFileError(17, fileName);
    char const* name = bytes.data() + at;
    at += length;
    if ((length != 0 && name[length - 1] != '\0') || !get32(number) ||
        !get32(hash))
      itlMapRaiseFileError(17, fileName);
    ItlStMapEntry* entry;
    iv_clArray.createNewEntry(name, length, &entry);
    entry->iv_ulHashValue = hash;
    iv_clHash.addNewEntry(*entry, false);
  }
}

bool ItlClMapABase::loadFromIndexFile(CosClFilename const& name) {
  // The bytes of one read, parsed, and the identity of the very file they
  // came from.
  ItlStFileRead read;
  if (!ItlClFileVersion::read(name, read)) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    int const error = errno;
    clearEntries();
    createReservedEntry();
    iv_clReadVersion.forget();
    itlMapRaiseFileError(17, name, error);
  }
  clearEntries();
  try {
    decode(read.content, name);
  } catch (...) {
    clearEntries();
    createReservedEntry();
    iv_clReadVersion.forget();
    throw;
  }
  // A map always has its reserved entry, so that names start at 2.
  if (getEntryCount() == 0) createReservedEntry();
  iv_clReadVersion.note(read);
  iv_bLoaded = true;
  return true;
}

// The prepared map "<index directory>/<index name>.#<map name>".
CosClFilename ItlClMapABase::getPreparedFileName() const {
  return CosClFilename(iv_rclLocation.getIndexDirectory(),
                       iv_rclLocation.getIndexName(),
                       workNamesOf(*this).prepared);
}

// The first half of the index's commit: the shadow copied beside the map
// file under its prepared name and fsynced; the map file is untouched.
void ItlClMapABase::onIndexFilePrepareCommit(
    bool merge, std::vector<ItlStIndexFileStep>& steps) {
  if (merge || !iv_bShadowWritten) return;
  CosClFilename prepared = getPreparedFileName();
  itlMapCopySynced(getShadowFileName(), prepared);
  iv_bPrepared = true;
  steps.push_back({workNamesOf(*this).prepared, iv_pszMapName});
}

void ItlClMapABase::onIndexFileDropPrepared() {
  iv_bPrepared = false;
  CosClFilename prepared = getPreparedFileName();
  unlink(prepared);
}
