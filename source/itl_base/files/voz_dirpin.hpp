// voz_dirpin.hpp -- a directory held open so that its identity can be
// checked again later.
//
// Every commit of an index switches whole sub-index directories into place
// by rename, and nothing writes into a live one. A reader that keeps its
// files open between searches pins the directories it read from: while the
// pin's descriptor is open the directory's inode cannot be freed, so its
// number cannot be handed to another directory, and a path that still
// resolves to the pinned (device, inode) still names the very directory
// the reader opened its files in. A path that was absent when pinned must
// still be absent.
#ifndef VOZ_DIRPIN_HPP
#define VOZ_DIRPIN_HPP

#include <cstdint>

struct VOZDIRPIN {
    int32_t fd;       // descriptor holding the directory; -1 none
    int32_t state;    // VOZ_PIN_*
    uint64_t dev;     // st_dev of the directory when pinned
    uint64_t ino;     // st_ino of the directory when pinned
};

enum : int32_t {
    VOZ_PIN_UNKNOWN = 0,  // not pinned, or the path could not be examined
    VOZ_PIN_HELD = 1,     // the directory is held by fd
    VOZ_PIN_ABSENT = 2    // nothing was at the path
};

// Pins the directory at `path` (REQUIRES: pin not holding a directory).
// A missing path is recorded as absent. Any other failure (no descriptor
// left, no access, not a directory) leaves the pin unknown, which never
// holds. Sets no status.
void voz_PinDir(const char* path, VOZDIRPIN* pin);

// True when `path` names the pinned directory still, or is still absent
// for an absent pin. An unknown pin never holds.
bool voz_PinHolds(const char* path, const VOZDIRPIN* pin);

// Closes the pin's descriptor and leaves it unknown. Harmless twice.
void voz_Unpin(VOZDIRPIN* pin);

// The change stamp of a held directory: its modification and change
// times. Creating, removing or renaming an entry of a directory sets both
// to the clock's time, so while the stamp stays the same no entry of the
// directory was created, removed or renamed, provided the stamp was
// settled when taken: older than the clock then by more than the
// granularity of the file system's times (two changes within one tick of
// that clock may leave equal stamps). Only a settled stamp is ever
// trusted.
struct VOZDIRSTAMP {
    int64_t mtimeSec, mtimeNsec;
    int64_t ctimeSec, ctimeNsec;
    bool settled;     // both times lay far enough behind the clock read
                      // before the stamp (voz_StampSettled)
};

// Nanoseconds a stamp must lie behind the clock to be settled.
constexpr int64_t VOZ_STAMP_SETTLE_NS = 50 * 1000 * 1000;
// The same for a stamp whose times are both whole seconds: a file system
// that keeps whole seconds (ext4 with small inodes, some network file
// systems) or two (FAT) gives every change within that time the same
// stamp.
constexpr int64_t VOZ_STAMP_SETTLE_COARSE_NS = 3000LL * 1000 * 1000;

// Whether a stamp of the two times (ns since the epoch) is settled at the
// clock's reading `now` (ns): older than it by more than the granularity
// the times show.
bool voz_StampSettled(int64_t mtimeNs, int64_t ctimeNs, int64_t now);

// Takes the stamp of the held pin's directory. False (stamp unsettled)
// when the pin holds no directory or fstat fails.
bool voz_PinStamp(const VOZDIRPIN* pin, VOZDIRSTAMP* out);

// True when `then` is settled and the held pin's directory still shows it.
bool voz_PinStampHolds(const VOZDIRPIN* pin, const VOZDIRSTAMP* then);

#endif  // VOZ_DIRPIN_HPP
