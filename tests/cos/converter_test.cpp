// Tests of the code-page converters: the method each CCSID gets, the
// conversion methods on the cases that matter, every error identifier,
// the room checks and the maximum-size rules.
#include <iconv.h>
#include <unicode/ucnv.h>

#include "converter_test_util.hpp"
#include "cos_converter_methods.hpp"
#include "cos_converter_tables.hpp"
#include "cos_memmgr.hpp"

using convtest::Outcome;
using convtest::run;
using convtest::runFull;
using convtest::ucs2;
using convtest::units;
using namespace std::string_literals;

namespace {

// Method is the converter's function-pointer type, so each test compares getMethod() with a
// conversion routine by address: equality means the constructor picked exactly that routine.
typedef CosClConverterABase::CosPfuConvert Method;

// ---------------------------------------------------------------------------
// Method choice

TEST(ConverterChoice, TowardsUnicode) {
    // Each row pairs a source CCSID with the routine the code-page-to-Unicode constructor must
    // pick. Browser-decoder rows take their expected pointer from cosGetBrowserDecoder, so a row
    // like {936, cosGetBrowserDecoder(1386)} passes only if 936 gets the same decoder as 1386.
    // 65502 and 4711 must fall to cosConvertError.
    struct { uint32_t ccsid; Method method; } const cases[] = {
        {65500, cosConvertByEndianSwap},
        {65501, cosConvertByCopying},
        {13488, cosConvertByCopying},
        {1200, cosConvertByCopying},
        {1208, cosConvertByAlgorithmUTF8toUCS2},
        {37, cosConvertByTablesSBCS_EBCDICtoUCS2},
        {850, cosConvertByTablesSBCS_ASCIItoUCS2},
        {819, cosConvertByTablesSBCS_ASCIItoUCS2},
        {930, cosConvertByTablesDBCS_EBCDICtoUCS2},
        {5026, cosConvertByTablesDBCS_EBCDICtoUCS2},
        {4930, cosConvertByTablesDBCS_EBCDICtoUCS2},
        {938, cosConvertByTablesDBCS_ASCIItoUCS2},
        {1394, cosConvertByTablesDBCS_ASCIItoUCS2},
        // The multi-byte pages web pages declare: a browser's decoder;
        // 936 reads as GBK, 5488 and 18030 as gb18030.
        {943, cosGetBrowserDecoder(943)},
        {954, cosGetBrowserDecoder(954)},
        {1363, cosGetBrowserDecoder(1363)},
        {1375, cosGetBrowserDecoder(1375)},
        {936, cosGetBrowserDecoder(1386)},
        {1386, cosGetBrowserDecoder(1386)},
        {18030, cosGetBrowserDecoder(1392)},
        {5488, cosGetBrowserDecoder(1392)},
        {25546, cosGetBrowserDecoder(25546)},
        {33722, cosConvertByAlgorithmIcuToUnicode},
        {5054, cosConvertByAlgorithmIcuToUnicode},
        {904, cosConvertByUsingIconv},
        {65502, cosConvertError},
        {4711, cosConvertError},
    };
    for (auto const& c : cases) {
        CosClCodePage2UnicodeConverter conv(c.ccsid);
        // A null expected pointer would let a converter with no method pass, so each row, the
        // browser-decoder ones included, must name a real routine.
        EXPECT_NE(c.method, nullptr) << c.ccsid;
        EXPECT_EQ(conv.getMethod(), c.method) << c.ccsid;
        // Every code-page-to-Unicode converter targets 13488 whatever its source, the unsupported
        // rows 65502 and 4711 included.
        EXPECT_EQ(conv.getTargetCCSID().getCCSID(), 13488u);
    }
    // 33722 has no browser decoder, which is why its row above expects the ICU routine instead.
    EXPECT_EQ(cosGetBrowserDecoder(33722), nullptr);
}

TEST(ConverterChoice, FromUnicode) {
    // From Unicode the choice differs from the other direction. 819 gets its own algorithm, while
    // 500 and 850 use the single-byte tables. 37 goes through ICU even though it reads towards
    // Unicode by tables.
    struct { uint32_t ccsid; Method method; } const cases[] = {
        {819, cosConvertByAlgorithmUCS2to819},
        {500, cosConvertByTablesUCS2toSBCS},
        {850, cosConvertByTablesUCS2toSBCS},
        {13488, cosConvertByCopying},
        {65501, cosConvertByCopying},
        {65500, cosConvertByEndianSwap},
        {1208, cosConvertByAlgorithmUCS2toUTF8},
        {37, cosConvertByAlgorithmIcuFromUnicode},
        {18030, cosConvertByAlgorithmIcuFromUnicode},
        {904, cosConvertByUsingIconv},
        {65502, cosConvertError},
    };
    for (auto const& c : cases) {
        CosClUnicode2CodePageConverter conv(c.ccsid);
        EXPECT_EQ(conv.getMethod(), c.method) << c.ccsid;
    }
}

TEST(ConverterChoice, AliasesOpenTheirICUConverters) {
    // Towards Unicode the aliases 936, 5488 and 18030 and the pages web
    // pages declare read with a browser's decoder (TowardsUnicode); from
    // Unicode they still open ICU's converters.
    struct { uint32_t ccsid; char const* icuName; } const cases[] = {
        {954, "#954"},
        {5488, "gb18030"},
        {18030, "gb18030"},
        {932, "sjis78"},
        {943, "cp943c"},
    };
    for (auto const& c : cases) {
        CosClUnicode2CodePageConverter conv(c.ccsid);
        ASSERT_TRUE(conv.requiresExternalICUData()) << c.ccsid;
        // Compared by ICU's canonical names, which the aliases resolve to.
        UErrorCode status = U_ZERO_ERROR;
        // A leading '#' marks a row whose expected converter is opened by IBM CCSID number rather
        // than by name: "#954" becomes ucnv_openCCSID(954, UCNV_IBM).
        UConverter* expected = c.icuName[0] == '#'
                                   ? ucnv_openCCSID(std::atoi(c.icuName + 1), UCNV_IBM, &status)
                                   : ucnv_open(c.icuName, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << c.icuName;
        // getTable() holds the converter's UConverter for these ICU-backed targets. Only the names
        // are compared, because different opens of the same page resolve to the same canonical
        // name.
        EXPECT_STREQ(ucnv_getName(static_cast<UConverter*>(conv.getTable()), &status),
                     ucnv_getName(expected, &status)) << c.ccsid;
        // Only the converter opened here is closed; the one inside conv stays with conv.
        ucnv_close(expected);
    }
}

TEST(ConverterChoice, UnsupportedConverterReportsOnEveryConversion) {
    CosClCodePage2UnicodeConverter conv(65502u);
    EXPECT_FALSE(conv.isSupported());
    // The failed page still reports that it needs iconv, since iconv was the last thing tried
    // after ICU, but it needs no ICU data.
    EXPECT_TRUE(conv.requiresExternalICONVRoutine());
    EXPECT_FALSE(conv.requiresExternalICUData());
    // Right after construction the stored error is ICU's open failure. The first conversion
    // replaces it with CPCONVERTER_UNSUPPORTED and class INCONSISTENT_SITUATION, and writes 0
    // bytes.
    EXPECT_EQ(conv.getError().id, CosEnErrorId::ICU_FILE_ACCESS_ERROR);  // why ICU failed
    char out[8];
    EXPECT_EQ(conv.convertBytes(out, sizeof out, "abc", 3), 0u);
    EXPECT_EQ(conv.getError().id, CosEnErrorId::CPCONVERTER_UNSUPPORTED);
    EXPECT_EQ(conv.getError().errClass, CosEnErrorClass::INCONSISTENT_SITUATION);
}

// A name without letters must not reach iconv, which takes it as the
// locale's code set: an unknown CCSID stays unsupported.
TEST(ConverterChoice, UnknownRowIsNotHandedToIconv) {
    // Whether built from a CCSID string or from a number, an unknown page must end unsupported in
    // both directions.
    CosClCodePage2UnicodeConverter toUnicode(CosClCCSID("X99999"));
    EXPECT_FALSE(toUnicode.isSupported());
    CosClUnicode2CodePageConverter fromUnicode(99999u);
    EXPECT_FALSE(fromUnicode.isSupported());
}

// ICU knows no 904, iconv does: the ICU open failure must not linger.
TEST(ConverterChoice, IcuOpenErrorIsClearedWhenIconvServes) {
    CosClCodePage2UnicodeConverter conv(904u);
    ASSERT_EQ(conv.getMethod(), cosConvertByUsingIconv);
    // The converter works through iconv, so no error may remain from the earlier ICU attempt.
    EXPECT_FALSE(conv.getError().isError());
    EXPECT_TRUE(conv.requiresExternalICONVRoutine());
}

TEST(ConverterChoice, ReTargetingReplacesTheMethod) {
    // One object is re-pointed at four pages in turn. Each initNewCodePage2Unicode must replace
    // the method, and after the switch to 37 the EBCDIC tables must really be loaded: 0xC1
    // converts to A.
    CosClCodePage2UnicodeConverter conv(1208u);
    conv.initNewCodePage2Unicode(33722u);
    EXPECT_EQ(conv.getMethod(), cosConvertByAlgorithmIcuToUnicode);
    conv.initNewCodePage2Unicode(943u);
    EXPECT_EQ(conv.getMethod(), cosGetBrowserDecoder(943));
    conv.initNewCodePage2Unicode(37u);
    EXPECT_EQ(conv.getMethod(), cosConvertByTablesSBCS_EBCDICtoUCS2);
    EXPECT_EQ(runFull(conv, "\xC1").out, ucs2(u"A"));
    // Switching to an unknown page leaves the converter unsupported, not holding the previous
    // page's method.
    conv.initNewCodePage2Unicode(65502u);
    EXPECT_FALSE(conv.isSupported());
}

TEST(ConverterChoice, CodePageToCodePageCombinesItsParts) {
    // The combined converter is supported only if both halves are. It needs ICU data because 943
    // from Unicode opens an ICU converter, and its target CCSID is the second page.
    CosClCodePage2CodePageConverter conv(37u, 943u);
    EXPECT_TRUE(conv.isSupported());
    EXPECT_TRUE(conv.requiresExternalICUData());
    EXPECT_FALSE(conv.requiresExternalICONVRoutine());
    EXPECT_EQ(conv.getTargetCCSID().getCCSID(), 943u);
    // An unsupported target spoils the whole pair, and the pair then reports the iconv need of
    // that failed half.
    CosClCodePage2CodePageConverter bad(37u, 65502u);
    EXPECT_FALSE(bad.isSupported());
    EXPECT_TRUE(bad.requiresExternalICONVRoutine());
    CosClCodePage2UTF8Converter utf8(850u);
    EXPECT_EQ(utf8.getTargetCCSID().getCCSID(), 1208u);
}

// ---------------------------------------------------------------------------
// Conversions: a table of input, converter, expected output and error.

struct Case {
    char const* what;
    // make relies on this. A row with 13488 as target builds a code-page-to-Unicode converter, so
    // {65501, 13488} tests that class and not the combined one.
    uint32_t from, to;          // 13488 on one side picks the one-way classes
    std::string in, expected;
    size_t consumed;            // expected source bytes consumed
    CosEnErrorId error;
};

// Builds the converter class a row's CCSID pair implies. The target is checked first: make(13488,
// 850) gives a Unicode-to-850 converter, make(37, 850) the combined converter through Unicode.
std::unique_ptr<CosClConverterABase> make(uint32_t from, uint32_t to) {
    if (to == 13488) return std::make_unique<CosClCodePage2UnicodeConverter>(from);
    if (from == 13488) return std::make_unique<CosClUnicode2CodePageConverter>(to);
    return std::make_unique<CosClCodePage2CodePageConverter>(from, to);
}

// Short names keep the rows of the tables below to one line each.
const CosEnErrorId kOk = CosEnErrorId::NO_ERROR;
const CosEnErrorId kIncomplete = CosEnErrorId::CPCONVERTER_INCOMPLETE;
const CosEnErrorId kTooBig = CosEnErrorId::CPCONVERTER_TOO_BIG;
const CosEnErrorId kInvalid = CosEnErrorId::CPCONVERTER_INVALID_SEQ;

TEST(ConverterCases, GiveTheirOutputConsumptionAndError) {
    // Worked row: "swap of an odd size" has 5 bytes. Two whole units are swapped, giving A and
    // U+3000, with consumed 4. The fifth byte 0x7F is half a unit: it stays unconsumed and is
    // reported as kIncomplete.
    const Case cases[] = {
        {"swap of an odd size", 65500, 13488, "\x00\x41\x30\x00\x7F"s, ucs2(u"A\u3000"), 4, kIncomplete},
        {"copy", 65501, 13488, ucs2(u"x\u20AC"), ucs2(u"x\u20AC"), 4, kOk},
        {"EBCDIC new line", 37, 13488, "\x15\xC1", ucs2(u"\nA"), 2, kOk},
        {"no new-line rule in ASCII", 819, 13488, "\x85", ucs2(u"\u0085"), 1, kOk},
        {"undefined byte", 1088, 13488, "\x81", ucs2(u"\uFFFD"), 1, kOk},
        {"819 truncates", 13488, 819, ucs2(u"\u0141\u00E9"), "\x41\xE9", 4, kOk},
        {"850 reverse", 13488, 850, ucs2(u"\u00E9\u20AC\uFF21\u263A"), "\x82\x7F\x41\x01", 8, kOk},
        {"500 reverse", 13488, 500, ucs2(u"A\u20AC\uFF21\u203E"), "\xC1\x3F\xC1\xBC", 8, kOk},
        {"odd UCS-2 to 850", 13488, 850, ucs2(u"A") + "\x42", "\x41", 2, kIncomplete},
        {"930 shifts", 930, 13488, "\x0E\x40\x40\x0F\xC1", ucs2(u"\u3000A"), 5, kOk},
        {"930 ends shifted out", 930, 13488, "\x0E\x40\x40", ucs2(u"\u3000"), 3, kIncomplete},
        {"930 first byte alone", 930, 13488, "\x0E\x40\x40\x40", ucs2(u"\u3000"), 3, kIncomplete},
        {"930 new line", 930, 13488, "\x15", ucs2(u"\n"), 1, kOk},
        {"4930 pure, no shift", 4930, 13488, "\x40\x40", ucs2(u"\u3000"), 2, kOk},
        {"5039 lead byte at the end", 5039, 13488, "A\x82", ucs2(u"A"), 1, kIncomplete},
        {"5039 katakana and kanji", 5039, 13488, "\xB1\x88\x9F", ucs2(u"\uFF71\u4E9C"), 3, kOk},
        {"301 non-lead byte", 301, 13488, "A", ucs2(u"\uFFFD"), 1, kOk},
        {"1394 JIS X 0213", 1394, 13488, "\x82\xA0\x5C", ucs2(u"\u3042\u00A5"), 3, kOk},
        {"UTF-8 euro", 1208, 13488, "\xE2\x82\xAC", ucs2(u"\u20AC"), 3, kOk},
        {"UTF-8 cut off", 1208, 13488, "a\xE2\x82", ucs2(u"a"), 1, kIncomplete},
        {"UTF-8 pair", 1208, 13488, "\xF0\x9F\x98\x80", ucs2(u"\U0001F600"), 4, kOk},
        {"UTF-8 stray continuation", 1208, 13488, "\x80" "a", ucs2(u"\uFFFDa"), 2, kOk},
        {"UTF-8 overlong", 1208, 13488, "\xC0\xAF", ucs2(u"\uFFFD\uFFFD"), 2, kOk},
        {"UTF-8 overlong 3", 1208, 13488, "\xE0\x80\xAF", ucs2(u"\uFFFD\uFFFD\uFFFD"), 3, kOk},
        {"UTF-8 surrogate", 1208, 13488, "\xED\xA0\x80", ucs2(u"\uFFFD\uFFFD\uFFFD"), 3, kOk},
        {"UTF-8 past U+10FFFF", 1208, 13488, "\xF4\x90\x80\x80", ucs2(u"\uFFFD\uFFFD\uFFFD\uFFFD"), 4, kOk},
        {"UTF-8 F8 lead", 1208, 13488, "\xF8\x88\x80\x80\x80", ucs2(u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"), 5, kOk},
        {"UTF-8 broken off", 1208, 13488, "\xE2\x82" "a", ucs2(u"\uFFFDa"), 3, kOk},
        {"to UTF-8 pair", 13488, 1208, ucs2(u"\U0001F600"), "\xF0\x9F\x98\x80", 4, kOk},
        {"to UTF-8 lone high", 13488, 1208, ucs2(u"\xD83D"), "\xEF\xBF\xBF", 2, kOk},
        {"to UTF-8 lone high before A", 13488, 1208, ucs2(u"\xD83D" "A"), "\xEF\xBF\xBF" "A", 4, kOk},
        {"to UTF-8 noncharacter", 13488, 1208, ucs2(u"\uFDD0\uFFFE"), "\xEF\xBF\xBF\xEF\xBF\xBF", 4, kOk},
        {"to UTF-8 odd", 13488, 1208, ucs2(u"\u00E9") + "x", "\xC3\xA9", 2, kIncomplete},
        {"equal CCSIDs copy", 37, 37, "\xC1\xC2", "\xC1\xC2", 2, kOk},
        {"65501 equals 13488", 65501, 13488, ucs2(u"ab"), ucs2(u"ab"), 4, kOk},
        {"37 to 850", 37, 850, "\xC1\x15\x9F", "A\n\xCF", 3, kOk},
        {"UTF-8 to 930 via ICU", 1208, 930, "A\xE3\x80\x80", "\xC1\x0E\x40\x40\x0F", 4, kOk},
        {"UTF-8 to 943", 1208, 943, "\xE3\x81\x82", "\x82\xA0", 3, kOk},
        {"UTF-8 cut off to 850", 1208, 850, "A\xC3", "A", 1, kIncomplete},
        {"UCS-2 to 37 by ICU", 13488, 37, ucs2(u"A\n"), "\xC1\x25", 4, kOk},
        {"936 is 1386", 936, 13488, "\xC4\xE3", ucs2(u"\u4F60"), 2, kOk},
        {"954 is 33722", 954, 13488, "\xA4\xA2", ucs2(u"\u3042"), 2, kOk},
        {"18030 four bytes", 18030, 13488, "\x81\x30\x81\x30", ucs2(u"\u0080"), 4, kOk},
        {"to 5488 four bytes", 13488, 5488, ucs2(u"\u0080"), "\x81\x30\x81\x30", 2, kOk},
        // The first stage stops at the invalid byte: what came before it
        // still reaches the target.
        {"invalid 904 byte to UTF-8", 904, 1208, "AB\x81" "C", "AB", 2, kInvalid},
        {"invalid UTF-8 to 904", 1208, 904, "AB\xE4\xB8\x80" "C", "AB", 2, kInvalid},
    };
    for (Case const& c : cases) {
        auto conv = make(c.from, c.to);
        ASSERT_TRUE(conv->isSupported()) << c.what;
        Outcome o = runFull(*conv, c.in);
        EXPECT_EQ(o.out, c.expected) << c.what;
        EXPECT_EQ(o.consumed, c.consumed) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
        // guardIntact reports that nothing was written past the target size the run gave.
        EXPECT_TRUE(o.guardIntact) << c.what;
    }
}

// Empty input may come as null pointers: every method writes nothing and
// reports nothing (and hands no null pointer to memcpy).
TEST(ConverterCases, EmptyInputWithNullPointers) {
    // The pairs cover each method family: copy, swap, UTF-8, tables, ICU, iconv, and the combined
    // converter.
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {65501, 13488}, {65500, 13488}, {1208, 13488}, {37, 13488}, {930, 13488}, {943, 13488},
        {904, 13488}, {13488, 1208}, {13488, 850}, {13488, 819}, {13488, 37}, {13488, 65500},
        {37, 37}, {37, 1208}, {1208, 943}};
    for (auto const& p : pairs) {
        auto conv = make(p.first, p.second);
        char const* source = nullptr;
        // The overload taking a pointer to the source pointer advances it by what was consumed.
        // With length 0 it must stay null, and 0 bytes are written.
        EXPECT_EQ(conv->convertBytes(nullptr, 0, &source, 0), 0u) << p.first << "->" << p.second;
        EXPECT_EQ(conv->getError().id, kOk) << p.first << "->" << p.second;
        EXPECT_EQ(source, nullptr);
    }
}

TEST(ConverterCases, SourceAsPlainPointerGivesTheSameBytes) {
    CosClCodePage2CodePageConverter conv(1208u, 943u);
    char out[16];
    // The plain-pointer overload returns the byte count written: 3 UTF-8 bytes become 2 bytes of
    // 943.
    EXPECT_EQ(conv.convertBytes(out, sizeof out, "\xE3\x81\x82", 3), 2u);
    EXPECT_EQ(std::string(out, 2), "\x82\xA0");
}

TEST(ConverterCases, ByteOrderMarks) {
    EXPECT_TRUE(CosClConverterABase::isUCS2BigEndianId(CosClConverterABase::getUCS2BigEndianId()));
    // The host-endian marker is expected to read as little-endian, so this line assumes a
    // little-endian host.
    EXPECT_TRUE(CosClConverterABase::isUCS2LittleEndianId(CosClConverterABase::getUCS2HostEndianId()));
    EXPECT_EQ(std::string(CosClConverterABase::getUCS2LittleEndianId(), 2), "\xFF\xFE");
    EXPECT_FALSE(CosClConverterABase::isUCS2BigEndianId("\xFF\xFE"));
}

TEST(ConverterCases, OneUtf8Character) {
    struct { char const* in; uint32_t value; } const cases[] = {
        {"A", 0x41}, {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC}, {"\xF0\x9F\x98\x80", 0x1F600},
        {"\x80", 0xFFFD}, {"\xC0\x80", 0xFFFD}, {"\xED\xA0\x80", 0xFFFD}, {"\xF4\x90\x80\x80", 0xFFFD},
        {"\xE2\x82", 0xFFFD},  // cut off by the terminating zero, read no further
    };
    for (auto const& c : cases)
        EXPECT_EQ(CosClConverterABase::convertUtf8CharToUtf32(c.in), c.value) << c.in;
    EXPECT_EQ(CosClConverterABase::getUtf8TrailingBytes(0xE2), 2u);
    // The count comes from the lead byte alone: 0xE2 announces 2 trailing bytes, and 0xFC still
    // counts 5 even though such sequences decode to 0xFFFD.
    EXPECT_EQ(CosClConverterABase::getUtf8TrailingBytes(0xFC), 5u);
}

// ---------------------------------------------------------------------------
// Errors that need iconv or ICU to produce them.

TEST(ConverterErrors, IconvReportsItsFailures) {
    CosClUnicode2CodePageConverter conv(904u);
    ASSERT_EQ(conv.getMethod(), cosConvertByUsingIconv);
    // 904 cannot encode U+4E00. The run stops after A with 2 source bytes (one unit) consumed and
    // reports INVALID_SEQ of class USER_DATA_ERROR.
    Outcome bad = runFull(conv, ucs2(u"A\u4E00B"));
    EXPECT_EQ(bad.error, CosEnErrorId::CPCONVERTER_INVALID_SEQ);
    EXPECT_EQ(conv.getError().errClass, CosEnErrorClass::USER_DATA_ERROR);
    EXPECT_EQ(bad.out, "A");
    EXPECT_EQ(bad.consumed, 2u);
    // A 2-byte target holds AB: the third unit does not fit, so consumption stops at 4 with
    // kTooBig.
    Outcome small = run(conv, ucs2(u"ABC"), 2);
    EXPECT_EQ(small.error, kTooBig);
    EXPECT_EQ(small.out, "AB");
    EXPECT_EQ(small.consumed, 4u);
    // A trailing odd byte after a whole unit is incomplete input, not an invalid sequence.
    Outcome odd = runFull(conv, ucs2(u"A") + "B");
    EXPECT_EQ(odd.error, kIncomplete);
    EXPECT_EQ(odd.out, "A");
}

// A converter whose iconv descriptor is not open.
class ClosedIconvConverter : public CosClCodePage2UnicodeConverter {
public:
    // Built as a working 904 converter, then deinit() closes its resources while the method is
    // forced back to iconv, so the iconv routine runs without an open descriptor.
    ClosedIconvConverter() : CosClCodePage2UnicodeConverter(904u) {
        deinit();
        m_pfuMethod = cosConvertByUsingIconv;
    }
    // A fixed 16 bytes for every source size, so target sizing does not go through the closed
    // state.
    unsigned int getMaximumSizeForSize(unsigned int) const override { return 16; }
};

TEST(ConverterErrors, IconvBadDescriptor) {
    ClosedIconvConverter conv;
    Outcome o = runFull(conv, "abc");
    // A closed descriptor is reported as BAD_DESCR of class INVALID_DATA, with nothing written.
    EXPECT_EQ(o.error, CosEnErrorId::CPCONVERTER_BAD_DESCR);
    EXPECT_EQ(conv.getError().errClass, CosEnErrorClass::INVALID_DATA);
    EXPECT_TRUE(o.out.empty());
}

TEST(ConverterErrors, IcuStatusesAreMapped) {
    CosClCodePage2UnicodeConverter conv(943u);
    // 0x82 is a lead byte with no partner at the end, so ICU's truncated-character status becomes
    // kIncomplete after A.
    Outcome cut = runFull(conv, "A\x82");
    EXPECT_EQ(cut.error, kIncomplete);          // ICU: truncated character
    EXPECT_EQ(cut.out, ucs2(u"A"));
    // A 2-byte target holds exactly one UCS-2 unit. The second character overflows ICU's buffer,
    // which maps to kTooBig, and the guard shows ICU wrote nothing past the limit.
    Outcome small = run(conv, "ABC", 2);
    EXPECT_EQ(small.error, kTooBig);            // ICU: buffer overflow
    EXPECT_EQ(small.out, ucs2(u"A"));
    EXPECT_TRUE(small.guardIntact);
    // The same converter must convert correctly after both failures, so no error or partial state
    // carries over.
    Outcome again = runFull(conv, "\x82\xA0");  // no leftovers of the failure
    EXPECT_EQ(again.error, kOk);
    EXPECT_EQ(again.out, ucs2(u"\u3042"));
}

// ---------------------------------------------------------------------------
// Room checks: every method, every target size short of the full output.
// The output is a prefix of the full one, nothing is written past the
// target, and continuing from where the source stopped gives the rest.

struct RoomCase {
    uint32_t from, to;
    std::string in;
};

TEST(ConverterRoom, UndersizedTargetsStopCleanly) {
    // The sources mix single units, double-byte pairs, shifts and multi-byte UTF-8, so every cut
    // point inside a character is tried.
    const RoomCase cases[] = {
        {65501, 13488, ucs2(u"abcd")},
        {65500, 13488, ucs2(u"abcd")},
        {37, 13488, "\xC1\xC2\x15\xC3"},
        {850, 13488, "abc\x82"},
        {930, 13488, "\xC1\x0E\x40\x40\x45\x41\x0F\xC2"},
        {4930, 13488, "\x40\x40\x88\x5F"},
        {948, 13488, "a\x81\x40\x81\x40" "b"},
        {1208, 13488, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
        {943, 13488, "a\x82\xA0\x82\xA2" "b"},
        {904, 13488, "abcd"},
        {13488, 1208, ucs2(u"a\u00E9\u20AC\U0001F600z")},
        {13488, 850, ucs2(u"a\u00E9\u20ACz")},
        {13488, 819, ucs2(u"abc")},
        {13488, 65500, ucs2(u"abc")},
        {13488, 943, ucs2(u"a\u3042b\u3044")},
        {13488, 930, ucs2(u"a\u3000b")},
        {37, 37, "\xC1\xC2\xC3"},
        {1208, 850, "a\xC3\xA9\xC3\xA9z"},
        {37, 943, "\xC1\xC2\xC3"},
        {930, 1208, "\xC1\x0E\x40\x40\x0F\xC2"},
        {1208, 930, "a\xE3\x80\x80" "b"},
        {943, 1208, "a\x82\xA0\x82\xA2" "b"},
    };
    for (RoomCase const& c : cases) {
        auto conv = make(c.from, c.to);
        ASSERT_TRUE(conv->isSupported()) << c.from << "->" << c.to;
        Outcome full = runFull(*conv, c.in);
        ASSERT_EQ(full.error, kOk) << c.from << "->" << c.to;
        // Every size from 0 up to one short of the full output must fail with kTooBig. For a
        // 6-byte full output that is sizes 0 through 5.
        for (unsigned int size = 0; size < full.out.size(); ++size) {
            SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) +
                         " target " + std::to_string(size));
            Outcome part = run(*conv, c.in, size);
            EXPECT_EQ(part.error, kTooBig);
            EXPECT_TRUE(part.guardIntact);
            // A run may stop short of its room, for instance before a pair that would not fit, but
            // it never writes more than the room.
            ASSERT_LE(part.out.size(), size);
            EXPECT_EQ(part.out, full.out.substr(0, part.out.size()));
            // Stateless single-byte/UTF sources resume exactly; shifted
            // EBCDIC resumes in single-byte state, so only check the rest
            // where the source is not shifted.
            if (c.from == 930 || c.from == 4930) continue;
            // Resuming from part.consumed must give exactly the missing tail: nothing dropped,
            // nothing repeated.
            Outcome rest = runFull(*conv, c.in.substr(part.consumed));
            EXPECT_EQ(part.out + rest.out, full.out);
        }
    }
}

// ---------------------------------------------------------------------------
// Maximum sizes cover the worst case of every target.

TEST(ConverterSizes, TargetsSizedByTheRulesAlwaysSuffice) {
    // Each text holds the target's most expensive characters, as the row comments name them, so
    // the size rules meet their worst case.
    struct { uint32_t from, to; std::u16string text; } const cases[] = {
        {13488, 1392, u"\u0080\u0081\u00A5"},             // four bytes per unit
        {13488, 5488, u"\u0080"},
        {13488, 954, u"\u4E02\u4E04\u4E05"},              // three-byte EUC (JIS X 0212)
        {13488, 930, u"\u3000a\u3000b\u3000"},            // shift out/in around each
        {13488, 939, u"\u3000"},
        {13488, 1208, u"\u20AC\U0001F600\u0800"},
        {13488, 943, u"\u3042a"},
        {13488, 850, u"abc"},
        {13488, 65500, u"ab"},
        {1208, 1392, u"\u0080\U0001F600\u00E9"},
        {1208, 954, u"\u4E02x\u4E04"},
        {1208, 930, u"\u3000a\u3000"},
        {37, 1208, u"abc"},
        {1392, 1208, u"\u0080\U0001F600"},
        {850, 930, u"\u00E9a\u00E9"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        // The source text in the source code page.
        std::string source = ucs2(c.text);
        // For a non-Unicode source the text is first encoded into that page, so the input is real
        // source-page bytes.
        if (c.from != 13488) {
            CosClUnicode2CodePageConverter enc(c.from);
            source = runFull(enc, source).out;
        }
        auto conv = make(c.from, c.to);
        // n runs from 1 to the text's length in UTF-16 units, so each row checks as many
        // repetitions as its text has units.
        for (size_t n = 1; n <= c.text.size(); ++n) {
            // Repeating the text gives longer inputs with the same mix.
            std::string in;
            for (size_t i = 0; i < n; ++i) in += source;
            // The size rule is given the input's byte count and must leave room for the whole
            // output.
            Outcome o = run(*conv, in, conv->getMaximumSizeForSize(static_cast<unsigned int>(in.size())));
            EXPECT_EQ(o.error, kOk) << "size rule, " << n;
            // The length rule counts UTF-16 units, so U+1F600 counts as 2 here.
            unsigned int chars = static_cast<unsigned int>(n * c.text.size());
            Outcome byLength = run(*conv, in, conv->getMaximumSizeForLength(chars));
            EXPECT_EQ(byLength.error, kOk) << "length rule, " << n;
        }
    }
}

TEST(ConverterSizes, RulesOfTheSimpleCases) {
    // Worked rules: 37 to Unicode doubles bytes, 10 to 20. 65500 keeps 10. 1392 needs 4 bytes per
    // character, 40 for 10. UTF-8 from 10 UCS-2 bytes (5 units) needs 3 per unit, 15, but 5 per
    // character by length, 50. 850 gives one byte per unit, 5.
    EXPECT_EQ(CosClCodePage2UnicodeConverter(37u).getMaximumSizeForSize(10), 20u);
    EXPECT_EQ(CosClCodePage2UnicodeConverter(65500u).getMaximumSizeForSize(10), 10u);
    EXPECT_EQ(CosClCodePage2UnicodeConverter(37u).getMaximumSizeForLength(10), 20u);
    EXPECT_EQ(CosClCodePage2UnicodeConverter(1392u).getMaximumSizeForLength(10), 40u);
    EXPECT_EQ(CosClUnicode2CodePageConverter(1208u).getMaximumSizeForSize(10), 15u);
    EXPECT_EQ(CosClUnicode2CodePageConverter(1208u).getMaximumSizeForLength(10), 50u);
    EXPECT_EQ(CosClUnicode2CodePageConverter(850u).getMaximumSizeForSize(10), 5u);
    EXPECT_EQ(CosClUnicode2CodePageConverter(13488u).getMaximumSizeForSize(10), 10u);
    EXPECT_EQ(CosClCodePage2CodePageConverter(37u, 37u).getMaximumSizeForSize(7), 7u);
    // Doubling 0xFFFFFFFF would not fit in unsigned int; the rule must give the maximum instead of
    // a wrapped-around small size.
    EXPECT_EQ(CosClCodePage2UnicodeConverter(37u).getMaximumSizeForSize(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// The code-page-to-code-page buffer grows through the memory manager and
// keeps working across calls of different sizes.

TEST(ConverterCodePages, TemporaryBufferServesGrowingInputs) {
    CosClCodePage2CodePageConverter conv(37u, 1208u);
    // Sizes shrink after 40000 and then grow past it to 70000, so the temporary buffer is reused
    // when larger than needed and grown when smaller. Each 0xC1 is A in 37.
    for (size_t n : {1u, 100u, 40000u, 10u, 70000u}) {
        std::string in(n, '\xC1');
        Outcome o = runFull(conv, in);
        EXPECT_EQ(o.error, kOk);
        EXPECT_EQ(o.out, std::string(n, 'A'));
    }
}

// Memory for the temporary buffer comes from the memory manager: when it
// runs out, the conversion throws its out-of-memory exception and the
// converter stays usable once memory is back.
void* failingAllocator(unsigned int) { return nullptr; }

TEST(ConverterCodePages, TemporaryBufferAllocationFailureThrows) {
    CosClCodePage2CodePageConverter conv(37u, 1208u);
    // Installs the refusing allocator with no reallocator, so any request for the temporary buffer
    // fails.
    CosClMemoryManager::setNewMemoryManager(failingAllocator, nullptr,
                                            CosClMemoryManager::systemDeallocator);
    bool thrown = false;
    try {
        char out[16];
        // Even one byte needs the temporary buffer, so the allocation fails on this call.
        conv.convertBytes(out, sizeof out, "\xC1", 1);
    } catch (CosClExceptionFatal const& e) {
        thrown = true;
        EXPECT_EQ(e.getErrorClass(), CosEnErrorClass::OUT_OF_MEMORY);
    }
    // The system allocators go back before the final conversion, which needs memory to succeed,
    // and before the checks, whether or not the exception came.
    CosClMemoryManager::setNewMemoryManager(CosClMemoryManager::systemAllocator,
                                            CosClMemoryManager::systemReallocator,
                                            CosClMemoryManager::systemDeallocator);
    EXPECT_TRUE(thrown);
    // After the failed allocation the converter still works once memory is back.
    EXPECT_EQ(runFull(conv, "\xC1").out, "A");
}

}  // namespace
