// voz_filecache.hpp -- the bytes of a partitioned file opened for reading
// only, kept in memory while it stays open, so that a reader that keeps
// its files between searches does not read the same pages again.
//
// Only a caller who knows that nobody writes the file while it is open may
// start a cache: a search set of a kept search handle, whose sub-index
// directory a commit never writes into (search/voz_srchopen.cpp closes the
// set, and so the file and its cache, when the directory changed).
//
// The cache covers the whole file in 4096-byte pages loaded on first use
// (a read that meets pages not yet loaded reads each gap of them from the
// parts in one piece). A read through the cache gives the bytes, the count
// and the logical position that the same read of the parts gives. A page
// load that fails or comes short leaves the pages unloaded, and the read
// is made from the parts as without a cache, which reports the failure.
#ifndef VOZ_FILECACHE_HPP
#define VOZ_FILECACHE_HPP

#include <cstdint>

struct FILE_CONTROL;

// Largest file that a cache takes (bytes); a larger one is read from its
// parts as before.
constexpr int64_t VOZ_FILECACHE_MAX_BYTES = 64LL << 20;

// Starts a cache over `f` (REQUIRES: f open, no cache yet). Does nothing
// when f is not a partitioned file opened for reading only, is empty or
// larger than VOZ_FILECACHE_MAX_BYTES, or memory is short: a cache is an
// optimisation and its absence no error. voz_XXclose ends it.
void voz_XXcacheStart(FILE_CONTROL* f);

// Frees the cache of `f`, if any. Harmless twice.
void voz_XXcacheEnd(FILE_CONTROL* f);

#endif  // VOZ_FILECACHE_HPP
