// HTML documents through the exported functions: a tag of block, line,
// list or table structure between two words parts them, as a browser
// shows a break there, and inline markup joins them, in UTF-8, UTF-16 and
// a single-byte code page; the hits lie where the words stand. The content
// of elements read apart (script, style, textarea, title, xmp, plaintext,
// iframe, noembed, noframes, noscript) gives the words of the same text as
// a TEXT document, blanks at its edges.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

// The documents that hold `word`, by name.
std::set<std::string> found(upfix::ApiIndex& ix, std::string const& word) {
  sprobe::Names names;
  EXPECT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, word, names),
            "")
      << word;
  return names;
}

// ASCII `text` as UTF-16, big-endian with its byte-order mark.
std::string utf16(std::string const& text) {
  std::string out = "\xFE\xFF";
  for (char c : text) {
    out += '\0';
    out += c;
  }
  return out;
}

// The three encodings every document is indexed in.
struct Encoding {
  char const* name;
  ItlTyCCSID ccsid;
  std::string (*encode)(std::string const&);
};
std::string same(std::string const& text) { return text; }
Encoding const kEncodings[] = {
    {"utf8", 1208, same}, {"utf16", 1200, utf16}, {"latin1", 819, same}};

std::string const kIssuePage =
    "<html><body><p>beta</p><p>gamma</p><ul><li>one</li><li>two</li></ul>"
    "x<br>y<table><tr><td>cellone</td><td>celltwo</td></tr></table></body>"
    "</html>";

// A minified page of paragraphs, list items, lines and table cells: every
// word is found alone, in each encoding; the run of them is no word.
TEST(ApiHtmlWords, APageWithoutBlanksBetweenItsBlocksKeepsItsWords) {
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  std::set<std::string> all;
  for (Encoding const& e : kEncodings) {
    docs.emplace_back(e.name, ItlEnDocumentFormat_Html, e.encode(kIssuePage),
                      e.ccsid);
    all.insert(e.name);
  }
  ASSERT_EQ(upfix::addDocuments(ix.index, docs), "");
  for (char const* word :
       {"beta", "gamma", "one", "two", "x", "y", "cellone", "celltwo"})
    EXPECT_EQ(found(ix, word), all) << word;
  EXPECT_EQ(found(ix, "betagammaonetwoxycellonecelltwo"),
            std::set<std::string>());

  // The hits of each document: the index counts positions from 1 over
  // the characters of the page's text, its tags dropped, and a blank
  // counts none; so the blank where a tag parts two words moves no hit:
  // each lies where its letters stand in "betagammaonetwoxycellonecelltwo"
  // and is as long as its word.
  struct Hit {
    char const* word;
    int32_t position;
    uint16_t length;
  } const expected[] = {{"beta", 1, 4}, {"gamma", 5, 5},    {"two", 13, 3},
                        {"y", 17, 1},   {"cellone", 18, 7}, {"celltwo", 25, 7}};
  for (Hit const& h : expected) {
    std::vector<ItlStOccurrence> got = sprobe::occurrences(ix, h.word);
    ASSERT_EQ(got.size(), 3u) << h.word;
    for (size_t d = 0; d < 3; ++d) {
      EXPECT_EQ(got[d].iDocument, static_cast<int32_t>(d + 1)) << h.word;
      EXPECT_EQ(got[d].iPosition, h.position) << h.word;
      EXPECT_EQ(got[d].usLength, h.length) << h.word;
    }
  }
  // "cell*" finds both cells of each document.
  std::vector<ItlStOccurrence> cells = sprobe::occurrences(ix, "cell*", true);
  ASSERT_EQ(cells.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(cells[i].iDocument, static_cast<int32_t>(i / 2 + 1));
    EXPECT_EQ(cells[i].iPosition, i % 2 == 0 ? 18 : 25);
    EXPECT_EQ(cells[i].usLength, 7);
  }
}

// "left<TAG>right" for every kind of tag, as start and end tag, in each
// encoding: "left" and "right" are found alone exactly when the tag parts
// words, "leftright" exactly when it does not.
TEST(ApiHtmlWords, StructureTagsPartWordsAndInlineTagsJoinThem) {
  std::vector<std::string> const parting = {
      // paragraph ends
      "p", "/p", "table", "/table", "ol", "dl", "dir", "code", "cite", "q",
      // blocks, lines, lists and table cells
      "br", "br/", "br /", "BR", "hr", "hr/", "div", "/div", "li", "/li",
      "ul", "dd", "dt", "td", "/td", "th", "tr", "tbody", "caption",
      "blockquote", "center", "pre", "body", "/body", "head", "form",
      "td class=\"x\"", "p/",
      // block elements of later HTML, unknown to the tag table
      "section", "/section", "article", "nav", "header", "footer", "main",
      "aside", "figure", "figcaption", "details", "summary",
      // fields, whitespace and deletions part as they always did
      "h1", "/h1", "title", "/a", "spacer",
      // elements whose content is read apart (here it is "right")
      "style", "script", "textarea", "xmp", "plaintext", "iframe",
      "noscript", "noembed", "noframes"};
  std::vector<std::string> const joining = {
      "b", "/b", "i", "em", "/em", "strong", "u", "font color=red", "/font",
      "small", "big", "sub", "sup", "tt", "kbd", "var", "abbrev", "acronym",
      "nobr", "strike", "ins", "/ins", "span", "/span", "mark", "wbr",
      "img src=x", "!-- note --", "!----", "x-unknown"};
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  std::set<std::string> parted, joined;
  for (Encoding const& e : kEncodings) {
    for (bool parts : {true, false}) {
      for (std::string const& tag : parts ? parting : joining) {
        std::string name = std::string(e.name) + " <" + tag + ">";
        docs.emplace_back(name, ItlEnDocumentFormat_Html,
                          e.encode("left<" + tag + ">right"), e.ccsid);
        (parts ? parted : joined).insert(name);
      }
    }
  }
  ASSERT_EQ(upfix::addDocuments(ix.index, docs), "");
  EXPECT_EQ(found(ix, "left"), parted);
  EXPECT_EQ(found(ix, "right"), parted);
  EXPECT_EQ(found(ix, "leftright"), joined);
}

// The runs of ASCII letters and digits of `text`.
std::vector<std::string> runsOf(std::string const& text) {
  std::vector<std::string> runs;
  std::string run;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  return runs;
}

// The runs of `text`, each alone and each joined to the next one.
std::set<std::string> probes(std::string const& text) {
  std::vector<std::string> const runs = runsOf(text);
  std::set<std::string> out(runs.begin(), runs.end());
  for (size_t i = 0; i + 1 < runs.size(); ++i) out.insert(runs[i] + runs[i + 1]);
  return out;
}

// Each element read apart, between two words and without blanks, against
// the TEXT document of what it shows (script, style and textarea content
// as the text it is, iframe and noscript content as the fallback text it
// holds, none of a tag or comment in it that does not end before its end
// tag) with blanks at the element's edges: every run of letters of
// either document, alone or joined to the next, is found in both or in
// neither.
TEST(ApiHtmlWords, ElementsReadApartGiveTheWordsOfTheirTextAsTEXT) {
  struct Case {
    char const* name;
    std::string html, text;
  } const cases[] = {
      {"script", "before<script>var zqa;</script>after", "before var zqa; after"},
      {"style", "visibletwo<style>p{zqb}</style>next", "visibletwo p{zqb} next"},
      {"textarea", "left<textarea>boxword&amp;zqc</textarea>nextword",
       "left boxword&zqc nextword"},
      {"title", "left<title>zqd</title>right", "left zqd right"},
      {"xmp", "left<xmp>zqy<zqbold2>zqz&amp;</xmp>right",
       "left zqy<zqbold2>zqz&amp; right"},
      {"plaintext", "left<plaintext>zqe<b>zqf</b>&amp;",
       "left zqe<b>zqf</b>&amp;"},
      {"iframe", "<iframe src=x>zqhidden</iframe>zqshown", "zqhidden zqshown"},
      {"noembed", "left<noembed>zqg</noembed>right", "left zqg right"},
      {"noframes", "left<noframes><body>zqh</body></noframes>right",
       "left zqh right"},
      {"noscript",
       "left<noscript><p>zqi<b>zqj</b></p><img src=zqk></noscript>right",
       "left zqizqj right"},
      // Fallback markup that does not end before the end tag: no browser
      // shows what it holds, nor the rest of the content.
      {"noscript comment",
       "left<noscript>zql<!-- zqhida </noscript>right<p>after</p>",
       "left zql right after"},
      {"iframe tag", "left<iframe>zqm<b zqhidb</iframe>right",
       "left zqm right"},
      {"noembed quote",
       "left<noembed>zqn<img alt=\"x>zqhidc</noembed>right",
       "left zqn right"},
      {"noframes comment with >",
       "left<noframes>zqo<!-- zqhidd > zqhide</noframes>right",
       "left zqo right"},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases) {
    docs.emplace_back(std::string(c.name) + ".html", ItlEnDocumentFormat_Html,
                      c.html, 1208);
    docs.emplace_back(std::string(c.name) + ".text", ItlEnDocumentFormat_Text,
                      c.text, 1208);
  }
  ASSERT_EQ(upfix::addDocuments(ix.index, docs), "");
  for (Case const& c : cases) {
    std::set<std::string> words = probes(c.html);
    std::set<std::string> const fromText = probes(c.text);
    words.insert(fromText.begin(), fromText.end());
    std::string const html = std::string(c.name) + ".html";
    std::string const text = std::string(c.name) + ".text";
    for (std::string const& w : words) {
      std::set<std::string> const docsFound = found(ix, w);
      EXPECT_EQ(docsFound.count(html), docsFound.count(text))
          << c.name << ": " << w;
    }
    // Every run of the TEXT document, those at the element's edges among
    // them, is found in the page.
    for (std::string const& w : runsOf(c.text))
      EXPECT_EQ(found(ix, w).count(html), 1u) << c.name << ": " << w;
  }
}

}  // namespace
