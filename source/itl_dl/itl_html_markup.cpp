// itl_html_markup.cpp: where tags, comments and the content of script,
// style, textarea, title and the other elements read apart end in an HTML
// document (see the header).
//
// A start or end tag is read by a small automaton over its units (the
// name, then attributes whose values may be quoted); only a ">" outside a
// quoted value ends it. The same transition table serves the forward scan
// of one tag and the backward pass that judges every later "<" at once:
// run backward, each of the nine states knows what a scan in that state
// before a unit comes to, so the pass costs nine table look-ups a unit
// however many tags start in the stretch. In bounded text a tag or
// comment that does not end runs to the text's end instead of to a
// fallback.
#include "itl_html_markup.hpp"

#include <cstddef>
#include <cstring>

#include "cos_memmgr.hpp"

namespace {

inline bool isLetter(unsigned short c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Blanks between a tag's attributes (a form feed among them).
inline bool isTagBlank(unsigned short c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0C;
}

// The units that matter inside a tag.
enum Class : unsigned char {
  GREATER, BLANK, SLASH, EQUALS, DOUBLE_QUOTE, SINGLE_QUOTE, OTHER,
  kClasses
};

inline Class classOf(unsigned short c) {
  switch (c) {
    case '>': return GREATER;
    case ' ': case '\t': case '\n': case '\r': case 0x0C: return BLANK;
    case '/': return SLASH;
    case '=': return EQUALS;
    case '"': return DOUBLE_QUOTE;
    case '\'': return SINGLE_QUOTE;
    default: return OTHER;
  }
}

// The states of a tag after its "<" (or "</"): the name, then attributes.
// The two quoted states come last: a ">" ends the tag in every state
// before them.
enum State : unsigned char {
  NAME, BEFORE_NAME, ATTR_NAME, AFTER_NAME, BEFORE_VALUE, UNQUOTED,
  AFTER_QUOTED, IN_DOUBLE, IN_SINGLE, kStates
};

// The next state by class of unit and state. A ">" outside a quoted value
// ends the tag before the table is asked, so its row matters only for the
// quoted states.
constexpr unsigned char kNext[kClasses][kStates] = {
    // GREATER
    {NAME, BEFORE_NAME, ATTR_NAME, AFTER_NAME, BEFORE_VALUE, UNQUOTED,
     AFTER_QUOTED, IN_DOUBLE, IN_SINGLE},
    // BLANK
    {BEFORE_NAME, BEFORE_NAME, AFTER_NAME, AFTER_NAME, BEFORE_VALUE,
     BEFORE_NAME, BEFORE_NAME, IN_DOUBLE, IN_SINGLE},
    // SLASH
    {BEFORE_NAME, BEFORE_NAME, BEFORE_NAME, BEFORE_NAME, UNQUOTED, UNQUOTED,
     BEFORE_NAME, IN_DOUBLE, IN_SINGLE},
    // EQUALS
    {NAME, ATTR_NAME, BEFORE_VALUE, BEFORE_VALUE, UNQUOTED, UNQUOTED,
     ATTR_NAME, IN_DOUBLE, IN_SINGLE},
    // DOUBLE_QUOTE
    {NAME, ATTR_NAME, ATTR_NAME, ATTR_NAME, IN_DOUBLE, UNQUOTED, ATTR_NAME,
     AFTER_QUOTED, IN_SINGLE},
    // SINGLE_QUOTE
    {NAME, ATTR_NAME, ATTR_NAME, ATTR_NAME, IN_SINGLE, UNQUOTED, ATTR_NAME,
     IN_DOUBLE, AFTER_QUOTED},
    // OTHER
    {NAME, ATTR_NAME, ATTR_NAME, ATTR_NAME, UNQUOTED, UNQUOTED, ATTR_NAME,
     IN_DOUBLE, IN_SINGLE},
};

// Script first: scriptEnd takes its name from there.
ItlStHtmlTextElement const kTextElements[] = {
    {"script", 6, true, false, false, false},
    {"style", 5, false, false, false, false},
    {"textarea", 8, false, true, false, false},
    {"title", 5, false, true, false, false},
    {"xmp", 3, false, false, false, false},
    {"plaintext", 9, false, false, true, false},
    {"iframe", 6, false, false, false, true},
    {"noembed", 7, false, false, false, true},
    {"noframes", 8, false, false, false, true},
    {"noscript", 8, false, false, false, true},
};

// True when the name of `element` stands at `at` in any letter case and a
// blank, "/" or ">" follows it before `end`.
bool namedAt(unsigned short const* at, unsigned short const* end,
             ItlStHtmlTextElement const& element) {
  if (end - at <= static_cast<std::ptrdiff_t>(element.length)) return false;
  for (unsigned i = 0; i < element.length; ++i) {
    unsigned short c = at[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned short>(c + 32);
    if (c != static_cast<unsigned char>(element.name[i])) return false;
  }
  unsigned short const after = at[element.length];
  return isTagBlank(after) || after == '/' || after == '>';
}

}  // namespace

ItlClHtmlMarkup::ItlClHtmlMarkup()
    : iv_pusText(nullptr),
      iv_pusEnd(nullptr),
      iv_bBounded(false),
      iv_pusNoGreater(nullptr),
      iv_pusNoCommentEnd(nullptr),
      iv_pusJudgedFrom(nullptr),
      iv_pucVerdicts(nullptr) {}

ItlClHtmlMarkup::~ItlClHtmlMarkup() { endText(); }

void ItlClHtmlMarkup::startText(unsigned short const* text,
                                unsigned short const* end, bool bounded) {
  endText();
  iv_pusText = text;
  iv_pusEnd = end;
  iv_bBounded = bounded;
}

void ItlClHtmlMarkup::endText() {
  CosClMemoryManager::free(iv_pucVerdicts);
  iv_pucVerdicts = nullptr;
  iv_pusText = iv_pusEnd = nullptr;
  iv_pusNoGreater = iv_pusNoCommentEnd = iv_pusJudgedFrom = nullptr;
}

unsigned short const* ItlClHtmlMarkup::findUnit(
    unsigned short const* from, unsigned short unit,
    unsigned short const*& noneFrom) const {
  if (noneFrom != nullptr && from >= noneFrom) return nullptr;
  for (unsigned short const* p = from; p < iv_pusEnd; ++p)
    if (*p == unit) return p;
  noneFrom = from;
  return nullptr;
}

unsigned short const* ItlClHtmlMarkup::tagEnd(unsigned short const* at) {
  if (iv_pusEnd - at < 2) return nullptr;
  unsigned short const first = at[1];
  if (first == '!' || first == '?') return commentEnd(at);
  if (!isLetter(first) && first != '/') return nullptr;
  unsigned short const* const from = at + (first == '/' ? 2 : 1);
  unsigned short const* close = nullptr;
  Verdict verdict;
  if (iv_pusJudgedFrom != nullptr && at >= iv_pusJudgedFrom) {
    verdict = judgedAt(at);
    if (verdict == ENDS) verdict = scanTag(from, close);
  } else {
    verdict = scanTag(from, close);
    // The first tag that does not end: judge the rest at once, so that
    // no later "<" scans to the end again.
    if (verdict != ENDS && iv_pusJudgedFrom == nullptr) judgeFrom(at + 1);
  }
  if (verdict == ENDS) return close;
  if (iv_bBounded) return iv_pusEnd;
  if (verdict == QUOTE_OPEN) return findUnit(at + 1, '>', iv_pusNoGreater);
  return nullptr;
}

unsigned short const* ItlClHtmlMarkup::commentEnd(unsigned short const* at) {
  if (at[1] == '!' && iv_pusEnd - at >= 4 && at[2] == '-' && at[3] == '-') {
    if (iv_pusNoCommentEnd == nullptr || at + 4 < iv_pusNoCommentEnd) {
      // "-->" may use the dashes of "<!--" ("<!-->", "<!--->"); "--!>"
      // needs two of its own.
      unsigned short const* const from = at + 4;
      for (unsigned short const* p = from;
           (p = findUnit(p, '>', iv_pusNoGreater)) != nullptr; ++p) {
        if (p[-1] == '-' && p[-2] == '-') return p;
        if (p - 3 >= from && p[-1] == '!' && p[-2] == '-' && p[-3] == '-')
          return p;
      }
      iv_pusNoCommentEnd = from;  // no end of a comment from here on
    }
    if (iv_bBounded) return iv_pusEnd;
  }
  unsigned short const* const close = findUnit(at + 1, '>', iv_pusNoGreater);
  return close == nullptr && iv_bBounded ? iv_pusEnd : close;
}

ItlClHtmlMarkup::Verdict ItlClHtmlMarkup::scanTag(
    unsigned short const* from, unsigned short const*& close) const {
  unsigned short const* const end = iv_pusEnd;
  unsigned char state = NAME;
  for (unsigned short const* p = from; p < end; ++p) {
    if (state >= IN_DOUBLE) {  // on to the closing quote
      unsigned short const quote = state == IN_DOUBLE ? '"' : '\'';
      while (p < end && *p != quote) ++p;
      if (p == end) break;
      state = AFTER_QUOTED;
      continue;
    }
    Class const c = classOf(*p);
    if (c == GREATER) {
      close = p;
      return ENDS;
    }
    state = kNext[c][state];
  }
  return state >= IN_DOUBLE ? QUOTE_OPEN : OPEN;
}

void ItlClHtmlMarkup::judgeFrom(unsigned short const* from) {
  unsigned short const* const end = iv_pusEnd;
  size_t const units = static_cast<size_t>(end - from);
  size_t const bytes = units / 4 + 1;
  iv_pucVerdicts = static_cast<unsigned char*>(
      CosClMemoryManager::allocate(static_cast<unsigned int>(bytes)));
  std::memset(iv_pucVerdicts, 0, bytes);
  iv_pusJudgedFrom = from;
  // verdict[s]: what a scan in state s before the unit at p comes to.
  unsigned char verdict[kStates];
  for (unsigned s = 0; s < kStates; ++s)
    verdict[s] = s >= IN_DOUBLE ? QUOTE_OPEN : OPEN;
  // The verdicts of a scan in state NAME before the units at p + 1 and
  // p + 2: where the tag of a "<" at p and of a "</" at p begin.
  unsigned char nameNext = OPEN, nameAfterNext = OPEN;
  for (size_t i = units; i-- > 0;) {
    unsigned short const* const p = from + i;
    if (*p == '<' && p + 1 < end && (isLetter(p[1]) || p[1] == '/')) {
      unsigned char const v = p[1] == '/' ? nameAfterNext : nameNext;
      iv_pucVerdicts[i / 4] |= static_cast<unsigned char>(v << (i % 4 * 2));
    }
    Class const c = classOf(*p);
    unsigned char before[kStates];
    for (unsigned s = 0; s < kStates; ++s)
      before[s] = c == GREATER && s < IN_DOUBLE
                      ? static_cast<unsigned char>(ENDS)
                      : verdict[kNext[c][s]];
    std::memcpy(verdict, before, sizeof verdict);
    nameAfterNext = nameNext;
    nameNext = verdict[NAME];
  }
}

ItlClHtmlMarkup::Verdict ItlClHtmlMarkup::judgedAt(
    unsigned short const* at) const {
  size_t const i = static_cast<size_t>(at - iv_pusJudgedFrom);
  return static_cast<Verdict>((iv_pucVerdicts[i / 4] >> (i % 4 * 2)) & 3);
}

ItlStHtmlTextElement const* ItlClHtmlMarkup::findTextElement(
    unsigned short const* name, unsigned int length) {
  for (ItlStHtmlTextElement const& e : kTextElements) {
    if (name[0] != static_cast<unsigned char>(e.name[0]) ||
        length < e.length || (length > e.length && name[e.length] != '/'))
      continue;
    unsigned i = 0;
    while (i < e.length && name[i] == static_cast<unsigned char>(e.name[i]))
      ++i;
    if (i == e.length) return &e;
  }
  return nullptr;
}

bool ItlClHtmlMarkup::endTagAt(unsigned short const* at,
                               ItlStHtmlTextElement const& element) const {
  return iv_pusEnd - at > 2 && at[1] == '/' &&
         namedAt(at + 2, iv_pusEnd, element);
}

unsigned short const* ItlClHtmlMarkup::textEnd(
    unsigned short const* from, ItlStHtmlTextElement const& element) const {
  if (element.script) return scriptEnd(from);
  if (element.toTheEnd) return iv_pusEnd;
  for (unsigned short const* p = from; p < iv_pusEnd; ++p)
    if (*p == '<' && endTagAt(p, element)) return p;
  return iv_pusEnd;
}

// Script content ends at "</script"; but after "<!--" a "<script" holds
// the end off until its own "</script" (or until "-->" ends the escape).
unsigned short const* ItlClHtmlMarkup::scriptEnd(
    unsigned short const* from) const {
  ItlStHtmlTextElement const& script = kTextElements[0];
  unsigned short const* const end = iv_pusEnd;
  enum { DATA, ESCAPED, DOUBLE_ESCAPED } mode = DATA;
  unsigned dashes = 0;  // "-" just before, in an escape
  for (unsigned short const* p = from; p < end; ++p) {
    unsigned short const c = *p;
    if (c == '<') {
      dashes = 0;
      if (mode != DOUBLE_ESCAPED && endTagAt(p, script)) return p;
      if (mode == DATA) {
        if (end - p >= 4 && p[1] == '!' && p[2] == '-' && p[3] == '-') {
          mode = ESCAPED;
          dashes = 2;  // "<!-->" ends the escape at once
          p += 3;
        }
      } else if (mode == ESCAPED) {
        if (namedAt(p + 1, end, script)) mode = DOUBLE_ESCAPED;
      } else if (end - p > 2 && p[1] == '/' && namedAt(p + 2, end, script)) {
        mode = ESCAPED;
      }
      continue;
    }
    if (mode == DATA) continue;
    if (c == '-') {
      ++dashes;
    } else {
      if (c == '>' && dashes >= 2) mode = DATA;
      dashes = 0;
    }
  }
  return end;
}
