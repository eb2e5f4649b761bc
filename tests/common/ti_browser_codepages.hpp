// Test support: every character of the multi-byte code pages web pages
// declare (Shift_JIS 943, EUC-JP 954, EUC-KR 1363, Big5 1375, GBK 1386,
// gb18030 1392) as a browser reads it, and texts of invalid sequences with
// a browser's reading of them, from tests/cos/data/conv/browsers.txt
// (tools/gen_codepage_oracle, from a browser's decoder and Python's
// codecs). The file lists only where a browser reads otherwise than an
// ICU converter named per page; the rest is that converter's reading,
// enumerated here as the generator enumerated it, and checked whole
// against the file's count and hash.
//
//   for (browsercp::Page const& page : browsercp::pages()) ...
//     page.characters[i].bytes   the character's bytes
//     page.characters[i].text    its reading, UTF-16
//   browsercp::cases()           {ccsid, bytes, UTF-16 reading} of each
//                                text read whole (a cut end is U+FFFD)
//   browsercp::earlier(ccsid)    the characters the code page's own table
//                                (the ICU converter the library read the
//                                page with before) reads and a browser
//                                does not: the library reads them so
//
// The earlier characters are enumerated through that converter as the
// browser's are through the base, and checked against the file's count
// and hash of them.
//
// Beyond what is listed, gb18030's four-byte characters from U+10000 on
// run in pointer order; `fourByte(pointer)` gives a pointer's bytes.
#ifndef TESTS_COMMON_TI_BROWSER_CODEPAGES_HPP
#define TESTS_COMMON_TI_BROWSER_CODEPAGES_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include "ti_test_util.hpp"

namespace browsercp {

struct Character {
    std::string bytes;
    std::u16string text;
};

struct Page {
    uint32_t ccsid = 0;
    std::string label;
    std::vector<Character> characters;
};

struct Case {
    uint32_t ccsid;
    std::string bytes;
    std::u16string text;
};

// "4E00,20" -> UTF-16; "-" -> empty.
inline std::u16string codePoints(std::string const& list) {
    std::u16string out;
    if (list == "-") return out;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        uint32_t c = static_cast<uint32_t>(std::stoul(item, nullptr, 16));
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD7C0 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

inline std::string listOf(std::u16string const& text) {
    std::string out;
    char buf[16];
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : ",", static_cast<unsigned>(c));
        out += buf;
    }
    return out.empty() ? "-" : out;
}

// gb18030's four-byte sequence of `pointer`.
inline std::string fourByte(uint32_t pointer) {
    return std::string{static_cast<char>(0x81 + pointer / 12600),
                       static_cast<char>(0x30 + pointer / 1260 % 10),
                       static_cast<char>(0x81 + pointer / 10 % 126),
                       static_cast<char>(0x30 + pointer % 10)};
}

// The base converter's reading of one sequence: converted whole, without
// error, into one or two code points; else nothing.
class Base {
public:
    // `fallback`: ICU's fallbacks on, as the library opened its converters.
    explicit Base(std::string const& name, bool fallback = false) {
        UErrorCode status = U_ZERO_ERROR;
        m_cnv = ucnv_open(name.c_str(), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        if (m_cnv != nullptr && fallback) ucnv_setFallback(m_cnv, true);
        ucnv_setToUCallBack(m_cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~Base() { ucnv_close(m_cnv); }
    Base(Base const&) = delete;
    Base& operator=(Base const&) = delete;
    bool read(std::string const& bytes, std::u16string& text) {
        UChar out[16];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(m_cnv);
        int32_t n = ucnv_toUChars(m_cnv, out, 16, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status) || n == 0) return false;
        text.assign(reinterpret_cast<char16_t const*>(out), static_cast<size_t>(n));
        int32_t points = 0;
        for (int32_t i = 0; i < n;) {
            UChar32 c;
            U16_NEXT(out, i, n, c);
            if (U_IS_SURROGATE(c)) return false;
            ++points;
        }
        return points <= 2;
    }

private:
    UConverter* m_cnv = nullptr;
};

// The file's count and hash of the characters of one page's earlier
// reading that a browser does not read.
struct EarlierHeader {
    uint32_t ccsid;
    std::string converter;
    size_t count;
    uint64_t hash;
};

struct Data {
    std::vector<Page> pages;
    std::vector<Case> cases;
    std::vector<EarlierHeader> earlier;
};

inline uint64_t fnv(uint64_t h, char const* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
    return h;
}

// The hash of the file's line "<hex bytes> <code points>" and its line
// end, without building the line (the enumeration hashes 200,000 of them).
inline uint64_t hashLine(uint64_t h, std::string const& seq, std::u16string const& text) {
    static char const digits[] = "0123456789ABCDEF";
    char line[64];
    size_t n = 0;
    for (unsigned char c : seq) {
        line[n++] = digits[c >> 4];
        line[n++] = digits[c & 15];
    }
    line[n++] = ' ';
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        if (line[n - 1] != ' ') line[n++] = ',';
        int width = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
        for (int k = width - 1; k >= 0; --k) line[n++] = digits[(c >> (4 * k)) & 15];
    }
    line[n++] = '\n';
    return fnv(h, line, n);
}

// The generator's enumeration of page `ccsid` through `icu`: every
// sequence with whether the converter reads it and how.
template <typename Take>
inline void walk(uint32_t ccsid, Base& icu, Take take) {
    bool gb = ccsid == 1386 || ccsid == 1392;
    std::u16string text;
    for (int a = 0; a < 256; ++a) {
        std::string one(1, static_cast<char>(a));
        bool single = icu.read(one, text) && text.size() == 1;
        take(one, single, text);
        if (single) continue;
        for (int b = 0; b < 256; ++b) {
            if (gb && a >= 0x81 && a <= 0xFE && b >= 0x30 && b <= 0x39) continue;
            std::string two = one + static_cast<char>(b);
            bool read = icu.read(two, text);
            take(two, read, text);
        }
        if (ccsid == 954 && a == 0x8F) {
            for (int b = 0xA1; b <= 0xFE; ++b)
                for (int c = 0xA1; c <= 0xFE; ++c) {
                    std::string three = one + static_cast<char>(b) + static_cast<char>(c);
                    bool read = icu.read(three, text);
                    take(three, read, text);
                }
        }
    }
    if (gb) {
        for (uint32_t p = 0; p < 39420; ++p) {
            std::string four = fourByte(p);
            bool read = icu.read(four, text);
            take(four, read, text);
        }
    }
}

// One page: the generator's enumeration through the base, the listed
// differences applied; the count and hash must be the file's.
inline void enumerate(Page& page, std::string const& base,
                      std::unordered_map<std::string, std::u16string> const& diff, size_t count,
                      uint64_t hash) {
    Base icu(base);
    uint64_t h = 0xCBF29CE484222325ull;
    walk(page.ccsid, icu, [&](std::string const& seq, bool baseRead, std::u16string const& baseText) {
        auto d = diff.find(seq);
        bool read = d != diff.end() ? !d->second.empty() : baseRead;
        std::u16string const& text = d != diff.end() ? d->second : baseText;
        if (!read) return;
        page.characters.push_back({seq, text});
        h = hashLine(h, seq, text);
    });
    EXPECT_EQ(page.characters.size(), count) << page.ccsid;
    EXPECT_EQ(h, hash) << page.ccsid << ": the ICU converter " << base
                       << " reads otherwise than when the file was written";
}

inline Data const& data() {
    static Data const kData = [] {
        Data d;
        std::ifstream in(std::string(TI_TEST_DATA) + "/../../cos/data/conv/browsers.txt");
        EXPECT_TRUE(in.good());
        struct Header {
            std::string label, base;
            size_t count;
            uint64_t hash;
            std::unordered_map<std::string, std::u16string> diff;
        };
        std::vector<std::pair<uint32_t, Header>> headers;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream f(line);
            std::string first;
            f >> first;
            if (first == "page") {
                Header h;
                std::string hash;
                uint32_t ccsid;
                f >> ccsid >> h.label >> h.base >> h.count >> hash;
                h.hash = std::stoull(hash, nullptr, 16);
                headers.emplace_back(ccsid, h);
            } else if (first == "earlier") {
                EarlierHeader e;
                std::string hash;
                f >> e.ccsid >> e.converter >> e.count >> hash;
                e.hash = std::stoull(hash, nullptr, 16);
                d.earlier.push_back(e);
            } else if (first == "case") {
                uint32_t ccsid;
                std::string bytes, reading;
                f >> ccsid >> bytes >> reading;
                d.cases.push_back({ccsid, bytesOfHex(bytes), codePoints(reading)});
            } else {
                std::string bytes, reading;
                f >> bytes >> reading;
                EXPECT_FALSE(headers.empty());
                if (!headers.empty()) headers.back().second.diff[bytesOfHex(bytes)] = codePoints(reading);
            }
        }
        for (size_t i = 0; i < headers.size(); ++i) {
            auto const& h = headers[i];
            Page page;
            page.ccsid = h.first;
            page.label = h.second.label;
            // GBK reads as gb18030 does: the same reading is enumerated once.
            bool same = i > 0 && headers[i - 1].second.base == h.second.base &&
                        headers[i - 1].second.diff == h.second.diff &&
                        headers[i - 1].second.hash == h.second.hash;
            if (same)
                page.characters = d.pages.back().characters;
            else
                enumerate(page, h.second.base, h.second.diff, h.second.count, h.second.hash);
            d.pages.push_back(std::move(page));
        }
        EXPECT_EQ(d.pages.size(), 6u);
        EXPECT_EQ(d.earlier.size(), 6u);
        return d;
    }();
    return kData;
}

inline std::vector<Page> const& pages() { return data().pages; }
inline std::vector<Case> const& cases() { return data().cases; }

// The characters page `ccsid`'s earlier converter reads (one code point,
// fallbacks on) and a browser does not; the count and hash must be the
// file's. Enumerated on first use.
inline std::vector<Character> const& earlier(uint32_t ccsid) {
    static std::map<uint32_t, std::vector<Character>> const kEarlier = [] {
        std::map<uint32_t, std::vector<Character>> out;
        for (EarlierHeader const& e : data().earlier) {
            std::unordered_map<std::string, bool> browser;
            for (Page const& p : data().pages)
                if (p.ccsid == e.ccsid)
                    for (Character const& c : p.characters) browser[c.bytes] = true;
            EXPECT_FALSE(browser.empty()) << e.ccsid;
            Base icu(e.converter, true);
            std::vector<Character>& chars = out[e.ccsid];
            uint64_t h = 0xCBF29CE484222325ull;
            walk(e.ccsid, icu, [&](std::string const& seq, bool read, std::u16string const& text) {
                if (!read || text.size() != 1 || browser.count(seq)) return;
                chars.push_back({seq, text});
                h = hashLine(h, seq, text);
            });
            EXPECT_EQ(chars.size(), e.count) << e.ccsid;
            EXPECT_EQ(h, e.hash) << e.ccsid << ": the ICU converter " << e.converter
                                 << " reads otherwise than when the file was written";
        }
        return out;
    }();
    auto it = kEarlier.find(ccsid);
    static std::vector<Character> const kNone;
    return it != kEarlier.end() ? it->second : kNone;
}

}  // namespace browsercp

#endif  // TESTS_COMMON_TI_BROWSER_CODEPAGES_HPP
