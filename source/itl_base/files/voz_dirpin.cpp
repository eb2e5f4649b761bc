// voz_dirpin.cpp -- pinned directories (see voz_dirpin.hpp).
#include "files/voz_dirpin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

bool missing(int err) { return err == ENOENT || err == ENOTDIR; }

int64_t nanos(int64_t sec, int64_t nsec) { return sec * 1000000000 + nsec; }

// The directory's stamp as fstat shows it now; false when it cannot.
bool stampOf(const VOZDIRPIN* pin, VOZDIRSTAMP* out) {
    out->settled = false;
    if (pin->state != VOZ_PIN_HELD || pin->fd < 0) return false;
    struct stat sb;
    if (fstat(pin->fd, &sb) != 0) return false;
    out->mtimeSec = sb.st_mtim.tv_sec;
    out->mtimeNsec = sb.st_mtim.tv_nsec;
    out->ctimeSec = sb.st_ctim.tv_sec;
    out->ctimeNsec = sb.st_ctim.tv_nsec;
    return true;
}

}  // namespace

void voz_PinDir(const char* path, VOZDIRPIN* pin) {
    pin->fd = -1;
    pin->state = VOZ_PIN_UNKNOWN;
    pin->dev = pin->ino = 0;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR from open means a file at the path: not a sub-index.
        if (errno == ENOENT) pin->state = VOZ_PIN_ABSENT;
        return;
    }
    struct stat sb;
    if (fstat(fd, &sb) != 0) {
        close(fd);
        return;
    }
    pin->fd = fd;
    pin->state = VOZ_PIN_HELD;
    pin->dev = static_cast<uint64_t>(sb.st_dev);
    pin->ino = static_cast<uint64_t>(sb.st_ino);
}

bool voz_PinHolds(const char* path, const VOZDIRPIN* pin) {
    if (pin->state == VOZ_PIN_UNKNOWN) return false;
    struct stat sb;
    if (stat(path, &sb) != 0)
        return pin->state == VOZ_PIN_ABSENT && missing(errno);
    return pin->state == VOZ_PIN_HELD && S_ISDIR(sb.st_mode) &&
           static_cast<uint64_t>(sb.st_dev) == pin->dev &&
           static_cast<uint64_t>(sb.st_ino) == pin->ino;
}

void voz_Unpin(VOZDIRPIN* pin) {
    if (pin->fd >= 0) close(pin->fd);
    pin->fd = -1;
    pin->state = VOZ_PIN_UNKNOWN;
}

bool voz_PinStamp(const VOZDIRPIN* pin, VOZDIRSTAMP* out) {
    // The clock is read before the stamp: a change after the stamp was
    // taken gets a time no earlier than this reading less one tick of the
    // file system's clock, so after a settled stamp's times.
    struct timespec before;
    out->settled = false;
    if (clock_gettime(CLOCK_REALTIME, &before) != 0 || !stampOf(pin, out))
        return false;
    out->settled = voz_StampSettled(nanos(out->mtimeSec, out->mtimeNsec),
                                    nanos(out->ctimeSec, out->ctimeNsec),
                                    nanos(before.tv_sec, before.tv_nsec));
    return out->settled;
}

bool voz_StampSettled(int64_t mtimeNs, int64_t ctimeNs, int64_t now) {
    constexpr int64_t kSecond = 1000LL * 1000 * 1000;
    const bool wholeSeconds = mtimeNs % kSecond == 0 && ctimeNs % kSecond == 0;
    const int64_t margin =
        wholeSeconds ? VOZ_STAMP_SETTLE_COARSE_NS : VOZ_STAMP_SETTLE_NS;
    return std::max(mtimeNs, ctimeNs) + margin < now;
}

bool voz_PinStampHolds(const VOZDIRPIN* pin, const VOZDIRSTAMP* then) {
    VOZDIRSTAMP now;
    return then->settled && stampOf(pin, &now) && now.mtimeSec == then->mtimeSec &&
           now.mtimeNsec == then->mtimeNsec && now.ctimeSec == then->ctimeSec &&
           now.ctimeNsec == then->ctimeNsec;
}
