// itl_htmlparser.hpp: the parser of HTML documents (format HTML).
//
// Not a conforming HTML parser: it acts on a fixed table of 107 tag names
// (fields, paragraph ends, whitespace, deletions, removed tags; any other
// tag vanishes), resolves the browsers' named character references (the
// 2,231 of HTML5, itl_html_entity_table.hpp) and numeric references, and
// maps tags and META statements to fields and attributes through an
// optional HTML model. The content between tags is always text. Only
// modus 3 (index) produces anything.
//
// Findings in the document are warnings in the caller's error info (631 a
// META statement without content, 632 an unknown or bad reference, 216 an
// over-long META name); only the warning limit (38) ends a document.
//
// With the trace on, startDocument and the tag and entity actions write
// entry and exit records, and the actions a data record per decision (tag
// looked up, unknown, removed, field started, entity resolved or kept as
// written), all at detail HIGH.
//
// Words part at tags of block, line, list and table structure (see
// itl_html_tag_table.hpp) and at META statements: such a tag between a
// unit that is not a blank and another one puts one delimiter between
// them, written just before the second, so that the index sees the two
// words apart; next to a blank it adds nothing, and it never moves a field
// or a paragraph end. Inline tags add nothing: the text on their two sides
// stays one word.
//
// Beyond a plain reading of the rules (the reading of a browser):
// - A "<" starts a tag only when a letter, "/", "!" or "?" follows it;
//   otherwise it is text ("a < b", "x<5"). A tag ends at the first ">"
//   outside a quoted attribute value, whatever its length or content; a
//   comment ("<!--") at the first "-->" or "--!>" after it; "<!" and "<?"
//   at the first ">". A tag whose quote never closes ends at the first ">"
//   after its "<"; a "<" with no ">" after it is text. A META statement is
//   such a tag too. Nothing of a tag reaches the text. Reading the markup
//   costs time linear in the document (itl_html_markup.hpp).
// - The content of script, style and xmp is text up to "</script",
//   "</style" or "</xmp" (script with its "<!--" escapes), of textarea and
//   title up to "</textarea" or "</title" with its references read, of
//   plaintext up to the end of the document: a "<" in it starts no tag.
//   iframe, noembed, noframes and noscript end at their own end tag as
//   well, and what stands between is read as markup of its own (the
//   fallback a browser without frames or scripts shows: its text, tags
//   dropped), in which these four names are tags like any other. Each of
//   these elements parts the words at its two edges.
// - References are read as browsers read them. A named one is the
//   longest name of the browsers' table at the "&": "&name;", or "&name"
//   alone for the names browsers read without ";" (amp, lt, gt, quot,
//   nbsp, the Latin-1 ones: "caf&eacute au", "&copy2024"; "&notit;" is
//   the not sign and "it;", "&parallel;" the parallel sign); in a META
//   value, read as an attribute value, such a name before "=" or a letter
//   or digit stays text. A
//   numeric one is "&#" and decimal digits, or "&#x" ("&#X") and
//   hexadecimal ones, up to the first unit that is none, with the ";"
//   after them if there is one. A "&" that starts no reference is text
//   ("R&D", "Tom & Jerry", "&&amp;"), and the next "&" is read as its own.
// - Numeric references are code points: 1 to 127 and 160 on as they stand
//   (a surrogate pair above U+FFFF); 128 to 159 as the Windows-1252
//   characters of those bytes (where that code page has none, the control
//   stays); 0, D800..DFFF and above U+10FFFF give U+FFFD. "&#" or "&#x"
//   without digits is warning 632 and stays as written; so does a name
//   the table lacks that ";" ends ("&bogus;"), up to 17 units.
// - Both values of a META statement are read as attribute values; with a
//   model, its name is looked up as written.
// - Warning 632 names the reference ("Entity: &name;"; for "&#" without
//   digits, through the unit that is none) and where it starts ("Context:
//   (line,column)", the line counted from 1 and the column from 0 in
//   characters of the document's text, as the XML parser's warnings count
//   them); so does 216 for its META name.
// - A META statement whose first attribute is charset gives nothing and
//   no warning (the header scan reads it).
// - A surrogate at the end of the text or without its partner stands
//   alone.
#ifndef ITL_HTMLPARSER_HPP
#define ITL_HTMLPARSER_HPP

#include <cstdint>

#include "itl_html_markup.hpp"
#include "itl_parser.hpp"

class ItlClHtmlModel;
struct ItlStHtmlEntityMapEntry;

class ItlClParserHTML : public ItlClParserABase {
 public:
  static constexpr unsigned kEntityMax = 17;  // units, "&" to ";"

  ItlClParserHTML(ItlClErrorInfo& errorInfo, ItlClDocumentModels const& models);
  ~ItlClParserHTML() override;

  // The model of `modelName` (null: the default HTML model, maybe none);
  // an unknown name throws 202.
  void startDocument(ItlEnParserModus modus, ItlClTlDocument* document,
                     ItlClTextCollector* collector,
                     ItlClDocumentOffsetMapper* mapper,
                     char const* modelName) override;
  void processDocument(ItlClDocumentInputScanner& scanner) override;
  void endDocument() override;
  ItlEnDocumentFormat getDocumentFormat() const override {
    return ItlEnDocumentFormat_Html;
  }
  // A byte-order mark, else the charset a META statement declares within
  // the first 1024 bytes (itl_html_charset.hpp); else the framework's
  // guess.
  void scanHeaderInformationCCSID(char const* data, unsigned int length,
                                  unsigned short& ccsid) override;

  // True when the NUL-terminated lower-case `name` is a field tag.
  static bool isHTMLFieldTag(unsigned short const* name);

 private:
  // Reads the markup [from, to), whose tags `markup` ends; `inner` within
  // the content of iframe, noembed, noframes or noscript.
  void readMarkup(unsigned short const* from, unsigned short const* to,
                  ItlClHtmlMarkup& markup, bool inner);
  // Passes on [from, to) with its references read (as in an attribute
  // value when `inAttribute`).
  void readText(unsigned short const* from, unsigned short const* to,
                bool inAttribute);
  // The reference starting at the "&" at `at`, read no further than
  // `end`; returns where the text goes on.
  unsigned short const* readReference(unsigned short const* at,
                                      unsigned short const* end,
                                      bool inAttribute);
  unsigned short const* readNumericReference(unsigned short const* at,
                                             unsigned short const* end);
  // Passes on the named reference of `length` units at `at`, which `row`
  // reads.
  void emitName(unsigned short const* at, unsigned int length,
                ItlStHtmlEntityMapEntry const& row);
  // Acts on the tag (from "<" to ">"); returns the element whose content
  // is text when it is the start tag of one, else null.
  ItlStHtmlTextElement const* actionOnTag(unsigned short const* tag,
                                          unsigned int length);
  void actionOnMeta(unsigned short const* text, unsigned int length);
  void storeMetaText(unsigned short const* name, unsigned int nameLength,
                     unsigned short const* content,
                     unsigned int contentLength);
  // Passes on the reference of `length` units at `reference`: the `count`
  // units at `units`, or, when `count` is 0, the reference as written
  // with warning 632 naming its first `named` units.
  void actionOnEntity(unsigned short const* reference, unsigned int length,
                      unsigned short const* units, unsigned int count,
                      unsigned int named);
  // Passes text on, first putting a delimiter before it when a parting tag
  // stands between it and a word unit (see the file comment).
  void addText(unsigned short const* text, unsigned int units);
  void addDelimiter();
  // Settles a parting tag seen since the last text, when `next` is the
  // unit that follows it.
  void partBefore(unsigned short next);
  void closeFieldAndAttribute();
  // Records warning `reason` with the context "Entity: <text>" and, when
  // `at` lies in the document's text, "Context: (line,column)" of `at`.
  void warn(char const* origin, int reason, unsigned short const* text,
            unsigned int units, unsigned short const* at);
  // Line (from 1) and column (from 0, characters) of `at`, counted on
  // from the last position asked for.
  void positionOf(unsigned short const* at, uint32_t& line,
                  uint32_t& column);

  bool iv_bFieldOpen;
  bool iv_bAttributeOpen;
  bool iv_bPartPending;  // a parting tag since the last text or delimiter
  bool iv_bInWord;       // the last unit indexed is no blank
  ItlClHtmlModel const* iv_pclModel;
  // The document's text while processDocument runs.
  unsigned short const* iv_pusText;
  unsigned short const* iv_pusEnd;
  // Where the document's tags and text elements end.
  ItlClHtmlMarkup iv_clMarkup;
  // Where positionOf last counted to, and the line and column there.
  unsigned short const* iv_pusCounted;
  uint32_t iv_uiLine;
  uint32_t iv_uiColumn;
};

#endif  // ITL_HTMLPARSER_HPP
