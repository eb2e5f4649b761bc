// cos_utf8.hpp: the one reading of UTF-8 sequences, inline: the UTF-8
// converter decodes with it, and whoever relates a document's UTF-8 bytes
// to the characters of its conversion steps with it, so that both read
// every byte alike.
//
// Only well-formed UTF-8 is a character. Anything else (a continuation
// byte where a sequence should start, C0, C1, F5-FF, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence broken off by a byte that is
// not a continuation byte) is one U+FFFD for each maximal part of a
// sequence that could have been valid. A valid but unfinished sequence at
// the end of the input is incomplete input.
#ifndef COS_UTF8_HPP
#define COS_UTF8_HPP

#include <cstddef>
#include <cstdint>

// Validity of a sequence starting with `lead`: its total length (0 when
// the lead can start no sequence) and the range of its second byte.
struct CosStUtf8Lead {
    unsigned int length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

inline CosStUtf8Lead cosUtf8Lead(unsigned char lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead < 0xC2) return {0, 0, 0};
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Decodes the sequence at p (avail bytes readable, avail >= 1). Returns
// the number of bytes it takes; 0 when p holds a valid sequence that the
// input cuts off. *value receives the character or U+FFFD. Reads no byte
// after the first that cannot continue the sequence.
inline unsigned int cosUtf8Decode(const unsigned char* p, size_t avail,
                                  uint32_t* value) {
    unsigned char lead = p[0];
    CosStUtf8Lead info = cosUtf8Lead(lead);
    if (info.length == 1) {
        *value = lead;
        return 1;
    }
    if (info.length == 0) {
        *value = 0xFFFD;
        return 1;
    }
    uint32_t v = lead & (0x7F >> info.length);
    for (unsigned int i = 1; i < info.length; ++i) {
        if (i == avail) return 0;
        unsigned char c = p[i];
        bool ok = i == 1 ? (c >= info.secondLow && c <= info.secondHigh)
                         : (c & 0xC0) == 0x80;
        if (!ok) {
            *value = 0xFFFD;
            return i;
        }
        v = (v << 6) | (c & 0x3F);
    }
    *value = v;
    return info.length;
}

// Writes the UTF-8 form of the character `c` (at most U+10FFFF, no
// surrogate) to out, which has room for 4 bytes; returns its length.
inline unsigned int cosUtf8Encode(uint32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

#endif  // COS_UTF8_HPP
