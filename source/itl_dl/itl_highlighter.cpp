// itl_highlighter.cpp: ItlClHighlighter (see the header for the units each
// step counts in).
//
// Both conversions place every hit on its own, not with cursors that only
// move forward from hit to hit: hits whose extents overlap or nest (a later
// one starting before an earlier one ends) each get their own offsets, and
// no step can go negative or wrap. The collected text's starts and ends
// are sorted and met in one walk; the document's character offsets are
// kept at every 64th character (itl_sparse_sums.hpp). Nothing is kept for
// every character: time and memory grow with the document and the hits,
// the memory by a few bytes a hit beside the texts themselves.
#include "itl_highlighter.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "calls/voz_gtrhit.hpp"
#include "cos_ccsid.hpp"
#include "cos_utf8.hpp"
#include "files/voz_records_create.hpp"
#include "files/voz_status.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_highlight_list.hpp"
#include "itl_hitlist.hpp"
#include "itl_name_maps.hpp"
#include "itl_normalization.hpp"
#include "itl_offset_mapper.hpp"
#include "itl_sparse_sums.hpp"
#include "itl_text_collector.hpp"
#include "itl_voz_interface.hpp"

#define HL_SOURCE "source/itl_dl/itl_highlighter"

namespace {

constexpr unsigned int kPoolThreshold = 4096;

uint32_t atLeastPage(uint32_t bytes) { return bytes < 4096 ? 4096 : bytes; }

// An array from the memory manager, freed on every way out.
template <class T>
class ScopedArray {
 public:
  explicit ScopedArray(size_t count)
      : iv_p(static_cast<T*>(CosClMemoryManager::allocateArray(
            count == 0 ? 1 : count, sizeof(T)))) {
    std::memset(static_cast<void*>(iv_p), 0, sizeof(T) * (count == 0 ? 1 : count));
  }
  ~ScopedArray() { CosClMemoryManager::free(iv_p); }
  ScopedArray(ScopedArray const&) = delete;
  ScopedArray& operator=(ScopedArray const&) = delete;
  T* get() const { return iv_p; }
  T& operator[](uint32_t i) const { return iv_p[i]; }

 private:
  T* iv_p;
};

struct NormalizerGuard {
  ItlClNormalization* normalizer;
  ~NormalizerGuard() { ItlClNormalization::destroyNormalizer(normalizer); }
};

// Bytes of the UTF-8 character at `p` (`left` bytes there, at least 1) as
// the converter reads them (cosUtf8Decode, the converter's own reading,
// inline): a well-formed sequence whole, each ill-formed part as one
// U+FFFD, and a well-formed start that the end cuts off as one U+FFFD for
// the rest, as the scanner reads a document so cut.
inline uint32_t stepUtf8(unsigned char const* p, uint32_t left) {
  if (p[0] < 0x80) return 1;
  uint32_t value = 0;
  unsigned int step = cosUtf8Decode(p, left, &value);
  return step == 0 ? left : step;
}

// Steps the caller's UTF-8 bytes a character of their conversion at a
// time (stepUtf8) for the sums (itl_sparse_sums.hpp): each character adds
// its bytes, so that a character's sum is its byte offset, and each U+FFFD
// the scanner read for ill-formed bytes is one character here too.
struct DocumentWalk {
  unsigned char const* text;
  uint32_t bytes;
  uint32_t end() const { return bytes; }
  uint32_t next(uint32_t at) const {
    return at + stepUtf8(text + at, bytes - at);
  }
  uint32_t add(uint32_t, uint32_t at) const { return next(at) - at; }
};

[[noreturn]] void raise(char const* origin, unsigned line,
                        ItlEnReasonCode reason) {
  ItlClException(origin, line, reason).raise();
}

}  // namespace

ItlClHighlighter::ItlClHighlighter(ItlClHighlighterIndexPort& index,
                                   unsigned int truncation,
                                   unsigned int maximumTruncation)
    : iv_rclIndex(index),
      iv_bInitialised(false),
      iv_uiTruncation(truncation),
      iv_uiMaximumTruncation(maximumTruncation),
      iv_clPool(atLeastPage(index.getPoolFirstSize()),
                atLeastPage(index.getPoolGrowthSize()), kPoolThreshold),
      iv_clSelection(10) {}

ItlClHighlighter::~ItlClHighlighter() = default;

void ItlClHighlighter::init() {
  iv_rclIndex.load();
  iv_bInitialised = true;
}

void ItlClHighlighter::addField(char const* name) {
  unsigned short number = 1;
  iv_rclIndex.getFieldNameMap().mapFieldNameToNumber(name, number);
  if (number != 1 && number != 0) iv_clSelection.add(number);
}

void ItlClHighlighter::runParser(ItlClParserABase& parser,
                                 ItlEnParserModus modus, char const* document,
                                 unsigned int length, unsigned short ccsid,
                                 char const* modelName,
                                 ItlClTextCollector* collector,
                                 ItlClDocumentOffsetMapper* mapper) {
  iv_clScanner.reset();
  iv_clScanner.setInputText(iv_clPool, document, length, CosClCCSID(ccsid));
  parser.startDocument(modus, nullptr, collector, mapper, modelName);
  try {
    parser.processDocument(iv_clScanner);
  } catch (...) {
    parser.endDocument();
    iv_clScanner.reset();
    throw;
  }
  parser.endDocument();
}

void ItlClHighlighter::processDocument(
    char const* document, unsigned int length, ItlEnDocumentFormat format,
    unsigned short ccsid, char const* modelName,
    ItlStOccurrence const* occurrences, unsigned int count,
    ItlClHighlightList*& list) {
  ItlClErrorInfo& errorInfo = iv_rclIndex.getErrorInfo();
  // Only these two formats have an offset mapper.
  if (format != ItlEnDocumentFormat_Text && format != ItlEnDocumentFormat_Xml)
    raise(ITL_SOURCE(HL_SOURCE), ItlEnReasonCode_Document_format_not_supported);
  ItlClParserABase* parser = nullptr;
  if (!iv_clParserFactory.selectParser(errorInfo, format, nullptr,
                                       iv_rclIndex.getDocumentModels(),
                                       parser) ||
      parser == nullptr)
    raise(ITL_SOURCE(HL_SOURCE), ItlEnReasonCode_Document_format_not_supported);

  NormalizerGuard normalizer{iv_rclIndex.createNormalizer(CosClCCSID(ccsid))};
  if (normalizer.normalizer == nullptr)
    normalizer.normalizer = ItlClNormalization::createDefaultNormalizer();
  ItlClNormalization const& norm = *normalizer.normalizer;

  // Pass 1: the text the index would hold, normalised, in UTF-8; it goes
  // once the engine has found the hits in it.
  ItlClHitlist hits(count);
  {
    ItlClTextCollector collector(iv_rclIndex.getFieldNameMap(), norm);
    collector.init(length);
    runParser(*parser, ItlEnParserModus_Highlight, document, length, ccsid,
              modelName, &collector, nullptr);
    // A large document's conversion goes before the hits are counted, and
    // again before the highlights are.
    iv_clScanner.releaseLargeBuffer();
    createTargetHitlist(occurrences, count, norm, collector.getOutputBuffer(),
                        collector.getBytesUsed(), hits);
  }

  // Pass 2: the hits carried back onto the document's characters.
  ItlClDocumentOffsetMapper* mapper;
  void* memory = CosClMemoryManager::allocate(
      format == ItlEnDocumentFormat_Xml
          ? static_cast<unsigned int>(sizeof(ItlClDocumentOffsetMapperXml))
          : static_cast<unsigned int>(sizeof(ItlClDocumentOffsetMapperText)));
  try {
    if (format == ItlEnDocumentFormat_Xml)
      mapper = new (memory) ItlClDocumentOffsetMapperXml(
          hits, iv_rclIndex.getFieldNameMap(), iv_clSelection);
    else
      mapper = new (memory) ItlClDocumentOffsetMapperText(hits);
  } catch (...) {
    CosClMemoryManager::free(memory);
    throw;
  }
  struct MapperGuard {
    ItlClDocumentOffsetMapper* mapper;
    ~MapperGuard() {
      mapper->~ItlClDocumentOffsetMapper();
      CosClMemoryManager::free(mapper);
    }
  } mapperGuard{mapper};
  mapper->setNormalizer(&norm);
  runParser(*parser, ItlEnParserModus_OffsetMapping, document, length, ccsid,
            modelName, nullptr, mapper);
  mapper->finishPass();
  // A hit that the mapping could not place is an error, never a shorter
  // list: only the field selection leaves hits out.
  if (mapper->getMappedHits().getCount() + mapper->getUnselectedCount() <
      hits.getCount())
    raise(ITL_SOURCE(HL_SOURCE),
          ItlEnReasonCode_Highlight_occurrences_invalid_data);

  // Characters the parser dropped ahead of the text it mapped (a byte-order
  // mark the scanner left) lie before the mapper's offsets.
  uint32_t leading = 0;
  unsigned short const* source = mapper->getSourceBuffer();
  unsigned short const* convertedEnd = iv_clScanner.getConvertedEnd();
  unsigned short const* converted =
      convertedEnd == nullptr
          ? nullptr
          : convertedEnd - iv_clScanner.getConvertedLength();
  if (source != nullptr && converted != nullptr && source > converted &&
      source <= iv_clScanner.getConvertedEnd())
    leading = ItlClDocumentOffsetMapper::getCharCount(
        converted, static_cast<unsigned int>(source - converted) * 2);
  iv_clScanner.releaseLargeBuffer();

  ItlClHitlist const& mapped = mapper->getMappedHits();
  uint32_t capacity = mapped.getCount() == 0 ? 1 : mapped.getCount();
  void* listMemory = CosClMemoryManager::allocate(
      static_cast<unsigned int>(sizeof(ItlClHighlightList)));
  try {
    list = new (listMemory) ItlClHighlightList(errorInfo, capacity);
  } catch (...) {
    CosClMemoryManager::free(listMemory);
    throw;
  }
  list->init();
  calculateHighlights(*list, document, length, mapped, leading);
  iv_clScanner.reset();
}

void ItlClHighlighter::createTargetHitlist(ItlStOccurrence const* occurrences,
                                           unsigned int count,
                                           ItlClNormalization const& normalizer,
                                           char const* text,
                                           unsigned int bytes,
                                           ItlClHitlist& hits) const {
  ScopedArray<HITOFFSET> offsets(count);
  {
    ScopedArray<OCC> occs(count);
    int64_t previous = -1;
    for (unsigned int i = 0; i < count; ++i) {
      ItlStOccurrence const& o = occurrences[i];
      if (static_cast<int64_t>(o.iPosition) <= previous)
        raise(ITL_SOURCE(HL_SOURCE),
              ItlEnReasonCode_Highlight_occurrences_not_sorted);
      if (o.iDocument < 0 || o.iPosition < 0 || o.usLength == 0 ||
          o.ucWeight > 100 || o.ucWordRule > 1)
        raise(ITL_SOURCE(HL_SOURCE),
              ItlEnReasonCode_Highlight_occurrences_invalid_data);
      previous = o.iPosition;
      occs[i].docno = o.iDocument;
      occs[i].pos = o.iPosition;
      occs[i].len = o.usLength;
      occs[i].weight = o.ucWeight;
      occs[i].match = o.ucWordRule;
    }
    GTRHCREATEPARM create;
    std::memset(&create, 0, sizeof create);
    iv_rclIndex.fillCreateParm(create);
    GTRSTATUS status;
    std::memset(&status, 0, sizeof status);
    // An empty collection is text without positions: every hit is not
    // found.
    static uint8_t const kNothing = 0;
    uint8_t const* collected =
        bytes == 0 ? &kNothing : reinterpret_cast<uint8_t const*>(text);
    GTRgetHitinfoExt(collected, static_cast<int32_t>(bytes),
                     static_cast<int32_t>(count), occs.get(), 0,
                     offsets.get(), &create, &status);
    if (status.retcode != 0)
      ItlClVozInterface::handleVozError(ITL_SOURCE(HL_SOURCE), status);
  }
  fillTargetHitlist(normalizer, text, bytes, offsets.get(), count, hits);
}

void ItlClHighlighter::fillTargetHitlist(ItlClNormalization const& normalizer,
                                         char const* text, unsigned int bytes,
                                         HITOFFSET const* hits,
                                         unsigned int count,
                                         ItlClHitlist& target) {
  for (unsigned int i = 0; i < count; ++i)
    if (hits[i].start < 0 || static_cast<uint32_t>(hits[i].start) > bytes)
      raise(ITL_SOURCE(HL_SOURCE),
            ItlEnReasonCode_Highlight_occurrences_invalid_data);
  // Every start and end as a byte offset, sorted, so that one walk over
  // the text, a character at a time, meets them in turn. Slot 2i is hit
  // i's start, 2i + 1 its end; both become normalised characters.
  struct Point {
    uint32_t byte;
    uint32_t slot;
  };
  ScopedArray<Point> points(2 * static_cast<size_t>(count));
  for (unsigned int i = 0; i < count; ++i) {
    uint32_t s = static_cast<uint32_t>(hits[i].start);
    uint32_t e = hits[i].end < hits[i].start
                     ? s
                     : static_cast<uint32_t>(hits[i].end);
    points[2 * i] = Point{s, 2 * i};
    points[2 * i + 1] = Point{e > bytes ? bytes : e, 2 * i + 1};
  }
  std::sort(points.get(), points.get() + 2 * count,
            [](Point const& a, Point const& b) { return a.byte < b.byte; });
  // The walk stands on character k at byte b with `normalised` characters
  // before it. A start takes the character that holds its byte; an end
  // inside a character takes that character whole.
  ScopedArray<uint32_t> at(2 * static_cast<size_t>(count));
  uint32_t b = 0;
  uint32_t normalised = 0;
  auto widthAt = [&](uint32_t from) {
    unsigned int length = 0;
    return normalizer.getNormalizedLength(text, text + from, length);
  };
  for (uint32_t p = 0; p < 2 * count; ++p) {
    uint32_t wanted = points[p].byte;
    for (;;) {
      if (b >= bytes) break;
      uint32_t step = stepUtf8(
          reinterpret_cast<unsigned char const*>(text + b), bytes - b);
      if (b + step > wanted) break;
      normalised += widthAt(b);
      b += step;
    }
    bool end = (points[p].slot & 1) != 0;
    at[points[p].slot] =
        end && b < wanted ? normalised + widthAt(b) : normalised;
  }
  for (unsigned int i = 0; i < count; ++i) {
    uint32_t start = at[2 * i];
    uint32_t end = at[2 * i + 1];
    target.add(ItlEnDocPartType_None, start, end > start ? end - start : 0);
  }
}

void ItlClHighlighter::calculateHighlights(ItlClHighlightList& list,
                                           char const* document,
                                           unsigned int length,
                                           ItlClHitlist const& mapped,
                                           uint32_t leading) const {
  uint32_t base = iv_clScanner.getSkippedBytes();
  if (base > length) base = length;
  unsigned char const* text =
      reinterpret_cast<unsigned char const*>(document) + base;
  uint32_t bytes = length - base;
  // pos.sumAt(k): byte offset of document character k from base (k =
  // 0..chars).
  ItlClSparseSums<DocumentWalk> pos;
  pos.build(DocumentWalk{text, bytes});
  uint32_t chars = pos.getCount();
  auto blankAt = [&](uint32_t k) { return text[pos.sumAt(k)] <= 0x20; };
  uint32_t extra = iv_uiMaximumTruncation > iv_uiTruncation
                       ? iv_uiMaximumTruncation - iv_uiTruncation
                       : 0;
  // Runs of characters above 0x20 that the walks of earlier hits crossed
  // (characters [first, last] and [from, to)): a later walk that meets
  // one leaps over it, so that a long word is crossed once, not once a
  // hit.
  uint32_t wordFirst = 1, wordLast = 0;
  uint32_t runFrom = 1, runTo = 0;

  for (uint32_t i = 0; i < mapped.getCount(); ++i) {
    ItlClHitinfo const& hit = mapped.get(i);
    uint64_t start = static_cast<uint64_t>(hit.getOffset()) + leading;
    // The document ending before a hit means it was read otherwise than
    // the hit was found: an error, never a hit left out.
    if (start >= chars)
      raise(ITL_SOURCE(HL_SOURCE),
            ItlEnReasonCode_Highlight_occurrences_invalid_data);
    uint64_t end = start + hit.getLength();
    if (end > chars) end = chars;
    uint32_t s = static_cast<uint32_t>(start);
    uint32_t e = static_cast<uint32_t>(end);

    // Context start: the start of the word that holds the character
    // `truncation` before the hit, but no more than `extra` further back.
    uint32_t contextStart = 0;
    if (s > iv_uiTruncation) {
      uint32_t d = s - iv_uiTruncation;
      uint32_t limit = d > extra ? d - extra : 0;
      uint32_t word = d;
      if (!blankAt(d)) {
        while (word > limit && !blankAt(word - 1)) {
          --word;
          if (word == wordLast && wordFirst < word)
            word = wordFirst < limit ? limit : wordFirst;
        }
        wordFirst = word;
        wordLast = d;
      }
      contextStart = word;
    }
    // Context end: `truncation` behind the hit, on to the end of a word
    // that goes on there, but no more than `extra` further.
    uint64_t c = static_cast<uint64_t>(e) + iv_uiTruncation;
    uint32_t contextEnd = chars;
    if (c < chars) {
      uint64_t stop = c + extra < chars ? c + extra : chars;
      uint32_t k = static_cast<uint32_t>(c);
      if (runFrom <= k && k < runTo) k = runTo < stop ? runTo : stop;
      while (k < stop && !blankAt(k)) ++k;
      runFrom = static_cast<uint32_t>(c);
      runTo = k;
      contextEnd = k;
    }

    ItlClHighlightElement* element = list.newElement();
    if (element == nullptr) break;  // never: one slot per mapped hit
    element->iv_enPartType = hit.getPartType();
    element->iv_uiHitStart = base + pos.sumAt(s);
    element->iv_uiHitEnd = base + pos.sumAt(e);
    element->iv_uiContextStart = base + pos.sumAt(contextStart);
    element->iv_uiContextEnd = base + pos.sumAt(contextEnd);
  }
}
