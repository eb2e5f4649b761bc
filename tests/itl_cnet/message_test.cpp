// Tests of vozCNETgetMessage: every dictionary retcode and 567 reason,
// the general line, code-page checks, engine messages and the longest
// message against the header's buffer size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calls/voz_message.hpp"
#include "voz_cnet.h"

namespace {

// Returns what vozCNETgetMessage writes for `st` in code page `cp`, read as a C string up to its
// terminator.
std::string message(uint8_t cp, const CNETSTATUS& st) {
    char buf[VOZ_CNET_MESSAGE_MAX];
    // Filling the buffer with 'x' first means a message written without a terminator runs into the
    // fill, so the length check below fails instead of passing by chance.
    std::memset(buf, 'x', sizeof buf);
    int32_t n = vozCNETgetMessage(cp, &st, buf);
    // The returned count must equal the text's length, so it leaves out the terminator.
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
    return buf;
}

// Builds a status with both names copied by strcpy, so each name must fit its field with its
// terminator.
CNETSTATUS status(uint32_t rc, uint32_t ec, const char* f1 = "", const char* f2 = "",
                  uint32_t line = 0) {
    CNETSTATUS st{};
    st.retcode = rc;
    st.errcode = ec;
    st.line = line;
    std::strcpy(st.fname1, f1);
    std::strcpy(st.fname2, f2);
    return st;
}

// Each case gives retcode, errcode, line and the exact text for code page 8 with names "X" and
// "Y"; 518, 600 and the 567 reasons 0 and 11 get the general line, and retcode 0 gives an empty
// message.
TEST(CnetMessage, EveryRetcodeAndReason) {
    struct Case {
        uint32_t rc, ec, line;
        const char* text;
    } cases[] = {
        {501, 7, 0, "vozC501E: Error: Unexpected error.  errcode = 7"},
        {502, 7, 0, "vozC502E: Error: The length of filename or directory name is out of range."},
        {503, 7, 0, "vozC503E: Error: Parameter error.  errcode = 7"},
        {504, 7, 0, "vozC504E: Error: Reserved parameters and reserved fields must be "
                    "specified as described.  errcode=7"},
        // A second name of 510 and 530 (a lock file that failed: what
        // failed and what to do) follows the text.
        {510, 7, 0, "vozC510E: Error: X Open error.  errcode = 7  Y"},
        {511, 7, 0, "vozC511E: Error: X Read error.  errcode = 7"},
        {512, 7, 0, "vozC512E: Error: X Write error.  errcode = 7"},
        {513, 7, 0, "vozC513E: Error: X Seek errorr.  errcode = 7"},
        {514, 7, 0, "vozC514E: Error: X ftell error.  errcode = 7"},
        {515, 7, 0, "vozC515E: Error: X Delete error.  errcode = 7"},
        {516, 7, 0, "vozC516E: Error: Rename error.  From: X  To: Y  errcode = 7"},
        {517, 7, 0, "vozC517E: Error: X Close error.  errcode = 7"},
        {518, 7, 0, "Error has occurred. (retcode, errcode) = (518, 7)"},
        {519, 7, 0, "vozC519E: Error: Unexpected end of file."},
        {520, 7, 0, "vozC520E: Error: Memory allocation error.  errcode = 7"},
        {530, 7, 0, "vozC530E: Error: Locking error.  errcode = 7  File: X  Y"},
        {531, 7, 0, "vozC531E: Error: Locked.  Try again.  errcode = 7"},
        {540, 7, 0, "vozC540E: Error: Output file X exists."},
        {541, 7, 0, "vozC541E: Error: Dictionary file integrity has been lost.  errcode = 7"},
        {542, 7, 0, "vozC542E: Error: Dictionary version error."},
        {543, 7, 0, "vozC543E: Error: Dictionary does not exist."},
        {544, 7, 0, "vozC544E: Error: Dictionary exists."},
        {550, 7, 0, "vozC550E: Error: Character normalization error."},
        {551, 7, 0, "vozC551E: Error: Specified base word is not valid."},
        {552, 7, 0, "vozC552E: Error: The word was not found."},
        {600, 3, 0, "Error has occurred. (retcode, errcode) = (600, 3)"},
        {567, 1, 12, "vozC567E: Error: Input file error.  REASON: Empty definition."},
        {567, 2, 12, "vozC567E: Error: Input file error.  REASON: line 12: Syntax of the block head."},
        {567, 3, 12, "vozC567E: Error: Input file error.  REASON: line 12: Syntax of the relation."},
        {567, 4, 12, "vozC567E: Error: Input file error.  REASON: line 12: Syntax at the start "
                     "of the user definition."},
        {567, 5, 12, "vozC567E: Error: Input file error.  REASON: line 12: Syntax at the end "
                     "of the user definition."},
        {567, 6, 12, "vozC567E: Error: Input file error.  REASON: line 12: User definition "
                     "number is out of range."},
        {567, 7, 12, "vozC567E: Error: Input file error.  REASON: line 12: Invalid empty word."},
        {567, 8, 12, "vozC567E: Error: Input file error.  REASON: line 12: Too long word."},
        {567, 9, 12, "vozC567E: Error: Input file error.  REASON: line 12: Syntax of the strength."},
        {567, 10, 12, "vozC567E: Error: Input file error.  REASON: line 12: Strength is out of "
                      "range."},
        {567, 0, 12, "Error has occurred. (retcode, errcode) = (567, 0)"},
        {567, 11, 12, "Error has occurred. (retcode, errcode) = (567, 11)"},
        {0, 0, 0, ""},
    };
    // Every case has fname1 "X" and fname2 "Y", so a text without "X" or "Y" shows that the name
    // is left out.
    for (const Case& c : cases)
        EXPECT_EQ(message(8, status(c.rc, c.ec, "X", "Y", c.line)), c.text) << c.rc << "/" << c.ec;
    // Without a second name, as they always were.
    EXPECT_EQ(message(8, status(510, 7, "X")), "vozC510E: Error: X Open error.  errcode = 7");
    // With fname2 empty, 530 also loses its "File: X" part, not just the trailing second name.
    EXPECT_EQ(message(8, status(530, 7, "X")), "vozC530E: Error: Locking error.  errcode = 7");
}

// Code pages 0, 38 and 255 lie just outside 1 to 37 or at the top of the byte range.
TEST(CnetMessage, CodePagesOutsideOneToThirtySevenAreRefused) {
    for (uint8_t cp : {0, 38, 255}) {
        EXPECT_EQ(message(cp, status(540, 0, "X")), "Codepage parameter cannot be interpreted.");
        // Even retcode 0, which gives an empty text in a valid code page, gets the refusal.
        EXPECT_EQ(message(cp, status(0, 0)), "Codepage parameter cannot be interpreted.");
    }
}

// A retcode of 10000 plus the engine's code is expected to give the engine's own message for that
// code, with errcode 10042 matching the engine's 42 and the same two names.
TEST(CnetMessage, EngineFailuresAreTheEnginesMessages) {
    for (uint8_t cp : {1, 8, 34}) {
        // The codes include small, mid and large values, so more than one engine text is compared.
        for (int32_t rc : {3, 9, 11, 20, 101, 123, 999}) {
            CNETSTATUS st = status(10000 + rc, 10000 + 42, "/a/f1", "/a/f2");
            GTRSTATUS gs{};
            gs.retcode = rc;
            gs.errcode = 42;
            std::strcpy(gs.errfname1, "/a/f1");
            std::strcpy(gs.errfname2, "/a/f2");
            char engine[VOZ_MESSAGE_MAX];
            // `engine` is the reference text for the comparison; its buffer size is the engine's
            // own maximum.
            GTRgetMessage(cp, &gs, engine);
            EXPECT_EQ(message(cp, st), engine) << int(cp) << " " << rc;
        }
    }
}

// The header's size holds the longest message: two names of 511 bytes (no
// terminator in the fields) and the largest numbers, every retcode, the
// engine's included, in both of its languages.
TEST(CnetMessage, LongestMessageFitsTheHeadersSize) {
    CNETSTATUS st{};
    // Filling every byte leaves no terminator in either name, so the library must bound each name
    // by its field size.
    std::memset(st.fname1, 'a', sizeof st.fname1);
    std::memset(st.fname2, 'b', sizeof st.fname2);
    // The largest 32-bit values print as 10 digits each.
    st.errcode = 0xFFFFFFFFu;
    st.line = 0xFFFFFFFFu;
    size_t longest = 0;
    for (uint32_t rc = 500; rc < 600; ++rc) {
        st.retcode = rc;
        longest = std::max(longest, message(8, st).size());
    }
    // For 516 this is 17 for "vozC516E: Error: ", 21 for "Rename error.  From: ", 511, 6 for "
    // To: ", 511, 12 for "  errcode = " and 10 digits, 1088 in all; no other retcode from 500 to
    // 599 is longer.
    EXPECT_EQ(longest, 17u + 21 + 511 + 6 + 511 + 12 + 10);  // the rename text
    for (uint8_t cp : {1, 8}) {
        // `longest` carries over from the loop above, so the bound below covers both ranges.
        for (uint32_t rc = 10000; rc < 10300; ++rc) {
            st.retcode = rc;
            longest = std::max(longest, message(cp, st).size());
        }
    }
    // The bound is strict so that the terminator still fits in the buffer.
    EXPECT_LT(longest, static_cast<size_t>(VOZ_CNET_MESSAGE_MAX));
}

}  // namespace
