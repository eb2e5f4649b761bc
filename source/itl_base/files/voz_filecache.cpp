// voz_filecache.cpp -- the read cache of a partitioned file (see
// voz_filecache.hpp); its reads are made by vozfile::rawRead.
#include "files/voz_filecache.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "files/voz_file.hpp"
#include "files/voz_file_internal.hpp"

struct VOZFILECACHE {
    int64_t length = 0;        // logical bytes when the cache started
    uint8_t* bytes = nullptr;  // `length` bytes; a page is valid once loaded
    uint8_t* loaded = nullptr; // one flag per page
};

namespace {

constexpr int64_t kPage = 4096;

// Reads pages [first, last] that are not loaded yet, each gap in one read
// from the parts. False when a read failed or came short: those pages stay
// unloaded.
bool loadPages(VOZFILECACHE* c, FILE_CONTROL* f, int64_t first, int64_t last) {
    for (int64_t p = first; p <= last;) {
        if (c->loaded[p] != 0) {
            ++p;
            continue;
        }
        int64_t q = p;
        while (q + 1 <= last && c->loaded[q + 1] == 0) ++q;
        const int64_t from = p * kPage;
        int64_t to = (q + 1) * kPage;
        if (to > c->length) to = c->length;
        if (vozfile::partsRead(f, c->bytes + from, from, to - from) != to - from)
            return false;
        memset(c->loaded + p, 1, static_cast<size_t>(q - p + 1));
        p = q + 1;
    }
    return true;
}

}  // namespace

void voz_XXcacheStart(FILE_CONTROL* f) {
    if (f == nullptr || f->cache != nullptr || f->partdir == nullptr ||
        (f->oflags & O_ACCMODE) != O_RDONLY)
        return;
    const int64_t length = f->logsize;
    if (length <= 0 || length > VOZ_FILECACHE_MAX_BYTES) return;
    VOZFILECACHE* c = new (std::nothrow) VOZFILECACHE;
    if (c == nullptr) return;
    c->length = length;
    // Pages are touched only when loaded: a large block from the allocator
    // costs address space, not memory, until then.
    c->bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
    c->loaded = static_cast<uint8_t*>(
        calloc(static_cast<size_t>((length + kPage - 1) / kPage), 1));
    if (c->bytes == nullptr || c->loaded == nullptr) {
        free(c->bytes);
        free(c->loaded);
        delete c;
        return;
    }
    f->cache = c;
}

void voz_XXcacheEnd(FILE_CONTROL* f) {
    if (f == nullptr || f->cache == nullptr) return;
    VOZFILECACHE* c = f->cache;
    free(c->bytes);
    free(c->loaded);
    delete c;
    f->cache = nullptr;
}

namespace vozfile {

int64_t cacheRead(FILE_CONTROL* f, void* buf, int64_t n) {
    VOZFILECACHE* c = f->cache;
    const int64_t at = f->logpos;
    if (c == nullptr || n <= 0 || at < 0) return -2;
    int64_t end = at + n;
    if (end > c->length || end < at) end = c->length;
    const int64_t avail = end > at ? end - at : 0;
    if (avail > 0 && !loadPages(c, f, at / kPage, (at + avail - 1) / kPage))
        return -2;
    if (avail > 0) memcpy(buf, c->bytes + at, static_cast<size_t>(avail));
    f->logpos += avail;
    return avail;
}

}  // namespace vozfile
