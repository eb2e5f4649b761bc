// itl_html_tag_table.hpp: the HTML parser's table of the 107 tag names it
// knows, with the action each takes and its boundary flag.
//
// Rows are sorted by UTF-16 code unit and searched by binary search with an
// exact comparison; names are lower case, 10 units at most, zero-padded
// (a name of 10 units has no terminator inside the field). Actions: 0
// remove, 1 field, 2 whitespace, 3 paragraph end, 4 delete; the boundary
// flag (a start tag first ends the open field and attribute) is 1 exactly
// for actions 1 and 3. Constant; no state.
//
// Which tags part words is a property beside the rows (partsWords): a
// word never runs on through a tag of block, line, list or table
// structure, as a browser shows a break there. Every row whose action is
// not remove parts words (fields, whitespace and deletions by their
// delimiter, paragraph ends as well as the paragraph); of the removed rows
// and the unknown names only those of a constant list of structure names
// do (br, li, td, div, body, ... and the block elements HTML5 added, such
// as section and nav), and the elements whose content the parser reads
// apart (script, style, textarea, iframe, noembed, noscript; with title,
// xmp, plaintext and noframes, which part already), so that their content
// never joins the words beside them. Inline markup (b, em, span, font, any
// other name)
// joins what stands on either side, as a browser shows <b>bold</b>er as
// one word.
#ifndef ITL_HTML_TAG_TABLE_HPP
#define ITL_HTML_TAG_TABLE_HPP

#include <cstdint>

struct ItlStHtmlTagMapEntry {
  unsigned short name[10];  // UTF-16, lower case, zero-padded
  uint32_t action;          // 0 remove, 1 field, 2 whitespace, 3 para, 4 del
  uint32_t boundary;        // 1: the tag ends the open field and attribute
};

class ItlClHtmlTagTable {
 public:
  static constexpr unsigned kRowCount = 107;
  enum : uint32_t {
    ACTION_REMOVE = 0,
    ACTION_FIELD = 1,
    ACTION_WHITESPACE = 2,
    ACTION_PARAGRAPH = 3,
    ACTION_DELETE = 4
  };

  // The row of the `length` code units at `name` (exact comparison), or
  // null. `name` need not be NUL-terminated.
  static ItlStHtmlTagMapEntry const* lookup(unsigned short const* name,
                                            unsigned int length);
  // True when the NUL-terminated lower-case `name` has a row whose action
  // is 1 (field). Null and "" give false.
  static bool isHTMLFieldTag(unsigned short const* name);
  // True when a tag of the `length` code units at `name` (lower case, as
  // the parser takes it from the tag) parts the words on either side. One
  // "/" at the end of the name is not part of it, so that <br/> parts as
  // <br> does.
  static bool partsWords(unsigned short const* name, unsigned int length);
  // The same for a caller that has looked the name up already: `row` is
  // lookup(name, length).
  static bool partsWords(unsigned short const* name, unsigned int length,
                         ItlStHtmlTagMapEntry const* row);
  // The rows, for tests.
  static ItlStHtmlTagMapEntry const* getRows();
  // The names that part words beyond the rows whose action is not remove: kPartingCount rows of the table's layout and order, of
  // which only the name counts; for tests.
  static constexpr unsigned kPartingCount = 60;
  static ItlStHtmlTagMapEntry const* getPartingNames();
};

#endif  // ITL_HTML_TAG_TABLE_HPP
