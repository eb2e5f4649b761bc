// Tests of the document input scanner: byte-order marks on exactly sized
// buffers, unsupported CCSIDs, the raw path, and random text against ICU's
// own decoding.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "cos_memmgr.hpp"
#include "dl_test_util.hpp"
#include "itl_document_input_scanner.hpp"
#include "ti_test_util.hpp"

namespace {

struct Scanned {
  U16 text;
  uint32_t skipped;
};

// Runs one whole document through the scanner and returns its text and skipped count. Every test
// here expects a document to arrive in a single buffer, so the next getNextBuffer must give null
// and set the count to 0; the count starts at 7 so that leaving it untouched would fail.
Scanned scan(ItlClDocumentInputScanner& s, std::string const& bytes,
             uint32_t ccsid) {
  // The pool lives only for this call, so the units p points at are copied into r.text before
  // returning.
  CosClMemoryPool pool(4096, 4096, 256);
  ExactBytes exact(bytes);
  // Each call starts from reset, so one scanner serves many cases in a row, including cases after
  // a refused CCSID.
  s.reset();
  s.setInputText(pool, exact.data(), exact.size(), CosClCCSID(ccsid));
  Scanned r;
  unsigned n = 0;
  unsigned short const* p = s.getNextBuffer(n);
  // A null buffer leaves the text empty, which is what the empty document expects.
  if (p) r.text.assign(p, n);
  r.skipped = s.getSkippedBytes();
  unsigned again = 7;
  EXPECT_EQ(s.getNextBuffer(again), nullptr);
  EXPECT_EQ(again, 0u);
  return r;
}

// Skipped counts equal the mark length: 3 for the UTF-8 mark and 2 for a UTF-16 mark. Input that
// is only a mark reads as empty text, and two marks under 17584 skip 4. Without a mark, 13488
// reads 61 00 and 65500 reads 00 61 as "a". 65500 still drops a leading FE FF, skipping 2.
TEST(InputScanner, DropsByteOrderMarks) {
  struct Case {
    std::string bytes;
    uint32_t ccsid;
    std::u16string text;
    uint32_t skipped;
  } const cases[] = {
      {"\xEF\xBB\xBF" "a", 1208, u"a", 3},
      {std::string("\xFE\xFF\x00\x61", 4), 1200, u"a", 2},
      {std::string("\xFF\xFE\x61\x00", 4), 13488, u"a", 2},
      {"\xE9", 819, u"\u00E9", 0},
      {std::string("\xFE\xFF", 2), 13488, u"", 2},
      {std::string("\xFE\xFF\xFF\xFE", 4), 17584, u"", 4},
      {std::string("\x61\x00", 2), 13488, u"a", 0},
      {std::string("\x00\x61", 2), 65500, u"a", 0},
      {std::string("\xFE\xFF\x00\x61", 4), 65500, u"a", 2},
  };
  // One scanner serves every case, because scan resets it before each document.
  ItlClDocumentInputScanner s;
  for (Case const& c : cases) {
    Scanned r = scan(s, c.bytes, c.ccsid);
    EXPECT_EQ(r.text, u16(c.text)) << "ccsid " << c.ccsid;
    EXPECT_EQ(r.skipped, c.skipped) << "ccsid " << c.ccsid;
  }
}

TEST(InputScanner, ShortUcs2DocumentsReadNothingBeyond) {
  ItlClDocumentInputScanner s;
  EXPECT_EQ(scan(s, "", 13488).text, U16());
  // One byte of UCS-2 is half a character cut off: one U+FFFD, never a
  // read past the byte.
  EXPECT_EQ(scan(s, "\xFE", 13488).text, u16(u"\uFFFD"));
  // The three bytes give "a" from 61 00, then a lone 62 that is half a unit, which reads as one
  // U+FFFD.
  EXPECT_EQ(scan(s, std::string("a\0b", 3), 13488).text, u16(u"a\uFFFD"));
}

// A surrogate that is not half of a pair is no character (the XML parser
// stops at one): it is read as U+FFFD, unit for unit; a pair stays.
TEST(InputScanner, LoneSurrogatesAreReadAsReplacement) {
  struct Case {
    std::u16string text, read;
  } const cases[] = {
      {u"a\xDC00" u"b", u"a\uFFFDb"},
      {u"a\xD800" u"b", u"a\uFFFDb"},
      {u"a\xD800", u"a\uFFFD"},
      {u"\xDC00\xD800", u"\uFFFD\uFFFD"},
      {u"\xD83D\xDE00", u"\xD83D\xDE00"},
      {u"\xD83D\xD83D\xDE00\xDE00", u"\uFFFD\xD83D\xDE00\uFFFD"},
  };
  ItlClDocumentInputScanner s;
  for (Case const& c : cases) {
    // This copies the units' memory as it lies, which is the 13488 byte order (low byte first) on
    // a little-endian host.
    std::string le(reinterpret_cast<char const*>(c.text.data()), 2 * c.text.size());
    std::string be;
    for (char16_t u : c.text) {
      // Big-endian bytes are built by hand, high byte first, for the FE FF-less 65500 reading.
      be += static_cast<char>(u >> 8);
      be += static_cast<char>(u & 0xFF);
    }
    // The same units are checked three ways: 13488 bare, 1200 behind an FF FE mark, and 65500
    // bare. In the last case, D83D D83D DE00 DE00 reads as U+FFFD, the pair D83D DE00, then
    // U+FFFD.
    EXPECT_EQ(scan(s, le, 13488).text, u16(c.read));
    EXPECT_EQ(scan(s, "\xFF\xFE" + le, 1200).text, u16(c.read));
    EXPECT_EQ(scan(s, be, 65500).text, u16(c.read));
  }
}

TEST(InputScanner, UnsupportedCcsidGivesReason11) {
  ItlClDocumentInputScanner s;
  Caught c = catchItl([&] { scan(s, "abc", 9999); });
  // A CCSID the scanner does not know is refused with reason 11, rc 8, and a context naming the
  // number.
  EXPECT_EQ(c.reason, 11);
  EXPECT_EQ(c.rc, 8);
  EXPECT_EQ(c.context, "Document CCSID: 9999");
  // The next document of a good CCSID reads again.
  EXPECT_EQ(scan(s, "xy", 1208).text, u16(u"xy"));
}

TEST(InputScanner, ResetAndRawBytes) {
  ItlClDocumentInputScanner s;
  unsigned n = 5;
  // Before any input, the scanner hands out no buffer and zeroes the caller's count.
  EXPECT_EQ(s.getNextBuffer(n), nullptr);
  EXPECT_EQ(n, 0u);
  scan(s, "hello", 1208);
  s.reset();
  n = 5;
  EXPECT_EQ(s.getNextBuffer(n), nullptr);
  EXPECT_EQ(n, 0u);
  // reset also clears the skipped count left by the previous document.
  EXPECT_EQ(s.getSkippedBytes(), 0u);

  char raw[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // On the raw path, getInputBuffer returns the caller's own pointer and length, not a converted
  // copy.
  s.setInputTextNoConv(raw, sizeof raw);
  unsigned len = 0;
  EXPECT_EQ(s.getInputBuffer(len), static_cast<void const*>(raw));
  EXPECT_EQ(len, 10u);
}

// 1000 one-byte UTF-8 characters become 1000 units, or 2000 bytes, so capacity is at least 2000
// plus 16384 of slack. The smaller 500-unit document afterwards leaves capacity unchanged, so the
// buffer is not shrunk.
TEST(InputScanner, BufferGrowsWithSlackAndIsKept) {
  ItlClDocumentInputScanner s;
  scan(s, std::string(1000, 'x'), 1208);
  uint32_t cap = s.getBufferCapacity();
  EXPECT_GE(cap, 2000u + 16384u);
  Scanned r = scan(s, std::string(500, 'y'), 1208);
  EXPECT_EQ(r.text.size(), 500u);
  EXPECT_EQ(s.getBufferCapacity(), cap);
}

// Random text with and without marks equals ICU's decoding less the mark.
std::u16string randomText(std::mt19937& rng) {
  // The pool holds one-, two- and three-byte UTF-8 characters, so multibyte sequences fall at
  // random offsets.
  static char16_t const pool[] = {u'a', u'Z', u' ', u'\n', u'\u00E9', u'\u0416',
                                  u'\u4E2D', u'\uFF21', u'\u3042'};
  std::u16string s;
  // Lengths run from 0 to 199, so the empty document is among the rounds.
  size_t n = rng() % 200;
  for (size_t i = 0; i < n; ++i) {
    // About one unit in 16 is a valid surrogate pair, D83D followed by DE00 to DE3F, which is four
    // bytes in UTF-8.
    if (rng() % 16 == 0) {
      s += u'\xD83D';
      s += static_cast<char16_t>(0xDE00 + rng() % 64);
    } else {
      s += pool[rng() % (sizeof pool / sizeof pool[0])];
    }
  }
  return s;
}

// This is the reference decoding. bytes.size()+4 units is enough room because no input byte yields
// more than one UTF-16 unit. ucnv_convert returns bytes written, so n/2 is the unit count. A
// leading U+FEFF is dropped to match the scanner skipping the mark.
U16 icuDecode(std::string const& bytes, char const* charset) {
  UErrorCode st = U_ZERO_ERROR;
  std::u16string out(bytes.size() + 4, u'\0');
  int32_t n = ucnv_convert("UTF-16LE", charset,
                           reinterpret_cast<char*>(&out[0]),
                           static_cast<int32_t>(out.size() * 2), bytes.data(),
                           static_cast<int32_t>(bytes.size()), &st);
  EXPECT_TRUE(U_SUCCESS(st)) << u_errorName(st);
  out.resize(n / 2);
  if (!out.empty() && out[0] == u'\uFEFF') out.erase(0, 1);
  return u16(out);
}

// Each UTF-16 unit becomes at most 3 UTF-8 bytes, and a pair of units becomes 4, so s.size()*4+8
// bytes always fits.
std::string encode(std::u16string const& s, char const* charset) {
  UErrorCode st = U_ZERO_ERROR;
  std::string out(s.size() * 4 + 8, '\0');
  int32_t n = ucnv_convert(charset, "UTF-16LE", &out[0],
                           static_cast<int32_t>(out.size()),
                           reinterpret_cast<char const*>(s.data()),
                           static_cast<int32_t>(s.size() * 2), &st);
  EXPECT_TRUE(U_SUCCESS(st));
  out.resize(n);
  return out;
}

TEST(InputScanner, RandomTextMatchesIcu) {
  std::mt19937 rng(testSeed());
  ItlClDocumentInputScanner s;
  for (int round = 0; round < 300; ++round) {
    std::u16string text = randomText(rng);
    struct Form {
      std::string bytes;
      uint32_t ccsid;
      char const* charset;
    };
    std::string utf8 = encode(text, "UTF-8");
    std::string le = encode(text, "UTF-16LE");
    std::string be = encode(text, "UTF-16BE");
    // Marks are added before encoding-free bytes. 1200 takes its byte order from the mark (FF FE
    // or FE FF), while 13488 and 65500 read bare bytes in a fixed order.
    Form const forms[] = {
        {utf8, 1208, "UTF-8"},
        {"\xEF\xBB\xBF" + utf8, 1208, "UTF-8"},
        {le, 13488, "UTF-16LE"},
        {"\xFF\xFE" + le, 1200, "UTF-16LE"},
        {"\xFE\xFF" + be, 1200, "UTF-16BE"},
        {be, 65500, "UTF-16BE"},
    };
    for (Form const& f : forms) {
      Scanned r = scan(s, f.bytes, f.ccsid);
      std::string decodable = f.bytes;
      // Checking against both ICU and the generated text catches a scanner and ICU that agree with
      // each other but lose characters.
      ASSERT_EQ(r.text, icuDecode(decodable, f.charset))
          << "round " << round << " ccsid " << f.ccsid;
      ASSERT_EQ(r.text, u16(text));
    }
  }
}

// UTF-8 that ends inside a character reads as ICU reads the whole text:
// the cut sequence is one U+FFFD. Once the document was refused (502), and
// so was every other CCSID cut inside a character: read so too now. A
// mixed EBCDIC text that ends shifted out (no shift-in) is still refused.
TEST(InputScanner, Utf8CutInsideItsLastCharacterMatchesIcu) {
  std::mt19937 rng(testSeed());
  ItlClDocumentInputScanner s;
  // The final characters are 2, 3 and 4 bytes long. substr keeps from 1 to size-1 of their bytes,
  // never the whole character; for the 3-byte one, that is 1 or 2 bytes.
  std::string const last[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 100; ++round) {
    std::string text = encode(randomText(rng), "UTF-8");
    if (round % 2 == 1) text = "\xEF\xBB\xBF" + text;
    std::string const& character = last[rng() % 3];
    std::string cut = text + character.substr(0, 1 + rng() % (character.size() - 1));
    Scanned r = scan(s, cut, 1208);
    ASSERT_EQ(r.text, icuDecode(cut, "UTF-8")) << "round " << round;
    // The text before the cut may be empty, and the mark is skipped, so the U+FFFD can be the only
    // unit.
    ASSERT_FALSE(r.text.empty());
    ASSERT_EQ(r.text.back(), 0xFFFD) << "round " << round;
  }
  // In each of these CCSIDs, a trailing incomplete multibyte sequence after "ab" reads as a single
  // U+FFFD, not as a refusal.
  EXPECT_EQ(scan(s, "ab\x82", 943).text, u16(u"ab\uFFFD"));
  EXPECT_EQ(scan(s, "ab\x8F\xA2", 954).text, u16(u"ab\uFFFD"));
  EXPECT_EQ(scan(s, "ab\x81\x30\x81", 1392).text, u16(u"ab\uFFFD"));
  EXPECT_EQ(scan(s, "ab\x1B$B\x30", 5054).text, u16(u"ab\uFFFD"));
  // This mixed-CCSID document is still refused, with reason 502 and rc 8.
  Caught c = catchItl([&] { scan(s, "\xC1\x0E\x44\x5A", 930); });
  EXPECT_EQ(c.reason, 502);
  EXPECT_EQ(c.rc, 8);
}

// Real pages of a Debian package, as UTF-8 and as UTF-16 with a mark.
TEST(InputScanner, DebianHtmlPagesMatchIcu) {
  namespace fs = std::filesystem;
  fs::path root = "/usr/share/doc/python3.11/html";
  std::error_code ec;
  // The error_code overloads keep a missing or unreadable tree from throwing; the test is skipped
  // instead.
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "python3.11-doc absent";
  std::vector<fs::path> files;
  for (auto const& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_regular_file() && e.path().extension() == ".html")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  // Sorting, then keeping the first 25 files, gives the same bounded set on each run.
  if (files.size() > 25) files.resize(25);
  ItlClDocumentInputScanner s;
  for (fs::path const& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    U16 expected = icuDecode(bytes, "UTF-8");
    ASSERT_EQ(scan(s, bytes, 1208).text, expected) << f;
    // The expected units are turned back into a u16string so the same text can be re-encoded as
    // UTF-16LE behind an FF FE mark for 1200.
    std::u16string text(expected.begin(), expected.end());
    ASSERT_EQ(scan(s, "\xFF\xFE" + encode(text, "UTF-16LE"), 1200).text,
              expected)
        << f;
  }
}

}  // namespace
