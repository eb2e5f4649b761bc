// itl_html_entity_table.hpp: the HTML parser's table of named character
// references, the browsers' table: 2,125 names, each read with its ";",
// and the 106 that browsers also read without it (amp, lt, gt, quot,
// nbsp, the Latin-1 letters and signs, AMP, COPY, GT, LT, QUOT, REG)
// flagged. A name stands for one or two UTF-16 units (a character beyond
// the Basic Multilingual Plane, or a character and a combining mark).
//
// The names are ASCII letters and digits, 2 to 31 of them, kept one after
// the other in one string; the rows, in rising order of their names'
// units, hold each name's offset and length. A lookup is a binary search
// (12 comparisons at most). Generated data (itl_html_entity_table.cpp,
// tools/gen_html_entities); constant, no state.
#ifndef ITL_HTML_ENTITY_TABLE_HPP
#define ITL_HTML_ENTITY_TABLE_HPP

#include <cstdint>

struct ItlStHtmlEntityMapEntry {
  uint16_t nameOffset;  // of the name in getNames()
  uint8_t nameLength;
  bool bare;            // browsers read "&name" without ";" too
  char16_t units[2];    // what the name stands for; units[1] 0 when one
};

class ItlClHtmlEntityTable {
 public:
  static constexpr unsigned kRowCount = 2125;
  // The longest name, and the longest that may stand without ";".
  static constexpr unsigned kNameMax = 31;
  static constexpr unsigned kBareMax = 6;
  static ItlStHtmlEntityMapEntry const* getRows();
  // The names, one after the other (not NUL-separated).
  static char const* getNames();
  // The row of the name of `length` units at `name` (without "&" and
  // ";", compared exactly), or null.
  static ItlStHtmlEntityMapEntry const* lookupName(unsigned short const* name,
                                                   unsigned int length);
  // The number of units `row` stands for (1 or 2).
  static unsigned int unitCount(ItlStHtmlEntityMapEntry const& row) {
    return row.units[1] != 0 ? 2 : 1;
  }
};

#endif  // ITL_HTML_ENTITY_TABLE_HPP
