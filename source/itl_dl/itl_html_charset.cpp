// itl_html_charset.cpp: the declared character set of an HTML document's
// first bytes (see the header): the browsers' labels and the prescan.
#include "itl_html_charset.hpp"

#include <cstdint>
#include <cstring>

namespace {

// Sorted by the label's bytes: every label browsers accept but
// "replacement". The UTF-16 labels give UTF-8: only a META tag names them,
// and a page whose tags read as ASCII is no UTF-16; x-user-defined gives
// windows-1252, as in a browser's prescan. The labels of ISO-2022-KR,
// ISO-2022-CN and HZ-GB-2312, which browsers refuse to show, give those
// encodings: their words are the ones the author wrote.
ItlStHtmlCharsetLabel const gs_labels[ItlClHtmlCharset::kLabelCount] = {
    {"866", 866}, {"ansi_x3.4-1968", 5348}, {"arabic", 1089}, {"ascii", 5348},
    {"asmo-708", 1089}, {"big5", 1375}, {"big5-hkscs", 1375}, {"chinese", 1386},
    {"cn-big5", 1375}, {"cp1250", 5346}, {"cp1251", 5347}, {"cp1252", 5348},
    {"cp1253", 5349}, {"cp1254", 5350}, {"cp1255", 9447}, {"cp1256", 9448},
    {"cp1257", 9449}, {"cp1258", 5354}, {"cp819", 5348}, {"cp866", 866},
    {"csbig5", 1375}, {"cseuckr", 1363}, {"cseucpkdfmtjapanese", 954},
    {"csgb2312", 1386}, {"csibm866", 866}, {"csiso2022jp", 5054},
    {"csiso2022kr", 25546}, {"csiso58gb231280", 1386}, {"csiso88596e", 1089},
    {"csiso88596i", 1089}, {"csiso88598e", 5012}, {"csiso88598i", 5012},
    {"csisolatin1", 5348}, {"csisolatin2", 912}, {"csisolatin3", 913},
    {"csisolatin4", 914}, {"csisolatin5", 5350}, {"csisolatin6", 919},
    {"csisolatin9", 923}, {"csisolatinarabic", 1089},
    {"csisolatincyrillic", 915}, {"csisolatingreek", 9005},
    {"csisolatinhebrew", 5012}, {"cskoi8r", 878}, {"csksc56011987", 1363},
    {"csmacintosh", 1275}, {"csshiftjis", 943}, {"csunicode", 1208},
    {"cyrillic", 915}, {"dos-874", 1162}, {"ecma-114", 1089},
    {"ecma-118", 9005}, {"elot_928", 9005}, {"euc-jp", 954}, {"euc-kr", 1363},
    {"gb18030", 1392}, {"gb2312", 1386}, {"gb_2312", 1386},
    {"gb_2312-80", 1386}, {"gbk", 1386}, {"greek", 9005}, {"greek8", 9005},
    {"hebrew", 5012}, {"hz-gb-2312", 57346}, {"ibm819", 5348}, {"ibm866", 866},
    {"iso-10646-ucs-2", 1208}, {"iso-2022-cn", 57347},
    {"iso-2022-cn-ext", 57348}, {"iso-2022-jp", 5054}, {"iso-2022-kr", 25546},
    {"iso-8859-1", 5348}, {"iso-8859-10", 919}, {"iso-8859-11", 1162},
    {"iso-8859-13", 921}, {"iso-8859-14", 57344}, {"iso-8859-15", 923},
    {"iso-8859-16", 57345}, {"iso-8859-2", 912}, {"iso-8859-3", 913},
    {"iso-8859-4", 914}, {"iso-8859-5", 915}, {"iso-8859-6", 1089},
    {"iso-8859-6-e", 1089}, {"iso-8859-6-i", 1089}, {"iso-8859-7", 9005},
    {"iso-8859-8", 5012}, {"iso-8859-8-e", 5012}, {"iso-8859-8-i", 5012},
    {"iso-8859-9", 5350}, {"iso-ir-100", 5348}, {"iso-ir-101", 912},
    {"iso-ir-109", 913}, {"iso-ir-110", 914}, {"iso-ir-126", 9005},
    {"iso-ir-127", 1089}, {"iso-ir-138", 5012}, {"iso-ir-144", 915},
    {"iso-ir-148", 5350}, {"iso-ir-149", 1363}, {"iso-ir-157", 919},
    {"iso-ir-58", 1386}, {"iso8859-1", 5348}, {"iso8859-10", 919},
    {"iso8859-11", 1162}, {"iso8859-13", 921}, {"iso8859-14", 57344},
    {"iso8859-15", 923}, {"iso8859-2", 912}, {"iso8859-3", 913},
    {"iso8859-4", 914}, {"iso8859-5", 915}, {"iso8859-6", 1089},
    {"iso8859-7", 9005}, {"iso8859-8", 5012}, {"iso8859-9", 5350},
    {"iso88591", 5348}, {"iso885910", 919}, {"iso885911", 1162},
    {"iso885913", 921}, {"iso885914", 57344}, {"iso885915", 923},
    {"iso88592", 912}, {"iso88593", 913}, {"iso88594", 914}, {"iso88595", 915},
    {"iso88596", 1089}, {"iso88597", 9005}, {"iso88598", 5012},
    {"iso88599", 5350}, {"iso_8859-1", 5348}, {"iso_8859-15", 923},
    {"iso_8859-1:1987", 5348}, {"iso_8859-2", 912}, {"iso_8859-2:1987", 912},
    {"iso_8859-3", 913}, {"iso_8859-3:1988", 913}, {"iso_8859-4", 914},
    {"iso_8859-4:1988", 914}, {"iso_8859-5", 915}, {"iso_8859-5:1988", 915},
    {"iso_8859-6", 1089}, {"iso_8859-6:1987", 1089}, {"iso_8859-7", 9005},
    {"iso_8859-7:1987", 9005}, {"iso_8859-8", 5012}, {"iso_8859-8:1988", 5012},
    {"iso_8859-9", 5350}, {"iso_8859-9:1989", 5350}, {"koi", 878},
    {"koi8", 878}, {"koi8-r", 878}, {"koi8-ru", 57349}, {"koi8-u", 57349},
    {"koi8_r", 878}, {"korean", 1363}, {"ks_c_5601-1987", 1363},
    {"ks_c_5601-1989", 1363}, {"ksc5601", 1363}, {"ksc_5601", 1363},
    {"l1", 5348}, {"l2", 912}, {"l3", 913}, {"l4", 914}, {"l5", 5350},
    {"l6", 919}, {"l9", 923}, {"latin1", 5348}, {"latin2", 912},
    {"latin3", 913}, {"latin4", 914}, {"latin5", 5350}, {"latin6", 919},
    {"logical", 5012}, {"mac", 1275}, {"macintosh", 1275}, {"ms932", 943},
    {"ms_kanji", 943}, {"shift-jis", 943}, {"shift_jis", 943}, {"sjis", 943},
    {"sun_eu_greek", 9005}, {"tis-620", 1162}, {"ucs-2", 1208},
    {"unicode", 1208}, {"unicode-1-1-utf-8", 1208}, {"unicode11utf8", 1208},
    {"unicode20utf8", 1208}, {"unicodefeff", 1208}, {"unicodefffe", 1208},
    {"us-ascii", 5348}, {"utf-16", 1208}, {"utf-16be", 1208},
    {"utf-16le", 1208}, {"utf-8", 1208}, {"utf8", 1208}, {"visual", 5012},
    {"windows-1250", 5346}, {"windows-1251", 5347}, {"windows-1252", 5348},
    {"windows-1253", 5349}, {"windows-1254", 5350}, {"windows-1255", 9447},
    {"windows-1256", 9448}, {"windows-1257", 9449}, {"windows-1258", 5354},
    {"windows-31j", 943}, {"windows-874", 1162}, {"windows-949", 1363},
    {"x-cp1250", 5346}, {"x-cp1251", 5347}, {"x-cp1252", 5348},
    {"x-cp1253", 5349}, {"x-cp1254", 5350}, {"x-cp1255", 9447},
    {"x-cp1256", 9448}, {"x-cp1257", 9449}, {"x-cp1258", 5354},
    {"x-euc-jp", 954}, {"x-gbk", 1386}, {"x-mac-cyrillic", 1283},
    {"x-mac-roman", 1275}, {"x-mac-ukrainian", 1283}, {"x-sjis", 943},
    {"x-unicode20utf8", 1208}, {"x-user-defined", 5348}, {"x-x-big5", 1375},
};

inline bool isSpace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
inline unsigned char lowered(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}
inline bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when the bytes at `p` (before `end`) begin with the lower-case
// ASCII `word`, in either case.
bool startsWith(unsigned char const* p, unsigned char const* end,
                char const* word) {
  for (; *word != 0; ++p, ++word)
    if (p == end || lowered(*p) != static_cast<unsigned char>(*word))
      return false;
  return true;
}

// The byte range [begin, end) compared with the lower-case ASCII `word`
// without regard to case.
bool equals(unsigned char const* begin, unsigned char const* end,
            char const* word) {
  return static_cast<size_t>(end - begin) == std::strlen(word) &&
         startsWith(begin, end, word);
}

// One attribute of a tag as the prescan reads it.
struct Attribute {
  unsigned char const* name;
  unsigned char const* nameEnd;
  unsigned char const* value;
  unsigned char const* valueEnd;
};
enum AttributeResult { ATTRIBUTE, NO_MORE, AT_END };

// Reads the next attribute from `p` on (a browser's "get an attribute").
// AT_END when the bytes end within it: the prescan then stops.
AttributeResult nextAttribute(unsigned char const*& p,
                              unsigned char const* end, Attribute& a) {
  while (p < end && (isSpace(*p) || *p == '/')) ++p;
  if (p == end) return AT_END;
  if (*p == '>') return NO_MORE;
  a.name = p;
  for (;; ++p) {
    if (p == end) return AT_END;
    if ((*p == '=' && p > a.name) || isSpace(*p) || *p == '/' || *p == '>')
      break;
  }
  a.nameEnd = p;
  a.value = a.valueEnd = p;
  while (p < end && isSpace(*p)) ++p;
  if (p == end) return AT_END;
  if (*p != '=') return ATTRIBUTE;  // no value
  ++p;
  while (p < end && isSpace(*p)) ++p;
  if (p == end) return AT_END;
  if (*p == '"' || *p == '\'') {
    unsigned char quote = *p++;
    a.value = p;
    while (p < end && *p != quote) ++p;
    if (p == end) return AT_END;
    a.valueEnd = p++;
    return ATTRIBUTE;
  }
  if (*p == '>') return ATTRIBUTE;
  a.value = p;
  while (p < end && !isSpace(*p) && *p != '>') ++p;
  if (p == end) return AT_END;
  a.valueEnd = p;
  return ATTRIBUTE;
}

// A label as declared: the bytes [begin, end).
struct Label {
  unsigned char const* begin = nullptr;
  unsigned char const* end = nullptr;
};

unsigned short lookUp(Label const& label) {
  return ItlClHtmlCharset::lookupLabel(
      reinterpret_cast<char const*>(label.begin),
      static_cast<unsigned>(label.end - label.begin));
}

// The label a META tag's content value names after "charset=" (none when
// it names none).
Label charsetOfContent(unsigned char const* p, unsigned char const* end) {
  for (;;) {
    while (p < end && !startsWith(p, end, "charset")) ++p;
    if (p == end) return Label();
    p += 7;
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return Label();
    if (*p != '=') continue;  // look for the next "charset"
    ++p;
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return Label();
    if (*p == '"' || *p == '\'') {
      unsigned char const* close =
          static_cast<unsigned char const*>(std::memchr(p + 1, *p, end - p - 1));
      if (close == nullptr) return Label();
      return Label{p + 1, close};
    }
    unsigned char const* q = p;
    while (q < end && !isSpace(*q) && *q != ';') ++q;
    return Label{p, q};
  }
}

// Keeps the first label that declared an encoding none of the labels
// names.
void noteUnread(Label label, char* unread) {
  if (unread == nullptr || unread[0] != 0) return;
  ItlClHtmlCharset::copyUnread(reinterpret_cast<char const*>(label.begin),
                               static_cast<unsigned>(label.end - label.begin),
                               unread);
}

// The attributes of a META tag, `p` just after "<meta" and its blank or
// "/"; sets `ccsid` when the tag declares an encoding that has one. A
// label that names none is passed over, as browsers do, and noted in
// `unread` when it stands where it would have declared the encoding (a
// charset attribute, or a content attribute beside http-equiv
// "content-type"). False when the bytes end within the tag.
bool readMeta(unsigned char const*& p, unsigned char const* end,
              unsigned short& ccsid, char* unread) {
  enum : unsigned { HTTP_EQUIV = 1, CONTENT = 2, CHARSET = 4 };
  unsigned seen = 0;
  bool gotPragma = false;
  int needPragma = -1;  // unknown
  unsigned short charset = 0;
  Label unknown;              // the first label that named nothing
  bool unknownInContent = false;
  Attribute a;
  for (;;) {
    AttributeResult r = nextAttribute(p, end, a);
    if (r == AT_END) return false;
    if (r == NO_MORE) break;
    // Only the first attribute of a name counts.
    if (equals(a.name, a.nameEnd, "http-equiv") && !(seen & HTTP_EQUIV)) {
      seen |= HTTP_EQUIV;
      gotPragma = equals(a.value, a.valueEnd, "content-type");
    } else if (equals(a.name, a.nameEnd, "content") && !(seen & CONTENT)) {
      seen |= CONTENT;
      Label named = charset == 0 ? charsetOfContent(a.value, a.valueEnd)
                                 : Label();
      unsigned short found = named.begin != nullptr ? lookUp(named) : 0;
      if (found != 0) {
        charset = found;
        needPragma = 1;
      } else if (named.begin != nullptr && unknown.begin == nullptr) {
        unknown = named;
        unknownInContent = true;
      }
    } else if (equals(a.name, a.nameEnd, "charset") && !(seen & CHARSET)) {
      seen |= CHARSET;
      Label named{a.value, a.valueEnd};
      unsigned short found = lookUp(named);
      if (found != 0 && charset == 0) {
        charset = found;
        needPragma = 0;
      } else if (found == 0 && unknown.begin == nullptr) {
        unknown = named;
        unknownInContent = false;
      }
    }
  }
  if (charset == 0) {
    if (unknown.begin != nullptr && (!unknownInContent || gotPragma))
      noteUnread(unknown, unread);
    return true;
  }
  if (needPragma < 0 || (needPragma == 1 && !gotPragma)) return true;
  ccsid = charset;
  return true;
}

// The prescan of `length` ASCII bytes: the CCSID of the first META tag
// that declares one, or 0 (with the first label that named none in
// `unread`).
unsigned short prescan(unsigned char const* data, unsigned int length,
                       char* unread) {
  unsigned char const* p = data;
  unsigned char const* const end = data + length;
  for (; p < end; ++p) {
    if (*p != '<') continue;
    if (startsWith(p, end, "<!--")) {
      // The first "-->" after "<!", which may share the comment's "--".
      unsigned char const* q = p + 2;
      while (q + 3 <= end && std::memcmp(q, "-->", 3) != 0) ++q;
      if (q + 3 > end) return 0;
      p = q + 2;
    } else if (startsWith(p, end, "<meta") && p + 5 < end &&
               (isSpace(p[5]) || p[5] == '/')) {
      p += 6;
      unsigned short ccsid = 0;
      if (!readMeta(p, end, ccsid, unread)) return 0;
      if (ccsid != 0) return ccsid;
    } else if (p + 1 < end &&
               (isLetter(p[1]) ||
                (p[1] == '/' && p + 2 < end && isLetter(p[2])))) {
      // Another tag: its name, then its attributes.
      ++p;
      while (p < end && !isSpace(*p) && *p != '/' && *p != '>') ++p;
      Attribute a;
      AttributeResult r;
      while ((r = nextAttribute(p, end, a)) == ATTRIBUTE) {
      }
      if (r == AT_END) return 0;
    } else if (p + 1 < end && (p[1] == '!' || p[1] == '/' || p[1] == '?')) {
      unsigned char const* close =
          static_cast<unsigned char const*>(std::memchr(p, '>', end - p));
      if (close == nullptr) return 0;
      p = close;
    }
  }
  return 0;
}

// The ASCII byte of each invariant character of CCSID 500, 0 for the rest.
struct EbcdicToAscii {
  unsigned char byte[256] = {};
  EbcdicToAscii() {
    static char const kSpecial[][2] = {
        {'\x40', ' '}, {'\x4B', '.'}, {'\x4C', '<'}, {'\x4D', '('},
        {'\x4E', '+'}, {'\x50', '&'}, {'\x5C', '*'}, {'\x5D', ')'},
        {'\x5E', ';'}, {'\x60', '-'}, {'\x61', '/'}, {'\x6B', ','},
        {'\x6C', '%'}, {'\x6D', '_'}, {'\x6E', '>'}, {'\x6F', '?'},
        {'\x7A', ':'}, {'\x7B', '#'}, {'\x7C', '@'}, {'\x7D', '\''},
        {'\x7E', '='}, {'\x7F', '"'}, {'\x05', '\t'}, {'\x25', '\n'},
        {'\x15', '\n'}, {'\x0D', '\r'}, {'\x0C', '\f'}};
    for (auto const& s : kSpecial)
      byte[static_cast<unsigned char>(s[0])] = static_cast<unsigned char>(s[1]);
    static unsigned char const kLetterRows[3] = {0x81, 0x91, 0xA2};
    static char const kFirst[3] = {'a', 'j', 's'};
    static unsigned const kCount[3] = {9, 9, 8};
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned i = 0; i < kCount[r]; ++i) {
        byte[kLetterRows[r] + i] = static_cast<unsigned char>(kFirst[r] + i);
        byte[kLetterRows[r] + 0x40 + i] =
            static_cast<unsigned char>(kFirst[r] + i - 32);
      }
    }
    for (unsigned i = 0; i < 10; ++i)
      byte[0xF0 + i] = static_cast<unsigned char>('0' + i);
  }
};

EbcdicToAscii const& ebcdicTable() {
  static EbcdicToAscii const kTable;
  return kTable;
}

// True when the bytes hold "<meta" in either case: in ASCII, or with
// `ebcdic` in CCSID 500.
bool holdsMeta(unsigned char const* data, unsigned int length, bool ebcdic) {
  EbcdicToAscii const& table = ebcdicTable();
  for (unsigned i = 0; i + 5 <= length; ++i) {
    unsigned char word[5];
    for (unsigned k = 0; k < 5; ++k)
      word[k] = ebcdic ? table.byte[data[i + k]] : data[i + k];
    if (startsWith(word, word + 5, "<meta")) return true;
  }
  return false;
}

}  // namespace

ItlStHtmlCharsetLabel const* ItlClHtmlCharset::getLabels() { return gs_labels; }

unsigned short ItlClHtmlCharset::lookupLabel(char const* label,
                                             unsigned int length) {
  unsigned char const* p = reinterpret_cast<unsigned char const*>(label);
  unsigned char const* end = p + length;
  while (p < end && isSpace(*p)) ++p;
  while (end > p && isSpace(end[-1])) --end;
  char key[32];
  size_t n = static_cast<size_t>(end - p);
  if (n == 0 || n >= sizeof key) return 0;
  for (size_t i = 0; i < n; ++i) key[i] = static_cast<char>(lowered(p[i]));
  key[n] = 0;
  unsigned lo = 0, hi = kLabelCount;
  while (lo < hi) {
    unsigned mid = lo + (hi - lo) / 2;
    int c = std::strcmp(key, gs_labels[mid].label);
    if (c == 0) return gs_labels[mid].ccsid;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

void ItlClHtmlCharset::copyUnread(char const* label, unsigned int length,
                                  char* unread) {
  unsigned char const* begin = reinterpret_cast<unsigned char const*>(label);
  unsigned char const* end = begin + length;
  while (begin < end && isSpace(*begin)) ++begin;
  while (end > begin && isSpace(end[-1])) --end;
  size_t n = 0;
  for (unsigned char const* p = begin; p < end && n + 1 < kUnreadBytes; ++p)
    unread[n++] = *p >= 0x20 && *p < 0x7F ? static_cast<char>(*p) : '?';
  unread[n] = 0;
}

unsigned short ItlClHtmlCharset::declaredCCSID(unsigned char const* data,
                                               unsigned int length,
                                               char* unread) {
  if (unread != nullptr) unread[0] = 0;
  if (data == nullptr) return 0;
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    return 1208;
  if (length >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) ||
                      (data[0] == 0xFF && data[1] == 0xFE)))
    return 1200;
  unsigned int n = length < kScanBytes ? length : kScanBytes;
  unsigned short found = prescan(data, n, unread);
  if (found != 0 || holdsMeta(data, n, false) || !holdsMeta(data, n, true))
    return found;
  EbcdicToAscii const& table = ebcdicTable();
  unsigned char ascii[kScanBytes];
  for (unsigned i = 0; i < n; ++i) ascii[i] = table.byte[data[i]];
  if (unread != nullptr) unread[0] = 0;
  return prescan(ascii, n, unread);
}
