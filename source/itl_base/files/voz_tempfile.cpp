// voz_tempfile.cpp - uniquely named temporary files and directories.
//
// Names carry base-36 characters ("0-9a-z") made from a word of the
// kernel's random source (time() + clock() where it has none at once),
// moved on by the process id after each collision.  Both calls create
// their object exclusively (mkdir, O_EXCL): a name that exists, whoever
// made it, is never opened, emptied or reused; the next name is tried.
// After 100 collisions the call gives up.
#include <errno.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "files/voz_file.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

// Counts name collisions: the file call gives up when the 100th name also exists, and the
// directory loop makes at most 100 mkdir attempts.
constexpr int kMaxTries = 100;
// The alphabet for name characters: a seed value of 10 picks 'a', 35 picks 'z'.
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// When a hook is set, startSeed returns its word instead of a random one, so the names a call
// tries can be known in advance.
std::atomic<VozRandomWordTestHook> gs_randomWordHook{nullptr};

uint64_t startSeed() {
    if (VozRandomWordTestHook hook = gs_randomWordHook) return hook();
    uint64_t word = 0;
    // GRND_NONBLOCK keeps the call from waiting for the random source; a short or failed read
    // falls through to time() + clock().
    if (getrandom(&word, sizeof word, GRND_NONBLOCK) ==
        static_cast<ssize_t>(sizeof word))
        return word;
    return static_cast<uint64_t>(time(nullptr)) +
           static_cast<uint64_t>(clock());
}

// n base-36 characters of `seed`, least significant first.
std::string base36(uint64_t seed, int n) {
    // Example: base36(40, 3) takes 40 % 36 = 4 ('4'), then 1 ('1'), then 0 ('0'), giving "410".
    std::string s;
    for (int i = 0; i < n; ++i) {
        s.push_back(kDigits[seed % 36]);
        seed /= 36;
    }
    return s;
}

// A null directory or "/" becomes empty, so names are built as "/name" rather than "//name".
const char* effectiveDir(const char* dir) {
    return dir == nullptr || strcmp(dir, "/") == 0 ? "" : dir;
}

// Creates the temporary file `name` exclusively (its parent first).
FILE_CONTROL* createTemp(const std::string& name, bool private_) {
    // A name too long sets ENAMETOOLONG, which the caller treats like any error other than EEXIST
    // and records as VOZ_RC_OPEN with that errno.
    if (name.size() >= VOZ_FNAME_LEN) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    size_t slash = name.find_last_of('/');
    // A slash at position 0 means the file sits directly under the root, which needs no parent
    // made.
    if (slash != std::string::npos && slash > 0) {
        mkTreeDir(name.substr(0, slash).c_str());
    }
    return voz_XXcreateExclusive(name.c_str(), private_);
}

}  // namespace

void vozSetRandomWordTestHook(VozRandomWordTestHook hook) {
    gs_randomWordHook = hook;
}

// `nameOut` receives the full path; `prefix` is rewritten only when its exact name collided, e.g.
// prefix "index", extension "tmp" first tries "<dir>/index.tmp", then names such as
// "<dir>/inde!k3x.tmp", and prefix becomes "inde!k3x". The prefix buffer must hold up to nine
// bytes for that.
int voz_XXopenTempEx(char* nameOut, char* prefix, const char* extension,
                     const char* directory, FILE_CONTROL** fileOut,
                     GTRSTATUS* st, bool private_) {
    // Both outputs are reset first, so every failure leaves an empty name and a null file.
    nameOut[0] = '\0';
    *fileOut = nullptr;
    uint64_t seed = startSeed();
    const std::string dir = effectiveDir(directory);
    const std::string ext = extension != nullptr ? extension : "";
    const bool hasPrefix = prefix != nullptr && prefix[0] != '\0';
    const std::string shortPrefix =
        hasPrefix ? std::string(prefix).substr(0, 4) : std::string();
    std::string chars;
    std::string name = hasPrefix ? dir + "/" + prefix + "." + ext
                                 : dir + "/!" + base36(seed, 7) + "." + ext;
    for (int tries = 0;;) {
        FILE_CONTROL* f = createTemp(name, private_);
        if (f != nullptr) {
            memcpy(nameOut, name.c_str(), name.size() + 1);
            // Empty `chars` means the first, exact prefix name was created, so the caller's prefix
            // stays as given.
            if (hasPrefix && !chars.empty()) {
                std::string renamed = shortPrefix + "!" + chars;
                memcpy(prefix, renamed.c_str(), renamed.size() + 1);
            }
            *fileOut = f;
            return 0;
        }
        int err = errno;
        if (err != EEXIST) {
            voz_setStatus(st, VOZ_RC_OPEN, err, name.c_str(), err);
            return -1;
        }
        // Each collision moves the seed on by the process id before the next name is drawn from
        // it.
        seed += static_cast<uint64_t>(getpid());
        if (++tries >= kMaxTries) {
            // Reason 252 with a fixed text in place of a file name and no errno marks running out
            // of tries.
            voz_setStatus(st, VOZ_RC_OPEN, 252, "Temporary File");
            return -1;
        }
        chars = base36(seed, hasPrefix ? 3 : 7);
        name = hasPrefix ? dir + "/" + shortPrefix + "!" + chars + "." + ext
                         : dir + "/!" + chars + "." + ext;
    }
}

// `nameOut` receives only the new directory's own name, not its path; e.g. base "work.tmp" gives
// the stem "work" and a name such as "work!7qa" under the parent.
int vozCreateTempDir(char* nameOut, const char* parentDirectory,
                     const char* base, GTRSTATUS* st) {
    nameOut[0] = '\0';
    const std::string parent = effectiveDir(parentDirectory);
    const std::string b = base != nullptr ? base : "";
    const std::string stem = b.size() > 4 ? b.substr(0, b.size() - 4) : b;
    // Only the stem plus "!" and three characters is checked; the parent's length is not counted
    // here.
    if (stem.size() + 4 >= VOZ_FNAME_LEN) {
        voz_setStatus(st, VOZ_RC_PATH_TOO_LONG, 2115, b.c_str());
        return -1;
    }
    uint64_t seed = startSeed();
    uint64_t running = seed;
    if (!parent.empty()) mkTreeDir(parent.c_str());
    for (int tries = 0; tries < kMaxTries; ++tries) {
        std::string chars;
        // Each try takes the next three base-36 digits of `running`; only when it has been divided
        // down to zero does it restart from the current, pid-advanced seed.
        for (int i = 0; i < 3; ++i) {
            if (running == 0) running = seed;
            chars.push_back(kDigits[running % 36]);
            running /= 36;
        }
        std::string candidate = stem + "!" + chars;
        std::string path = parent + "/" + candidate;
        if (mkdir(path.c_str(), 0770) == 0) {
            // If handing over the new directory fails, it is removed again, so a failing call
            // leaves no directory behind.
            if (voz_giveMadeFolder(path.c_str()) != 0) {
                voz_setStatus(st, VOZ_RC_NO_TEMP_DIR, 2115, path.c_str(),
                              errno);
                rmdir(path.c_str());
                return -1;
            }
            memcpy(nameOut, candidate.c_str(), candidate.size() + 1);
            return 0;
        }
        if (errno != EEXIST) {
            voz_setStatus(st, VOZ_RC_NO_TEMP_DIR, 2115, path.c_str(), errno);
            return -1;
        }
        seed += static_cast<uint64_t>(getpid());
    }
    voz_setStatus(st, VOZ_RC_NO_TEMP_DIR, 2115, "Temporary Directory");
    return -1;
}
