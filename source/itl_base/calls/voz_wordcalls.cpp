// voz_wordcalls.cpp -- GTRnormalizeWord, GTRunnormalizeWord, VOZStemUtil.
//
// Thin calls over the call layer's normaliser, the character layer's
// unnormaliser and the stemmer; the thesaurus library and the builder's key
// readers use them.
#include "calls/voz_wordcalls.hpp"

#include <cctype>
#include <cstring>
#include <vector>

#include "calls/voz_normline.hpp"
#include "calls/voz_stem.hpp"

// Delegates to GTRnormalizeWordRead with VOZ_READING_NEWEST, so the word is read as a newly made
// index would read it.
void GTRnormalizeWord(uint8_t codepage, const uint8_t* word, int32_t length,
                      uint8_t* out, int32_t outSize, int32_t* outLen,
                      int32_t mode, GTRSTATUS* gsp) {
    GTRnormalizeWordRead(codepage, VOZ_READING_NEWEST, word, length, out,
                         outSize, outLen, mode, gsp);
}

void GTRnormalizeWordRead(uint8_t codepage, uint8_t reading,
                          const uint8_t* word, int32_t length, uint8_t* out,
                          int32_t outSize, int32_t* outLen, int32_t mode,
                          GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    // A null word is accepted only with a length of 0 or less, and a null output only with an
    // outSize of 0 or less, so an empty word with no buffers still reaches the normaliser.
    if ((mode != 1 && mode != 2) || outLen == nullptr ||
        (word == nullptr && length > 0) || (out == nullptr && outSize > 0)) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, VOZ_EC_NORMWORD_MODE);
        return;
    }
    // Checked before any parameter record is built, so a rejected call leaves out and *outLen
    // untouched.
    if (reading > VOZ_READING_NEWEST) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, VOZ_EC_NORMWORD_READING);
        return;
    }
    // Parameters that name the reading and nothing else.
    GTRCREATEPARM parm{};
    // Byte 4 of codeInfo is where the reading is taken from, the same place vozCHconvertFlat
    // fills.
    parm.codeInfo[4] = reading;
    vozNormalizeWord(codepage, word, length, out, outSize, outLen, mode,
                     &parm, gsp);
}

void GTRunnormalizeWord(uint8_t codepage, const uint8_t* key, int32_t length,
                        uint8_t* out, int32_t outSize, int32_t* outLen,
                        int32_t mode, GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    if ((mode != 1 && mode != 2) || outLen == nullptr) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, VOZ_EC_UNNORMWORD_MODE);
        return;
    }
    // The record is built from the code page alone: the caller's value and the internal code are
    // the same byte, and vozCHsetCPInfo fills bytes 2..6.
    VOZ_CPINFO cp{};
    cp.callerCodePage = codepage;
    cp.code = codepage;
    vozCHsetCPInfo(&cp);
    // Mode 1 unnormalises with flag 0, mode 2 with VOZ_NORM_FLAT.
    vozUnnormalizeUnits(cp, key, length, out, outSize, outLen,
                        mode == 1 ? 0 : VOZ_NORM_FLAT,
                        VOZ_EC_UNNORMWORD_CONVERT, gsp);
}

void UnUnnormalizeAlpha(uint8_t* units, int32_t length, const char* text) {
    for (int32_t i = 0; i < length; ++i) {
        // Each character takes two bytes, its upper-case form then mark 3; for example "ab" gives
        // 'A',3,'B',3.
        units[2 * i] = (uint8_t)toupper((unsigned char)text[i]);
        units[2 * i + 1] = VOZ_MARK_NOCASE;
    }
}

int32_t VOZStemUtil(const char* word, const char* word2, int32_t len2,
                    GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    STEMCTL sc{};
    // A null word counts as length 0, and strnlen stops at 4096 bytes.
    const int32_t len = word != nullptr ? (int32_t)strnlen(word, 4096) : 0;
    // Longer words than the stemmer takes are refused by it; units are
    // made only for what it may read, plus one unit to be refused.
    const int32_t take = len < VOZ_STEM_MAX_LETTERS + 1 ? len
                                                        : VOZ_STEM_MAX_LETTERS + 1;
    // Two spare bytes follow the units and stay zero; for example "running" gives take 7 and a
    // 16-byte buffer of which 14 bytes are units.
    std::vector<uint8_t> units((size_t)(2 * take + 2));
    UnUnnormalizeAlpha(units.data(), take, word);
    // A null word reaches the stemmer as a null pointer, which it refuses with 17/1313.
    sc.word = word != nullptr ? units.data() : nullptr;
    sc.length = 2 * take;
    int32_t prefix = 0;
    // With a prefix pointer and no second word, the stemmer returns in prefix the byte length of
    // the shortest stem.
    vozStemming(&sc, 2, &prefix, nullptr, 0, 0, gsp);
    if (voz_Failed(gsp)) return 0;
    // The prefix counts unit bytes, two per character, so it is halved; a prefix of 8 bytes is 4
    // characters.
    if (word2 == nullptr || len2 < 1) return prefix / 2;
    const int32_t take2 = len2 < VOZ_STEM_MAX_LETTERS + 1 ? len2
                                                          : VOZ_STEM_MAX_LETTERS + 1;
    // The second word is cut at the same limit as the first, but its buffer has no spare bytes.
    std::vector<uint8_t> units2((size_t)(2 * take2));
    UnUnnormalizeAlpha(units2.data(), take2, word2);
    // sc still holds the first word, so this call compares the two words' stems and its result is
    // the returned 1 or 0.
    return vozStemming(&sc, 2, nullptr, units2.data(), 2 * take2, 0, gsp);
}
