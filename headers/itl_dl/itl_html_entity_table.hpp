// itl_html_entity_table.hpp: the HTML parser's table of character entity
// references: 252 rows {code unit, "&name;" in UTF-16 zero-padded to 16
// units, may the name stand without its ";"}, in rising code-unit order of
// the reference. The 100 names browsers also read without ";" (amp, lt,
// gt, quot, nbsp and the Latin-1 letters and signs) carry the flag.
#ifndef ITL_HTML_ENTITY_TABLE_HPP
#define ITL_HTML_ENTITY_TABLE_HPP

struct ItlStHtmlEntityMapEntry {
  char16_t value;
  char16_t name[16];
  bool bare;  // browsers read "&name" without ";" too
};

class ItlClHtmlEntityTable {
 public:
  static constexpr unsigned kRowCount = 252;
  // The longest name of the table, in units.
  static constexpr unsigned kNameMax = 8;
  static ItlStHtmlEntityMapEntry const* getRows();
  // The row of the name of `length` units at `name` (without "&" and
  // ";", compared exactly), or null.
  static ItlStHtmlEntityMapEntry const* lookupName(unsigned short const* name,
                                                   unsigned int length);
};

#endif  // ITL_HTML_ENTITY_TABLE_HPP
