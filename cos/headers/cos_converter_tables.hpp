// cos_converter_tables.hpp - the constant conversion tables of the
// code-page converters and their lookup functions.
//
// The tables themselves are generated (tools/gen_cptables) into
// cos/cos_cptables_*.cpp from the published mappings of the code pages;
// every value is a UCS-2 code unit as a number (host order in memory).
// Undefined bytes, and characters that UCS-2 cannot hold, are U+FFFD.
#ifndef COS_CONVERTER_TABLES_HPP
#define COS_CONVERTER_TABLES_HPP

#include <cstdint>

// One single-byte code page: UCS-2 value of every byte.
struct _CosStSBCSConversionTable {
    uint32_t ulCCSID;           // code page number
    uint16_t ausValues[256];    // by source byte; U+FFFD = undefined
};

// One double-byte code page.  A character's value is
// ppusWards[aucWardIndex[first] - 1][second]; single-byte characters of a
// mixed code page sit in the ward of first byte 0x00 (ward 2).  Ward 1 is
// the undefined ward (all U+FFFD).  Related code pages share equal wards.
struct _CosStDBCSConversionTable {
    uint32_t ulCCSID;                   // code page number
    bool bIsEBCDIC;                     // shift codes 0x0E / 0x0F, not lead bytes
    bool bIsPure;                       // no single-byte characters at all
    uint16_t usWardCount;               // number of wards at ppusWards
    unsigned char aucWardIndex[256];    // 1-based ward number by first byte
    const uint16_t* const* ppusWards;   // the wards, 256 values each
    const unsigned char* paucLeadBytes; // non-zero = lead byte; null for EBCDIC
};

enum : unsigned {
    COS_SBCS_TABLE_COUNT = 50,
    COS_DBCS_TABLE_COUNT = 11,
    COS_REVERSE_850_SIZE = 256 + 9 * 256,  // page index + pages
    COS_REVERSE_500_SIZE = 256 + 4 * 256,
    COS_REVERSE_57349_SIZE = 256 + 7 * 256
};

extern const _CosStSBCSConversionTable gs_castConversionTablesSBCS2UCS2[COS_SBCS_TABLE_COUNT];
extern const _CosStDBCSConversionTable gs_castDBCSConversionTableEntries[COS_DBCS_TABLE_COUNT];

// UCS-2 to 850, 500 and 57349: a page index (256 bytes, 1-based page
// number by the high byte of the character), then pages of 256 bytes by
// the low byte. Page 1 is the unmapped page (0x7F for 850, 0x3F for 500,
// 0x1A for 57349).
extern const unsigned char gs_acConversionTable_13488_to_850[COS_REVERSE_850_SIZE];
extern const unsigned char gs_acConversionTable_13488_to_500[COS_REVERSE_500_SIZE];
extern const unsigned char gs_acConversionTable_13488_to_57349[COS_REVERSE_57349_SIZE];

// The index tables of the browsers' multi-byte decoders
// (cos_cptables_browser_*.cpp, tools/gen_browser_tables): the code point of
// each pointer, 0 where the index has none. Pointers are the decoders'
// (cos_converter_browser.cpp): JIS X 0208 as Shift_JIS reaches it (EUC-JP
// uses its first 94 x 94), JIS X 0212 after EUC-JP's 0x8F, EUC-KR, the
// two-byte characters of gb18030, and Big5 from pointer 942 on. The
// gb18030 ranges are (first pointer, first code point) of each run of
// four-byte characters below U+10000, ascending.
enum : unsigned {
    COS_BROWSER_JIS0208_SIZE = 11280,
    COS_BROWSER_JIS0212_SIZE = 94 * 94,
    COS_BROWSER_EUCKR_SIZE = 126 * 190,
    COS_BROWSER_GB18030_SIZE = 126 * 190,
    COS_BROWSER_GB18030_RANGES = 206,
    COS_BROWSER_BIG5_FIRST = 942,
    COS_BROWSER_BIG5_SIZE = 126 * 157 - 942
};
extern const uint16_t gs_ausBrowserJis0208[COS_BROWSER_JIS0208_SIZE];
extern const uint16_t gs_ausBrowserJis0212[COS_BROWSER_JIS0212_SIZE];
extern const uint16_t gs_ausBrowserEucKr[COS_BROWSER_EUCKR_SIZE];
extern const uint16_t gs_ausBrowserGb18030[COS_BROWSER_GB18030_SIZE];
extern const uint32_t gs_aulBrowserGb18030Ranges[COS_BROWSER_GB18030_RANGES][2];
extern const uint32_t gs_aulBrowserBig5[COS_BROWSER_BIG5_SIZE];

// What the code pages' own tables read where a browser's index has no
// character (cos_cptables_browser_earlier.cpp,
// tools/gen_browser_tables/gen_earlier_tables.py): EUC-JP's 8E E0-E4, IBM
// rows 8F F3-F4 and C1 controls, and the user-defined rows of EUC-JP,
// EUC-KR (also ISO-2022-KR's) and Big5 as private use. A run is the
// sequences from ulFirst to ulLast (the bytes as a big-endian number, all
// of one length), read as ulCodePoint on; runs ascend and never overlap.
// Shift_JIS, GBK and gb18030 have none.
struct CosStEarlierRun {
    uint32_t ulFirst;
    uint32_t ulLast;
    uint32_t ulCodePoint;
};
enum : unsigned {
    COS_BROWSER_EARLIER_EUCJP_RUNS = 99,
    COS_BROWSER_EARLIER_EUCKR_RUNS = 2,
    COS_BROWSER_EARLIER_BIG5_RUNS = 8
};
extern const CosStEarlierRun gs_astBrowserEarlierEucJp[COS_BROWSER_EARLIER_EUCJP_RUNS];
extern const CosStEarlierRun gs_astBrowserEarlierEucKr[COS_BROWSER_EARLIER_EUCKR_RUNS];
extern const CosStEarlierRun gs_astBrowserEarlierBig5[COS_BROWSER_EARLIER_BIG5_RUNS];

// The 256 values of single-byte code page `ccsid`, or null when the library
// has no such table.
const uint16_t* cosGetSBCStoUCS2Table(uint32_t ccsid);

// The reverse table for UCS-2 to 850, 500 or 57349, else null.
const unsigned char* cosGetUCS2toSBCSTable(uint32_t ccsid);

// The double-byte table of `ccsid` with its EBCDIC flag in isEBCDIC, or
// null (isEBCDIC then untouched).
const _CosStDBCSConversionTable* cosGetDBCStoUCS2Table(uint32_t ccsid, bool& isEBCDIC);

#endif
