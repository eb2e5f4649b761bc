// itl_html_charset.hpp: the character set an HTML document declares in its
// first bytes, read as a browser reads it; the HTML parser's header scan.
//
// A byte-order mark decides: EF BB BF is UTF-8 (1208), FE FF and FF FE
// UTF-16 (1200). Else the first 1024 bytes are prescanned as a browser
// does before it parses a page: comments, other tags with their attributes
// (quoted values may hold ">") and "<!", "</", "<?" constructs are stepped
// over, and the first META tag that declares an encoding decides, by its
// charset attribute, or by an http-equiv attribute "content-type" with a
// "charset=" in its content attribute. Attribute names and the http-equiv
// value are matched without regard to case; only a tag wholly within the
// 1024 bytes counts.
//
// The name must be one of the labels browsers accept for an encoding that
// this library has a CCSID for (kLabelCount labels, matched without regard
// to case, blanks around them ignored): UTF-8; IBM866; ISO 8859-2, -5, -6,
// -7, -8 (and -8-I), -13, -15; KOI8-R; windows-874 (TIS-620,
// ISO 8859-11); windows-1250 to -1258, under which browsers also read the
// Latin-1 names (iso-8859-1, latin1, us-ascii, ...: windows-1252, 5348)
// and the Latin-5 names (iso-8859-9: windows-1254, 5350); GBK and GB2312
// (1386), gb18030 (1392), Big5 (950), EUC-JP (954), Shift_JIS (943),
// EUC-KR (windows-949, 1363). A META tag naming UTF-16 means UTF-8, as in a
// browser (a page whose tags read as ASCII is no UTF-16). Other names
// (ISO 8859-3, -4, -10, -14, -16, KOI8-U, Macintosh, ISO-2022-JP) declare
// nothing here.
//
// A page in EBCDIC, whose first bytes hold no ASCII "<meta" but an EBCDIC
// one, is prescanned through the invariant characters of CCSID 500.
// Constant tables; no state.
#ifndef ITL_HTML_CHARSET_HPP
#define ITL_HTML_CHARSET_HPP

struct ItlStHtmlCharsetLabel {
  char const* label;  // lower case ASCII
  unsigned short ccsid;
};

class ItlClHtmlCharset {
 public:
  static constexpr unsigned kScanBytes = 1024;
  static constexpr unsigned kLabelCount = 183;

  // The labels, sorted by their bytes; for tests.
  static ItlStHtmlCharsetLabel const* getLabels();
  // The CCSID of the `length` bytes at `label` (blanks around them
  // ignored, letters of either case), or 0 when they are no label.
  static unsigned short lookupLabel(char const* label, unsigned int length);
  // The CCSID the `length` bytes at `data` declare (see the file comment),
  // or 0 when they declare none.
  static unsigned short declaredCCSID(unsigned char const* data,
                                      unsigned int length);
};

#endif  // ITL_HTML_CHARSET_HPP
