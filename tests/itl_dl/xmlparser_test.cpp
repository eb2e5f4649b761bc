// Tests of the XML parser: events and delimiters without and with a model,
// the prolog, Expat's errors as warnings with Expat's own position,
// failures inside callbacks, the charset scan, the highlight and
// offset-mapping modes, and whole documents against tables that Python's
// xml.sax computed (tools/xml_field_oracle.py).
#include <expat.h>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "itl_document_offset_mapper.hpp"
#include "itl_name_maps.hpp"
#include "itl_normalization.hpp"
#include "itl_text_collector.hpp"
#include "itl_xmlparser.hpp"
#include "itl_xmlp_interface.hpp"
#include "parser_fixture.hpp"

namespace {

// Joins the strings with a line feed after each one; an empty list gives "".
std::string join(std::vector<std::string> const& v) {
  std::string out;
  for (auto const& s : v) out += s + "\n";
  return out;
}

// UTF-16 in host order (little-endian here) of ASCII or UTF-8 text.
std::string utf16(std::string const& utf8) {
  std::u16string u;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    // The lead byte gives the sequence length and its own payload bits, and each following byte
    // adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xF0) { cp = c & 7; n = 4; }
    else if (c >= 0xE0) { cp = c & 15; n = 3; }
    else if (c >= 0xC0) { cp = c & 31; n = 2; }
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    // Above the BMP a surrogate pair is formed: U+1F600 less 0x10000 is 0xF600, which gives 0xD800
    // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u += static_cast<char16_t>(0xD800 + (cp >> 10));
      u += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      u += static_cast<char16_t>(cp);
    }
    i += n;
  }
  // Returns the raw bytes of the units, two per unit, in the form the parser and Expat are fed.
  return std::string(reinterpret_cast<char const*>(u.data()), u.size() * 2);
}

// parser is declared after store and info because it is built from both.
struct XmlFixture : ::testing::Test {
  ModelStore store;
  ItlClErrorInfo info;
  ItlClParserXML parser{info, store.models};

  IndexRun run(std::string const& doc, char const* model = nullptr,
               unsigned short ccsid = 1208) {
    // CCSID 1208 (UTF-8) by default; 0 is passed when a byte-order mark alone must decide.
    return indexDocument(parser, info, doc, ccsid, model);
  }
};

TEST_F(XmlFixture, PathNamedFieldsWithDelimiters) {
  IndexRun r = run("<a x=\"1\"><b>t</b></a>");
  EXPECT_EQ(r.thrown.reason, -1);
  EXPECT_EQ(r.reason, 0);
  // Delimiters: after each field start, around the attribute text and
  // before each element end.
  EXPECT_EQ(r.text, "  1  t  ");
  // Fields are reported as they close, inner ones first, and /a's value holds its attribute's text
  // as well as its child's.
  EXPECT_EQ(join(r.fields), "/a/@x=1\n/a/b=t\n/a=1 t\n");
  std::string log = join(r.log);
  // The log places /a from 0 to 8, which is all of r.text.
  EXPECT_NE(log.find("field 2 1 4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("field 3 4 7\n"), std::string::npos) << log;
  EXPECT_NE(log.find("field 1 0 8\n"), std::string::npos) << log;
}

TEST_F(XmlFixture, EmptyValuesCommentsAndInstructionsGiveNothing) {
  // The attribute value, the comment and both instructions are empty (the \? is just ?), so only
  // /a appears, with an empty value.
  IndexRun r = run("<a x=\"\"><!----><?t?><?u \?></a>");
  EXPECT_EQ(r.reason, 0);
  EXPECT_EQ(r.text, "  ");
  EXPECT_EQ(join(r.fields), "/a=\n");
  // Character data has no delimiters; comments and instructions do.
  r = run("<a>x<!--c-->y<?p d?>z</a>");
  // Comment text and instruction data enter the text between delimiters, and each also gets a
  // field of its own before /a closes.
  EXPECT_EQ(r.text, " x c y d z ");
  EXPECT_EQ(join(r.fields),
            "/a/comment()=c\n/a/processing-instruction(p)=d\n/a=x c y d z\n");
}

TEST_F(XmlFixture, OwnDeclarationGetsNoSecondProlog) {
  // A document without a declaration, one with its own declaration, and one with blanks and a
  // comment before the root must all parse with reason 0 and still give the field /a.
  for (char const* doc :
       {"<a/>", "<?xml version='1.0'?><a/>", "\n<!-- c --><a/>"}) {
    IndexRun r = run(doc);
    EXPECT_EQ(r.reason, 0) << doc << " " << r.context;
    EXPECT_NE(std::find(r.fields.begin(), r.fields.end(), "/a="), r.fields.end())
        << doc;
  }
}

// Expat's verdict and position over what the parser feeds: the prolog when
// the document has no declaration (and `prolog` is set), then the
// document, then a final chunk.
struct ExpatVerdict {
  XML_Error error;
  unsigned long line, column;
};

ExpatVerdict reference(std::string const& doc, bool prolog = true) {
  // Expat is told the input is UTF-16, which is what utf16 produces.
  XML_Parser p = XML_ParserCreate("UTF-16");
  std::string units = utf16(doc);
  std::u16string u(reinterpret_cast<char16_t const*>(units.data()),
                   units.size() / 2);
  // Leading blanks are skipped when looking for a declaration, so " <?xml" counts as declared and
  // gets no prolog.
  size_t i = u.find_first_not_of(u" \t\r\n");
  bool declared = i != std::u16string::npos && u.compare(i, 5, u"<?xml") == 0;
  bool ok = true;
  // The prolog is fed with isFinal 0, so the document follows it within the same parse.
  if (!declared && prolog) {
    std::string fed = utf16("<?xml version=\"1.0\"?> ");
    ok = XML_Parse(p, fed.data(), static_cast<int>(fed.size()), 0) !=
         XML_STATUS_ERROR;
  }
  // An empty document skips this call; the final empty call with isFinal 1 then reports the error.
  if (ok && !units.empty())
    ok = XML_Parse(p, units.data(), static_cast<int>(units.size()), 0) !=
         XML_STATUS_ERROR;
  if (ok) ok = XML_Parse(p, "", 0, 1) != XML_STATUS_ERROR;
  // The line and column are read after the failing call, so they give Expat's position of the
  // fault.
  ExpatVerdict v{ok ? XML_ERROR_NONE : XML_GetErrorCode(p),
                 XML_GetCurrentLineNumber(p), XML_GetCurrentColumnNumber(p)};
  XML_ParserFree(p);
  return v;
}

// The warning's position is the caller's: where Expat finds the fault in
// the document alone, not counting the prolog fed before it.
TEST_F(XmlFixture, MalformedDocumentsAreWarningsAtExpatsPosition) {
  struct Case {
    std::string doc;
    int reason;
    std::string fieldsBefore;  // fields closed before the error
  } const cases[] = {
      {"", 611, ""},
      {"   ", 611, ""},
      {"<a>t", 611, "/a=t\n"},
      // Blanks before a declaration: fed as they are (no second prolog),
      // and Expat refuses the declaration where it stands.
      {" <?xml version='1.0'?><a/>", 610, ""},
      {" \t\r\n<?xml version='1.0'?><a/>", 610, ""},
      {"<a", 620, ""},
      // Fields open at the error are closed by the text document.
      {"<a><b>x</b>\n  </c>", 618, "/a/b=x\n/a=x\n"},
      {"<a x='1' x='2'/>", 605, ""},
      {"<a>&u;</a>", 621, "/a=\n"},
      {"<a/><b/>", 609, "/a=\n"},
      {"<a>\n<?xml version='1.0'?></a>", 610, "/a=\n"},
      {"<a><![CDATA[x</a>", 619, "/a=x</a>\n"},
      {"<doc><p>x</doc>", 618, "/doc/p=x\n/doc=x\n"},
      {"<?xml version='1.0'?><doc><p>x</doc>", 618, "/doc/p=x\n/doc=x\n"},
      {"<doc>\n<p>x</doc>", 618, "/doc/p=x\n/doc=x\n"},
  };
  for (Case const& c : cases) {
    IndexRun r = run(c.doc);
    // Without the prolog, Expat's line and column count from the document alone, which is what the
    // warning must report.
    ExpatVerdict v = reference(c.doc, false);
    ASSERT_NE(v.error, XML_ERROR_NONE) << c.doc;
    // Feeding the prolog must not change which error Expat finds.
    ASSERT_EQ(reference(c.doc).error, v.error) << c.doc;
    EXPECT_EQ(r.thrown.reason, -1) << c.doc;
    // The warning's reason is Expat's error mapped through getItlReasonCodeForXmlPRc, and it must
    // also equal the number listed in the case.
    EXPECT_EQ(r.reason, static_cast<int>(
                            ItlClXmlPInterface::getItlReasonCodeForXmlPRc(v.error)))
        << c.doc;
    EXPECT_EQ(r.reason, c.reason) << c.doc;
    // A malformed document is a warning with return code 4 and action 100002, not an exception.
    EXPECT_EQ(r.rc, 4) << c.doc;
    EXPECT_EQ(r.action, 100002) << c.doc;
    EXPECT_EQ(r.context, "Context: (" + std::to_string(v.line) + "," +
                             std::to_string(v.column) + ")")
        << c.doc;
    // The fields reported are exactly fieldsBefore, in the order they closed.
    EXPECT_EQ(join(r.fields), c.fieldsBefore) << c.doc;
  }
}

TEST_F(XmlFixture, DeepNestingFailsTheDocumentAndTheNextOneParses) {
  std::string deep;
  for (int i = 0; i < 513; ++i) deep += "<e>";
  deep += "x";
  for (int i = 0; i < 513; ++i) deep += "</e>";
  // 513 nested elements exceed the 512 levels allowed and throw reason 39.
  IndexRun r = run(deep);
  EXPECT_EQ(r.thrown.reason, 39);
  // The next document parses cleanly, so the failure left no element open.
  r = run("<a>t</a>");
  EXPECT_EQ(r.thrown.reason, -1);
  EXPECT_EQ(join(r.fields), "/a=t\n");
  // 512 still fit.
  std::string fits;
  for (int i = 0; i < 512; ++i) fits += "<e>";
  for (int i = 0; i < 512; ++i) fits += "</e>";
  EXPECT_EQ(run(fits).thrown.reason, -1);
}

TEST_F(XmlFixture, ModelChoosesFieldsAndAttributes) {
  store.add("m",
            "<XMLModel>"
            "<XMLFieldDefinition name='t_$(LOCALNAME)' locator='ns:*'/>"
            "<XMLFieldDefinition name='$(NAME)' locator='comment()'/>"
            "<XMLFieldDefinition name='x' exclude='yes' locator='/doc/p'/>"
            "<XMLFieldDefinition name='pth$(PATH)' locator='b'/>"
            "<XMLAttributeDefinition name='n' type='NUMBER' locator='@n'/>"
            "<XMLAttributeDefinition name='a' type='STRING' locator='a'/>"
            "<XMLAttributeDefinition name='inner' type='STRING' locator='a/a'/>"
            "</XMLModel>");
  // ns:t matches ns:* and is named from its local name t, b under p is named from its path, and @n
  // is a NUMBER attribute with the value 7.
  IndexRun r = run(
      "<doc><ns:t>T</ns:t><p>P<b>B</b><!--C--></p><i n='7'/>"
      "<a>A<a>B</a></a></doc>",
      "m");
  EXPECT_EQ(r.thrown.reason, -1) << r.thrown.context;
  // "$(NAME)" on a comment is empty: no field.
  // The excluded field keeps its own text out of the index.
  EXPECT_EQ(join(r.fields), "t_t=T\npth/doc/p/b=B\n");
  // Excluding /doc/p still lets its child b have its own field, pth/doc/p/b.
  EXPECT_EQ(r.text.find('P'), std::string::npos) << r.text;
  // The nested attribute definition: warning 215, no second attribute.
  EXPECT_EQ(r.reason, 215);
  EXPECT_EQ(r.rc, 4);
  EXPECT_EQ(r.action, 100001);
  std::string log = join(r.log);
  // The NUMBER attribute is logged as item 1 of type N with the value 7.
  EXPECT_NE(log.find("item 1 N 7"), std::string::npos) << log;
}

// A byte-order mark, else the encoding declaration (either quotes, any
// case) looked up among the browsers' labels, then in the table; a
// document with neither is UTF-8; a name found in neither, and a
// declaration in EBCDIC, leave the guess.
TEST_F(XmlFixture, CharsetScan) {
  // A declaration cut off after its closing quote, or placed after 480 blanks, is still read. An
  // empty value or a missing closing quote falls back to the guess. A declaration after the root
  // element, or an xml-stylesheet instruction that merely mentions encoding, is not read.
  struct Case {
    std::string bytes;
    unsigned short ccsid;
  } const cases[] = {
      {"<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><a/>", 912},
      {"<?xml version=\"1.0\" encoding=\"ibm-1252\"?><a/>", 1252},
      {"<?xml version=\"1.0\" encoding=\"UTF8\"?><a/>", 1208},
      {"<?xml version=\"1.0\" encoding=\"Latin-1\"?>", 819},
      {"<?xml version=\"1.0\" encoding='iso-8859-2'?><a/>", 912},
      {"<?xml version='1.0' encoding = 'ISO-8859-2' ?><a/>", 912},
      {"<?xml version=\"1.0\" encoding=\"LATIN-1\"?><a/>", 819},
      {"<?xml version=\"1.0\" encoding=\"Utf-8\"?><a/>", 1208},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-2\"", 912},
      {std::string(480, ' ') + "<?xml encoding=\"iso-8859-2\"?>", 912},
      // The browsers' labels, as a META tag reads them: UTF-16 declared
      // in ASCII bytes is UTF-8, ISO 8859-1 windows-1252.
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 1208},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>", 5347},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", 943},
      {"<?xml version=\"1.0\" encoding=\"koi8-u\"?><a/>", 57349},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 5348},
      // Declared, but no name of either: the guess.
      {"<?xml version=\"1.0\" encoding=\"x-klingon\"?><a/>", 819},
      {"<?xml version=\"1.0\" encoding=\"\"?><a/>", 819},
      {"<?xml version=\"1.0\" encoding=\"utf-8?><a/>", 819},
      {"\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99" + std::string(20, '\xC1'), 500},
      // Neither a mark nor a declared encoding: UTF-8.
      {"<?xml version=\"1.0\"?><doc>caf\xC3\xA9</doc>", 1208},
      {"<doc>x</doc>", 1208},
      {"<a>x</a><?xml version=\"1.0\" encoding=\"iso-8859-2\"?>", 1208},
      {"<?xml-stylesheet href=\"encoding.xsl\"?><a/>", 1208},
      {std::string(20, '\xC1') + "\xC2\xC3", 1208},
      {"", 1208},
      {"\xEF\xBB\xBF<a/>", 1208},
      {"\xFF\xFE<\0a\0/\0>\0", 1200},
      {std::string("\xFE\xFF\0<\0a\0/\0>", 8), 1200},
  };
  for (Case const& c : cases) {
    ExactBytes bytes(c.bytes);
    unsigned short ccsid = 0;
    parser.scanHeaderInformationCCSID(bytes.data(), bytes.size(), ccsid);
    EXPECT_EQ(ccsid, c.ccsid) << c.bytes;
  }
  // Every name of the table gives its CCSID.
  ItlClParserXML::EncodingRow const* rows = ItlClParserXML::getEncodingMap();
  for (unsigned i = 0; i < ItlClParserXML::kEncodingCount; ++i) {
    std::string decl =
        std::string("<?xml version=\"1.0\" encoding=\"") + rows[i].name + "\"?>";
    ExactBytes bytes(decl);
    unsigned short ccsid = 0;
    parser.scanHeaderInformationCCSID(bytes.data(), bytes.size(), ccsid);
    EXPECT_EQ(ccsid, rows[i].ccsid) << rows[i].name;
  }
}

TEST(ParserXmlTable, VendorAliasesAreIcusSpelling) {
  ItlClParserXML::EncodingRow const* rows = ItlClParserXML::getEncodingMap();
  int vendor = 0;
  for (unsigned i = 0; i < ItlClParserXML::kEncodingCount; ++i) {
    std::string name = rows[i].name;
    // Only rows whose names start with "ibm-" are checked.
    if (name.compare(0, 4, "ibm-") != 0) continue;
    ++vendor;
    // Such a name must be "ibm-" followed by the row's own CCSID, for example "ibm-1252" for 1252.
    EXPECT_EQ(name, "ibm-" + std::to_string(rows[i].ccsid));
    UErrorCode status = U_ZERO_ERROR;
    // ICU must know the name as a converter and list exactly this spelling among its aliases.
    uint16_t n = ucnv_countAliases(name.c_str(), &status);
    ASSERT_TRUE(U_SUCCESS(status)) << name;
    bool listed = false;
    for (uint16_t k = 0; k < n; ++k) {
      status = U_ZERO_ERROR;
      char const* alias = ucnv_getAlias(name.c_str(), k, &status);
      if (alias != nullptr && name == alias) listed = true;
    }
    EXPECT_TRUE(listed) << name << " is not spelled as ICU spells it";
  }
  // The table holds exactly 24 such names.
  EXPECT_EQ(vendor, 24);
}

TEST_F(XmlFixture, ByteOrderMarksWithoutCcsid) {
  IndexRun plain = run("<a>t\xC3\xA9</a>");
  // With CCSID 0, the UTF-8 mark alone must give the same fields as plain UTF-8.
  IndexRun marked = run("\xEF\xBB\xBF<a>t\xC3\xA9</a>", nullptr, 0);
  EXPECT_EQ(marked.reason, 0) << marked.context;
  EXPECT_EQ(marked.fields, plain.fields);
  // FF FE followed by UTF-16 in the little-endian order that utf16 writes on this host.
  IndexRun wide = run("\xFF\xFE" + utf16("<a>t\xC3\xA9</a>"), nullptr, 0);
  EXPECT_EQ(wide.reason, 0) << wide.context;
  EXPECT_EQ(wide.fields, plain.fields);
  // A declaration behind the mark is still the document's own.
  IndexRun declared =
      run("\xEF\xBB\xBF<?xml version='1.0'?><a>t\xC3\xA9</a>", nullptr, 0);
  EXPECT_EQ(declared.reason, 0) << declared.context;
  EXPECT_EQ(declared.fields, plain.fields);
}

// A mapper that records every call.
ItlClHitlist const& noHits() {
  // A static empty hit list outlives every mapper that keeps a reference to it.
  static ItlClHitlist const hits(0);
  return hits;
}

// Overrides the mapper's callbacks to record each call, with its byte offset and length written as
// "offset+length".
struct RecordingMapper : ItlClDocumentOffsetMapper {
  std::vector<std::string> calls;
  RecordingMapper() : ItlClDocumentOffsetMapper(noHits()) {}
  ItlEnDocumentFormat getDocumentFormat() const override {
    return ItlEnDocumentFormat_Xml;
  }
  void setSourceBuffer(char const*, unsigned int bytes) override {
    calls.push_back("source " + std::to_string(bytes));
  }
  void setPrologLength(unsigned int units) override {
    calls.push_back("prolog " + std::to_string(units));
  }
  void startElement(unsigned i, unsigned n, char const* name, char const**) override {
    calls.push_back("start " + pos(i, n) + name);
  }
  void endElement(unsigned i, unsigned n, char const* name) override {
    calls.push_back("end " + pos(i, n) + name);
  }
  void characterData(unsigned i, unsigned n, char const* t, int len) override {
    calls.push_back("chars " + pos(i, n) + std::string(t, len));
  }
  void processingInstruction(unsigned i, unsigned n, char const* t,
                             char const* d) override {
    calls.push_back("pi " + pos(i, n) + t + " " + d);
  }
  void comment(unsigned i, unsigned n, char const* t) override {
    calls.push_back("comment " + pos(i, n) + t);
  }
  void processText(unsigned i, unsigned n, unsigned short const*, unsigned b) override {
    calls.push_back("text " + pos(i, n) + std::to_string(b));
  }
  void processOther(unsigned i, unsigned n, unsigned short const*, unsigned b) override {
    calls.push_back("other " + pos(i, n) + std::to_string(b));
  }
  void startField(char const* name, bool) override { calls.push_back(std::string("field ") + name); }
  void endField() override { calls.push_back("endfield"); }
  void addDelimiter() override { calls.push_back("delim"); }
  // Formats an offset and a length as "offset+length ".
  static std::string pos(unsigned i, unsigned n) {
    return std::to_string(i) + "+" + std::to_string(n) + " ";
  }
};

TEST_F(XmlFixture, OffsetMappingReportsExpatsPositions) {
  CosClMemoryPool scanPool(4096, 4096, 16);
  // Runs the parser in offset-mapping mode with no document or collector and returns the recorded
  // calls, one per line. The prolog is 22 units; <a x='1'> is 9 units, so it spans 44+18 and 't'
  // starts at 62. In the second document the 21-unit declaration puts <a/> at 42, and its end
  // takes 0 bytes at 50.
  auto map = [&](std::string const& doc) {
    RecordingMapper mapper;
    ItlClDocumentInputScanner scanner;
    scanner.setInputText(scanPool, doc.data(), static_cast<unsigned>(doc.size()),
                         CosClCCSID(1208));
    parser.startDocument(ItlEnParserModus_OffsetMapping, nullptr, nullptr, &mapper,
                         nullptr);
    parser.processDocument(scanner);
    parser.endDocument();
    return join(mapper.calls);
  };
  // Positions count the 44 prolog bytes fed first.
  EXPECT_EQ(map("<a x='1'>t<!--c--></a>"),
            "prolog 22\nsource 44\nstart 44+18 a\nfield /a\ndelim\n"
            // The attribute and the comment in fields of their own, as
            // when indexing.
            "field /a/@x\ndelim\nother 44+18 2\ndelim\nendfield\n"
            "chars 62+2 t\ntext 62+2 2\n"
            "comment 64+16 c\nfield /a/comment()\ndelim\nother 64+16 2\n"
            "delim\nendfield\n"
            "end 80+8 a\ndelim\nendfield\n");
  // Its own declaration: no prolog, positions from the document's start.
  EXPECT_EQ(map("<?xml version='1.0'?><a/>"),
            "source 50\nstart 42+8 a\nfield /a\ndelim\nend 50+0 a\ndelim\n"
            "endfield\n");
}

TEST_F(XmlFixture, HighlightGetsTextBetweenDelimiters) {
  ItlClIndexLocation location("idx", "/nonexistent");
  ItlClFieldNameMap names(location, info);
  ItlClNormalization* norm = ItlClNormalization::createDefaultNormalizer();
  std::string doc = "<a x='1'>t<!--c--><?p d?></a>";
  ItlClTextCollector collector(names, *norm);
  // Sized to the document's byte count.
  collector.init(static_cast<unsigned>(doc.size()));
  CosClMemoryPool scanPool(4096, 4096, 16);
  ItlClDocumentInputScanner scanner;
  scanner.setInputText(scanPool, doc.data(), static_cast<unsigned>(doc.size()),
                       CosClCCSID(1208));
  parser.startDocument(ItlEnParserModus_Highlight, nullptr, &collector, nullptr,
                       nullptr);
  parser.processDocument(scanner);
  parser.endDocument();
  // The attribute value, the character data, the comment text and the instruction data each arrive
  // with delimiters around them.
  EXPECT_EQ(std::string(collector.getOutputBuffer(), collector.getBytesUsed()),
            "  1 t c  d  ");
  // Only the element's field was opened, and it is closed again.
  EXPECT_EQ(collector.getFieldStack().getDepth(), 0);
  ItlClNormalization::destroyNormalizer(norm);
}

// The text collector gets the text the index gets, delimiters included:
// text of excluded fields (elements, attribute values, comments,
// instructions) is left out of both, so that positions agree.
TEST_F(XmlFixture, HighlightCollectsWhatTheIndexGets) {
  // "ex" excludes comments, @k, instructions and the element s wherever they appear.
  store.add("ex",
            "<XMLModel>"
            "<XMLFieldDefinition name='t' locator='t'/>"
            "<XMLFieldDefinition name='c' exclude='yes' locator='comment()'/>"
            "<XMLFieldDefinition name='k' exclude='yes' locator='@k'/>"
            "<XMLFieldDefinition name='p' exclude='yes' "
            "locator='processing-instruction()'/>"
            "<XMLFieldDefinition name='s' exclude='yes' locator='s'/>"
            "</XMLModel>");
  // "in" excludes s but gives its comment and its @k fields of their own that do not exclude.
  store.add("in",
            "<XMLModel>"
            "<XMLFieldDefinition name='s' exclude='yes' locator='s'/>"
            "<XMLFieldDefinition name='c' locator='s/comment()'/>"
            "<XMLFieldDefinition name='k' locator='s/@k'/>"
            "</XMLModel>");
  std::string const doc =
      "<a k='v w'><t k='x'>one<!--two-->three<?pi four?></t>"
      "<s k='y'>five<!--six--></s>seven</a>";
  ItlClIndexLocation location("idx", "/nonexistent");
  ItlClFieldNameMap names(location, info);
  ItlClNormalization* norm = ItlClNormalization::createDefaultNormalizer();
  CosClMemoryPool scanPool(4096, 4096, 16);
  // Each variant is first indexed, then collected in highlight mode with the same model, and the
  // two texts must match byte for byte.
  for (char const* model : {static_cast<char const*>(nullptr), "ex", "in"}) {
    std::string const label = model != nullptr ? model : "(none)";
    IndexRun indexed = run(doc, model);
    ASSERT_EQ(indexed.thrown.reason, -1) << label;
    ItlClTextCollector collector(names, *norm);
    // Each pass builds a fresh collector over the shared name map and normaliser.
    collector.init(static_cast<unsigned>(doc.size()));
    ItlClDocumentInputScanner scanner;
    scanner.setInputText(scanPool, doc.data(),
                         static_cast<unsigned>(doc.size()), CosClCCSID(1208));
    parser.startDocument(ItlEnParserModus_Highlight, nullptr, &collector,
                         nullptr, model);
    parser.processDocument(scanner);
    parser.endDocument();
    EXPECT_EQ(std::string(collector.getOutputBuffer(),
                          collector.getBytesUsed()),
              indexed.text)
        << label;
    EXPECT_EQ(collector.getFieldStack().getDepth(), 0) << label;
  }
  ItlClNormalization::destroyNormalizer(norm);
}

// ---------------------------------------------------------------------------
// Whole documents against the xml.sax tables.

uint64_t fnv64(std::string const& s) {
  // 64-bit FNV-1a: each byte is xored in, then the hash is multiplied by the FNV prime.
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

// One table of an oracle file: the size and hash of the document it was computed from, and its
// body lines.
struct OracleTable {
  size_t size = 0;
  uint64_t hash = 0;
  std::string lines;  // "name\tcount\tsum\n", sorted
};

// A line "# <name> <size> <hex hash>" starts a table, and every other line is added to the current
// one, so lines before any header land under the name "". A missing file gives an empty map.
std::map<std::string, OracleTable> readTables(std::string const& file) {
  std::map<std::string, OracleTable> out;
  std::ifstream in(std::string(TI_TEST_DATA) + "/xml/" + file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.compare(0, 2, "# ") == 0) {
      std::istringstream h(line.substr(2));
      std::string hex;
      h >> current;
      h >> out[current].size >> hex;
      out[current].hash = std::stoull(hex, nullptr, 16);
    } else {
      out[current].lines += line + "\n";
    }
  }
  return out;
}

// The run's fields (and, with `items`, attribute items) as table lines.
std::string tableOf(IndexRun const& r, std::map<std::string, std::pair<int, uint64_t>> items) {
  // Fields are grouped by name, and each line carries the count and the sum of the values' fnv64
  // hashes. The sum wraps at 2^64 and does not depend on order: "/a=x" and "/a=y" give "/a", 2 and
  // fnv64("x") + fnv64("y") as 16 hex digits. std::map sorts the names to match the sorted table,
  // and items follow with the prefix "item ".
  std::map<std::string, std::pair<int, uint64_t>> fields;
  for (std::string const& f : r.fields) {
    size_t eq = f.find('=');
    auto& e = fields[f.substr(0, eq)];
    ++e.first;
    e.second += fnv64(f.substr(eq + 1));
  }
  std::string out;
  char sum[32];
  for (auto const& e : fields) {
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(e.second.second));
    out += e.first + "\t" + std::to_string(e.second.first) + "\t" + sum + "\n";
  }
  for (auto const& e : items) {
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(e.second.second));
    out += "item " + e.first + "\t" + std::to_string(e.second.first) + "\t" + sum + "\n";
  }
  return out;
}

// The document `name` at `path` (a system file or a fixture), or "" and a
// reason to skip when it is absent or not the one the table was made from.
std::string documentFor(std::string const& path, OracleTable const& t,
                        std::string& why) {
  // Read in binary, so the bytes hashed are the same bytes the table's hash was computed over.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + " is absent";
    return "";
  }
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  // Both the size and the hash must match; any other copy of a system file is skipped rather than
  // compared.
  if (bytes.size() != t.size || fnv64(bytes) != t.hash) {
    why = path + " differs from the one the table was made from";
    return "";
  }
  return bytes;
}

struct Document {
  char const* name;
  std::string path;
};

// Only mixed lives in the test data; the others are system files that may be missing or different
// on a given machine.
std::vector<Document> oracleDocuments() {
  return {{"mixed", std::string(TI_TEST_DATA) + "/xml/mixed.xml"},
          {"fonts.conf", "/etc/fonts/fonts.conf"},
          {"iso_3166-1.xml", "/usr/share/xml/iso-codes/iso_3166-1.xml"},
          {"freedesktop.org.xml", "/usr/share/mime/packages/freedesktop.org.xml"}};
}

TEST_F(XmlFixture, WholeDocumentsWithoutModelAgreeWithXmlSax) {
  auto tables = readTables("oracle_nomodel.txt");
  // The fixture's table must exist, so at least one document is always compared.
  ASSERT_TRUE(tables.count("mixed"));
  for (Document const& d : oracleDocuments()) {
    SCOPED_TRACE(d.name);
    // A document without a table is skipped silently; one that is absent or changed is skipped
    // with a printed reason.
    if (!tables.count(d.name)) continue;
    std::string why;
    std::string bytes = documentFor(d.path, tables[d.name], why);
    if (bytes.empty()) {
      std::cout << "skipped: " << why << "\n";
      continue;
    }
    IndexRun r = run(bytes);
    EXPECT_EQ(r.thrown.reason, -1) << r.thrown.context;
    EXPECT_EQ(r.reason, 0) << r.context;
    EXPECT_EQ(tableOf(r, {}), tables[d.name].lines);
    if (std::string(d.name) == "fonts.conf") {
      // With a UTF-8 mark and no CCSID: the same.
      IndexRun marked = run("\xEF\xBB\xBF" + bytes, nullptr, 0);
      EXPECT_EQ(marked.reason, 0) << marked.context;
      EXPECT_EQ(marked.fields, r.fields);
    }
  }
}

TEST_F(XmlFixture, WholeDocumentsUnderAModelAgreeWithXmlSax) {
  // The model maps comment elements by local name, xml:lang attributes to the attribute lang, and
  // mime-type elements through both a relative and an absolute locator.
  store.add("fd",
            "<XMLModel>"
            "<XMLFieldDefinition name='c_$(LOCALNAME)' locator='comment'/>"
            "<XMLAttributeDefinition name='lang' type='STRING' locator='@xml:lang'/>"
            "<XMLFieldDefinition name='mt_rel' locator='mime-type'/>"
            "<XMLFieldDefinition name='mt_abs' locator='//mime-type'/>"
            "</XMLModel>");
  auto tables = readTables("oracle_model.txt");
  ASSERT_TRUE(tables.count("mixed"));
  for (Document const& d : oracleDocuments()) {
    SCOPED_TRACE(d.name);
    if (!tables.count(d.name)) continue;
    std::string why;
    std::string bytes = documentFor(d.path, tables[d.name], why);
    if (bytes.empty()) {
      std::cout << "skipped: " << why << "\n";
      continue;
    }
    RecordingPort port;
    IndexRun r = run(bytes, "fd");
    EXPECT_EQ(r.thrown.reason, -1) << r.thrown.context;
    EXPECT_EQ(r.reason, 0) << r.context;
    std::map<std::string, std::pair<int, uint64_t>> items;
    // Sums the lang items from the log under "lang", in the same count-and-hash form used for
    // fields.
    for (std::string const& line : r.log) {
      // "item <number> C <value> <bytes>": the model's one attribute is 1.
      if (line.compare(0, 9, "item 1 C ") != 0) continue;
      auto& e = items["lang"];
      ++e.first;
      e.second += fnv64(collapse(line.substr(line.find(' ', 9) + 1)));
    }
    EXPECT_EQ(tableOf(r, items), tables[d.name].lines);
  }
}

}  // namespace
