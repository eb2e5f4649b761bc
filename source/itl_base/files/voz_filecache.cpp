// voz_filecache.cpp -- the read cache of a partitioned file (see
// voz_filecache.hpp); its reads are made by vozfile::rawRead.
#include "files/voz_filecache.hpp"

#include <fcntl.h>

#include <cstring>
#include <new>

#include "files/voz_file.hpp"
#include "files/voz_file_internal.hpp"
#include "files/voz_pagedbytes.hpp"

struct VOZFILECACHE {
    VozPagedBytes pages;  // the file's logical bytes
};

void voz_XXcacheStart(FILE_CONTROL* f) {
    if (f == nullptr || f->cache != nullptr || f->partdir == nullptr ||
        (f->oflags & O_ACCMODE) != O_RDONLY)
        return;
    const int64_t length = f->logsize;
    if (length <= 0 || length > VOZ_FILECACHE_MAX_BYTES) return;
    VOZFILECACHE* c = new (std::nothrow) VOZFILECACHE;
    if (c == nullptr) return;
    // Pages are touched only when loaded: a large block from the allocator
    // costs address space, not memory, until then.
    if (!c->pages.start(length)) {
        delete c;
        return;
    }
    f->cache = c;
}

void voz_XXcacheEnd(FILE_CONTROL* f) {
    if (f == nullptr || f->cache == nullptr) return;
    f->cache->pages.end();
    delete f->cache;
    f->cache = nullptr;
}

namespace vozfile {

int64_t cacheRead(FILE_CONTROL* f, void* buf, int64_t n) {
    VOZFILECACHE* c = f->cache;
    const int64_t at = f->logpos;
    if (c == nullptr || n <= 0 || at < 0) return -2;
    VozPagedBytes& pages = c->pages;
    int64_t end = at + n;
    if (end > pages.length || end < at) end = pages.length;
    const int64_t avail = end > at ? end - at : 0;
    // Pages come from the parts, each gap in one read.
    auto fromParts = [f](uint8_t* out, int64_t from, int64_t bytes) {
        return partsRead(f, out, from, bytes) == bytes;
    };
    if (avail > 0 && !pages.load(at, avail, fromParts)) return -2;
    if (avail > 0) memcpy(buf, pages.bytes + at, static_cast<size_t>(avail));
    f->logpos += avail;
    return avail;
}

}  // namespace vozfile
