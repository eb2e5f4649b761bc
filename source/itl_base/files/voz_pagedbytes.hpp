// voz_pagedbytes.hpp -- the bytes of a file held in memory page by page:
// the store behind the key-file cache (voz_keycache.hpp) and the read
// cache of a partitioned file (voz_filecache.hpp).
//
// The whole file's length is allocated at once (address space only until
// pages are loaded); a page is valid once its flag is set. Loading reads
// each gap of unloaded pages in one call of the owner's reader and marks
// them only when the reader delivered every byte.
#ifndef VOZ_PAGEDBYTES_HPP
#define VOZ_PAGEDBYTES_HPP

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct VozPagedBytes {
    static constexpr int64_t kPage = 4096;
    int64_t length = 0;        // bytes of the file when the store started
    uint8_t* bytes = nullptr;  // `length` bytes
    uint8_t* loaded = nullptr; // one flag per page

    // Takes `n` bytes (0 < n); false when memory is short (nothing held).
    bool start(int64_t n) {
        length = n;
        bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(n)));
        loaded = static_cast<uint8_t*>(
            calloc(static_cast<size_t>((n + kPage - 1) / kPage), 1));
        if (bytes != nullptr && loaded != nullptr) return true;
        end();
        return false;
    }

    void end() {
        free(bytes);
        free(loaded);
        bytes = loaded = nullptr;
        length = 0;
    }

    // Loads the pages that hold [from, from + n) (REQUIRES: within length,
    // n > 0) through read(buffer, offset, bytes), which returns true only
    // when it read them all. False when a read failed: those pages stay
    // unloaded.
    template <typename Read>
    bool load(int64_t from, int64_t n, Read read) {
        const int64_t last = (from + n - 1) / kPage;
        for (int64_t p = from / kPage; p <= last;) {
            if (loaded[p] != 0) {
                ++p;
                continue;
            }
            int64_t q = p;
            while (q + 1 <= last && loaded[q + 1] == 0) ++q;
            const int64_t at = p * kPage;
            const int64_t to = (q + 1) * kPage < length ? (q + 1) * kPage : length;
            if (!read(bytes + at, at, to - at)) return false;
            memset(loaded + p, 1, static_cast<size_t>(q - p + 1));
            p = q + 1;
        }
        return true;
    }
};

#endif  // VOZ_PAGEDBYTES_HPP
