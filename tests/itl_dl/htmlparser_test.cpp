// The HTML parser through the real text document into a recording port:
// one table of documents and what the index receives (text with one blank
// per delimiter, fields by name with their UTF-8 range, segments,
// warnings), the reference table against Python's html.entities.html5 and
// html.unescape, the charset scan, and the factory's handling of HTML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dl_test_util.hpp"
#include "cos_converter.hpp"
#include "cos_trace.hpp"
#include "itl_document_input_scanner.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_html_charset.hpp"
#include "itl_html_entity_table.hpp"
#include "itl_htmlparser.hpp"
#include "itl_index_location.hpp"
#include "itl_parser.hpp"
#include "itl_tldocument.hpp"
#include "ti_test_util.hpp"
#include "ti_tl_port.hpp"


namespace {

// A store holding one HTML model, the default, or none.
struct Store {
  TempDir dir{"htmlp"};
  ItlClIndexLocation location{"idx", dir.path().c_str()};
  ItlClErrorInfo info;
  ItlClDocumentModels models{location, info};
  explicit Store(std::string const& model = "") {
    models.onIndexFileCreate();
    if (!model.empty()) {
      models.add("m", model.data(), static_cast<unsigned>(model.size()));
      models.setDefaultModel("m", ItlEnDocumentFormat_Html);
    }
  }
};

std::string const kModel =
    "<HTMLModel>"
    "<HTMLFieldDefinition name='head' tag='h1'/>"
    "<HTMLAttributeDefinition name='anchor' type='STRING' tag='a'/>"
    "<HTMLFieldDefinition name='desc' tag='meta' meta-qualifier='description'/>"
    "</HTMLModel>";

void collectWarning(void* errorInfo, void* userData) {
  auto* info = static_cast<ItlClErrorInfo*>(errorInfo);
  auto* out = static_cast<std::string*>(userData);
  if (!out->empty()) *out += "|";
  *out += std::to_string(info->getReasonCode());
  if (info->getContext()[0] != 0) *out += " " + std::string(info->getContext());
}

// What the index received for one document.
struct Parsed {
  std::string text;
  std::string fields;    // "name[start,end) " per boundary, port order
  std::string segments;  // "position " per segment change
  std::string warnings;  // "reason context|..."
};

Parsed parse(ItlClDocumentModels const& models, std::string const& html,
             unsigned short ccsid = 1208, char const* modelName = nullptr) {
  RecordingPort port;
  Parsed out;
  port.errorInfo.setCallback(collectWarning, &out.warnings);
  CosClMemoryPool pool(65536, 65536, 256);
  ItlClTlDocument doc(port);
  doc.init(pool);
  TestDocumentId id("d", 0);
  doc.startDocument(id, CosClCCSID(ccsid == 1208 ? 1208 : ccsid),
                    CosClLanguage("en"));
  ItlClDocumentInputScanner scanner;
  ExactBytes bytes(html);
  scanner.setInputText(pool, bytes.data(), bytes.size(), CosClCCSID(ccsid));
  ItlClParserHTML parser(port.errorInfo, models);
  parser.startDocument(ItlEnParserModus_Index, &doc, nullptr, nullptr,
                       modelName);
  parser.processDocument(scanner);
  parser.endDocument();
  doc.endDocument();
  out.text = port.text;
  std::map<unsigned short, std::string> names;
  for (auto const& [name, number] : port.fieldMap) names[number] = name;
  for (auto const& f : port.fields)
    out.fields += names[f.field] + "[" + std::to_string(f.start) + "," +
                  std::to_string(f.end) + ") ";
  for (auto const& line : port.log)
    if (line.rfind("segment ", 0) == 0)
      out.segments += line.substr(line.rfind(' ') + 1) + " ";
  return out;
}

struct Row {
  char const* what;
  std::string html;
  bool model;
  std::string text, fields, segments, warnings;
};

TEST(ParserHTML, WhatTheIndexReceives) {
  Store none;
  Store withModel(kModel);
  Row const rows[] = {
      {"empty tag is text", "<>", false, "<>", "", "", ""},
      {"title lowered", "<TITLE >Hello</title>", false, " Hello ",
       "title[1,7) ", "", ""},
      // A "<" that no letter, "/", "!" or "?" follows is text.
      {"< and a blank", "< TITLE >Hello", false, "< TITLE >Hello", "", "",
       ""},
      {"< and a digit", "x<5 and y>2", false, "x<5 and y>2", "", "", ""},
      {"model without title", "<title>A</title>", true, " A ", "", "", ""},
      {"a ends h1", "<h1>X<a href=y>Z</a></h1>", false, " X Z  ",
       "h1[1,2) a[3,5) ", "", ""},
      {"model maps h1 and a", "<h1>X<a href=y>Z</a></h1>", true, " X Z  ",
       "head[1,2) ", "", ""},
      {"paragraph ends the field", "<h2>a<p>b", false, " a b", "h2[1,2) ",
       "2 ", ""},
      // Structure tags part words: one delimiter before the next word,
      // none beside a blank; segments and fields stay where they were.
      {"paragraphs part words", "a<p>b</p>c", false, "a b c", "", "1 3 ",
       ""},
      {"cells, items, lines", "a<td>b</td><li>c<br/>d</section>e", false,
       "a b c d e", "", "", ""},
      {"a blank beside the tag", "a <td>b</td> c<br>\nd", false,
       "a b c\nd", "", "", ""},
      {"a break before a field", "x<br><h1>y</h1>z", false, "x y z",
       "h1[2,4) ", "", ""},
      {"a field after a break, with a model", "x<br><h1>y</h1>z", true,
       "x y z", "head[2,4) ", "", ""},
      {"an entity after a break", "x<div>&eacute;", false, "x \xC3\xA9", "",
       "", ""},
      {"excluded text takes no delimiter", "<del>a<br>b</del>c", false, "  c",
       "", "", ""},
      {"inline tags join", "<b>bold</b>er<span>x</span><font>y</font>",
       false, "bolderxy", "", "", ""},
      {"meta apart from the text", "x<meta name=\"k\" content=\"v\">y",
       false, "x k v y", "", "", ""},
      {"meta field apart, with a model",
       "x<meta name=\"description\" content=\"v\">y", true, "x v y",
       "desc[2,4) ", "", ""},
      {"spacer, bold, style, script",
       "a<spacer>b<b>c</b><style>s</style><script>x</script>", false,
       "a bc s x", "", "", ""},
      {"del excludes", "<del>old</del>new", false, "  new", "", "", ""},
      // A comment ends at "-->", a tag at the first ">" outside its quoted
      // values; their length and content do not matter.
      {"comment ends at -->", "x<!-- a > b -->y", false, "xy", "", "", ""},
      {"empty comment", "x<!-->y<!--->z", false, "xyz", "", "", ""},
      // "--!>" ends a comment too, with dashes of its own.
      {"comment ends at --!>", "x<!-- a --!>y<!-- b -->z", false, "xyz", "",
       "", ""},
      {"--!> needs its own dashes", "w<!--!>x-->y<!---!>z-->.<!----!>!",
       false, "wy.!", "", "", ""},
      // Script, style, textarea and title content is text up to its own
      // end tag: a "<" in it starts no tag, and it joins no word beside it.
      {"script holds < and a letter",
       "<script>if (a<b) { hid(); }</SCRIPT >z", false,
       "if (a<b) { hid(); } z", "", "", ""},
      {"script escapes", "<script><!-- <script>a</script> --></script>b"
       "<script><!-- c </script>d<script><!--> e</script>f", false,
       "<!-- <script>a</script> --> b <!-- c d <!--> e f", "", "", ""},
      {"style and textarea", "<style>a<b{}</style><textarea>c<d>&amp;e"
       "</textarea x>f<style/>g<p>h", false, "a<b{} c<d>&e f g<p>h", "", "",
       ""},
      {"script, style, textarea beside words",
       "before<script>var x;</script>after visibletwo<style>p{}</style>"
       "<textarea>boxword</textarea>nextword", false,
       "before var x; after visibletwo p{} boxword nextword", "", "", ""},
      // xmp and plaintext hold text as it stands, references unread;
      // plaintext to the end.
      {"xmp", "zq<xmp>zqy<zqbold2>zqz&amp;</XMP>zq", false,
       "zq zqy<zqbold2>zqz&amp; zq", "", "2 23 ", ""},
      {"plaintext", "a<plaintext>b<i>c</plaintext>&amp;</b>", false,
       "a b<i>c</plaintext>&amp;</b>", "", "", ""},
      // iframe, noembed, noframes and noscript end at their own end tag;
      // what stands between is read as markup of its own, apart from the
      // words around.
      {"iframe", "<iframe src=x>zqhidden</iframe>zqshown", false,
       "zqhidden zqshown", "", "", ""},
      {"noscript, its markup read",
       "a<noscript><p>Enable <b>Java</b>Script&amp;<img src=x></noscript>b",
       false, "a Enable JavaScript& b", "", "1 ", ""},
      {"noembed, noframes", "a<noembed>b</noembed>c<noframes><body>d</body>"
       "</noframes>e", false, "a b c d e", "", "", ""},
      // The first end tag ends the element, as raw text: what follows is
      // the page's again; inside, the four names are tags like any other,
      // and one that does not end before the end tag (its quote open)
      // hides the rest of the content.
      {"the first end tag ends it",
       "<noscript><noscript>x</noscript>y</noscript>z<iframe>"
       "<a title=\"</iframe>\">w</a>", false, "x y z \">w ", "", "", ""},
      // A tag or comment of the content that does not end before the end
      // tag by its own rule is no text, where a browser, with scripting on
      // or off, shows none of it; the words around stay.
      {"unclosed markup in fallback content",
       "a<noscript>b<!-- zqh1 </noscript>c<iframe>d<b zqh2</iframe>e"
       "<noembed>f<img alt=\"x>zqh3</noembed>g<noframes>h<!-- i > zqh4"
       "</noframes>j<noscript>k<!x zqh5</noscript>l<noscript>m<?x zqh6"
       "</noscript>n<iframe>o</</iframe>p<noscript>q<</noscript>r",
       false, "a b c d e f g h j k l m n o p q< r", "", "", ""},
      {"a text element inside", "<noscript><style>s<b></style>t</noscript>u",
       false, "s<b> t u", "", "", ""},
      {"title holds markup as text, its references read",
       "<title>x<b>y</b>&amp;</title>z</textareax>", false, " x<b>y</b>& z",
       "title[1,12) ", "", ""},
      {"> in quoted values",
       "<p title=\"x>one\">a<a onclick='f(a>b)two'>b</a>", false, "a b ",
       "a[2,4) ", "0 ", ""},
      {"tag beyond 1025 units", "a<img src=\"" + std::string(3000, 'x') +
       "\">b", false, "ab", "", "", ""},
      {"tag with a character beyond the BMP",
       "a<img alt=\"\xF0\x9F\x98\x80 alt\" src=s.png>b", false, "ab", "",
       "", ""},
      {"a quote that never closes", "a<img alt=\"x>b", false, "ab", "", "",
       ""},
      {"no > at all", "a<img alt=x b", false, "a<img alt=x b", "", "", ""},
      {"bare ampersand", "Fish & Chips <b>x</b> and more", false,
       "Fish & Chips x and more", "", "", ""},
      {"entities", "&amp;&AMP;&#65;&#0;&#x41;&#X6a;", false,
       "&&A\xEF\xBF\xBD" "Aj", "", "", ""},
      // The longest name of the browsers' table, not a shorter one that
      // may stand without ";"; one name may stand for two units.
      {"names of HTML5", "&parallel;&centerdot;&gtcc;&parallel &Afr;&fjlig;",
       false, "\xE2\x88\xA5\xC2\xB7\xE2\xAA\xA7\xC2\xB6llel "
       "\xF0\x9D\x94\x84" "fj", "", "", ""},
      {"128 to 159 as Windows-1252", "&#146;&#x96;&#138;&#x81;", false,
       "\xE2\x80\x99\xE2\x80\x93\xC5\xA0\xC2\x81", "", "", ""},
      // "&#" and "&#x" without digits stay; a reference ends at the first
      // unit that is no digit ("&#12a;" is U+000C and "a;").
      {"unreadable references, where they stand",
       "a\n b&#;\r\n&#xG1;&#12a;\r&#x;&#", false,
       "a\n b&#;\r\n&#xG1;\x0C" "a;\r&#x;&#", "", "",
       "632 Entity: &#;\nContext: (2,2)|632 Entity: &#xG\nContext: (3,0)|"
       "632 Entity: &#x;\nContext: (4,0)|632 Entity: &#\nContext: (4,4)"},
      // A "&" that starts no reference is text, and the reference after it
      // is read as its own; only a name that ";" ends is warned about.
      {"bare ampersands", "R&D &amp; more & &&amp; a&", false,
       "R&D & more & && a&", "", "", ""},
      {"unknown names", "&bogus &bogus; x&zz;&eacute", false,
       "&bogus &bogus; x&zz;\xC3\xA9", "", "",
       "632 Entity: &bogus;\nContext: (1,7)|632 Entity: &zz;\nContext: (1,16)"},
      {"names without ;", "caf&eacute au &copy2024 &notit; &ampx &lt&gt", false,
       "caf\xC3\xA9 au \xC2\xA9" "2024 \xC2\xACit; &x <>", "", "", ""},
      {"names that need ;", "&hellip &euro x&hellip;", false,
       "&hellip &euro x\xE2\x80\xA6", "", "", ""},
      {"numeric without ;", "&#233x &#xE9g &#65;", false,
       "\xC3\xA9x \xC3\xA9g A", "", "", ""},
      // In an attribute value a name without ";" before "=" or a letter or
      // digit is text.
      {"meta content as an attribute value",
       "<meta name=\"description\" content=\"a&copy=b &copy c &copyd &amp;=e\">",
       true, "a&copy=b \xC2\xA9 c &copyd &=e ", "desc[0,25) ", "", ""},
      {"above 16 bits", "&#65601;&#1114112;&#55296;", false,
       "\xF0\x90\x81\x81\xEF\xBF\xBD\xEF\xBF\xBD", "", "", ""},
      {"18-unit reference", "&abcdefghijklmnop;", false,
       "&abcdefghijklmnop;", "", "", ""},
      {"meta without model", "<meta name=\"description\" content=\"caf&eacute;\">",
       false, "description caf\xC3\xA9 ", "", "", ""},
      {"meta values as attribute values, without a model",
       "<meta name=\"d&#233;\" content=\"Caf&eacute; &amp; Bar &copy=1\">",
       false, "d\xC3\xA9 Caf\xC3\xA9 & Bar &copy=1 ", "", "", ""},
      {"meta with model", "<meta name=\"description\" content=\"caf&eacute;\">",
       true, "caf\xC3\xA9 ", "desc[0,6) ", "", ""},
      {"mixed-case meta is a tag", "<Meta name=x content=y>z", false, "z", "",
       "", ""},
      {"lone charset", "<meta charset=\"utf-8\">t", false, "t", "", "", ""},
      {"charset before others", "<meta Charset = utf-8 name=x content=y>t",
       false, "t", "", "", ""},
      {"a lone name", "<meta name=\"x\">t", false, "t", "", "", "631"},
      {"quoted > in meta", "<meta name=\"a>b\" content=\"c\">", false,
       "a>b c ", "", "", ""},
      {"meta then tab", "<meta\tname=x content=y>z", false, "z", "", "", ""},
      {"ends inside a tag", "a<title", false, "a<title", "", "", ""},
      {"ends inside meta", "a<meta name=x", false, "a<meta name=x", "", "",
       ""},
      {"ends inside a reference", "a&amp", false, "a&", "", "", ""},
      {"tag name ends at LF", "<H1\nCLASS=x>T</H1>", false, " T ", "h1[1,3) ",
       "", ""},
      {"lone surrogates", std::string("x\xED\xA0\x80", 1), false, "x", "", "",
       ""},
  };
  for (Row const& r : rows) {
    Parsed p = parse(r.model ? withModel.models : none.models, r.html);
    EXPECT_EQ(p.text, r.text) << r.what;
    EXPECT_EQ(p.fields, r.fields) << r.what;
    EXPECT_EQ(p.segments, r.segments) << r.what;
    EXPECT_EQ(p.warnings, r.warnings) << r.what;
  }
}

// The runs of the indexed text between blanks.
std::vector<std::string> wordsOf(std::string const& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Random pages of words, blanks, tags and elements whose content is read
// apart against a model of what a reader sees: a blank or a structure tag
// ends a word; inline markup, unknown inline names and comments do not;
// the content of script, style, textarea, xmp, iframe, noembed, noframes
// and noscript is a word of its own (what a "<" starts in it is no tag of
// the page; in the last four it is a tag of their own markup).
TEST(ParserHTML, RandomPagesPartWordsWhereAReaderSeesABreak) {
  struct Tag {
    char const* text;
    bool parts;
  } const tags[] = {
      {"<p>", true},           {"</p>", true},         {"<td class=c>", true},
      {"</TD>", true},         {"<br>", true},         {"<br/>", true},
      {"<br />", true},        {"<li>", true},         {"</ul>", true},
      {"<div id='a b'>", true}, {"<section>", true},   {"</nav>", true},
      {"<h2>", true},          {"</h2>", true},        {"<table>", true},
      {"<hr/>", true},         {"<code>", true},       {"<spacer>", true},
      {"<b>", false},          {"</b>", false},        {"<em>", false},
      {"<span class=x>", false}, {"</span>", false},   {"<font size=2>", false},
      {"<a-b>", false},        {"<!-- c -->", false},  {"<wbr>", false},
      {"<img src=i>", false},  {"<sup>", false},       {"</tt>", false},
      // Markup whose quoted values hold ">" or "<", or a character beyond
      // the Basic Multilingual Plane, and a comment holding ">".
      {"<p title=\"x>y\">", true}, {"<div data-x='<b>z</b>'>", true},
      {"<img alt='a>b' src=\"\xF0\x9F\x98\x80.png\">", false},
      {"<!-- a > b -->", false}};
  struct Word {
    char const* source;
    char const* indexed;
  } const words[] = {{"ab", "ab"},           {"cd", "cd"},
                     {"x", "x"},             {"e\xC3\xA9", "e\xC3\xA9"},
                     {"&eacute;", "\xC3\xA9"}, {"12", "12"},
                     {"&amp;", "&"},         {"-", "-"},
                     {"&#xE9;", "\xC3\xA9"},  {"&#146;", "\xE2\x80\x99"},
                     {"x<1", "x<1"},         {">", ">"}};
  struct Element {
    char const* start;
    char const* content;
    char const* end;
    char const* indexed;
  } const elements[] = {
      {"<script>", "a<b&amp;", "</script>", "a<b&amp;"},
      {"<STYLE type=x>", "p{x}<i>", "</style >", "p{x}<i>"},
      {"<textarea>", "x&amp;<b>y", "</textarea>", "x&<b>y"},
      {"<xmp>", "q<r>&lt;", "</xmp>", "q<r>&lt;"},
      {"<iframe src=f>", "<b>in</b>ner", "</iframe>", "inner"},
      {"<noscript>", "<i>no</i>js&eacute;", "</noscript>", "nojs\xC3\xA9"},
      {"<noembed>", "em<span>bed</span>", "</noembed>", "embed"},
      {"<noframes>", "fr<!-- c -->ame", "</noframes>", "frame"},
      // Markup that does not end before the end tag hides the rest.
      {"<noscript>", "ab<!-- c ", "</noscript>", "ab"},
      {"<iframe>", "x<b y", "</iframe>", "x"},
      {"<noembed>", "q<img alt=\"r>s", "</noembed>", "q"},
      {"<noframes>", "t<!-- u > v", "</noframes>", "t"}};
  char const* const blanks[] = {" ", "\n", "\t "};
  std::mt19937 rng(testSeed());
  Store none;
  for (int page = 0; page < 200; ++page) {
    std::string html, word;
    std::vector<std::string> expected;
    auto endWord = [&] {
      if (!word.empty()) expected.push_back(word);
      word.clear();
    };
    for (int item = 0; item < 60; ++item) {
      unsigned kind = rng() % 5;
      if (kind == 4) {
        Element const& e = elements[rng() % (sizeof elements / sizeof elements[0])];
        html += std::string(e.start) + e.content + e.end;
        endWord();
        expected.push_back(e.indexed);
      } else if (kind == 0) {
        html += blanks[rng() % 3];
        endWord();
      } else if (kind == 1) {
        Tag const& t = tags[rng() % (sizeof tags / sizeof tags[0])];
        html += t.text;
        if (t.parts) endWord();
      } else {
        Word const& w = words[rng() % (sizeof words / sizeof words[0])];
        html += w.source;
        word += w.indexed;
      }
    }
    endWord();
    ASSERT_EQ(wordsOf(parse(none.models, html).text), expected) << html;
  }
}

// The tag name of a tag's text ("<" to ">") as the parser reads it.
std::string tagName(std::string const& tag) {
  size_t i = 1;
  if (i < tag.size() && tag[i] == '/') ++i;
  while (i < tag.size() && std::strchr(" \t\r\n", tag[i]) != nullptr) ++i;
  std::string name;
  for (; i + 1 < tag.size() && std::strchr(" \t\r\n", tag[i]) == nullptr; ++i)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i])));
  return name;
}

// `html` with the blanks between two tags dropped where one of the tags
// is a block, line, list or table tag, as minifiers and generators write
// pages; `dropped` counts the runs dropped.
std::string minify(std::string const& html, unsigned& dropped) {
  static std::set<std::string> const blocks = {
      "p",     "div",   "li",    "ul",      "ol",    "dl",     "dt",
      "dd",    "td",    "th",    "tr",      "table", "tbody",  "thead",
      "br",    "hr",    "h1",    "h2",      "h3",    "h4",     "body",
      "head",  "html",  "title", "pre",     "form",  "section", "nav",
      "header", "footer", "main", "article", "aside", "figure", "blockquote"};
  std::string out;
  std::string lastTag;  // the tag just before, "" after text
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      lastTag = html.substr(i, close + 1 - i);
      out += lastTag;
      i = close + 1;
      continue;
    }
    size_t next = html.find('<', i);
    if (next == std::string::npos) next = html.size();
    std::string text = html.substr(i, next - i);
    bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    size_t close = html.find('>', next);
    if (blank && next < html.size() && close != std::string::npos) {
      std::string nextTag = html.substr(next, close + 1 - next);
      if (!lastTag.empty() &&
          (blocks.count(tagName(lastTag)) != 0 ||
           blocks.count(tagName(nextTag)) != 0)) {
        ++dropped;
        text.clear();
      }
    }
    out += text;
    lastTag.clear();
    i = next;
  }
  return out + html.substr(i);
}

// Pages of python3.11-doc with the blanks between their blocks dropped
// keep every word, in the order of the pages as shipped.
TEST(ParserHTML, MinifiedPagesKeepTheirWords) {
  std::string const root = "/usr/share/doc/python3.11/html";
  std::vector<std::string> pages;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".html") pages.push_back(it->path());
  if (pages.empty()) GTEST_SKIP() << "python3.11-doc absent";
  std::sort(pages.begin(), pages.end());
  Store none;
  unsigned dropped = 0;
  size_t step = pages.size() / 30 + 1;
  for (size_t k = 0; k < pages.size(); k += step) {
    std::string page = readFile(pages[k]);
    unsigned before = dropped;
    std::string small = minify(page, dropped);
    if (dropped == before) continue;
    std::vector<std::string> got = wordsOf(parse(none.models, small).text);
    std::vector<std::string> want = wordsOf(parse(none.models, page).text);
    auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(diff.first == got.end() && diff.second == want.end())
        << pages[k] << ": word " << (diff.first - got.begin()) << " is \""
        << (diff.first != got.end() ? *diff.first : "") << "\", not \""
        << (diff.second != want.end() ? *diff.second : "") << "\"";
  }
  EXPECT_GT(dropped, 1000u);
}

// The HTML parser's data records of one parse, each as "label(data)" with
// UTF-16 data shown by its ASCII units, joined by "|"; entry and exit
// records are counted apart. Records of other functions are left out.
struct ParserTrace {
  std::string labels;
  unsigned entries = 0, exits = 0, offLevel = 0;
};

void collectParserTrace(void* context, CosEnTraceDetail detail,
                        uint16_t component, CosEnTraceDataType type,
                        char const* function, char const* label,
                        void const* data, uint32_t length) {
  auto* out = static_cast<ParserTrace*>(context);
  if (function == nullptr ||
      std::string(function).rfind("source/itl_dl/itl_htmlparser:", 0) != 0)
    return;
  if (type == CosEnTraceDataType::FUNCTION_ENTRY) {
    ++out->entries;
    return;
  }
  if (type == CosEnTraceDataType::FUNCTION_EXIT) {
    ++out->exits;
    return;
  }
  if (detail != CosEnTraceDetail::HIGH || component != 3) ++out->offLevel;
  std::string value;
  auto const* bytes = static_cast<unsigned char const*>(data);
  if (type == CosEnTraceDataType::UNICODE) {
    for (uint32_t i = 0; i + 1 < length; i += 2)
      value += bytes[i + 1] == 0 && bytes[i] < 0x80 ? char(bytes[i]) : '?';
  } else {
    value.assign(reinterpret_cast<char const*>(bytes), length);
  }
  if (!out->labels.empty()) out->labels += "|";
  out->labels += std::string(label) + "(" + value + ")";
}

// Every decision of the tag and entity actions leaves its labelled record,
// on the path that takes it and no other; the parse itself is the same
// with the trace on and off.
TEST(ParserHTML, TraceRecordsEachTagAndEntityDecision) {
  Store none;
  Store withModel(kModel);
  struct Case {
    std::string html;
    bool model;
    std::string labels;
    unsigned calls;  // startDocument and the tag and entity actions
  } const cases[] = {
      {"plain <> text", false, "", 1},
      {"<b>x</b>", false,
       "Looking up tag action(b)|no action on Tag (b)|Removed tag (b)|"
       "Looking up tag action(b)|no action on Tag (b)|Removed tag (b)",
       3},
      {"<style>x", false,
       "Looking up tag action(style)|unknown tag, ignored (style)", 2},
      {"<H1>x<p>y</h1>", false,
       "Looking up tag action(h1)|Tried to end field due to tag (h1)|"
       "field start/end tag (h1)|starting field (using default model) (h1)|"
       "Looking up tag action(p)|Tried to end field due to tag (p)|"
       "Replaced by paragraph end: (p)|"
       "Looking up tag action(h1)|field start/end tag (h1)",
       4},
      {"a<spacer>b<del>c", false,
       "Looking up tag action(spacer)|no action on Tag (spacer)|"
       "Replaced by whitespace: (spacer)|"
       "Looking up tag action(del)|no action on Tag (del)",
       3},
      {"<h1>x</h1><title>y", true,
       "Looking up tag action(h1)|Tried to end field due to tag (h1)|"
       "field start/end tag (h1)|starting field (acc. to model) (head)|"
       "Looking up tag action(h1)|field start/end tag (h1)|"
       "Looking up tag action(title)|Tried to end field due to tag (title)|"
       "field start/end tag (title)",
       4},
      {"&amp;&AMP;&#65;&#0;&#x41;&bogus;", false,
       "Saving entity(&amp;)|Adding entity to text layer(&)|"
       "Saving entity(&AMP;)|Adding entity to text layer(&)|"
       "Saving entity(&#65;)|Adding entity to text layer(A)|"
       "Saving entity(&#0;)|Adding entity to text layer(?)|"
       "Saving entity(&#x41;)|Adding entity to text layer(A)|"
       "Saving entity(&bogus;)|"
       "Entity not recognized, saving as string(&bogus;)",
       7},
      {"<meta name=\"description\" content=\"caf&eacute;\">", true,
       "Saving entity(&eacute;)|Adding entity to text layer(?)", 2},
  };
  CosClTraceInstance* instance = cosTraceCreateInstance("itltest", "htmlparser");
  instance->activate();
  for (Case const& c : cases) {
    ItlClDocumentModels const& models = c.model ? withModel.models : none.models;
    Parsed off = parse(models, c.html);
    ParserTrace trace;
    instance->registerUserCallback(collectParserTrace, &trace);
    ASSERT_TRUE(instance->enable());
    Parsed on = parse(models, c.html);
    instance->disable();
    EXPECT_EQ(trace.labels, c.labels) << c.html;
    EXPECT_EQ(trace.offLevel, 0u) << c.html;
    EXPECT_EQ(trace.entries, c.calls) << c.html;
    EXPECT_EQ(trace.exits, c.calls) << c.html;
    EXPECT_EQ(on.text, off.text) << c.html;
    EXPECT_EQ(on.fields, off.fields) << c.html;
    EXPECT_EQ(on.segments, off.segments) << c.html;
    EXPECT_EQ(on.warnings, off.warnings) << c.html;
  }
  cosTraceDeleteInstance();
}

// UTF-8 of one code point.
std::string utf8(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(ParserHTML, EntityTableRisesStrictly) {
  ItlStHtmlEntityMapEntry const* rows = ItlClHtmlEntityTable::getRows();
  char const* names = ItlClHtmlEntityTable::getNames();
  auto name = [&](unsigned i) {
    return std::string(names + rows[i].nameOffset, rows[i].nameLength);
  };
  unsigned bare = 0;
  for (unsigned i = 0; i < ItlClHtmlEntityTable::kRowCount; ++i) {
    if (i > 0) {
      EXPECT_LT(name(i - 1), name(i)) << i;
    }
    EXPECT_LE(rows[i].nameLength, ItlClHtmlEntityTable::kNameMax) << i;
    if (rows[i].bare) {
      ++bare;
      EXPECT_LE(rows[i].nameLength, ItlClHtmlEntityTable::kBareMax) << i;
    }
  }
  EXPECT_EQ(bare, 106u);
}

// The code points of "a,b" in hexadecimal, as UTF-8.
std::string utf8Of(std::string const& codePoints) {
  std::string out;
  std::istringstream cps(codePoints);
  std::string one;
  while (std::getline(cps, one, ','))
    out += utf8(static_cast<unsigned>(std::stoul(one, nullptr, 16)));
  return out;
}

// Every entry of the browsers' table (Python's html.entities.html5,
// written by tools/gen_html_entities: 2,231 entries, each name with ";"
// and 106 also without), in text and in a META value (an attribute
// value), gives its code points; one without ";" also at the end of the
// text.
TEST(ParserHTML, EveryNameOfTheBrowsersTableGivesItsCodePoints) {
  std::ifstream in(std::string(TI_TEST_DATA) + "/html_entities.txt");
  ASSERT_TRUE(in.good());
  std::string entry, codePoints, document, expected, meta, metaExpected;
  unsigned count = 0;
  Store none;
  while (in >> entry >> codePoints) {
    document += "&" + entry + "|";
    expected += utf8Of(codePoints) + "|";
    meta += "<meta name=x content=\"&" + entry + "\">";
    metaExpected += "x " + utf8Of(codePoints) + " ";
    // One that may stand without ";" also at the end of the text.
    if (entry.back() != ';') {
      EXPECT_EQ(parse(none.models, "&" + entry).text, utf8Of(codePoints))
          << entry;
    }
    ++count;
  }
  EXPECT_EQ(count, 2231u);
  Parsed p = parse(none.models, document);
  EXPECT_EQ(p.text, expected);
  EXPECT_EQ(p.warnings, "");
  p = parse(none.models, meta);
  EXPECT_EQ(p.text, metaExpected);
  EXPECT_EQ(p.warnings, "");
  // A near miss in case is no entity.
  EXPECT_EQ(parse(none.models, "&Amp;&NBSP;&thetaSym;").warnings,
            "632 Entity: &Amp;\nContext: (1,0)|632 Entity: &NBSP;\nContext: "
            "(1,5)|632 Entity: &thetaSym;\nContext: (1,11)");
}

// Numeric references against Python's html.unescape (written by
// tools/gen_html_entities): what a browser shows for each, U+FFFD for 0,
// surrogates and values past U+10FFFF, the Windows-1252 characters for
// 128 to 159. Where html.unescape drops a code point that browsers keep
// (controls, noncharacters), the fixture holds the code point. Each is
// indexed as its character written as it stands.
TEST(ParserHTML, NumericReferencesAsBrowsersShowThem) {
  std::ifstream in(std::string(TI_TEST_DATA) + "/html_numeric_refs.txt");
  ASSERT_TRUE(in.good());
  std::string reference, codePoints;
  Store none;
  unsigned count = 0;
  while (in >> reference >> codePoints) {
    std::string expected;
    std::istringstream cps(codePoints);
    std::string one;
    while (std::getline(cps, one, ','))
      expected += utf8(static_cast<unsigned>(std::stoul(one, nullptr, 16)));
    // Compared with the character written as it stands, which the text
    // document takes the same way.
    Parsed p = parse(none.models, "[" + reference + "]");
    EXPECT_EQ(p.text, parse(none.models, "[" + expected + "]").text)
        << reference;
    EXPECT_EQ(p.warnings, "") << reference;
    ++count;
  }
  EXPECT_GT(count, 1000u);
}

// References in text against Python's html.unescape, a browser's reading
// (written by tools/gen_html_entities): a bare "&", "&" before a blank,
// "&&amp;", "&#" and "&#x" without digits, names with and without ";",
// and random mixes of them, each indexed as the text a browser shows.
TEST(ParserHTML, ReferencesAsBrowsersReadThemInText) {
  std::ifstream in(std::string(TI_TEST_DATA) + "/html_text_refs.txt");
  ASSERT_TRUE(in.good());
  Store none;
  std::string line;
  unsigned count = 0;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string const text = line.substr(0, tab);
    EXPECT_EQ(parse(none.models, text).text, line.substr(tab + 1)) << text;
    ++count;
  }
  EXPECT_GT(count, 250u);
}

// The same texts in an attribute value (a META content, read without and
// with a model) against html.unescape with the attribute values' rule (a
// name read without ";" before "=" or a letter or digit stays as written;
// tools/gen_html_entities).
TEST(ParserHTML, ReferencesAsBrowsersReadThemInAttributeValues) {
  std::ifstream in(std::string(TI_TEST_DATA) + "/html_attr_refs.txt");
  ASSERT_TRUE(in.good());
  Store none;
  Store withModel(kModel);
  std::string line;
  unsigned count = 0;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string const text = line.substr(0, tab);
    std::string const shown = line.substr(tab + 1);
    std::string const html =
        "<meta name=\"description\" content=\"" + text + "\">";
    EXPECT_EQ(parse(none.models, html).text, "description " + shown + " ")
        << text;
    EXPECT_EQ(parse(withModel.models, html).text, shown + " ") << text;
    ++count;
  }
  EXPECT_GT(count, 350u);
}

// The header scan as a browser's prescan: a byte-order mark, else the
// first META tag within the first 1024 bytes that declares an encoding by
// a label browsers accept, in any case; else the framework's guess (819
// for these ASCII bytes).
TEST(ParserHTML, CharsetDeclaredInTheFirst1024Bytes) {
  Store none;
  ItlClParserHTML parser(none.info, none.models);
  auto scan = [&](std::string const& bytes) {
    ExactBytes b(bytes);
    unsigned short ccsid = 0;
    parser.scanHeaderInformationCCSID(b.data(), b.size(), ccsid);
    return ccsid;
  };
  std::string const meta =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
  struct Case {
    std::string doc;
    unsigned short ccsid;
  } const cases[] = {
      {meta + "iso-8859-2\">", 912},
      {meta + "ISO-8859-2\">", 912},
      {meta + "iso8859-2\"/>", 912},
      {meta + " Latin2 \">", 912},
      {meta + "iso-8859-5\">", 915},
      {meta + "iso-8859-6\">", 1089},
      {meta + "iso-8859-7\">", 9005},
      {meta + "iso-8859-1\">", 5348},  // browsers read Latin-1 as 1252
      {meta + "utf-8\">", 1208},
      {"<META HTTP-EQUIV=content-type CONTENT='text/html;charset=UTF-8'>",
       1208},
      {"<meta content=\"text/html; charset=koi8-r\" http-equiv=\"content-"
       "type\">", 878},
      {"<meta charset=\"utf-8\">", 1208},
      {"<META CHARSET=UTF-8>", 1208},
      {"<meta charset='Windows-1251'/>", 5347},
      {"<meta charset=utf-16>", 1208},  // a META tag read as ASCII
      {"<html><head><title>t</title><meta charset=shift_jis>", 943},
      {std::string(1000, 'x') + "<meta charset=utf-8>", 1208},
      // The guess:
      {"<meta content=\"text/html; charset=iso-8859-2\">", 819},  // no pragma
      {"<meta http-equiv=\"refresh\" content=\"charset=iso-8859-2\">", 819},
      {std::string(1010, 'x') + "<meta charset=utf-8>", 819},  // past 1024
      {"<!-- <meta charset=utf-8> --><p>", 819},
      {"<a title='<meta charset=utf-8>'>", 819},
      {"<meta charset=iso-8859-3>", 913},
      {"<meta charset=replacement>", 819},  // names no encoding
      {"<meta charset=nonsense>", 819},
      {"<meta charset=\"utf-8", 819},  // the tag does not end
      {"<meta name=x>" + std::string(20, '\xC1'), 500},
      {"", 500},
      // A byte-order mark decides.
      {"\xEF\xBB\xBF<meta charset=iso-8859-2>", 1208},
      {std::string("\xFF\xFE<\0p\0>\0", 8), 1200},
      {std::string("\xFE\xFF\0<\0p\0>", 8), 1200},
      // A later META tag counts when an earlier one declares nothing.
      {"<meta name=a content=b><meta charset=euc-kr>", 1363},
  };
  for (auto const& c : cases) EXPECT_EQ(scan(c.doc), c.ccsid) << c.doc;

  // The same header in CCSID 500.
  std::string ascii = meta + "iso-8859-2\">";
  CosClCodePage2CodePageConverter toEbcdic(CosClCCSID(819), CosClCCSID(500));
  std::string ebcdic(ascii.size() * 2, '\0');
  unsigned n = toEbcdic.convertBytes(&ebcdic[0], static_cast<unsigned>(ebcdic.size()),
                                     ascii.data(), static_cast<unsigned>(ascii.size()));
  ebcdic.resize(n);
  EXPECT_EQ(scan(ebcdic), 912);
}

// Every label names a CCSID of the library's table that its converters
// read; the labels are sorted and in lower case, as the lookup needs.
TEST(ParserHTML, EveryCharsetLabelHasAConverter) {
  ItlStHtmlCharsetLabel const* labels = ItlClHtmlCharset::getLabels();
  for (unsigned i = 0; i < ItlClHtmlCharset::kLabelCount; ++i) {
    std::string label = labels[i].label;
    if (i > 0) {
      EXPECT_LT(std::string(labels[i - 1].label), label);
    }
    for (char c : label) EXPECT_FALSE(c >= 'A' && c <= 'Z') << label;
    EXPECT_EQ(ItlClHtmlCharset::lookupLabel(label.data(),
                                            static_cast<unsigned>(label.size())),
              labels[i].ccsid)
        << label;
    CosClCCSID ccsid(labels[i].ccsid);
    EXPECT_STRNE(ccsid.getName(), "???") << label;
    EXPECT_TRUE(CosClCodePage2UnicodeConverter(ccsid).isSupported()) << label;
  }
  EXPECT_EQ(ItlClHtmlCharset::lookupLabel("UTF-8", 5), 1208);
  EXPECT_EQ(ItlClHtmlCharset::lookupLabel("", 0), 0);
}

TEST(ParserHTML, TheFactoryHandsOutHtmlAndTextParsers) {
  Store none;
  ItlClParserFactory factory;
  ItlClParserABase* text = nullptr;
  ASSERT_TRUE(factory.selectParser(none.info, ItlEnDocumentFormat_Text, "",
                                   none.models, text));
  ItlClParserABase* html = nullptr;
  ASSERT_TRUE(factory.selectParser(none.info, ItlEnDocumentFormat_Html, "",
                                   none.models, html));
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->getDocumentFormat(), ItlEnDocumentFormat_Html);
  EXPECT_EQ(factory.getCurrentParser(), html);
  // A value that is no format keeps the current parser.
  for (int f : {0, 99999, 100005}) {
    ItlClParserABase* p = html;
    EXPECT_FALSE(factory.selectParser(none.info, static_cast<ItlEnDocumentFormat>(f),
                                      "", none.models, p));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(factory.getCurrentParser(), html);
  }
  // An unknown model name fails the document's start.
  EXPECT_EQ(catchItl([&] {
              html->startDocument(ItlEnParserModus_Index, nullptr, nullptr,
                                  nullptr, "nope");
            }).reason,
            202);
  // Other modes produce nothing and read the whole text.
  CosClMemoryPool pool(4096, 4096, 16);
  ItlClDocumentInputScanner scanner;
  std::string doc = "<title>x</title>&amp;";
  scanner.setInputText(pool, doc.data(), static_cast<unsigned>(doc.size()),
                       CosClCCSID(1208));
  html->startDocument(ItlEnParserModus_Highlight, nullptr, nullptr, nullptr,
                      nullptr);
  html->processDocument(scanner);
  html->endDocument();
  unsigned int rest = 1;
  EXPECT_EQ(scanner.getNextBuffer(rest), nullptr);
  unsigned short title[] = {'t', 'i', 't', 'l', 'e', 0};
  unsigned short b[] = {'b', 0};
  EXPECT_TRUE(ItlClParserHTML::isHTMLFieldTag(title));
  EXPECT_FALSE(ItlClParserHTML::isHTMLFieldTag(b));
}

uint64_t fnv(std::string const& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// base-passwd's users-and-groups.html, bc's manual (its CSS in a comment
// inside <style>) and 41 python3.11-doc pages (search.html with a script
// holding "<") against an independent model of the parser and the text document
// (tools/gen_html_oracle), by digests of the indexed text, the field
// boundaries and the segment positions. Pages that are missing or differ
// from the ones the fixture was made from are skipped.
TEST(ParserHTML, RealPagesEqualTheOracle) {
  std::ifstream in(std::string(TI_TEST_DATA) + "/html_real.txt");
  ASSERT_TRUE(in.good());
  Store none;
  std::string line;
  unsigned compared = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path, inHash, textHash, fieldHash, segHash;
    size_t inBytes = 0, textBytes = 0, fieldCount = 0, segCount = 0;
    fields >> path >> inBytes >> inHash >> textBytes >> textHash >>
        fieldCount >> fieldHash >> segCount >> segHash;
    std::string data = readFile(path);
    if (data.size() != inBytes || hex(fnv(data)) != inHash) continue;
    RecordingPort port;
    CosClMemoryPool pool(65536, 65536, 256);
    ItlClTlDocument doc(port);
    doc.init(pool);
    TestDocumentId id("d", 0);
    doc.startDocument(id, CosClCCSID(1208), CosClLanguage("en"));
    ItlClDocumentInputScanner scanner;
    scanner.setInputText(pool, data.data(), static_cast<unsigned>(data.size()),
                         CosClCCSID(1208));
    ItlClParserHTML parser(port.errorInfo, none.models);
    parser.startDocument(ItlEnParserModus_Index, &doc, nullptr, nullptr,
                         nullptr);
    parser.processDocument(scanner);
    parser.endDocument();
    doc.endDocument();
    std::map<unsigned short, std::string> names;
    for (auto const& [name, number] : port.fieldMap) names[number] = name;
    std::string boundaries, segments;
    for (auto const& f : port.fields)
      boundaries += names[f.field] + " " + std::to_string(f.start) + " " +
                    std::to_string(f.end) + "\n";
    unsigned segs = 0;
    for (auto const& l : port.log)
      if (l.rfind("segment ", 0) == 0) {
        segments += l.substr(l.rfind(' ') + 1) + "\n";
        ++segs;
      }
    EXPECT_EQ(port.text.size(), textBytes) << path;
    EXPECT_EQ(hex(fnv(port.text)), textHash) << path;
    EXPECT_EQ(port.fields.size(), fieldCount) << path;
    EXPECT_EQ(hex(fnv(boundaries)), fieldHash) << path << "\n" << boundaries;
    EXPECT_EQ(segs, segCount) << path;
    EXPECT_EQ(hex(fnv(segments)), segHash) << path;
    if (path.find("users-and-groups") != std::string::npos) {
      // Upper-case tags open lower-case fields (h1 and h3 hold only an
      // anchor, whose start ends them before any text).
      for (char const* name : {"title", "h1", "h3", "a"})
        EXPECT_EQ(port.fieldMap.count(name), 1u) << name;
      EXPECT_EQ(port.fieldMap.size(), 4u);
      EXPECT_EQ(port.text.find("NAME="), std::string::npos);
    }
    ++compared;
  }
  if (compared == 0)
    GTEST_SKIP() << "base-passwd, bc and python3.11-doc absent";
}

}  // namespace
