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
// The name must be one of the labels browsers accept (kLabelCount labels,
// matched without regard to case, blanks around them ignored), and the
// page is read as a browser reads it: UTF-8 1208; IBM866 866; ISO 8859-2
// 912, -3 913, -4 914, -5 915, -6 1089, -7 9005, -8 (and -8-I) 5012, -10
// 919, -13 921, -14 57344, -15 923, -16 57345; KOI8-R 878, KOI8-U 57349;
// macintosh 1275, x-mac-cyrillic 1283; windows-874 1162 (also TIS-620 and
// ISO 8859-11); windows-1250 to -1254 5346 to 5350, -1255 to -1257 9447
// to 9449, -1258 5354, under which browsers also read the Latin-1 names
// (iso-8859-1, latin1, us-ascii, ...: windows-1252, 5348) and the Latin-5
// names (iso-8859-9: windows-1254, 5350); GBK and GB2312 1386, gb18030
// 1392, Big5 (Big5-HKSCS) 1375, EUC-JP 954, ISO-2022-JP 5054, Shift_JIS
// 943, EUC-KR 1363; ISO-2022-KR 25546, HZ-GB-2312 57346, ISO-2022-CN 57347
// and -EXT 57348. A META tag naming UTF-16 means UTF-8, and x-user-defined
// windows-1252, as in a browser (a page whose tags read as ASCII is no
// UTF-16). A label that names none of these ("replacement", or a name no
// browser knows) declares nothing, and the prescan goes on to the next
// META tag; the first such label is handed back, so that the caller can
// say which declaration it did not follow.
//
// A page in EBCDIC, whose first bytes hold no ASCII "<meta" but an EBCDIC
// one, is prescanned through the invariant characters of CCSID 500.
//
// The labels serve the XML parser too: the encoding of an XML declaration
// is looked up here first (lookupLabel), so that a label means the same
// encoding in both formats.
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
  static constexpr unsigned kLabelCount = 227;
  // Room for a label that named no encoding, its terminating zero
  // included.
  static constexpr unsigned kUnreadBytes = 32;

  // The labels, sorted by their bytes; for tests.
  static ItlStHtmlCharsetLabel const* getLabels();
  // The CCSID of the `length` bytes at `label` (blanks around them
  // ignored, letters of either case), or 0 when they are no label.
  static unsigned short lookupLabel(char const* label, unsigned int length);
  // Writes the `length` bytes at `label` into `unread` (room for
  // kUnreadBytes) as a label that named no encoding is handed back:
  // trimmed of blanks, printable ASCII ('?' for other bytes), cut to fit.
  static void copyUnread(char const* label, unsigned int length,
                         char* unread);
  // The CCSID the `length` bytes at `data` declare (see the file comment),
  // or 0 when they declare none. `unread`, when not null, has room for
  // kUnreadBytes and receives the first declared label that named no
  // encoding (trimmed, printable ASCII, '?' for other bytes, cut to fit),
  // or "" when there was none.
  static unsigned short declaredCCSID(unsigned char const* data,
                                      unsigned int length,
                                      char* unread = nullptr);
};

#endif  // ITL_HTML_CHARSET_HPP
