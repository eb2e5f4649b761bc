// voz_exception.cpp - CVozException and its copy onto GTRSTATUS.
//
// The exception has the status record's exact layout (checked below), so
// copying is a copy of the whole record.
#include "files/voz_exception.hpp"

#include <cstring>

// The whole-record memcpy in the copy constructor, the assignment and CopyTo relies on these
// checks: equal size plus matching offsets of errfname1 and detail, so a field added to one type
// alone breaks the build.
static_assert(sizeof(CVozException) == sizeof(GTRSTATUS),
              "CVozException mirrors GTRSTATUS");
static_assert(offsetof(CVozException, errfname1) ==
                  offsetof(GTRSTATUS, errfname1),
              "CVozException mirrors GTRSTATUS");
static_assert(offsetof(CVozException, detail) == offsetof(GTRSTATUS, detail),
              "CVozException mirrors GTRSTATUS");

CVozException::CVozException(int32_t rc, int32_t ec, const char* text1,
                             const char* text2, int32_t extra) {
    // Zeroing first leaves retrieve_status, processed_index, filler, limit_mark, system_errno and
    // reserved at 0, since only the fields below are set.
    memset(static_cast<void*>(this), 0, sizeof *this);
    retcode = rc;
    errcode = ec;
    detail = extra;
    voz_StatusName(errfname1, text1);
    voz_StatusName(errfname2, text2);
}

CVozException CVozException::FileError(int32_t rc, int32_t ec,
                                       const char* name, int error) {
    CVozException e(rc, ec, name);
    // The constructor has just cleared system_errno, so it holds the call's errno only here.
    e.system_errno = error;
    return e;
}

CVozException::CVozException(const GTRSTATUS& st) {
    memcpy(static_cast<void*>(this), &st, sizeof st);
}

CVozException::CVozException(const CVozException& other) {
    memcpy(static_cast<void*>(this), &other, sizeof other);
}

CVozException& CVozException::operator=(const CVozException& other) {
    // The self-check is needed because memcpy onto the same bytes is undefined.
    if (this != &other) memcpy(static_cast<void*>(this), &other, sizeof other);
    return *this;
}

void CVozException::CopyTo(GTRSTATUS* st) const {
    if (st != nullptr) memcpy(st, this, sizeof *st);
}

void voz_StatusFromException(GTRSTATUS* st, const CVozException& e) {
    e.CopyTo(st);
}
