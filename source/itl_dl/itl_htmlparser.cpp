// itl_htmlparser.cpp: the HTML parser (see the header).
#include "itl_htmlparser.hpp"

#include <cstring>

#include "itl_document_input_scanner.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_html_charset.hpp"
#include "itl_html_entity_table.hpp"
#include "itl_html_markup.hpp"
#include "itl_html_tag_table.hpp"
#include "itl_htmlmodel.hpp"
#include "itl_message_labels.hpp"
#include "itl_tldocument.hpp"
#include "itl_trace.hpp"

#define ITL_HTMLP_ORIGIN \
  "source/itl_dl/itl_htmlparser:" COS_STRINGIFY(__LINE__)

namespace {

constexpr unsigned short kReplacement = 0xFFFD;

inline bool isBlank(unsigned short c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Units that end a word of their own accord, so that a parting tag next
// to them needs no delimiter.
inline bool isSpace(unsigned short c) { return c <= 0x20 || c == 0xA0; }
inline bool isQuote(unsigned short c) { return c == '"' || c == '\''; }
inline bool isHigh(unsigned short c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLow(unsigned short c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool isLetter(unsigned short c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Longest tag name looked up; a longer one is no name of the tables.
constexpr unsigned kNameMax = 32;

// The characters that Windows-1252 has at the bytes 0x80..0x9F, which a
// numeric reference to 128..159 stands for; 0 where it has none.
constexpr unsigned short kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The value of a hexadecimal (`base` 16) or decimal digit, or -1.
int digitValue(unsigned short c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool isAlphanumeric(unsigned short c) {
  return isLetter(c) || (c >= '0' && c <= '9');
}

// The UTF-16 units a numeric reference to `value` stands for; returns
// their number (1 or 2).
unsigned int unitsOfCodePoint(int32_t value, unsigned short units[2]) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    units[0] = kReplacement;
  } else if (value >= 0x80 && value <= 0x9F &&
             kWindows1252High[value - 0x80] != 0) {
    units[0] = kWindows1252High[value - 0x80];
  } else if (value > 0xFFFF) {
    units[0] = static_cast<unsigned short>(0xD800 + ((value - 0x10000) >> 10));
    units[1] = static_cast<unsigned short>(0xDC00 + ((value - 0x10000) & 0x3FF));
    return 2;
  } else {
    units[0] = static_cast<unsigned short>(value);
  }
  return 1;
}

}  // namespace

ItlStHtmlEntityMapEntry const* ItlClHtmlEntityTable::lookupName(
    unsigned short const* name, unsigned int length) {
  if (length == 0 || length > kNameMax) return nullptr;
  ItlStHtmlEntityMapEntry const* rows = getRows();
  char const* names = getNames();
  unsigned lo = 0, hi = kRowCount;
  while (lo < hi) {
    unsigned mid = (lo + hi) / 2;
    char const* row = names + rows[mid].nameOffset;
    unsigned const rowLength = rows[mid].nameLength;
    unsigned const common = length < rowLength ? length : rowLength;
    int cmp = 0;
    for (unsigned i = 0; i < common && cmp == 0; ++i) {
      unsigned const b = static_cast<unsigned char>(row[i]);
      if (name[i] != b) cmp = name[i] < b ? -1 : 1;
    }
    if (cmp == 0 && length != rowLength) cmp = length < rowLength ? -1 : 1;
    if (cmp == 0) return &rows[mid];
    if (cmp < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

ItlClParserHTML::ItlClParserHTML(ItlClErrorInfo& errorInfo,
                                 ItlClDocumentModels const& models)
    : ItlClParserABase(errorInfo, models),
      iv_bFieldOpen(false),
      iv_bAttributeOpen(false),
      iv_bPartPending(false),
      iv_bInWord(false),
      iv_pclModel(nullptr),
      iv_pusText(nullptr),
      iv_pusEnd(nullptr),
      iv_pusCounted(nullptr),
      iv_uiLine(1),
      iv_uiColumn(0) {}

ItlClParserHTML::~ItlClParserHTML() = default;

bool ItlClParserHTML::isHTMLFieldTag(unsigned short const* name) {
  return ItlClHtmlTagTable::isHTMLFieldTag(name);
}

void ItlClParserHTML::startDocument(ItlEnParserModus modus,
                                    ItlClTlDocument* document,
                                    ItlClTextCollector* collector,
                                    ItlClDocumentOffsetMapper* mapper,
                                    char const* modelName) {
  static char const kFunction[] = ITL_HTMLP_ORIGIN;
  CosClTrace trace(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT, kFunction);
  ItlClParserABase::startDocument(modus, document, collector, mapper,
                                  modelName);
  iv_pclModel = static_cast<ItlClHtmlModel const*>(
      iv_rclDocumentModels.getDocumentModel(modelName,
                                            ItlEnDocumentFormat_Html));
  iv_bFieldOpen = iv_bAttributeOpen = false;
  iv_bPartPending = iv_bInWord = false;
}

void ItlClParserHTML::endDocument() {
  iv_pclModel = nullptr;
  ItlClParserABase::endDocument();
}

void ItlClParserHTML::addText(unsigned short const* text, unsigned int units) {
  if (units == 0) return;
  // Excluded text never reaches the index: it neither parts nor joins.
  if (iv_pclTlDocument->isExcluding()) {
    iv_pclTlDocument->addText(text, units);
    return;
  }
  partBefore(text[0]);
  iv_pclTlDocument->addText(text, units);
  iv_bInWord = !isSpace(text[units - 1]);
}

void ItlClParserHTML::addDelimiter() {
  iv_pclTlDocument->addDelimiter();
  iv_bPartPending = iv_bInWord = false;
}

void ItlClParserHTML::partBefore(unsigned short next) {
  if (!iv_bPartPending) return;
  iv_bPartPending = false;
  if (iv_bInWord && !isSpace(next)) addDelimiter();
}

void ItlClParserHTML::warn(char const* origin, int reason,
                           unsigned short const* text, unsigned int units,
                           unsigned short const* at) {
  iv_rclErrorInfo.resetContext(nullptr);
  if (text != nullptr) {
    char value[64];
    unsigned n = 0;
    for (unsigned i = 0; i < units && n + 1 < sizeof value; ++i)
      value[n++] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    value[n] = 0;
    iv_rclErrorInfo.context(ITL_MSG_ENTITY) << ": " << value;
  }
  if (at != nullptr && at >= iv_pusText && at < iv_pusEnd) {
    uint32_t line = 0, column = 0;
    positionOf(at, line, column);
    iv_rclErrorInfo.context(ITL_MSG_CONTEXT)
        << ": (" << line << "," << column << ")";
  }
  iv_rclErrorInfo.setError(origin, static_cast<ItlEnReasonCode>(reason),
                           ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
}

void ItlClParserHTML::positionOf(unsigned short const* at, uint32_t& line,
                                 uint32_t& column) {
  if (iv_pusCounted == nullptr || at < iv_pusCounted) {
    iv_pusCounted = iv_pusText;
    iv_uiLine = 1;
    iv_uiColumn = 0;
  }
  // LF, CR LF and a lone CR each end a line; a surrogate pair is one
  // character.
  for (unsigned short const* p = iv_pusCounted; p < at; ++p) {
    unsigned short c = *p;
    if (c == '\n' || (c == '\r' && (p + 1 == iv_pusEnd || p[1] != '\n'))) {
      ++iv_uiLine;
      iv_uiColumn = 0;
    } else if (!(isLow(c) && p > iv_pusText && isHigh(p[-1]))) {
      ++iv_uiColumn;
    }
  }
  iv_pusCounted = at;
  line = iv_uiLine;
  column = iv_uiColumn;
}

void ItlClParserHTML::closeFieldAndAttribute() {
  if (iv_bFieldOpen) {
    iv_pclTlDocument->endField();
    iv_bFieldOpen = false;
  }
  if (iv_bAttributeOpen) {
    iv_pclTlDocument->endAttribute();
    iv_bAttributeOpen = false;
  }
}

// ---------------------------------------------------------------------------
// The pass over the text.

void ItlClParserHTML::processDocument(ItlClDocumentInputScanner& scanner) {
  unsigned int length = 0;
  unsigned short const* text = scanner.getNextBuffer(length);
  // Only indexing produces anything; other modes read the text and stop.
  if (text == nullptr || iv_enModus != ItlEnParserModus_Index) return;
  iv_pusText = text;
  iv_pusEnd = text + length;
  iv_pusCounted = nullptr;
  iv_clMarkup.startText(iv_pusText, iv_pusEnd);
  readMarkup(iv_pusText, iv_pusEnd, iv_clMarkup, false);
  iv_clMarkup.endText();
  iv_pusText = iv_pusEnd = iv_pusCounted = nullptr;
}

void ItlClParserHTML::readMarkup(unsigned short const* from,
                                 unsigned short const* to,
                                 ItlClHtmlMarkup& markup, bool inner) {
  unsigned short const* p = from;
  while (p < to) {
    if (*p == '&') {
      p = readReference(p, to, false);
    } else if (*p == '<') {
      unsigned short const* close = markup.tagEnd(p);
      if (close == nullptr) {  // a "<" that starts no tag is text
        addText(p, 1);
        ++p;
        continue;
      }
      // Within an element's content, a tag or comment that runs on past
      // its end tag (it does not end before): nothing of it is text.
      if (close == to) break;
      ItlStHtmlTextElement const* element = nullptr;
      if (close - p > 5 && p[5] == ' ' &&
          (std::memcmp(p + 1, u"meta", 8) == 0 ||
           std::memcmp(p + 1, u"META", 8) == 0))
        actionOnMeta(p + 6, static_cast<unsigned>(close - (p + 6)));
      else
        element = actionOnTag(p, static_cast<unsigned>(close + 1 - p));
      p = close + 1;
      // Within such markup the same names are tags like any other, so
      // that it nests no deeper.
      if (element == nullptr || (inner && element->markup)) continue;
      // Its content is read apart up to its own end tag, read next.
      unsigned short const* contentEnd = markup.textEnd(p, *element);
      if (element->markup) {
        ItlClHtmlMarkup content;
        content.startText(p, contentEnd, true);
        readMarkup(p, contentEnd, content, true);
      } else if (element->references) {
        readText(p, contentEnd, false);
      } else {
        addText(p, static_cast<unsigned>(contentEnd - p));
      }
      p = contentEnd;
    } else {
      unsigned short const* run = p;
      while (p < to && *p != '<' && *p != '&') ++p;
      addText(run, static_cast<unsigned>(p - run));
    }
  }
}

void ItlClParserHTML::readText(unsigned short const* from,
                               unsigned short const* to, bool inAttribute) {
  unsigned short const* p = from;
  while (p < to) {
    if (*p == '&') {
      p = readReference(p, to, inAttribute);
    } else {
      unsigned short const* run = p;
      while (p < to && *p != '&') ++p;
      addText(run, static_cast<unsigned>(p - run));
    }
  }
}

unsigned short const* ItlClParserHTML::readReference(
    unsigned short const* at, unsigned short const* end, bool inAttribute) {
  unsigned short const* p = at + 1;
  if (p < end && *p == '#') return readNumericReference(at, end);
  unsigned short const* const name = p;
  while (p < end && isAlphanumeric(*p)) ++p;
  unsigned int const n = static_cast<unsigned>(p - name);
  bool const semicolon = p < end && *p == ';';
  // The longest name of the table at the "&": the whole run with its ";",
  // else the longest name at the start of the run that may stand without.
  if (semicolon) {
    ItlStHtmlEntityMapEntry const* row =
        ItlClHtmlEntityTable::lookupName(name, n);
    if (row != nullptr) {
      emitName(at, n + 2, *row);
      return p + 1;
    }
  }
  unsigned int k = n < ItlClHtmlEntityTable::kBareMax
                       ? n
                       : ItlClHtmlEntityTable::kBareMax;
  for (; k > 0; --k) {
    ItlStHtmlEntityMapEntry const* row =
        ItlClHtmlEntityTable::lookupName(name, k);
    if (row == nullptr || !row->bare) continue;
    // In an attribute value such a name before "=" or a letter or digit
    // is text ("?a=1&copy=2").
    if (inAttribute && name + k < end &&
        (name[k] == '=' || isAlphanumeric(name[k]))) {
      addText(at, 1 + k);
      return name + k;
    }
    emitName(at, k + 1, *row);
    return name + k;
  }
  // No reference: the "&" and what follows are text. A name that ";"
  // ends is one the table lacks: warned about, as written.
  if (semicolon && n > 0 && n + 2 <= kEntityMax) {
    actionOnEntity(at, n + 2, nullptr, 0, n + 2 < 16 ? n + 2 : 16);
    return p + 1;
  }
  addText(at, 1 + n);
  return p;
}

void ItlClParserHTML::emitName(unsigned short const* at, unsigned int length,
                               ItlStHtmlEntityMapEntry const& row) {
  unsigned short const units[2] = {row.units[0], row.units[1]};
  actionOnEntity(at, length, units, ItlClHtmlEntityTable::unitCount(row), 0);
}

unsigned short const* ItlClParserHTML::readNumericReference(
    unsigned short const* at, unsigned short const* end) {
  unsigned short const* p = at + 2;
  unsigned base = 10;
  if (p < end && (*p == 'x' || *p == 'X')) {
    base = 16;
    ++p;
  }
  unsigned short const* const digits = p;
  int32_t value = 0;
  for (int d; p < end && (d = digitValue(*p, base)) >= 0; ++p) {
    value = value * static_cast<int32_t>(base) + d;
    if (value > 0x10FFFF) value = 0x110000;  // beyond Unicode: stays beyond
  }
  if (p == digits) {
    // No digits: "&#" or "&#x" is text, and the warning names the unit
    // that is none too, unless it is a blank or a control.
    unsigned int named = static_cast<unsigned>(p - at);
    if (p < end && *p > 0x20) ++named;
    actionOnEntity(at, static_cast<unsigned>(p - at), nullptr, 0,
                   named < 16 ? named : 16);
    return p;
  }
  if (p < end && *p == ';') ++p;
  unsigned short units[2];
  unsigned int count = unitsOfCodePoint(value, units);
  actionOnEntity(at, static_cast<unsigned>(p - at), units, count, 0);
  return p;
}

// ---------------------------------------------------------------------------
// Tags.

ItlStHtmlTextElement const* ItlClParserHTML::actionOnTag(
    unsigned short const* tag, unsigned int length) {
  static char const kFunction[] = ITL_HTMLP_ORIGIN;
  CosClTrace trace(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT, kFunction);
  if (length < 3) {
    addText(tag, length);
    return nullptr;
  }
  unsigned short name[kNameMax + 1];
  unsigned int from = 1;
  unsigned int to = length - 1;  // ">" excluded
  bool isEnd = tag[from] == '/';
  if (isEnd) ++from;
  while (from < to && isBlank(tag[from])) ++from;
  unsigned int n = 0;
  while (from + n < to && !isBlank(tag[from + n]) && n <= kNameMax) {
    unsigned short c = tag[from + n];
    name[n++] = (c >= 'A' && c <= 'Z') ? static_cast<unsigned short>(c + 32) : c;
  }
  itlTraceUnits(kFunction, "Looking up tag action", name, n);
  // A name longer than any of the tables' is unknown.
  bool const tooLong = n > kNameMax;
  if (tooLong) n = kNameMax;
  name[n] = 0;
  ItlStHtmlTagMapEntry const* row =
      tooLong ? nullptr : ItlClHtmlTagTable::lookup(name, n);
  // A start tag of script, style, textarea, title, xmp, plaintext,
  // iframe, noembed, noframes or noscript ("<script/>" too) has what
  // follows read apart up to its end tag.
  ItlStHtmlTextElement const* const element =
      tooLong || isEnd ? nullptr : ItlClHtmlMarkup::textElement(name, n);
  // A structure tag parts the words around it, also when its row removes
  // it or it has none; the delimiter waits for the next text.
  if (!tooLong && ItlClHtmlTagTable::partsWords(name, n, row))
    iv_bPartPending = true;
  if (row == nullptr) {  // unknown tags vanish
    itlTraceUnits(kFunction, "unknown tag, ignored ", name, n);
    return element;
  }
  if (row->boundary != 1) {
    itlTraceUnits(kFunction, "no action on Tag ", name, n);
  } else if (!isEnd) {
    itlTraceUnits(kFunction, "Tried to end field due to tag ", name, n);
    closeFieldAndAttribute();
  }
  switch (row->action) {
    case ItlClHtmlTagTable::ACTION_WHITESPACE:
      itlTraceUnits(kFunction, "Replaced by whitespace: ", name, n);
      addDelimiter();
      break;
    case ItlClHtmlTagTable::ACTION_PARAGRAPH:
      itlTraceUnits(kFunction, "Replaced by paragraph end: ", name, n);
      iv_pclTlDocument->nextSegment(1);
      break;
    case ItlClHtmlTagTable::ACTION_FIELD:
      itlTraceUnits(kFunction, "field start/end tag ", name, n);
      addDelimiter();
      closeFieldAndAttribute();
      if (isEnd) break;
      if (iv_pclModel == nullptr) {
        char ascii[16];
        for (unsigned i = 0; i <= n && i < sizeof ascii; ++i)
          ascii[i] = static_cast<char>(name[i]);
        ascii[sizeof ascii - 1] = 0;
        itlTraceText(kFunction, "starting field (using default model) ",
                     ascii);
        iv_pclTlDocument->startField(ascii, false);
        iv_bFieldOpen = true;
      } else {
        ItlClHtmlModelItem const* field =
            iv_pclModel->getMatchingItem(name, n, true);
        if (field != nullptr && field->getName() != nullptr) {
          itlTraceText(kFunction, "starting field (acc. to model) ",
                       field->getName());
          iv_pclTlDocument->startField(field->getName(), field->isExcluded());
          iv_bFieldOpen = true;
        }
        ItlClHtmlModelItem const* attribute =
            iv_pclModel->getMatchingItem(name, n, false);
        if (attribute != nullptr && attribute->getName() != nullptr) {
          iv_pclTlDocument->startAttribute(attribute->getName(),
                                           attribute->getType(), false);
          iv_bAttributeOpen = true;
        }
      }
      break;
    case ItlClHtmlTagTable::ACTION_DELETE:
      addDelimiter();
      if (isEnd) {
        if (iv_bFieldOpen) {
          iv_pclTlDocument->endField();
          iv_bFieldOpen = false;
        }
      } else {
        iv_pclTlDocument->startField("", true);
        iv_bFieldOpen = true;
      }
      break;
    default:
      itlTraceUnits(kFunction, "Removed tag ", name, n);
      break;
  }
  return element;
}

// ---------------------------------------------------------------------------
// META statements.

void ItlClParserHTML::actionOnMeta(unsigned short const* text,
                                   unsigned int length) {
  for (unsigned i = 0; i < length; ++i) {
    if (text[i] == 0) {
      addText(text, i);
      return;
    }
  }
  unsigned i = 0;
  // A charset declaration is for the header scan; it holds no text.
  while (i < length && isBlank(text[i])) ++i;
  static char const kCharset[] = "charset";
  unsigned k = 0;
  while (k < 7 && i + k < length &&
         (text[i + k] | 0x20) == static_cast<unsigned short>(kCharset[k]))
    ++k;
  if (k == 7 && (i + k == length || text[i + k] == '=' ||
                 isBlank(text[i + k])))
    return;
  i = 0;
  // The first attribute's value is the name, the second's the content.
  unsigned short const* value[2] = {nullptr, nullptr};
  unsigned int valueLength[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    while (i < length && text[i] != '=') ++i;  // states 0 and 4
    if (i == length) break;
    ++i;
    while (i < length && isBlank(text[i])) ++i;  // states 1 and 5
    if (i == length) break;
    unsigned start;
    if (isQuote(text[i])) {  // states 2 and 6
      start = ++i;
      while (i < length && !isQuote(text[i])) ++i;
      if (i == length) break;
      value[k] = text + start;
      valueLength[k] = i - start;
      ++i;
    } else {  // states 3 and 7
      start = i;
      while (i < length && !isBlank(text[i])) ++i;
      if (i == length && k == 0) break;  // a name at the end: no content
      value[k] = text + start;
      valueLength[k] = i - start;
    }
  }
  if (value[1] == nullptr) {
    warn(ITL_HTMLP_ORIGIN, ItlEnReasonCode_Htmlparser_invalid_meta_statement,
         nullptr, 0, nullptr);
    return;
  }
  // The META text is no part of the words around the statement.
  iv_bPartPending = true;
  storeMetaText(value[0], valueLength[0], value[1], valueLength[1]);
}

void ItlClParserHTML::storeMetaText(unsigned short const* name,
                                    unsigned int nameLength,
                                    unsigned short const* content,
                                    unsigned int contentLength) {
  // Both values are read as attribute values: their references as a
  // browser reads them there.
  if (iv_pclModel == nullptr) {
    readText(name, name + nameLength, true);
    addDelimiter();
    readText(content, content + contentLength, true);
    addDelimiter();
    return;
  }
  if (nameLength > 1024)
    warn(ITL_HTMLP_ORIGIN, ItlEnReasonCode_Docmodel_tag_too_long, name, 16,
         name);
  // A delimiter the statement puts before its content goes before the
  // field it opens, not into it.
  if (contentLength != 0 && !iv_pclTlDocument->isExcluding())
    partBefore(content[0]);
  ItlClHtmlModelItem const* field =
      iv_pclModel->getMatchingMetaItem(name, nameLength, true);
  if (field != nullptr && field->getName() != nullptr) {
    iv_pclTlDocument->startField(field->getName(), field->isExcluded());
    iv_bFieldOpen = true;
  }
  ItlClHtmlModelItem const* attribute =
      iv_pclModel->getMatchingMetaItem(name, nameLength, false);
  if (attribute != nullptr && attribute->getName() != nullptr) {
    iv_pclTlDocument->startAttribute(attribute->getName(), attribute->getType(),
                                     false);
    iv_bAttributeOpen = true;
  }
  // The content with its references read as in an attribute value.
  readText(content, content + contentLength, true);
  addDelimiter();
  closeFieldAndAttribute();
}

// ---------------------------------------------------------------------------
// Entity references.

void ItlClParserHTML::actionOnEntity(unsigned short const* reference,
                                     unsigned int length,
                                     unsigned short const* units,
                                     unsigned int count, unsigned int named) {
  static char const kFunction[] = ITL_HTMLP_ORIGIN;
  CosClTrace trace(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT, kFunction);
  itlTraceUnits(kFunction, "Saving entity", reference, length);
  if (count == 0) {
    warn(ITL_HTMLP_ORIGIN, ItlEnReasonCode_Htmlparser_undefined_entity,
         reference, named, reference);
    itlTraceUnits(kFunction, "Entity not recognized, saving as string",
                  reference, length);
    addText(reference, length);
    return;
  }
  itlTraceUnits(kFunction, "Adding entity to text layer", units, count);
  addText(units, count);
}

// ---------------------------------------------------------------------------
// The declared charset.

// A declaration whose label names no encoding read here leaves the
// guess, and a warning (reason 11) names the label and the CCSID guessed.
void ItlClParserHTML::scanHeaderInformationCCSID(char const* data,
                                                 unsigned int length,
                                                 unsigned short& ccsid) {
  char unread[ItlClHtmlCharset::kUnreadBytes];
  unsigned short found = ItlClHtmlCharset::declaredCCSID(
      reinterpret_cast<unsigned char const*>(data),
      data != nullptr ? length : 0, unread);
  if (found != 0) {
    ccsid = found;
    return;
  }
  ItlClParserABase::scanHeaderInformationCCSID(data, length, ccsid);
  warnUnreadEncoding(ITL_HTMLP_ORIGIN, unread, ccsid);
}
