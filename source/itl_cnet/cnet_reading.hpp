// cnet_reading.hpp -- the character reading in which a dictionary's words
// are read: which characters beyond ASCII are blanks, apostrophes and
// hyphens when a term or a condition is normalised to be compared with
// them.
//
// A dictionary compiled now records the reading its words were normalised
// in (head byte 41, VOZ_READING_*), and is read in it. Byte 41 is 0 in a
// dictionary of a release that recorded none; two such releases compiled
// dictionaries, in two readings:
//   - the first read every White_Space character beyond ASCII but U+3000,
//     U+2019, U+201B, U+2010 and U+2011 as a character of its own
//     (VOZ_READING_EARLIER_KEPT): `New` U+00A0 `York` is one word of three
//     units beside `New York`;
//   - the next read them as typed (VOZ_READING_TYPED_FIRST): the blank,
//     the apostrophe and the hyphen-minus; it wrote no word holding one.
// So a word holding the unit of one of these characters is the first's;
// a dictionary without one is read as the next's, and the two readings
// answer alike for every word such a dictionary holds. Only UTF-8
// dictionaries (code pages 34 and 37) can hold such a unit; every other
// code page reads alike in both, words and conditions.
//
// The decision reads every word's text once: the slot file and the texts
// of the value file, a few bytes a word. It is kept for the process,
// keyed by the identity of the two word files (device, inode, size,
// modification and change times): a compile makes new files, so a kept
// decision never outlives the files it was made from. Nothing records it:
// a dictionary is written only by a compile, which records the reading of
// its own.
#ifndef CNET_READING_HPP
#define CNET_READING_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "cnet_file.hpp"

// The reading in which the words of the open live set `ctl` are read:
// its head's, or for a head of 0 the earlier reading decided from its
// words. REQUIRES: the head was read. On a failed read of a word's slot
// or text (519, 511, 513; 541 for a text longer than a word can be)
// returns false with the status set.
bool cnetReadingOf(CNETCTL* ctl, uint8_t* reading, CNETSTATUS* st);

// The reading to hand a search of the word index of `ctl`, whose words
// are read in `reading` (cnetReadingOf): for a head of 0 that reading (the
// word index records none either), else 0 (its key file's own).
inline uint8_t cnetWordIndexReading(const CNETCTL* ctl, uint8_t reading) {
    return ctl->head.reading == 0 ? reading : 0;
}

// Forgets every decision the process kept (for benchmarks, which measure
// a first decision).
void cnetForgetReadings();

// A character the two earlier readings read apart, and its unit in the
// first of them (3 bytes, as a UTF-8 dictionary stores it): a word holding
// the unit was compiled in it.
struct CNETEARLIERUNIT {
    uint32_t character;
    std::array<uint8_t, 3> unit;
};
// Every such character, in code-point order; made once.
const std::vector<CNETEARLIERUNIT>& cnetEarlierOnlyUnits();

#endif  // CNET_READING_HPP
