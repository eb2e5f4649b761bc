// Test support: indexes as earlier releases made them, and what they
// answered then.
//
// tests/itl_api/data/<release> holds indexes made by an earlier release,
// their documents and that release's answer to every query of a table, a
// line each: the query C-escaped, a tab, its answer
// (tools/earlier_reading_fixture.h, erfAnswer; each fixture's README says
// how it was made):
//   earlier_reading      commit 4d62112, which read each space, apostrophe
//                        and hyphen beyond ASCII as a word of its own and
//                        recorded no reading;
//   typed_first_reading  commit a329a6c, which read them as typed (U+2018
//                        apart) and recorded no reading either;
//   typed_reading        commit aaf9c5f, which recorded the typed reading;
//   earlier_reading_titled  commit 4d62112 again: an index whose text is
//                        ASCII and whose STRING attribute holds the
//                        characters.
// The probe that wrote the answers is compiled into the test program, so
// an answer that differs differs by the library alone.
//
//   erfix::Copy copy("typed_first_reading");  // the fixture's indexes
//   upfix::IndexHandle ix(copy.indexes, "plain", copy.work.c_str());
//   erfix::Documents docs("typed_first_reading", "typed");
//   for (erfix::Recorded const& r :
//        erfix::recordedIn("typed_first_reading", "answers-plain.txt"))
//     EXPECT_EQ(erfix::answer(ix, r.query, docs.all, copy.work), r.answer);
//
// `earlierIndex` makes an index with this library as the earlier release
// made one: without the record of its reading of characters.
#ifndef TESTS_ITL_API_EARLIER_READING_HPP
#define TESTS_ITL_API_EARLIER_READING_HPP

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "earlier_reading_fixture.h"
#include "itl_api.h"
#include "ti_earlier_reading.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace erfix {

// The record of an index's reading of characters: this key of the section
// [IndexId] of its configuration "<name>.ini". An index without it was made
// before the record existed, and reads as the earlier release read.
constexpr char kReadingKey[] = "CharacterReading";

// The name an index's document gets when its bytes are indexed again.
constexpr char kCopyPrefix[] = "copy-";

// The fixture folder of the release `release` (a folder of data/).
inline std::string releaseDir(std::string const& release) {
  return std::string(TI_TEST_DATA) + "/" + release;
}

// The lines of the answer file `file` of the release's fixture.
inline std::vector<Recorded> recordedIn(std::string const& release,
                                        std::string const& file) {
  return recordedAt(releaseDir(release) + "/" + file);
}

// The documents of a set as the fixture lists them (`listed`), and `all`:
// those and, with `copies`, each again under kCopyPrefix + its name.
struct Documents {
  ErfDocument* listed = nullptr;
  size_t count = 0;
  std::vector<std::string> copyNames;
  std::vector<ErfDocument> all;
  Documents(std::string const& release, char const* set, bool copies = false) {
    if (erfReadDocuments(releaseDir(release).c_str(), set, &listed, &count) != 0)
      ADD_FAILURE() << "the fixture's documents of " << set;
    all.assign(listed, listed + count);
    copyNames.reserve(count);
    for (size_t i = 0; copies && i < count; ++i) {
      copyNames.push_back(kCopyPrefix + std::string(listed[i].name));
      ErfDocument d = listed[i];
      d.name = &copyNames.back()[0];
      all.push_back(d);
    }
  }
  ~Documents() { erfFreeDocuments(listed, count); }
  Documents(Documents const&) = delete;
  Documents& operator=(Documents const&) = delete;
};

// The fixture's indexes copied into a fresh folder ("indexes"), beside a
// working folder ("work").
struct Copy {
  TempDir dir{"earlier_reading", fastTempParent()};
  std::string indexes = dir / "indexes";
  std::string work = dir / "work";
  explicit Copy(std::string const& release = "earlier_reading") {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(releaseDir(release) + "/indexes", indexes, fs::copy_options::recursive,
             ec);
    fs::create_directories(work, ec);
    if (ec) ADD_FAILURE() << "copying the fixture: " << ec.message();
  }
};

// The index's answer to `query` (erfAnswer).
inline std::string answer(upfix::IndexHandle& h, std::string const& query,
                          std::vector<ErfDocument> const& docs,
                          std::string const& work) {
  std::string const resultFile = work + "/hits.res";
  return taken(erfAnswer(h.index, h.ctx, h.ei, query.data(), query.size(),
                         docs.data(), docs.size(), resultFile.c_str()));
}

// `recordedAnswer` (an erfAnswer, or the names alone of an
// erfAttributeAnswer) with every document found there found under
// kCopyPrefix + its name too, with the same hits and marks: what an answer
// is once every document was indexed again under that name.
inline std::string withCopies(std::string const& recordedAnswer) {
  std::vector<std::string> columns;
  std::stringstream in(recordedAnswer);
  for (std::string c; std::getline(in, c, '\t');) columns.push_back(c);
  if ((columns.size() != 3 && columns.size() != 1) || columns[0] == "-" ||
      columns[0][0] == '!')
    return recordedAnswer;
  std::string out;
  for (std::string& column : columns) {
    // Its items "<name>" or "<name>=<ranges>", doubled, in name order.
    std::vector<std::pair<std::string, std::string>> items;
    std::stringstream words(column);
    for (std::string w; std::getline(words, w, ' ');) {
      if (w == "-") continue;
      size_t const eq = w.find('=');
      std::string const name = w.substr(0, eq);
      std::string const rest = eq == std::string::npos ? "" : w.substr(eq);
      items.push_back({name, rest});
      items.push_back({kCopyPrefix + name, rest});
    }
    std::sort(items.begin(), items.end());
    std::string joined;
    for (auto const& item : items)
      joined += (joined.empty() ? "" : " ") + item.first + item.second;
    out += (out.empty() ? "" : "\t") + (joined.empty() ? "-" : joined);
  }
  return out;
}

// `count` documents from `docs` in one transaction: "" or the failure.
inline std::string addDocuments(upfix::IndexHandle& h, ErfDocument const* docs,
                                size_t count) {
  std::vector<upfix::Document> given;
  for (size_t i = 0; i < count; ++i)
    given.emplace_back(docs[i].name, docs[i].format,
                       std::string(docs[i].bytes, docs[i].length), docs[i].ccsid);
  return upfix::addDocuments(h.index, given);
}

using upfix::withoutKey;

// Makes index `name` of `dir` from the template `templ` with this library
// and records the earlier reading in its configuration before its first
// document (CharacterReading = 3), as this release records it for an index
// the earlier release made: "" or the failure. A handle made afterwards
// reads it.
inline std::string earlierIndex(std::string const& dir, std::string const& name,
                                std::string const& work, std::string const& templ) {
  {
    upfix::IndexHandle h(dir, name.c_str(), work.c_str());
    int const rc = itlIndexCreate(h.index, templ.c_str());
    if (rc >= 8) return upfix::describe(h.ei, "itlIndexCreate", rc);
  }
  std::string const ini = dir + "/" + name + ".ini";
  std::string const text = readFile(ini);
  std::string const earlier = upfix::withRecord(text, kReadingKey, "3");
  if (earlier == text) return "";
  // The library keeps the file read-only; its mode is put back.
  struct stat was;
  if (stat(ini.c_str(), &was) != 0 || chmod(ini.c_str(), was.st_mode | S_IWUSR) != 0 ||
      !writeFile(ini, earlier) || chmod(ini.c_str(), was.st_mode & 07777) != 0)
    return "cannot write " + ini;
  return "";
}

}  // namespace erfix

#endif  // TESTS_ITL_API_EARLIER_READING_HPP
