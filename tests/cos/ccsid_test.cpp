// Tests of CosClCCSID: the table, parsing by number and name, equality,
// flags, byte-order marks and the console CCSID.
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "cos_ccsid.hpp"
#include "cos_converter.hpp"

namespace {

TEST(CCSIDTable, HasFourHundredFortyNineSortedRowsWithUnknownFirst) {
    unsigned int count = 0;
    _CosStCCSIDEntry const* table = CosClCCSID::getTable(&count);
    ASSERT_EQ(count, 449u);
    EXPECT_EQ(table[0].ulCCSID, 0u);
    EXPECT_STREQ(table[0].pszName, "???");
    EXPECT_EQ(table[0].ulFlags, 0u);
    const std::set<uint32_t> allowedFlags = {0, 1, 2, 5, 6, 8, 9, 10, 64};
    for (unsigned int i = 1; i < count; ++i) {
        EXPECT_LT(table[i - 1].ulCCSID, table[i].ulCCSID) << "row " << i;
        EXPECT_TRUE(allowedFlags.count(table[i].ulFlags)) << table[i].ulCCSID;
        EXPECT_GT(std::strlen(table[i].pszName), 0u);
    }
}

TEST(CCSIDTable, FlagGroupsHaveTheirSizes) {
    unsigned int count = 0;
    _CosStCCSIDEntry const* table = CosClCCSID::getTable(&count);
    std::map<uint32_t, int> perFlags;
    for (unsigned int i = 0; i < count; ++i) ++perFlags[table[i].ulFlags];
    EXPECT_EQ(perFlags[0], 3);
    EXPECT_EQ(perFlags[1], 170);
    EXPECT_EQ(perFlags[2], 80);
    EXPECT_EQ(perFlags[5], 35);
    EXPECT_EQ(perFlags[6], 15);
    EXPECT_EQ(perFlags[8], 3);
    EXPECT_EQ(perFlags[9], 97);
    EXPECT_EQ(perFlags[10], 40);
    EXPECT_EQ(perFlags[64], 6);
}

struct ParseCase {
    char const* text;
    uint32_t number;
    bool valid;
    char const* name;
};

TEST(CCSIDParse, NumbersAndNames) {
    const ParseCase cases[] = {
        {"1252", 1252, true, "1252"},
        {"037", 37, true, "37"},
        {"utf-8", 1208, true, "UTF-8"},
        {"UCS-2", 13488, true, "UCS-2"},          // first of three rows
        {"iso8859-1", 819, true, "ISO8859-1"},
        {"ucs-2l", 65501, true, "UCS-2L"},
        {"gb-18030", 1392, true, "GB-18030"},
        {"037", 37, true, "37"},
        {"cp33722", 954, true, "cp33722"},        // first row of that name
        {"???", 0, false, "???"},
        {"nonsense", 0, false, "???"},
        {"", 0, false, "???"},
        {"CP1252", 1252, false, "???"},           // number kept, row unknown
        {"65502", 65502, false, "???"},
        {"4133", 4133, true, "037"},
    };
    for (ParseCase const& c : cases) {
        CosClCCSID ccsid(c.text);
        EXPECT_EQ(ccsid.getCCSID(), c.number) << c.text;
        EXPECT_EQ(ccsid.isValid(), c.valid) << c.text;
        EXPECT_STREQ(ccsid.getName(), c.name) << c.text;
    }
}

TEST(CCSIDParse, UnknownRowFromTextHasNoFlagsEvenForAKnownNumber) {
    CosClCCSID ccsid("CCSID37");
    EXPECT_EQ(ccsid.getCCSID(), 37u);
    EXPECT_FALSE(ccsid.isEBCDIC());
    EXPECT_FALSE(ccsid.isSBCS());
    EXPECT_TRUE(CosClCCSID(37u).isEBCDIC());
}

TEST(CCSIDParse, HugeNumberDoesNotWrap) {
    CosClCCSID ccsid("99999999999999999999");
    EXPECT_FALSE(ccsid.isValid());
}

TEST(CCSIDEquality, FoldsOnly65501Onto13488) {
    EXPECT_TRUE(CosClCCSID(65501u) == 13488u);
    EXPECT_TRUE(CosClCCSID(13488u) == 65501u);
    EXPECT_TRUE(CosClCCSID(13488u) == CosClCCSID(65501u));
    EXPECT_FALSE(CosClCCSID(1200u) == 13488u);
    EXPECT_FALSE(CosClCCSID(65500u) == 13488u);
    EXPECT_TRUE(CosClCCSID(37u) != 500u);
}

// Fault mended: comparing with a CosEnCCSID value or an int was ambiguous
// (an error under clang and -pedantic-errors), and a number on the left
// compared through the built-in operator without the 65501 folding.
enum class OtherNumbering : short { ebcdic37 = 37 };

TEST(CCSIDEquality, EveryOperandTypeOnEitherSideFolds) {
    CosClCCSID const le(65501u);
    CosClCCSID const ucs2(CosClCCSID::CCSID_UCS2);
    EXPECT_TRUE(le == CosClCCSID::CCSID_UCS2);
    EXPECT_TRUE(CosClCCSID::CCSID_UCS2 == le);
    EXPECT_FALSE(le != CosClCCSID::CCSID_UCS2);
    EXPECT_FALSE(CosClCCSID::CCSID_UCS2 != le);
    EXPECT_TRUE(ucs2 == 65501);
    EXPECT_TRUE(65501 == ucs2);
    EXPECT_TRUE(13488L == le);
    EXPECT_TRUE(le == (unsigned long long)13488);
    EXPECT_TRUE(uint32_t(65501) == ucs2);
    EXPECT_TRUE(le == ucs2);
    EXPECT_TRUE(CosClCCSID(37u) == OtherNumbering::ebcdic37);
    EXPECT_TRUE(CosClCCSID(1200u) != CosClCCSID::CCSID_UCS2);
    EXPECT_TRUE(CosClCCSID::CCSID_UCS2_1200 != ucs2);
    // Numbers outside the 32-bit unsigned range equal no CCSID.
    EXPECT_FALSE(CosClCCSID(0xFFFFFFFFu) == -1);
    EXPECT_FALSE(CosClCCSID(0u) == 0x100000000LL);
    EXPECT_TRUE(-1 != CosClCCSID(0xFFFFFFFFu));
    // The conversion to the number still serves switches and sorting.
    switch (le) {
        case CosClCCSID::CCSID_UCS2_LITTLE_ENDIAN: break;
        default: ADD_FAILURE() << "switch on the number";
    }
    EXPECT_TRUE(ucs2 < le);
    // Plain numbers against named values keep the built-in comparison.
    uint32_t n = 65501;
    EXPECT_FALSE(n == CosClCCSID::CCSID_UCS2);
}

TEST(CCSIDFlags, RowsGiveTheirProperties) {
    struct { uint32_t n; bool ascii, ebcdic, sbcs, dbcs, ucs2; } const cases[] = {
        {37, false, true, true, false, false},
        {850, true, false, true, false, false},
        {930, false, true, false, true, false},
        {943, true, false, false, true, false},
        {1208, true, false, false, false, false},
        {65500, false, false, false, false, true},
        {806, false, false, true, false, false},
        {259, false, false, false, false, false},
        {12345, false, false, false, false, false},
    };
    for (auto const& c : cases) {
        CosClCCSID ccsid(c.n);
        EXPECT_EQ(ccsid.isASCII(), c.ascii) << c.n;
        EXPECT_EQ(ccsid.isEBCDIC(), c.ebcdic) << c.n;
        EXPECT_EQ(ccsid.isSBCS(), c.sbcs) << c.n;
        EXPECT_EQ(ccsid.isDBCS(), c.dbcs) << c.n;
        EXPECT_EQ(ccsid.isUCS2(), c.ucs2) << c.n;
    }
}

TEST(CCSIDFlags, ByteOrderTestsLookAtTheNumberOnly) {
    EXPECT_TRUE(CosClCCSID(65500u).isUCS2());
    EXPECT_TRUE(CosClCCSID(65500u).isUCS2BigEndian());
    EXPECT_FALSE(CosClCCSID(65500u).isUCS2HostEndian());
    for (uint32_t n : {65501u, 13488u, 17584u, 1200u, 61955u}) {
        EXPECT_TRUE(CosClCCSID(n).isUCS2HostEndian()) << n;
        EXPECT_TRUE(CosClCCSID(n).isUCS2LittleEndian()) << n;
    }
    EXPECT_FALSE(CosClCCSID(1208u).isUCS2HostEndian());
}

TEST(CCSIDFlags, NamesOfWellKnownRows) {
    EXPECT_STREQ(CosClCCSID(954u).getName(), "cp33722");
    EXPECT_STREQ(CosClCCSID(13242u).getName(), "cp33722");
    EXPECT_STREQ(CosClCCSID(61712u).getName(), "500");
    EXPECT_STREQ(CosClCCSID(18030u).getName(), "GB-18030");
    EXPECT_STREQ(CosClCCSID(65502u).getName(), "???");
    EXPECT_FALSE(CosClCCSID(0u).isValid());
}

TEST(CCSIDMarks, ByteOrderMarkGivesCCSID) {
    EXPECT_EQ(CosClCCSID::getCCSIDForUCS2EndianId("\xFE\xFF"), 65500u);
    EXPECT_EQ(CosClCCSID::getCCSIDForUCS2EndianId("\xFF\xFE"), 65501u);
    EXPECT_EQ(CosClCCSID::getCCSIDForUCS2EndianId("\xEF\xBB"), 0u);
}

// The rows of the encodings web pages declare convert, each as the
// encoding it names (one letter apiece, through ICU or iconv, 57349
// through the library's own tables), and the library's own numbers name no
// code page ICU knows by number.
TEST(CCSIDTable, RowsOfWebEncodingsConvert) {
    struct { uint32_t n; char const* bytes; char16_t unit; } const cases[] = {
        {913, "\xF8", u'\u011D'},   {914, "\xBB", u'\u0123'},
        {919, "\xBF", u'\u014B'},   {1162, "\xA0", u'\u00A0'},
        {1168, "\xA7", u'\u0457'},  {1275, "\xDB", u'\u20AC'},
        {1283, "\xA2", u'\u0490'},  {1375, "\x9D\xEF", u'\u5605'},
        {5012, "\xFD", u'\u200E'},  {5054, "\x1B$B4A\x1B(B", u'\u6F22'},
        {9005, "\xA4", u'\u20AC'},  {9447, "\xD7", u'\u05F3'},
        {9448, "\x98", u'\u06A9'},  {9449, "\xFF", u'\u02D9'},
        {25546, "\x1B$)C\x0E\x30\x21\x0F", u'\uAC00'},
        {57344, "\xF0", u'\u0175'}, {57345, "\xBA", u'\u0219'},
        {57346, "~{VP~}", u'\u4E2D'},
        {57347, "\x1B$)A\x0EVP\x0F", u'\u4E2D'},
        {57348, "\x1B$)A\x0EVP\x0F", u'\u4E2D'},
        {57349, "\xAE", u'\u045E'}, {57349, "\xBE", u'\u040E'},
        {57349, "\xA7", u'\u0457'},
        // 1168 keeps ICU's table for callers who name it.
        {1168, "\xAE", u'\u255D'},
    };
    for (auto const& c : cases) {
        CosClCCSID ccsid(c.n);
        EXPECT_TRUE(ccsid.isValid()) << c.n;
        CosClCodePage2UnicodeConverter converter(ccsid);
        ASSERT_TRUE(converter.isSupported()) << c.n;
        char16_t out[8] = {};
        unsigned int written = converter.convertBytes(
            reinterpret_cast<char*>(out), sizeof out, c.bytes,
            static_cast<unsigned int>(std::strlen(c.bytes)));
        EXPECT_FALSE(converter.getError().isError()) << c.n;
        EXPECT_EQ(written, 2u) << c.n;
        EXPECT_EQ(out[0], c.unit) << c.n;
    }
    for (uint32_t n = 57344; n <= 57349; ++n) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_openCCSID(static_cast<int32_t>(n), UCNV_IBM, &status);
        EXPECT_TRUE(U_FAILURE(status)) << n;
        if (cnv != nullptr) ucnv_close(cnv);
    }
}

// The default converter's CCSID, or 1208 when it has none. (This ICU is
// built for UTF-8 as the default code page, which cannot be changed at run
// time, so only that case is seen here.)
TEST(CCSIDConsole, IsTheDefaultConvertersAndStable) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(ucnv_getDefaultName(), &status);
    int32_t icu = cnv ? ucnv_getCCSID(cnv, &status) : -1;
    if (cnv) ucnv_close(cnv);
    uint32_t first = CosClCCSID::getConsoleCCSID();
    EXPECT_EQ(first, icu > 0 ? static_cast<uint32_t>(icu) : 1208u);
    EXPECT_EQ(CosClCCSID::getConsoleCCSID(), first);
    EXPECT_EQ(CosClCCSID::getSystemCCSID(), first);
}

}  // namespace
