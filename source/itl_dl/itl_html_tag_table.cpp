// itl_html_tag_table.cpp: the 107 tag names of the HTML parser and the
// names that part words.
#include "itl_html_tag_table.hpp"

#include <unicode/ustring.h>

namespace {

// Sorted by UTF-16 code unit; see the header for the columns.
ItlStHtmlTagMapEntry const gs_tagMapperUTF16[ItlClHtmlTagTable::kRowCount] = {
    {{'!','-','-'}, 0, 0},
    {{'a'}, 1, 1},
    {{'a','b','b','r','e','v'}, 0, 0},
    {{'a','c','r','o','n','y','m'}, 0, 0},
    {{'a','d','d','r','e','s','s'}, 1, 1},
    {{'a','p','p','l','e','t'}, 0, 0},
    {{'a','r','e','a'}, 3, 1},
    {{'a','u'}, 1, 1},
    {{'a','u','t','h','o','r'}, 1, 1},
    {{'b'}, 0, 0},
    {{'b','a','n','n','e','r'}, 0, 0},
    {{'b','a','s','e'}, 0, 0},
    {{'b','a','s','e','f','o','n','t'}, 0, 0},
    {{'b','g','s','o','u','n','d'}, 0, 0},
    {{'b','i','g'}, 0, 0},
    {{'b','l','i','n','k'}, 0, 0},
    {{'b','l','o','c','k','q','u','o','t','e'}, 0, 0},
    {{'b','o','d','y'}, 0, 0},
    {{'b','q'}, 0, 0},
    {{'b','r'}, 0, 0},
    {{'c','a','p','t','i','o','n'}, 0, 0},
    {{'c','e','n','t','e','r'}, 0, 0},
    {{'c','i','t','e'}, 3, 1},
    {{'c','o','d','e'}, 3, 1},
    {{'c','o','l'}, 0, 0},
    {{'c','o','l','g','r','o','u','p'}, 0, 0},
    {{'c','r','e','d','i','t'}, 3, 1},
    {{'d','d'}, 0, 0},
    {{'d','e','l'}, 4, 0},
    {{'d','f','n'}, 3, 1},
    {{'d','i','r'}, 3, 1},
    {{'d','i','v'}, 0, 0},
    {{'d','l'}, 3, 1},
    {{'d','t'}, 0, 0},
    {{'e','m'}, 0, 0},
    {{'e','m','b','e','d'}, 0, 0},
    {{'f','i','g'}, 0, 0},
    {{'f','n'}, 3, 1},
    {{'f','o','n','t'}, 0, 0},
    {{'f','o','r','m'}, 0, 0},
    {{'f','r','a','m','e'}, 3, 1},
    {{'f','r','a','m','e','s','e','t'}, 0, 0},
    {{'h','1'}, 1, 1},
    {{'h','2'}, 1, 1},
    {{'h','3'}, 1, 1},
    {{'h','4'}, 1, 1},
    {{'h','5'}, 1, 1},
    {{'h','6'}, 1, 1},
    {{'h','e','a','d'}, 0, 0},
    {{'h','r'}, 0, 0},
    {{'h','t','m','l'}, 0, 0},
    {{'i'}, 0, 0},
    {{'i','f','r','a','m','e'}, 0, 0},
    {{'i','m','g'}, 0, 0},
    {{'i','n','p','u','t'}, 0, 0},
    {{'i','n','s'}, 0, 0},
    {{'i','s','i','n','d','e','x'}, 0, 0},
    {{'k','b','d'}, 0, 0},
    {{'l','a','n','g'}, 0, 0},
    {{'l','h'}, 0, 0},
    {{'l','i'}, 0, 0},
    {{'l','i','n','k'}, 0, 0},
    {{'l','i','s','t','i','n','g'}, 0, 0},
    {{'m','a','p'}, 0, 0},
    {{'m','a','r','q','u','e','e'}, 0, 0},
    {{'m','a','t','h'}, 0, 0},
    {{'m','e','n','u','e'}, 0, 0},
    {{'m','u','l','t','i','c','o','l'}, 0, 0},
    {{'n','o','b','r'}, 0, 0},
    {{'n','o','f','r','a','m','e','s'}, 0, 0},
    {{'n','o','t','e'}, 3, 1},
    {{'o','l'}, 3, 1},
    {{'o','v','e','r','l','a','y'}, 0, 0},
    {{'p'}, 3, 1},
    {{'p','a','r','a','m'}, 0, 0},
    {{'p','e','r','s','o','n'}, 0, 0},
    {{'p','l','a','i','n','t','e','x','t'}, 0, 0},
    {{'p','r','e'}, 0, 0},
    {{'q'}, 3, 1},
    {{'r','a','n','g','e'}, 0, 0},
    {{'s','a','m','p'}, 3, 1},
    {{'s','c','r','i','p','t'}, 0, 0},
    {{'s','e','l','e','c','t'}, 0, 0},
    {{'s','m','a','l','l'}, 0, 0},
    {{'s','p','a','c','e','r'}, 2, 0},
    {{'s','p','o','t'}, 0, 0},
    {{'s','t','r','i','k','e'}, 0, 0},
    {{'s','t','r','o','n','g'}, 0, 0},
    {{'s','u','b'}, 0, 0},
    {{'s','u','p'}, 0, 0},
    {{'t','a','b'}, 0, 0},
    {{'t','a','b','l','e'}, 3, 1},
    {{'t','b','o','d','y'}, 0, 0},
    {{'t','d'}, 0, 0},
    {{'t','e','x','t','a','r','e','a'}, 0, 0},
    {{'t','e','x','t','f','l','o','w'}, 0, 0},
    {{'t','f','o','o','t'}, 0, 0},
    {{'t','h'}, 0, 0},
    {{'t','h','e','a','d'}, 0, 0},
    {{'t','i','t','l','e'}, 1, 1},
    {{'t','r'}, 0, 0},
    {{'t','t'}, 0, 0},
    {{'u'}, 0, 0},
    {{'u','l'}, 0, 0},
    {{'v','a','r'}, 0, 0},
    {{'w','b','r'}, 0, 0},
    {{'x','m','p'}, 3, 1},
};

// The names that part words although their row removes the tag or they
// have no row: those of block, line, list and table structure (the removed
// rows of that kind and the block elements of later HTML, such as article
// and summary), and the elements whose content is read apart (script,
// style, textarea, iframe, noembed, noscript; the parser reads that
// content). Rows of the tag table's layout, sorted the same way; only the
// names are read.
ItlStHtmlTagMapEntry const gs_partingNames[ItlClHtmlTagTable::kPartingCount] = {
    {{'a','r','t','i','c','l','e'}, 0, 0},
    {{'a','s','i','d','e'}, 0, 0},
    {{'b','a','n','n','e','r'}, 0, 0},
    {{'b','l','o','c','k','q','u','o','t','e'}, 0, 0},
    {{'b','o','d','y'}, 0, 0},
    {{'b','q'}, 0, 0},
    {{'b','r'}, 0, 0},
    {{'c','a','p','t','i','o','n'}, 0, 0},
    {{'c','e','n','t','e','r'}, 0, 0},
    {{'c','o','l'}, 0, 0},
    {{'c','o','l','g','r','o','u','p'}, 0, 0},
    {{'d','d'}, 0, 0},
    {{'d','e','t','a','i','l','s'}, 0, 0},
    {{'d','i','a','l','o','g'}, 0, 0},
    {{'d','i','v'}, 0, 0},
    {{'d','t'}, 0, 0},
    {{'f','i','e','l','d','s','e','t'}, 0, 0},
    {{'f','i','g'}, 0, 0},
    {{'f','i','g','c','a','p','t','i','o','n'}, 0, 0},
    {{'f','i','g','u','r','e'}, 0, 0},
    {{'f','o','o','t','e','r'}, 0, 0},
    {{'f','o','r','m'}, 0, 0},
    {{'f','r','a','m','e','s','e','t'}, 0, 0},
    {{'h','e','a','d'}, 0, 0},
    {{'h','e','a','d','e','r'}, 0, 0},
    {{'h','g','r','o','u','p'}, 0, 0},
    {{'h','r'}, 0, 0},
    {{'h','t','m','l'}, 0, 0},
    {{'i','f','r','a','m','e'}, 0, 0},
    {{'i','s','i','n','d','e','x'}, 0, 0},
    {{'l','e','g','e','n','d'}, 0, 0},
    {{'l','h'}, 0, 0},
    {{'l','i'}, 0, 0},
    {{'l','i','s','t','i','n','g'}, 0, 0},
    {{'m','a','i','n'}, 0, 0},
    {{'m','e','n','u'}, 0, 0},
    {{'m','e','n','u','e'}, 0, 0},
    {{'m','u','l','t','i','c','o','l'}, 0, 0},
    {{'n','a','v'}, 0, 0},
    {{'n','o','e','m','b','e','d'}, 0, 0},
    {{'n','o','f','r','a','m','e','s'}, 0, 0},
    {{'n','o','s','c','r','i','p','t'}, 0, 0},
    {{'o','p','t','g','r','o','u','p'}, 0, 0},
    {{'o','p','t','i','o','n'}, 0, 0},
    {{'p','l','a','i','n','t','e','x','t'}, 0, 0},
    {{'p','r','e'}, 0, 0},
    {{'s','c','r','i','p','t'}, 0, 0},
    {{'s','e','a','r','c','h'}, 0, 0},
    {{'s','e','c','t','i','o','n'}, 0, 0},
    {{'s','t','y','l','e'}, 0, 0},
    {{'s','u','m','m','a','r','y'}, 0, 0},
    {{'t','a','b'}, 0, 0},
    {{'t','b','o','d','y'}, 0, 0},
    {{'t','d'}, 0, 0},
    {{'t','e','x','t','a','r','e','a'}, 0, 0},
    {{'t','f','o','o','t'}, 0, 0},
    {{'t','h'}, 0, 0},
    {{'t','h','e','a','d'}, 0, 0},
    {{'t','r'}, 0, 0},
    {{'u','l'}, 0, 0},
};

// Code-unit order of the key against a row's name, in one pass: the
// name's zero padding ends it, a name of 10 units ends with the field.
int ItlTagMapCompare(unsigned short const* key, unsigned keyLength,
                     ItlStHtmlTagMapEntry const& row) {
  // Walks at most the 10 name units. For example, the key "b" against the row "br" meets a key 0
  // against 'r' at unit 1 and returns -1. The key "br" against the row "b" returns 1. The key "b"
  // against "b" reaches the row's 0 at unit 1 with the key also used up, so it returns 0.
  for (unsigned i = 0; i < 10; ++i) {
    // Past its length the key reads as 0, so a key sorts before any longer name that shares its
    // prefix, matching the tables' sort order.
    unsigned a = i < keyLength ? key[i] : 0;
    unsigned b = row.name[i];
    if (a != b) return a < b ? -1 : 1;
    // The key {'a',0} of length 2 against the row "a" matches the padding at unit 1, but the key
    // still has that unit, so the result is 1, not a match.
    if (b == 0) return i < keyLength ? 1 : 0;  // a key unit 0 is no end
  }
  // Only a name that fills all 10 units, such as "blockquote", gets here; the key "blockquotes"
  // then sorts after it.
  return keyLength > 10 ? 1 : 0;
}

// Binary search of `count` sorted rows for the key; null when absent.
ItlStHtmlTagMapEntry const* findRow(ItlStHtmlTagMapEntry const* rows,
                                    unsigned count, unsigned short const* key,
                                    unsigned keyLength) {
  // The search keeps a half-open range; a count of 0 skips the loop and returns null. The rows
  // must be sorted in ItlTagMapCompare's order, as both tables here are.
  unsigned lo = 0, hi = count;
  while (lo < hi) {
    // Written as lo plus half the width so that lo + hi cannot overflow.
    unsigned mid = lo + (hi - lo) / 2;
    int c = ItlTagMapCompare(key, keyLength, rows[mid]);
    if (c == 0) return &rows[mid];
    // A negative result puts the key before the middle row, so the upper half is dropped;
    // otherwise the lower half and the middle row go.
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

ItlStHtmlTagMapEntry const* ItlClHtmlTagTable::lookup(unsigned short const* name,
                                                     unsigned int length) {
  // A null name is let through only with length 0. The comparison reads no key unit then, and
  // every row's name starts with a nonzero unit, so it finds nothing.
  if (name == nullptr && length != 0) return nullptr;
  // Matching is exact per code unit and the rows are lowercase, so "BR" finds no row; actionOnTag
  // lowercases the name before it calls this.
  return findRow(gs_tagMapperUTF16, kRowCount, name, length);
}

// Unlike lookup, takes a zero-terminated name and measures it itself.
bool ItlClHtmlTagTable::isHTMLFieldTag(unsigned short const* name) {
  if (name == nullptr) return false;
  // u_strlen counts UTF-16 units up to the terminating 0.
  unsigned length = static_cast<unsigned>(
      u_strlen(reinterpret_cast<UChar const*>(name)));
  ItlStHtmlTagMapEntry const* row = lookup(name, length);
  // An unknown name and any row with another action both give false.
  return row != nullptr && row->action == ACTION_FIELD;
}

// This overload looks the row up itself and leaves the decision to the three-argument form.
bool ItlClHtmlTagTable::partsWords(unsigned short const* name,
                                   unsigned int length) {
  if (name == nullptr) return false;
  return partsWords(name, length, lookup(name, length));
}

// The caller passes the row it already found so the name is not looked up twice; the row may be
// null.
bool ItlClHtmlTagTable::partsWords(unsigned short const* name,
                                   unsigned int length,
                                   ItlStHtmlTagMapEntry const* row) {
  if (name == nullptr) return false;
  // Retries without a trailing '/' only when the name has no row. The length check keeps a lone
  // "/" from becoming empty. For example, "br/" (length 3) has no row; trimmed to "br" (length 2)
  // it finds one.
  if (row == nullptr && length > 1 && name[length - 1] == '/') {
    --length;  // <br/> as <br>
    row = lookup(name, length);
  }
  // Any tag with a row whose action is other than ACTION_REMOVE parts words; whether it is a start
  // or end tag does not matter here.
  if (row != nullptr && row->action != ACTION_REMOVE) return true;
  // Otherwise the parting list decides, using the trimmed length if a '/' was dropped. For
  // example, "article" has no tag row but is listed, so the result is true; "div" has a row and is
  // also listed.
  return findRow(gs_partingNames, kPartingCount, name, length) != nullptr;
}

// Returns the static array of kPartingCount rows, valid for the whole run; only the names of these
// rows carry data.
ItlStHtmlTagMapEntry const* ItlClHtmlTagTable::getPartingNames() {
  return gs_partingNames;
}

ItlStHtmlTagMapEntry const* ItlClHtmlTagTable::getRows() {
  // The static tag table of kRowCount rows, in the order that lookup's binary search needs.
  return gs_tagMapperUTF16;
}
