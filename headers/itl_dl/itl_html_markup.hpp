// itl_html_markup.hpp: where the markup of an HTML document ends, read in
// place in the document's UTF-16 text as a browser reads it. The HTML
// parser asks it at every "<" and after the start tag of an element whose
// content is read apart from the markup around it (script, style,
// textarea, title, xmp, plaintext, iframe, noembed, noframes, noscript).
//
// Tags: a "<" starts one only before a letter, "/", "!" or "?". A start or
// end tag ends at the first ">" outside a quoted attribute value; when a
// quote never closes, at the first ">" after the "<"; with neither, the
// "<" starts no tag. A comment ("<!--") ends at "-->" or "--!>" ("<!-->"
// and "<!--->" at once), or, with no such end, at the first ">"; other
// "<!" and "<?" at the first ">".
//
// Bounded text, the content of an element read as markup of its own
// (iframe, noembed, noframes, noscript), ends at the element's end tag,
// which no browser shows: a tag or comment that does not end before it by
// its own rule (a tag with no ">" outside quoted values, a comment with
// no "-->" or "--!>", "<!" and "<?" with no ">") runs to the end of the
// text, as a browser reads it with or without scripting: none of it is
// text, and the fallbacks of the first ">" and of a "<" that starts no
// tag apply only where the text is the document, which may be cut off.
//
// Cost: linear in the text whatever its bytes. Every search for a unit
// that found none is remembered; the first start tag that ends at no ">"
// outside its quoted values (a document cut off inside a tag, text full
// of "<" signs) has every later "<" judged in one backward pass, two bits
// a unit from that "<" to the end, allocated through the memory manager
// (its out-of-memory exception passes); other documents allocate nothing.
#ifndef ITL_HTML_MARKUP_HPP
#define ITL_HTML_MARKUP_HPP

// An element whose content runs up to its own end tag, as a browser with
// scripting on reads it: a "<" in it starts no tag of the page. script
// (with the escapes of "<!--", in which "<script>" holds off the end tag
// until its own "</script>"), style and xmp hold text; textarea and title
// text whose references are read; plaintext text up to the end of the
// document. iframe, noembed, noframes and noscript hold what a browser
// without frames or scripts would show: their content is read as markup of
// its own, within those bounds.
struct ItlStHtmlTextElement {
  char const* name;     // lower case
  unsigned int length;  // of the name
  bool script;          // the script escapes apply
  bool references;      // character references are read in the content
  bool toTheEnd;        // no end tag ends it (plaintext)
  bool markup;          // the content is markup of its own
};

class ItlClHtmlMarkup {
 public:
  ItlClHtmlMarkup();
  ~ItlClHtmlMarkup();
  ItlClHtmlMarkup(ItlClHtmlMarkup const&) = delete;
  ItlClHtmlMarkup& operator=(ItlClHtmlMarkup const&) = delete;

  // Starts a document whose text is [text, end), `bounded` when it is the
  // content of an element read as markup of its own; forgets the last
  // one's searches and judgements.
  void startText(unsigned short const* text, unsigned short const* end,
                 bool bounded = false);
  // Frees what the last document needed.
  void endText();

  // The ">" that ends the tag whose "<" is at `at`, or null when `at`
  // starts no tag; in bounded text, the end of the text when the tag or
  // comment runs to it. REQUIRES: `at` lies in the text and *at is "<";
  // calls for one document come at rising positions.
  unsigned short const* tagEnd(unsigned short const* at);

  // The element whose start tag named the `length` lower-case units at
  // `name` (up to a "/" among them: "<script/>") has its content read
  // apart, or null. Asked for every start tag: most names leave at once.
  static ItlStHtmlTextElement const* textElement(unsigned short const* name,
                                                 unsigned int length) {
    if (length < 3) return nullptr;
    // The first two letters of the ten names: if, no, pl, sc, st, te, ti,
    // xm.
    unsigned short const second = name[1];
    switch (name[0]) {
      case 'i': if (second != 'f') return nullptr; break;
      case 'n': if (second != 'o') return nullptr; break;
      case 'p': if (second != 'l') return nullptr; break;
      case 's': if (second != 'c' && second != 't') return nullptr; break;
      case 't': if (second != 'e' && second != 'i') return nullptr; break;
      case 'x': if (second != 'm') return nullptr; break;
      default: return nullptr;
    }
    return findTextElement(name, length);
  }
  // The "<" of the end tag that ends the content of `element` starting at
  // `from`, or the end of the text when none does (or `element` is
  // plaintext).
  unsigned short const* textEnd(unsigned short const* from,
                                ItlStHtmlTextElement const& element) const;

 private:
  // What a start or end tag scanned from a unit on comes to.
  enum Verdict : unsigned char { ENDS = 0, OPEN = 1, QUOTE_OPEN = 2 };

  static ItlStHtmlTextElement const* findTextElement(
      unsigned short const* name, unsigned int length);
  unsigned short const* findUnit(unsigned short const* from,
                                 unsigned short unit,
                                 unsigned short const*& noneFrom) const;
  unsigned short const* commentEnd(unsigned short const* at);
  // Scans the attributes of a tag from `from` on; `close` receives the
  // ending ">" when the verdict is ENDS.
  Verdict scanTag(unsigned short const* from,
                  unsigned short const*& close) const;
  // Judges every "<" from `from` to the end (the backward pass).
  void judgeFrom(unsigned short const* from);
  Verdict judgedAt(unsigned short const* at) const;
  // True when an end tag of `element` starts at the "<" at `at`.
  bool endTagAt(unsigned short const* at,
                ItlStHtmlTextElement const& element) const;
  unsigned short const* scriptEnd(unsigned short const* from) const;

  unsigned short const* iv_pusText;
  unsigned short const* iv_pusEnd;
  bool iv_bBounded;  // no fallback end: what does not end runs to the end
  // Searches that found nothing from here on (null: none failed yet).
  unsigned short const* iv_pusNoGreater;     // ">"
  unsigned short const* iv_pusNoCommentEnd;  // "-->" or "--!>"
  // The verdicts of the tags from iv_pusJudgedFrom on, 2 bits a unit
  // (null: not judged).
  unsigned short const* iv_pusJudgedFrom;
  unsigned char* iv_pucVerdicts;
};

#endif  // ITL_HTML_MARKUP_HPP
