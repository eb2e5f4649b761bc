// itl_index_reading.hpp: the character reading an index is read in, told
// from its two records and, where neither records one, from what it holds
// (ItlClIndexReading).
//
// The reading is kept in two places: the configuration's CharacterReading
// and byte 12 of each engine key file (the text and item sub-indexes'
// main and supp halves). It is one fact. The library writes both:
// a create records the newest in the configuration, and every key file
// the engine writes gets the reading the index is read in. Files made
// before readings were recorded hold none: no key (or the 0 that the
// release before this one wrote back for them) and key files of 0. A key
// file of 0 beside a record is an older part of the index, read in the
// recorded reading (the first writer of this release records the reading
// in the configuration alone, and the halves it does not rewrite keep 0).
//
// Told from the records (settle):
//   configuration  key files          reading
//   none or 0      all 0 or none      decided by what the index holds
//   2 or 3         0 or that value    that value
//   1 or 4         that value, none   that value
//   1 or 4         any 0              refused: a record added by hand
//   X              Y (Y not 0, X)     refused: set X to Y
//   none or 0      Y (not 0)          refused: record Y
//   -              Y and Z (not 0)    refused: files of two indexes
// (The configuration's own refusals, an empty value, one that is not a
// number and one of a later release, come first: itl_index_config.hpp.)
// Every refusal is 112 naming CharacterReading, the file, the value and
// what to do (itlRaiseReadingRecord), and changes nothing.
//
// Decided: an index without any key file holds nothing to tell by and
// takes the first typed reading (VOZ_READING_TYPED_FIRST), as does one
// whose keys hold no unit of a character that the first typed reading
// reads as the blank, the apostrophe or the hyphen and the earlier one as
// a character of its own; one whose keys hold such a unit was made by the
// earlier release (VOZ_READING_EARLIER_KEPT): the first typed reading
// never stores one (calls/voz_gtrreading.hpp). Without such a key both
// readings answer alike for everything the index holds; a query for such
// a character finds its typed form then, as in the first typed release.
//
// Cost: the key files' headers are looked at (a stat each, a read of the
// header of one whose identity changed) whenever the object is asked; the
// scan of every key of an index without a record (one pass over its key
// files, kept per identity of the four files in this process, so that a
// handle opened again pays nothing) only when those changed. An index
// with a record is never scanned.
//
// Not thread-safe: one object serves one index object.
#ifndef ITL_INDEX_READING_HPP
#define ITL_INDEX_READING_HPP

#include <cstdint>
#include <string>

#include "calls/voz_gtrreading.hpp"

class ItlClIndexLocation;

class ItlClIndexReading {
 public:
  ItlClIndexReading();

  // The reading the index at `location` is read in, its configuration
  // (`configFile`) recording `recorded` (0 none): checked against the key
  // files and decided where neither records one (see above). The caller
  // holds a commit lock of the index (shared or exclusive), so that no
  // commit switches its halves meanwhile. Refusals raise 112. A key file
  // that cannot be read (damage the engine's calls report) tells nothing:
  // the records of the others are checked, and a reading decided without
  // it is not certain (*certain false: a writer records no such reading).
  uint8_t settle(ItlClIndexLocation const& location, uint8_t recorded,
                 char const* configFile, bool* certain = nullptr);

  // Everything known is forgotten: the next settle looks afresh.
  void forget();

 private:
  VOZKEYREADING iv_astFiles[VOZ_READING_FILES];
};

// The reading of the index at `location` whose configuration
// `configFile` records `recorded`, without an object (a writer of the
// configuration that loads no index: the first release's migration); 0
// when it records none and the decision is not certain.
uint8_t itlSettleReading(ItlClIndexLocation const& location, uint8_t recorded,
                         char const* configFile);

// The value the configuration of the index at `location` is to record,
// named by the refusal of a value the library never writes (an empty one,
// text): the reading its key files record, else the one told by what it
// holds (2 or 3), or the newest for an index without key files (it holds
// no documents); 0 when none can be told (key files of two readings, or
// one that cannot be read). *whence says which, when it is not 0. Reads
// what settle reads; changes nothing.
uint8_t itlReadingToSet(ItlClIndexLocation const& location, char const** whence);

// The reading an administration records in a configuration of text
// `configText` (the file `configFile` of the index at `location`) that it
// copies or renames: 0 when the text records one (or one the reader
// refuses: left as it is), else the reading decided by what the index
// holds (settle's refusals raised; 0 when it is not certain). The caller
// holds a commit lock.
uint8_t itlReadingToRecord(ItlClIndexLocation const& location,
                           std::string const& configText,
                           char const* configFile);
// The configuration of the index at `location` given the decided reading
// when it records none (itlRecordReadingInFile): what a writer that
// changes neither the engine's files nor a setting does first (a rename,
// a clear). An index whose reading cannot be told (its key files and
// records do not agree, its configuration or a key file is damaged: no
// regular file, cut short, of another version, made unreadable (EACCES),
// keys that cannot be decoded) gets no record and nothing is raised: an
// administration takes a damaged index as a whole one. A read that fails
// (the configuration's or a key file's open, look or read: an I/O error)
// is no damage: it raises 16 naming the file and errno, nothing written. A failure to write the
// record raises (16 or 18 naming the configuration and errno; the file as
// it was).
// REQUIRES: the writer lock and a commit lock held.
void itlRecordReadingOf(ItlClIndexLocation const& location);

#endif  // ITL_INDEX_READING_HPP
