// itl_index_reading.cpp: ItlClIndexReading, the character reading an index
// is read in, from its records and what it holds (itl_index_reading.hpp).
#include "itl_index_reading.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pthread.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "files/voz_records.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_version.hpp"
#include "itl_index_config.hpp"
#include "itl_index_files.h"
#include "itl_index_location.hpp"
#include "itl_voz_interface.hpp"

#define ITL_READING_POS ITL_SOURCE("source/itl_index/itl_index_reading")

namespace {

// What the scan found for one version of an index's key files, in this
// process: the identities of the four files (0 for one not there).
using ScanKey = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                           uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                           uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                           uint64_t>;
constexpr size_t kScansKept = 64;

std::mutex gs_scansGuard;

// A fork taken while another thread holds the guard would leave it held
// for ever in the child, whose first load then waits on it: the forking
// thread takes it before the fork and both sides give it back.
void scansForkPrepare() { gs_scansGuard.lock(); }
void scansForkRelease() { gs_scansGuard.unlock(); }

// The guard, its fork handlers installed before its first use.
std::mutex& scansGuard() {
  static bool const installed =
      pthread_atfork(scansForkPrepare, scansForkRelease, scansForkRelease) == 0;
  (void)installed;
  return gs_scansGuard;
}

std::map<ScanKey, bool>& scans() {
  static std::map<ScanKey, bool> kept;
  return kept;
}

ScanKey keyOf(VOZKEYREADING const* f) {
  return ScanKey(f[0].device, f[0].inode, f[0].size, f[0].modified,
                 f[1].device, f[1].inode, f[1].size, f[1].modified,
                 f[2].device, f[2].inode, f[2].size, f[2].modified,
                 f[3].device, f[3].inode, f[3].size, f[3].modified);
}

// Whether the index's keys hold a unit of the earlier reading (the
// engine's scan, once per version of its key files): 1, 0, or -1 when a
// key file could not be read and none of the others holds one (not
// kept: the answer is unknown; `failure`, when given, gets the first
// failure's status).
int holdsEarlierUnits(ItlClIndexLocation const& location,
                      VOZKEYREADING const* files,
                      GTRSTATUS* failure = nullptr) {
  ScanKey const key = keyOf(files);
  {
    std::lock_guard<std::mutex> guard(scansGuard());
    auto found = scans().find(key);
    if (found != scans().end()) return found->second ? 1 : 0;
  }
  GTRSTATUS status{};
  int const holds = vozIndexHoldsEarlierUnits(
      location.getIndexName(), location.getEngineIndexDirectory().c_str(),
      &status);
  if (holds < 0) {
    if (failure != nullptr) *failure = status;
    return -1;
  }
  std::lock_guard<std::mutex> guard(scansGuard());
  if (scans().size() >= kScansKept) scans().clear();
  scans()[key] = holds > 0;
  return holds;
}

// The key files' readings as a handle of this process last found them,
// by index (engine folder and name): a new handle of the same index looks
// at their identities alone while they are the same files.
std::map<std::string, std::vector<VOZKEYREADING>>& lastSeen() {
  static std::map<std::string, std::vector<VOZKEYREADING>> seen;
  return seen;
}

std::string number(uint8_t value) { return std::to_string(value); }

// Whether a read of a file of the index failed for what the disk did (an
// I/O error, no memory, no descriptor, ...): no damage. A file made
// unreadable (EACCES, EPERM) is damage as one cut short is, and an
// administration takes the index as a whole one.
bool readFailed(int error) {
  return error != 0 && error != EACCES && error != EPERM;
}

// The readings of the index's key files into `files`, each file read once
// (vozIndexKeyReadings): false when they cannot be named.
bool keyReadingsOf(ItlClIndexLocation const& location,
                   VOZKEYREADING files[VOZ_READING_FILES]) {
  GTRSTATUS status{};
  return vozIndexKeyReadings(location.getIndexName(),
                             location.getEngineIndexDirectory().c_str(), files,
                             &status) == 0;
}

// The reading to record for an index whose configuration records none,
// told by its key files, each read once (a file read twice could be told
// by its second read alone): 0 when it cannot be told, as
// itlReadingToRecord says (key files that record a reading, damaged key
// files). A read that fails (a header's open, look or read, the scan's:
// readFailed) is no damage: 16 naming the file and errno.
uint8_t readingToRecordOrRaise(ItlClIndexLocation const& location) {
  VOZKEYREADING files[VOZ_READING_FILES] = {};
  if (!keyReadingsOf(location, files)) return 0;
  bool anyFile = false, anyUnread = false;
  for (VOZKEYREADING const& f : files) {
    if (f.present == 0) continue;
    anyFile = true;
    if (f.unread != 0) {
      if (readFailed(f.error))
        itlRaiseFileFailure(ITL_READING_POS, ItlEnReasonCode_Io_open_error,
                            (std::string(f.path) + "/0000").c_str(), f.error);
      anyUnread = true;
    } else if (f.reading != 0) {
      return 0;  // the configuration's record was taken out (the load says so)
    }
  }
  if (!anyFile) return VOZ_READING_TYPED_FIRST;
  GTRSTATUS failure{};
  int const holds = holdsEarlierUnits(location, files, &failure);
  if (holds > 0) return VOZ_READING_EARLIER_KEPT;
  if (holds < 0 && readFailed(failure.system_errno) &&
      failure.system_errno != ELOOP)
    itlRaiseFileFailure(ITL_READING_POS, ItlEnReasonCode_Io_open_error,
                        failure.errfname1, failure.system_errno);
  return holds < 0 || anyUnread ? 0 : VOZ_READING_TYPED_FIRST;
}

}  // namespace

ItlClIndexReading::ItlClIndexReading() { forget(); }

void ItlClIndexReading::forget() {
  for (VOZKEYREADING& f : iv_astFiles) f = VOZKEYREADING{};
}

uint8_t ItlClIndexReading::settle(ItlClIndexLocation const& location,
                                  uint8_t recorded, char const* configFile,
                                  bool* certain) {
  if (certain != nullptr) *certain = true;
  std::string const index =
      location.getEngineIndexDirectory() + "\n" + location.getIndexName();
  bool const known = iv_astFiles[0].path[0] != '\0' || iv_astFiles[1].path[0] != '\0' ||
                     iv_astFiles[2].path[0] != '\0' || iv_astFiles[3].path[0] != '\0';
  if (!known) {
    std::lock_guard<std::mutex> guard(scansGuard());
    auto seen = lastSeen().find(index);
    if (seen != lastSeen().end())
      std::copy(seen->second.begin(), seen->second.end(), iv_astFiles);
  }
  GTRSTATUS status{};
  if (vozIndexKeyReadings(location.getIndexName(),
                          location.getEngineIndexDirectory().c_str(),
                          iv_astFiles, &status) != 0) {
    forget();
    ItlClVozInterface::handleVozError(ITL_READING_POS, status);
  }
  {
    std::lock_guard<std::mutex> guard(scansGuard());
    if (lastSeen().size() >= kScansKept) lastSeen().clear();
    lastSeen()[index].assign(iv_astFiles, iv_astFiles + VOZ_READING_FILES);
  }
  // What the key files record: the first one that records a reading, and
  // whether one of them records none. One that could not be read tells
  // nothing (the engine's calls report its damage).
  VOZKEYREADING const* first = nullptr;
  bool anyFile = false, anyWithout = false, anyUnread = false;
  for (VOZKEYREADING const& f : iv_astFiles) {
    if (f.present == 0) continue;
    anyFile = true;
    if (f.unread != 0) {
      anyUnread = true;
    } else if (f.reading == 0) {
      anyWithout = true;
    } else if (first == nullptr) {
      first = &f;
    } else if (f.reading != first->reading) {
      itlRaiseReadingRecord(
          f.path, number(f.reading),
          "the key file " + std::string(first->path) + " records the reading " +
              number(first->reading) +
              ": the index holds the files of indexes of two readings; "
              "restore it from a backup, or make it anew and index its "
              "documents again");
    }
  }
  if (first != nullptr && first->reading > VOZ_READING_NEWEST)
    itlRaiseReadingRecord(
        first->path, number(first->reading),
        "the index was made by a later release, which reads characters in a "
        "way this release does not know (it knows the readings 0 to " +
            number(VOZ_READING_NEWEST) + "): use that release, or a later one");
  if (recorded != 0) {
    if (first != nullptr && first->reading != recorded)
      itlRaiseReadingRecord(
          configFile, number(recorded),
          "the index's key file " + std::string(first->path) +
              " records the reading " + number(first->reading) +
              ", which the library wrote with the configuration's record: "
              "the configuration was changed by hand; set CharacterReading = " +
              number(first->reading));
    // The readings this release records after the index was made stand
    // beside key files of before; the others are recorded with the index.
    bool const recordedLater = recorded == VOZ_READING_TYPED_FIRST ||
                               recorded == VOZ_READING_EARLIER_KEPT;
    if (!recordedLater && anyWithout)
      itlRaiseReadingRecord(
          configFile, number(recorded),
          "the index's key files record no reading, as those of an index "
          "made before readings were recorded: the record was not written by "
          "the library (added by hand?); remove the CharacterReading line to "
          "have the library tell the reading by what the index holds");
    return recorded;
  }
  if (first != nullptr)
    itlRaiseReadingRecord(
        configFile, "",
        "the configuration records no reading, but the index's key file " +
            std::string(first->path) + " records the reading " +
            number(first->reading) +
            ", which the library writes with the configuration's record: "
            "the record was taken out; set CharacterReading = " +
            number(first->reading));
  if (!anyFile) return VOZ_READING_TYPED_FIRST;
  int const holds = holdsEarlierUnits(location, iv_astFiles);
  if (holds > 0) return VOZ_READING_EARLIER_KEPT;
  if ((holds < 0 || anyUnread) && certain != nullptr) *certain = false;
  return VOZ_READING_TYPED_FIRST;
}

uint8_t itlReadingToSet(ItlClIndexLocation const& location,
                        char const** whence) {
  VOZKEYREADING files[VOZ_READING_FILES] = {};
  if (!keyReadingsOf(location, files)) return 0;
  uint8_t recorded = 0;
  bool anyFile = false, anyUnread = false;
  for (VOZKEYREADING const& f : files) {
    if (f.present == 0) continue;
    anyFile = true;
    if (f.unread != 0) {
      anyUnread = true;
    } else if (f.reading != 0) {
      if (recorded != 0 && recorded != f.reading) return 0;
      recorded = f.reading;
    }
  }
  if (recorded != 0) {
    *whence = "what its key files record";
    return recorded <= VOZ_READING_NEWEST ? recorded : 0;
  }
  if (!anyFile) {
    *whence = "the reading of an index made now: it holds no documents";
    return VOZ_READING_NEWEST;
  }
  *whence = "the reading told by what it holds";
  int const holds = holdsEarlierUnits(location, files);
  if (holds > 0) return VOZ_READING_EARLIER_KEPT;
  return holds < 0 || anyUnread ? 0 : VOZ_READING_TYPED_FIRST;
}

uint8_t itlSettleReading(ItlClIndexLocation const& location, uint8_t recorded,
                         char const* configFile) {
  ItlClIndexReading reading;
  bool certain = true;
  uint8_t const settled = reading.settle(location, recorded, configFile, &certain);
  return certain ? settled : 0;
}

uint8_t itlReadingToRecord(ItlClIndexLocation const& location,
                           std::string const& configText,
                           char const* configFile) {
  if (itlReadingRecordIn(configText) != 0) return 0;
  return itlSettleReading(location, 0, configFile);
}

void itlRecordReadingOf(ItlClIndexLocation const& location) {
  std::string const file =
      CosClFilename(location.getIndexDirectory(), location.getIndexName(),
                    ITL_INDEX_CONFIG_SUFFIX)
          .getAsCString();
  // What cannot be told is not recorded: key files and records that do
  // not agree, a configuration or key file that is damaged or made
  // unreadable, tell no reading (a damaged index, which the caller takes
  // as a whole one). A read that fails (an I/O error: readFailed) is no
  // damage: 16 naming the file and errno, and the caller goes no further,
  // as when the record's write fails. A configuration gone is nothing to
  // record into; one that changed while it was read, read by a writer of
  // the index, tells nothing either.
  ItlStFileRead read;
  if (!ItlClFileVersion::read(file.c_str(), read)) {
    int const error = errno;
    if (!readFailed(error) || error == ENOENT || error == ENOTDIR) return;
    itlRaiseFileFailure(ITL_READING_POS, ItlEnReasonCode_Io_open_error,
                        file.c_str(), error);
  }
  if (itlReadingRecordIn(read.content) != 0) return;
  uint8_t const reading = readingToRecordOrRaise(location);
  if (reading != 0) itlRecordReadingInFile(file.c_str(), reading);
}
