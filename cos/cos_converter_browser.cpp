// cos_converter_browser.cpp: the multi-byte code pages that web pages
// declare, read towards UCS-2 as a browser's decoder reads them:
// Shift_JIS (943), EUC-JP with JIS X 0212 (954), EUC-KR (1363), Big5 with
// the HKSCS characters (1375) and GBK/gb18030 (1386, 1392; a browser reads
// GBK with the gb18030 decoder); and ISO-2022-KR (25546), which browsers
// refuse to show, by its own rules with the same KS X 1001. The index
// tables are generated from a browser's decoder
// (cos/tables/cos_cptables_browser_*.cpp).
//
// Where a browser's index has no character and the code page's own table,
// through which the library read these pages before, had one (EUC-JP's
// IBM rows, the user-defined rows as private use, ...), that character is
// read instead of U+FFFD: an upgrade loses no character a search found.
// Where the browser's index has a character, it holds.
//
// Each step reads one character, or one invalid sequence as one U+FFFD.
// An invalid sequence is the lead byte with the byte after it, except
// that a byte after the lead that is ASCII is not part of it and is read
// again as itself ("81 20" is U+FFFD and a blank); gb18030 takes only its
// first byte when a four-byte sequence breaks off and reads the bytes
// after it again. A source that ends inside a sequence that could still
// be a character is incomplete input, the source left at its first byte
// (the document reader reads it as one U+FFFD, as a browser does at the
// end of a page). No state is kept between calls.
#include <cstring>

#include "cos_converter_methods.hpp"
#include "cos_converter_tables.hpp"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// One step: `used` bytes read as `count` code points (1 or 2); used 0
// means the source ends inside a sequence.
struct Step {
    uint32_t cp[2];
    unsigned count;
    unsigned used;
};

inline Step one(uint32_t cp, unsigned used) { return Step{{cp, 0}, 1, used}; }
inline Step incomplete() { return Step{{0, 0}, 0, 0}; }
// A lead byte and the byte after it that gave no character: the second
// byte is read again when it is ASCII.
inline Step invalidPair(unsigned char second, unsigned usedBefore) {
    return one(kReplacement, second < 0x80 ? usedBefore : usedBefore + 1);
}
inline bool in(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

Step stepShiftJis(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    if (b <= 0x80) return one(b, 1);
    if (in(b, 0xA1, 0xDF)) return one(0xFF61 - 0xA1 + b, 1);
    if (!in(b, 0x81, 0x9F) && !in(b, 0xE0, 0xFC)) return one(kReplacement, 1);
    if (p + 1 == end) return incomplete();
    unsigned char t = p[1];
    uint32_t cp = 0;
    if (in(t, 0x40, 0x7E) || in(t, 0x80, 0xFC)) {
        unsigned pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
        if (pointer >= 8836 && pointer <= 10715)
            cp = 0xE000 - 8836 + pointer;  // the user-defined rows
        else if (pointer < COS_BROWSER_JIS0208_SIZE)
            cp = gs_ausBrowserJis0208[pointer];
    }
    return cp != 0 ? one(cp, 2) : invalidPair(t, 1);
}

Step stepEucJp(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    if (b < 0x80) return one(b, 1);
    if (b != 0x8E && b != 0x8F && !in(b, 0xA1, 0xFE)) return one(kReplacement, 1);
    if (p + 1 == end) return incomplete();
    unsigned char t = p[1];
    if (b == 0x8E) return in(t, 0xA1, 0xDF) ? one(0xFF61 - 0xA1 + t, 2) : invalidPair(t, 1);
    if (b == 0x8F) {  // JIS X 0212: 0x8F and two bytes
        if (!in(t, 0xA1, 0xFE)) return invalidPair(t, 1);
        if (p + 2 == end) return incomplete();
        unsigned char u = p[2];
        uint32_t cp = in(u, 0xA1, 0xFE) ? gs_ausBrowserJis0212[(t - 0xA1) * 94 + u - 0xA1] : 0;
        return cp != 0 ? one(cp, 3) : invalidPair(u, 2);
    }
    uint32_t cp = in(t, 0xA1, 0xFE) ? gs_ausBrowserJis0208[(b - 0xA1) * 94 + t - 0xA1] : 0;
    return cp != 0 ? one(cp, 2) : invalidPair(t, 1);
}

Step stepEucKr(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    if (b < 0x80) return one(b, 1);
    if (!in(b, 0x81, 0xFE)) return one(kReplacement, 1);
    if (p + 1 == end) return incomplete();
    unsigned char t = p[1];
    uint32_t cp = in(t, 0x41, 0xFE) ? gs_ausBrowserEucKr[(b - 0x81) * 190 + t - 0x41] : 0;
    return cp != 0 ? one(cp, 2) : invalidPair(t, 1);
}

Step stepBig5(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    if (b < 0x80) return one(b, 1);
    if (!in(b, 0x81, 0xFE)) return one(kReplacement, 1);
    if (p + 1 == end) return incomplete();
    unsigned char t = p[1];
    uint32_t cp = 0;
    if (in(t, 0x40, 0x7E) || in(t, 0xA1, 0xFE)) {
        unsigned pointer = (b - 0x81) * 157 + t - (t < 0x7F ? 0x40 : 0x62);
        // Four HKSCS characters are a letter and a combining mark.
        switch (pointer) {
        case 1133: return Step{{0x00CA, 0x0304}, 2, 2};
        case 1135: return Step{{0x00CA, 0x030C}, 2, 2};
        case 1164: return Step{{0x00EA, 0x0304}, 2, 2};
        case 1166: return Step{{0x00EA, 0x030C}, 2, 2};
        default: break;
        }
        if (pointer >= COS_BROWSER_BIG5_FIRST)
            cp = gs_aulBrowserBig5[pointer - COS_BROWSER_BIG5_FIRST];
    }
    return cp != 0 ? one(cp, 2) : invalidPair(t, 1);
}

// The code point of gb18030's four-byte `pointer`, 0 for none.
uint32_t gb18030Ranges(uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer >= 189000) return 0x10000 + pointer - 189000;
    if (pointer == 7457) return 0xE7C7;
    unsigned low = 0, high = COS_BROWSER_GB18030_RANGES - 1;  // last start <= pointer
    while (low < high) {
        unsigned mid = (low + high + 1) / 2;
        if (gs_aulBrowserGb18030Ranges[mid][0] <= pointer)
            low = mid;
        else
            high = mid - 1;
    }
    return gs_aulBrowserGb18030Ranges[low][1] + pointer - gs_aulBrowserGb18030Ranges[low][0];
}

Step stepGb18030(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    if (b < 0x80) return one(b, 1);
    if (b == 0x80) return one(0x20AC, 1);
    if (b == 0xFF) return one(kReplacement, 1);
    if (p + 1 == end) return incomplete();
    unsigned char s = p[1];
    if (in(s, 0x30, 0x39)) {  // four bytes: 81-FE 30-39 81-FE 30-39
        if (p + 2 == end) return incomplete();
        if (!in(p[2], 0x81, 0xFE)) return one(kReplacement, 1);
        if (p + 3 == end) return incomplete();
        if (!in(p[3], 0x30, 0x39)) return one(kReplacement, 1);
        uint32_t pointer = (b - 0x81) * 12600u + (s - 0x30) * 1260u + (p[2] - 0x81) * 10u + p[3] - 0x30;
        uint32_t cp = gb18030Ranges(pointer);
        return one(cp != 0 ? cp : kReplacement, 4);
    }
    uint32_t cp = 0;
    if (in(s, 0x40, 0x7E) || in(s, 0x80, 0xFE))
        cp = gs_ausBrowserGb18030[(b - 0x81) * 190 + s - (s < 0x7F ? 0x40 : 0x41)];
    return cp != 0 ? one(cp, 2) : invalidPair(s, 1);
}

// The code point the code page's own table reads for the sequence at `p`
// (of one, two or three bytes, as far as `end`), with its length in
// *used; 0 for none. The table's sequences are prefix-free, so at most one
// length matches.
uint32_t earlierReading(const CosStEarlierRun* runs, unsigned count, const unsigned char* p,
                        const unsigned char* end, unsigned* used) {
    uint32_t key = 0;
    for (unsigned length = 1; length <= 3 && p + length <= end; ++length) {
        key = key << 8 | p[length - 1];
        unsigned low = 0, high = count;  // first run whose last >= key
        while (low < high) {
            unsigned mid = (low + high) / 2;
            if (runs[mid].ulLast < key)
                low = mid + 1;
            else
                high = mid;
        }
        if (low < count && runs[low].ulFirst <= key) {
            *used = length;
            return runs[low].ulCodePoint + key - runs[low].ulFirst;
        }
    }
    return 0;
}

inline void putUnit(char* p, uint16_t unit) { std::memcpy(p, &unit, 2); }

// Runs the decoder over the request; stops before a character that does
// not fit (TOO_BIG) or at a sequence the end cuts off (INCOMPLETE). A
// sequence the decoder reads as U+FFFD is read from the page's `kRuns`
// when they hold it.
template <Step (*kStep)(const unsigned char*, const unsigned char*), const CosStEarlierRun* kRuns,
          unsigned kRunCount>
unsigned int decode(CosStConverterRequest& r) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(*r.ppcSource);
    const unsigned char* end = src + r.uiSourceSize;
    char* out = r.pcTarget;
    char* outEnd = out + (r.uiTargetSize & ~1u);
    while (src < end) {
        Step s = kStep(src, end);
        if (kRunCount != 0 && s.used != 0 && s.count == 1 && s.cp[0] == kReplacement) {
            unsigned used = 0;
            if (uint32_t cp = earlierReading(kRuns, kRunCount, src, end, &used)) s = one(cp, used);
        }
        if (s.used == 0) {
            r.converter.setError(CosEnErrorId::CPCONVERTER_INCOMPLETE, CosEnErrorClass::USER_DATA_ERROR);
            break;
        }
        unsigned units = 0;
        for (unsigned i = 0; i < s.count; ++i) units += s.cp[i] > 0xFFFF ? 2 : 1;
        if (static_cast<size_t>(outEnd - out) < 2u * units) {
            r.converter.setError(CosEnErrorId::CPCONVERTER_TOO_BIG, CosEnErrorClass::DATA_OUT_OF_BOUNDS);
            break;
        }
        for (unsigned i = 0; i < s.count; ++i) {
            uint32_t cp = s.cp[i];
            if (cp > 0xFFFF) {
                putUnit(out, static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                putUnit(out + 2, static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                out += 4;
            } else {
                putUnit(out, static_cast<uint16_t>(cp));
                out += 2;
            }
        }
        src += s.used;
    }
    *r.ppcSource = reinterpret_cast<char const*>(src);
    return static_cast<unsigned int>(out - r.pcTarget);
}

unsigned int convertShiftJis(CosStConverterRequest& r) { return decode<stepShiftJis, nullptr, 0>(r); }
unsigned int convertEucJp(CosStConverterRequest& r) {
    return decode<stepEucJp, gs_astBrowserEarlierEucJp, COS_BROWSER_EARLIER_EUCJP_RUNS>(r);
}
unsigned int convertEucKr(CosStConverterRequest& r) {
    return decode<stepEucKr, gs_astBrowserEarlierEucKr, COS_BROWSER_EARLIER_EUCKR_RUNS>(r);
}
unsigned int convertBig5(CosStConverterRequest& r) {
    return decode<stepBig5, gs_astBrowserEarlierBig5, COS_BROWSER_EARLIER_BIG5_RUNS>(r);
}
unsigned int convertGb18030(CosStConverterRequest& r) { return decode<stepGb18030, nullptr, 0>(r); }

// ISO-2022-KR (25546), which browsers refuse to show, read by its own
// rules with KS X 1001 as EUC-KR reads it: "ESC $ ) C" designates KS X
// 1001 ("ESC ( B", ASCII, is read as nothing), SO shifts into it (after
// the designation) and SI out; a line
// starts in ASCII (LF and CR shift out); a blank or control between SO and
// SI is itself; two bytes 0x21-0x7E are a character (where KS X 1001 has
// none, the user-defined rows 0x49 and 0x7E are read as EUC-KR's C9 and FE
// are, as private use), else U+FFFD (the second byte read again when it is
// no such byte); a byte
// 0x80-0xFF is U+FFFD. A character the end cuts off is incomplete input.
unsigned int convertIso2022Kr(CosStConverterRequest& r) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(*r.ppcSource);
    const unsigned char* end = src + r.uiSourceSize;
    char* out = r.pcTarget;
    char* outEnd = out + (r.uiTargetSize & ~1u);
    bool designated = false, shifted = false;
    static const unsigned char kDesignation[4] = {0x1B, '$', ')', 'C'};
    while (src < end) {
        unsigned char b = *src;
        if (b == 0x1B && end - src >= 4 && std::memcmp(src, kDesignation, 4) == 0) {
            designated = true;
            src += 4;
            continue;
        }
        if (b == 0x1B && end - src >= 3 && src[1] == '(' && src[2] == 'B') {
            src += 3;
            continue;
        }
        if (b == 0x1B && end - src < 4 &&
            std::memcmp(src, kDesignation, static_cast<size_t>(end - src)) == 0) {
            r.converter.setError(CosEnErrorId::CPCONVERTER_INCOMPLETE, CosEnErrorClass::USER_DATA_ERROR);
            break;
        }
        if (b == 0x0E || b == 0x0F) {
            shifted = b == 0x0E && designated;
            ++src;
            continue;
        }
        uint32_t cp = b;
        unsigned used = 1;
        if (b >= 0x80) {
            cp = kReplacement;
        } else if (b == 0x0A || b == 0x0D) {
            shifted = false;
        } else if (shifted && b >= 0x21 && b <= 0x7E) {
            if (src + 1 == end) {
                r.converter.setError(CosEnErrorId::CPCONVERTER_INCOMPLETE, CosEnErrorClass::USER_DATA_ERROR);
                break;
            }
            unsigned char t = src[1];
            cp = kReplacement;
            if (t >= 0x21 && t <= 0x7E) {
                uint16_t v = gs_ausBrowserEucKr[(b + 0x80 - 0x81) * 190 + t + 0x80 - 0x41];
                const unsigned char euc[2] = {static_cast<unsigned char>(b | 0x80),
                                              static_cast<unsigned char>(t | 0x80)};
                unsigned length = 0;
                if (v != 0)
                    cp = v;
                else if (uint32_t earlier = earlierReading(gs_astBrowserEarlierEucKr,
                                                           COS_BROWSER_EARLIER_EUCKR_RUNS, euc, euc + 2,
                                                           &length))
                    cp = length == 2 ? earlier : kReplacement;
                used = 2;
            }
        }
        if (out == outEnd) {
            r.converter.setError(CosEnErrorId::CPCONVERTER_TOO_BIG, CosEnErrorClass::DATA_OUT_OF_BOUNDS);
            break;
        }
        putUnit(out, static_cast<uint16_t>(cp));
        out += 2;
        src += used;
    }
    *r.ppcSource = reinterpret_cast<char const*>(src);
    return static_cast<unsigned int>(out - r.pcTarget);
}

struct Decoder {
    uint32_t ccsid;
    CosClConverterABase::CosPfuConvert method;
};
const Decoder kDecoders[] = {
    {943, convertShiftJis}, {954, convertEucJp},    {1363, convertEucKr},
    {1375, convertBig5},    {1386, convertGb18030}, {1392, convertGb18030},
    {25546, convertIso2022Kr},
};

}  // namespace

CosClConverterABase::CosPfuConvert cosGetBrowserDecoder(uint32_t ccsid) {
    for (Decoder const& d : kDecoders)
        if (d.ccsid == ccsid) return d.method;
    return nullptr;
}

bool cosIsBrowserDecoder(CosClConverterABase::CosPfuConvert method) {
    for (Decoder const& d : kDecoders)
        if (d.method == method) return true;
    return false;
}
