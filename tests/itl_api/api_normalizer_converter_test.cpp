// Tests of the normalizer and code-page converter handles: the index's
// umlaut setting, the switch between the Thai and the other normalisation,
// the argument checks (a refused call switches nothing), a Thai word
// breaker that ICU cannot make (a return code, nothing switched), and conversions
// with their failures reported after the written size.
#include <gtest/gtest.h>

#include <string>

#include "api_index_env.hpp"
#include "itl_api.h"
#include "itl_normalization.hpp"
#include "itl_normalizer.hpp"
#include "ti_icu_faults.h"

namespace {

// Tests the normalizer and code-page converter handles of the exported API. The Normalizer fixture
// opens a search handle on an index built from kUmlautTemplate and makes a normalizer for CCSID
// 1200 and en_US; each test drives it with itlNormalizerProcess and looks through objectOf at the
// underlying ItlClNormalizer to see which normalisation is current. The CpConverter fixture makes
// its error info and context in member initialisers, so each of its tests first asserts `made`. In
// the calls shown, return code 8 comes with a reason code for a refused or failed call, and 16
// answers a null handle.
std::string const kUmlautTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "UmlautNormalization = ON\n[IndexV4]\nBlockMode = OFF\n";

// The handle is taken to be the address of the ItlClNormalizer itself, so the reference is usable
// only while `n` has not been deleted.
ItlClNormalizer& objectOf(ItlTyNormalizerHandle handle) {
  return *reinterpret_cast<ItlClNormalizer*>(handle);
}

class Normalizer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(itlHandleNewNormalizer(env.openSearch(), 1200, "en_US", &n), 0)
        << env.reason();
    ASSERT_NE(n, nullptr);
  }
  // A successful delete must also null the caller's handle, which the second check holds.
  void TearDown() override {
    if (n != nullptr) {
      EXPECT_EQ(itlHandleDeleteNormalizer(&n), 0);
    }
    EXPECT_EQ(n, nullptr);
  }
  // `length` goes in as the room of `out` (256 units) and comes back as the units written, which
  // bound the returned string.
  std::u16string run(char const* language, std::u16string const& text) {
    ItlTyUTF16Unit out[256];
    uint32_t length = 256;
    EXPECT_EQ(itlNormalizerProcess(
                  n, language,
                  reinterpret_cast<ItlTyUTF16Unit const*>(text.data()),
                  static_cast<uint32_t>(text.size()), out, &length),
              0)
        << env.reason();
    return std::u16string(reinterpret_cast<char16_t const*>(out), length);
  }

  // UmlautNormalization = ON in this template is what turns "Müller" into "Mueller" for en_US and
  // de_DE.
  apifix::Env env{"api_normalizer", kUmlautTemplate};
  ItlTyNormalizerHandle n = nullptr;
};

TEST_F(Normalizer, UmlautsFollowTheIndexConfiguration) {
  EXPECT_EQ(run("en_US", u"M\u00fcller"), u"Mueller");
  EXPECT_FALSE(objectOf(n).isThai());
}

// Getting the same ItlClNormalization pointer back after en_GB shows that a language of the same
// kind keeps the current normalisation. th_TH and the bare "TH" both select the Thai one, and
// de_DE switches back.
TEST_F(Normalizer, ThaiAndBackSwitchTheNormalisation) {
  ItlClNormalization const* first = objectOf(n).getCurrent();
  run("en_GB", u"abc");
  EXPECT_EQ(objectOf(n).getCurrent(), first);  // same kind: kept
  std::u16string thai = run("th_TH", u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a");
  EXPECT_TRUE(objectOf(n).isThai());
  // A space in the Thai output shows that the word breaker split the run of Thai letters into
  // words.
  EXPECT_NE(thai.find(u' '), std::u16string::npos);  // words separated
  run("TH", u"\u0e2a");
  EXPECT_TRUE(objectOf(n).isThai());
  EXPECT_EQ(run("de_DE", u"M\u00fcller"), u"Mueller");
  EXPECT_FALSE(objectOf(n).isThai());
}

TEST_F(Normalizer, RefusedCallsSwitchNothing) {
  std::u16string text = u"abc";
  auto const* src = reinterpret_cast<ItlTyUTF16Unit const*>(text.data());
  ItlTyUTF16Unit out[8];
  uint32_t length = 8;
  // Each call has one null argument, and each is refused with 8 and Invalid_argument. Even with
  // th_TH given, the normaliser stays non-Thai, and `length` keeps its 8.
  EXPECT_EQ(itlNormalizerProcess(n, nullptr, src, 3, out, &length), 8);
  EXPECT_EQ(itlNormalizerProcess(n, "th_TH", nullptr, 3, out, &length), 8);
  EXPECT_EQ(itlNormalizerProcess(n, "th_TH", src, 3, nullptr, &length), 8);
  EXPECT_EQ(itlNormalizerProcess(n, "th_TH", src, 3, out, nullptr), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Invalid_argument);
  EXPECT_FALSE(objectOf(n).isThai());
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(itlNormalizerProcess(nullptr, "en_US", src, 3, out, &length), 16);

  ItlTyNormalizerHandle other = nullptr;
  // A null place for the new handle is reported as Invalid_handle, not as Invalid_argument.
  EXPECT_EQ(itlHandleNewNormalizer(env.search, 1200, "en_US", nullptr), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Invalid_handle);
  EXPECT_EQ(itlHandleNewNormalizer(nullptr, 1200, "en_US", &other), 16);
  EXPECT_EQ(itlHandleDeleteNormalizer(nullptr), 16);
  EXPECT_EQ(itlHandleDeleteNormalizer(&other), 16);
}

TEST_F(Normalizer, ThaiWordBreakerICUCannotMakeIsAReturnCode) {
  // Allocation hooks must be installed before `ti_icuFailing` can make ICU allocations fail. The
  // warm-up runs let ICU do its one-time set-up while memory is available, and the en_US run
  // leaves `n` non-Thai again.
  ASSERT_EQ(ti_icuHookAllocations(), 0);
  // ICU's one-time set-up of the word breaker, with memory to spare.
  run("th_TH", u"\u0e2a\u0e27");
  run("en_US", u"abc");
  std::u16string text = u"\u0e2a\u0e27";
  ItlTyUTF16Unit out[8];
  uint32_t length = 8;
  ItlTyNormalizerHandle thai = nullptr;
  ti_icuFailing = 1;
  int made = itlHandleNewNormalizer(env.search, 1200, "th_TH", &thai);
  // Each reason is read right after its own call, before the next call on the same env can replace
  // it.
  int madeReason = env.reason();
  int switched = itlNormalizerProcess(
      n, "th_TH", reinterpret_cast<ItlTyUTF16Unit const*>(text.data()), 2,
      out, &length);
  int switchedReason = env.reason();
  ti_icuFailing = 0;
  EXPECT_EQ(made, 8);
  EXPECT_EQ(madeReason, ItlEnReasonCode_Unexpected_cos_rc);
  EXPECT_EQ(thai, nullptr);
  EXPECT_EQ(switched, 8);
  EXPECT_EQ(switchedReason, ItlEnReasonCode_Unexpected_cos_rc);
  EXPECT_FALSE(objectOf(n).isThai());
  EXPECT_EQ(length, 8u);
  // Once failures stop, the same switch to Thai succeeds on the same handle.
  run("th_TH", text);
  EXPECT_TRUE(objectOf(n).isThai());
}

class CpConverter : public ::testing::Test {
 protected:
  void TearDown() override {
    if (c != nullptr) {
      EXPECT_EQ(itlHandleDeleteCpConverter(&c), 0);
    }
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  int reason() const { return itlErrorInfoGetReasonCode(ei); }

  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyCpConverterHandle c = nullptr;
  // This initialiser uses `ei` and `ctx`, so `made` must stay declared after them. Members are
  // initialised in declaration order, and this ordering ensures both have been set to nullptr
  // before the calls fill them.
  bool made = itlHandleNewErrorInfo(&ei) == 0 &&
              itlHandleNewContext(&ctx, ei) == 0;
};

TEST_F(CpConverter, ConvertsLatin1ToUtf8) {
  ASSERT_TRUE(made);
  ASSERT_EQ(itlHandleNewCpConverter(ctx, 819, 1208, &c), 0) << reason();
  char target[8] = {};
  uint32_t size = sizeof target;
  EXPECT_EQ(itlCpConverterConvert(c, "\xE9", 1, target, &size), 0);
  EXPECT_EQ(std::string(target, size), "\xC3\xA9");
}

// A UTF-16 source (CCSID 1200 and the other host-order UCS-2 CCSIDs) is
// read as documents are: a leading FE FF means big-endian, FF FE
// little-endian, and the marks are no text; each call stands alone. Once
// FE FF was read little-endian: U+FFFF and three CJK characters.
TEST_F(CpConverter, ByteOrderMarksChooseTheOrderOfUtf16) {
  ASSERT_TRUE(made);
  ItlTyCpConverterHandle toUcs2 = nullptr;
  // `c` reads UTF-16 and writes UTF-8. `toUcs2` reads 13488 and writes 1200, so its cases check
  // that the mark is dropped and the output is in host order.
  ASSERT_EQ(itlHandleNewCpConverter(ctx, 1200, 1208, &c), 0) << reason();
  ASSERT_EQ(itlHandleNewCpConverter(ctx, 13488, 1200, &toUcs2), 0) << reason();
  struct Case {
    char const* what;
    ItlTyCpConverterHandle converter;
    std::string source;
    std::string target;
  } const cases[] = {
      {"big-endian", c, std::string("\xFE\xFF\0G\0r\0\xFC", 8), "Gr\xC3\xBC"},
      {"little-endian", c, std::string("\xFF\xFEG\0r\0\xFC\0", 8), "Gr\xC3\xBC"},
      {"no mark", c, std::string("G\0r\0\xFC\0", 6), "Gr\xC3\xBC"},
      {"both marks", c, std::string("\xFE\xFF\xFF\xFEG\0", 6), "G"},
      {"mark only", c, std::string("\xFE\xFF", 2), ""},
      {"surrogates", c, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6),
       "\xF0\x9F\x98\x80"},
      {"to UCS-2", toUcs2, std::string("\xFE\xFF\0G\x20\xAC", 6),
       std::string("G\0\xAC\x20", 4)},
      {"to UCS-2 unmarked", toUcs2, std::string("G\0\xAC\x20", 4),
       std::string("G\0\xAC\x20", 4)},
  };
  for (Case const& k : cases) {
    char target[16];
    uint32_t size = sizeof target;
    EXPECT_EQ(itlCpConverterConvert(k.converter, k.source.data(),
                                    static_cast<uint32_t>(k.source.size()),
                                    target, &size),
              0)
        << k.what << " " << reason();
    EXPECT_EQ(std::string(target, size), k.target) << k.what;
  }
  // An odd length after the mark is still a character cut off.
  char target[16];
  uint32_t size = sizeof target;
  // Five bytes are the mark, "\0G" and one stray byte. "G" is written (size 1), and the stray byte
  // yields rc 8 with Cpconverter_incomplete.
  EXPECT_EQ(itlCpConverterConvert(c, "\xFE\xFF\0G\0", 5, target, &size), 8);
  EXPECT_EQ(reason(), ItlEnReasonCode_Cpconverter_incomplete);
  EXPECT_EQ(std::string(target, size), "G");
  EXPECT_EQ(itlHandleDeleteCpConverter(&toUcs2), 0);
}

TEST_F(CpConverter, RefusedMakers) {
  ASSERT_TRUE(made);
  EXPECT_EQ(itlHandleNewCpConverter(ctx, 819, 1208, nullptr), 8);
  EXPECT_EQ(reason(), ItlEnReasonCode_Invalid_handle);
  // Source CCSID 0 is refused before the target is looked at.
  EXPECT_EQ(itlHandleNewCpConverter(ctx, 0, 0, &c), 8);
  EXPECT_EQ(reason(), ItlEnReasonCode_Invalid_ccsid);
  EXPECT_EQ(itlHandleNewCpConverter(ctx, 819, 0, &c), 8);
  EXPECT_EQ(reason(), ItlEnReasonCode_Invalid_ccsid);
  // A pair of known CCSIDs that no converter serves.
  EXPECT_EQ(itlHandleNewCpConverter(ctx, 819, 256, &c), 8);
  EXPECT_EQ(reason(), ItlEnReasonCode_Operation_not_supported);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(itlHandleNewCpConverter(nullptr, 819, 1208, &c), 16);
  EXPECT_EQ(itlHandleDeleteCpConverter(nullptr), 16);
  EXPECT_EQ(itlHandleDeleteCpConverter(&c), 16);
}

TEST_F(CpConverter, FailuresReportAfterTheWrittenSize) {
  ASSERT_TRUE(made);
  // The services' UTF-8 decoder writes U+FFFD for an invalid byte; a byte
  // that the iconv table of 904 does not hold is an invalid sequence.
  ItlTyCpConverterHandle from904 = nullptr;
  // Converting from 904 shows a failure on a byte its table lacks. Converting from 1208 to 819
  // shows a UTF-8 sequence cut at the end and a target too small.
  ASSERT_EQ(itlHandleNewCpConverter(ctx, 904, 1208, &from904), 0) << reason();
  ASSERT_EQ(itlHandleNewCpConverter(ctx, 1208, 819, &c), 0) << reason();
  struct Case {
    char const* what;
    ItlTyCpConverterHandle converter;
    std::string source;
    uint32_t room;
    int reason;
    uint32_t written;
  } const cases[] = {
      {"invalid byte", from904, "a\x81" "b", 8,
       ItlEnReasonCode_Cpconverter_invalid_sequence, 1},
      {"cut sequence", c, "ab\xC3", 8, ItlEnReasonCode_Cpconverter_incomplete, 2},
      {"too small", c, "abcd", 2, ItlEnReasonCode_Cpconverter_too_big, 2},
  };
  for (Case const& k : cases) {
    char target[8];
    // `size` goes in as the room given to the converter, not the 8 bytes of `target`, and comes
    // back as the bytes written before the failure.
    uint32_t size = k.room;
    EXPECT_EQ(itlCpConverterConvert(k.converter, k.source.data(),
                                    static_cast<uint32_t>(k.source.size()),
                                    target, &size),
              8)
        << k.what;
    EXPECT_EQ(reason(), k.reason) << k.what;
    EXPECT_EQ(size, k.written) << k.what;
  }
  EXPECT_EQ(itlHandleDeleteCpConverter(&from904), 0);
  char target[4];
  uint32_t size = 4;
  // Each of the three calls has one null argument, and each gets 8 with Invalid_argument. A null
  // converter handle gets 16 instead.
  EXPECT_EQ(itlCpConverterConvert(c, nullptr, 1, target, &size), 8);
  EXPECT_EQ(itlCpConverterConvert(c, "a", 1, nullptr, &size), 8);
  EXPECT_EQ(itlCpConverterConvert(c, "a", 1, target, nullptr), 8);
  EXPECT_EQ(reason(), ItlEnReasonCode_Invalid_argument);
  EXPECT_EQ(itlCpConverterConvert(nullptr, "a", 1, target, &size), 16);
  // The converter still works after failures.
  size = 4;
  EXPECT_EQ(itlCpConverterConvert(c, "ok", 2, target, &size), 0);
  EXPECT_EQ(std::string(target, size), "ok");
}

}  // namespace
