// voz_keycache.cpp -- the key-file cache of an open search set (see
// voz_keycache.hpp).
#include "files/voz_keycache.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "files/voz_file.hpp"
#include "files/voz_keyfile_io.hpp"
#include "files/voz_names.hpp"
#include "files/voz_pagedbytes.hpp"

struct VOZKEYCACHE {
    int64_t next = -1;       // offset after the last read served here; -1:
                             // the file's own position holds (a file read
                             // came last, or nothing was read yet)
    VozPagedBytes pages;     // the key file's bytes
};

namespace {

VOZKEYCACHE* cacheOf(const _FCTLHEAD* fs) {
    const _FCTLHEAD* owner = fs->sharedFrom != nullptr ? fs->sharedFrom : fs;
    return owner->keyCache;
}

// Loads the pages of [from, from + n) from the key file. False when a read
// failed or came short: those pages stay unloaded.
bool loadPages(VOZKEYCACHE* c, FILE_CONTROL* f, int64_t from, int64_t n) {
    return c->pages.load(from, n, [f](uint8_t* out, int64_t at, int64_t bytes) {
        const size_t want = static_cast<size_t>(bytes);
        return voz_XXseek64(f, at, 0) == 0 && voz_XXread(out, 1, want, f) == want;
    });
}

}  // namespace

void voz_KeyCacheStart(_FCTLHEAD* fs) {
    FILE_CONTROL* f = fs->keyFile;
    if (f == nullptr || fs->sharedFrom != nullptr || fs->keyCache != nullptr)
        return;
    const int64_t at = voz_XXtell64(f);
    if (at < 0 || voz_XXseek64(f, 0, 2) != 0) return;
    const int64_t length = voz_XXtell64(f);
    if (voz_XXseek64(f, at, 0) != 0) return;
    if (length <= 0 || length > VOZ_KEYCACHE_MAX_BYTES) return;
    VOZKEYCACHE* c = new (std::nothrow) VOZKEYCACHE;
    if (c == nullptr) return;
    // Pages are touched only when loaded: a large block from the allocator
    // costs address space, not memory, until then.
    if (!c->pages.start(length)) {
        delete c;
        return;
    }
    fs->keyCache = c;
}

void voz_KeyCacheEnd(_FCTLHEAD* fs) {
    VOZKEYCACHE* c = fs->keyCache;
    if (c == nullptr) return;
    c->pages.end();
    delete c;
    fs->keyCache = nullptr;
}

int64_t voz_KeyCacheRead(const _FCTLHEAD* fs, int64_t offset, void* buf,
                         size_t size, size_t count, const VozReadReasons&,
                         GTRSTATUS*) {
    VOZKEYCACHE* c = cacheOf(fs);
    if (c == nullptr) return -2;
    if (offset < 0) {
        if (c->next < 0) return -2;  // the file stands where the reader left it
        offset = c->next;
    }
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    if (f == nullptr || size == 0 || count == 0) {
        c->next = -1;
        return -2;
    }
    const int64_t want = static_cast<int64_t>(size * count);
    const int64_t length = c->pages.length;
    int64_t end = offset + want;
    if (end > length || end < offset) end = length;
    const int64_t avail = end > offset ? end - offset : 0;
    if (avail > 0 && !loadPages(c, f, offset, avail)) {
        c->next = -1;  // the caller reads the file, which moves its position
        return -2;
    }
    if (avail > 0) memcpy(buf, c->pages.bytes + offset, static_cast<size_t>(avail));
    c->next = offset + avail;
    return avail / static_cast<int64_t>(size);
}

const uint8_t* voz_KeyCacheView(const _FCTLHEAD* fs, int64_t offset,
                                size_t bytes) {
    VOZKEYCACHE* c = cacheOf(fs);
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    if (c == nullptr || f == nullptr || bytes == 0 || offset < 0 ||
        offset > c->pages.length ||
        static_cast<int64_t>(bytes) > c->pages.length - offset)
        return nullptr;
    if (!loadPages(c, f, offset, static_cast<int64_t>(bytes))) {
        c->next = -1;  // as after a failed read: the file's position holds
        return nullptr;
    }
    c->next = offset + static_cast<int64_t>(bytes);
    return c->pages.bytes + offset;
}
