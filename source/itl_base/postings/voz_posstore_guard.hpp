// voz_posstore_guard.hpp - the one seam at which the position store's
// function interface (voz_posstore.hpp) turns a CVozException into the
// caller's status.  Used by voz_posstore*.cpp only.
#ifndef VOZ_POSSTORE_GUARD_HPP
#define VOZ_POSSTORE_GUARD_HPP

#include <new>

#include "files/voz_exception.hpp"
#include "files/voz_status.hpp"

// Runs `body`; a CVozException is copied onto `st` (when it holds no
// failure yet), memory exhaustion becomes (11, 3499).  True on success.
template <typename F>
bool vozGuardStore(GTRSTATUS* st, F body) {
    try {
        body();
        return true;
    } catch (const CVozException& e) {
        if (!voz_Failed(st)) voz_StatusFromException(st, e);
    } catch (const std::bad_alloc&) {
        voz_setStatus(st, VOZ_RC_MEMORY, 3499);
    }
    return false;
}

#endif  // VOZ_POSSTORE_GUARD_HPP
