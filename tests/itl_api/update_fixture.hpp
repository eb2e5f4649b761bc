// Test support: documents into an index through the exported update and
// document-id functions, and an index made through the exported index
// functions.
//
//   upfix::ApiIndex ix;                       // error info, context, index
//   std::string failure = upfix::addDocuments(ix.index, {
//       {"d1", ItlEnDocumentFormat_Text, "some words"},
//       {"d2", ItlEnDocumentFormat_Html, "<p>more</p>", 1208, "",
//        {upfix::Attribute::number("price", 12.5),
//         upfix::Attribute::date("day", 24, 12, 2020),
//         upfix::Attribute::string("author", "Ann")}}});
//   EXPECT_EQ(failure, "");
//
// addDocuments runs one transaction (attributes of a document, then the
// document, for each document in order; the removals of `removed`;
// process; `beforeCommit` when given; commit) and returns ""
// or a description of the first call that returned 8 or 16 (warnings are
// accepted); after a failure the transaction is rolled back.
#ifndef TESTS_ITL_API_UPDATE_FIXTURE_HPP
#define TESTS_ITL_API_UPDATE_FIXTURE_HPP

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "itl_api.h"
#include "itl_api_index.hpp"
#include "ti_test_util.hpp"

namespace upfix {

struct Attribute {
  std::string name;
  ItlEnAttributeType type = ItlEnAttributeType_String;
  std::string text;          // STRING: the value's bytes in `ccsid`
  ItlTyCCSID ccsid = 1208;   // STRING only
  double numeric = 0;        // NUMBER
  uint16_t day = 0, month = 0, year = 0;  // DATE

  static Attribute string(std::string name, std::string text,
                          ItlTyCCSID ccsid = 1208) {
    Attribute a;
    a.name = std::move(name);
    a.type = ItlEnAttributeType_String;
    a.text = std::move(text);
    a.ccsid = ccsid;
    return a;
  }
  static Attribute number(std::string name, double value) {
    Attribute a;
    a.name = std::move(name);
    a.type = ItlEnAttributeType_Number;
    a.numeric = value;
    return a;
  }
  static Attribute date(std::string name, uint16_t day, uint16_t month,
                        uint16_t year) {
    Attribute a;
    a.name = std::move(name);
    a.type = ItlEnAttributeType_Date;
    a.day = day;
    a.month = month;
    a.year = year;
    return a;
  }
};

struct Document {
  std::string name;
  ItlEnDocumentFormat format = ItlEnDocumentFormat_Text;
  std::string bytes;
  ItlTyCCSID ccsid = 1208;   // 0: guessed by the library
  std::string model;         // empty: none
  std::vector<Attribute> attributes;

  Document(std::string n, ItlEnDocumentFormat f, std::string b,
           ItlTyCCSID c = 1208, std::string m = "",
           std::vector<Attribute> a = {})
      : name(std::move(n)),
        format(f),
        bytes(std::move(b)),
        ccsid(c),
        model(std::move(m)),
        attributes(std::move(a)) {}
};

// "<what> rc=<rc> reason=<reason> context=<context>" of the last call.
inline std::string describe(ItlTyErrorInfoHandle ei, std::string const& what,
                            int rc) {
  char const* context = ei != nullptr ? itlErrorInfoGetContext(ei) : nullptr;
  return what + " rc=" + std::to_string(rc) + " reason=" +
         std::to_string(ei != nullptr ? itlErrorInfoGetReasonCode(ei) : 0) +
         " context=" + (context != nullptr ? context : "");
}

// The error info of `index`'s context (the one its handles record in).
inline ItlTyErrorInfoHandle errorInfoOf(ItlTyIndexHandle index) {
  if (index == nullptr) return nullptr;
  return reinterpret_cast<ItlTyErrorInfoHandle>(
      &itlApiIndex(index)->getErrorInfo());
}

inline std::string addDocuments(
    ItlTyIndexHandle index, std::vector<Document> const& docs,
    char const* language = "en_US",
    std::vector<std::string> const& removed = {},
    std::function<void()> const& beforeCommit = nullptr) {
  ItlTyErrorInfoHandle ei = errorInfoOf(index);
  ItlTyIndexUpdateHandle update = nullptr;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc >= 8) return describe(ei, "itlHandleNewIndexUpdate", rc);
  ItlTyDocumentIDHandle id = nullptr;
  rc = itlHandleNewDocumentID(index, &id);
  if (rc >= 8) {
    // Described first: the delete resets the error info.
    std::string failure = describe(ei, "itlHandleNewDocumentID", rc);
    itlHandleDeleteIndexUpdate(&update);
    return failure;
  }
  std::string failure;
  for (Document const& d : docs) {
    std::string where = "document \"" + d.name + "\": ";
    rc = itlDocumentIDSetName(id, d.name.data(),
                              static_cast<uint32_t>(d.name.size()));
    if (rc >= 8) {
      failure = describe(ei, where + "itlDocumentIDSetName", rc);
      break;
    }
    for (Attribute const& a : d.attributes) {
      switch (a.type) {
        case ItlEnAttributeType_Number:
          rc = itlIndexUpdateSetNumberAttribute(update, id, a.name.c_str(),
                                                a.numeric);
          break;
        case ItlEnAttributeType_Date:
          rc = itlIndexUpdateSetDateAttribute(update, id, a.name.c_str(),
                                              a.day, a.month, a.year);
          break;
        default:
          rc = itlIndexUpdateSetStringAttribute(
              update, id, a.name.c_str(), a.text.data(),
              static_cast<uint32_t>(a.text.size()), a.ccsid);
          break;
      }
      if (rc >= 8) {
        failure = describe(ei, where + "attribute " + a.name, rc);
        break;
      }
    }
    if (!failure.empty()) break;
    ItlTyCCSID ccsid = d.ccsid;
    // A buffer that is never null, also for an empty document.
    char const* bytes = d.bytes.empty() ? "" : d.bytes.data();
    rc = itlIndexUpdateDocument(update, id, d.format,
                                d.model.empty() ? nullptr : d.model.c_str(),
                                bytes, static_cast<uint32_t>(d.bytes.size()),
                                &ccsid, language);
    if (rc >= 8) {
      failure = describe(ei, where + "itlIndexUpdateDocument", rc);
      break;
    }
  }
  for (size_t i = 0; failure.empty() && i < removed.size(); ++i) {
    std::string const& name = removed[i];
    rc = itlDocumentIDSetName(id, name.data(),
                              static_cast<uint32_t>(name.size()));
    if (rc < 8) rc = itlIndexUpdateRemoveDocument(update, id);
    if (rc >= 8) failure = describe(ei, "removal of \"" + name + "\"", rc);
  }
  if (failure.empty()) {
    rc = itlIndexUpdateProcess(update);
    if (rc >= 8) failure = describe(ei, "itlIndexUpdateProcess", rc);
  }
  if (failure.empty()) {
    if (beforeCommit) beforeCommit();
    rc = itlIndexUpdateCommit(update);
    if (rc >= 8) failure = describe(ei, "itlIndexUpdateCommit", rc);
  }
  if (!failure.empty()) itlIndexUpdateRollback(update);
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return failure;
}

// An error info, a context and an index handle on the index `name` in
// `dir`, with its working directory in `dir` too (or in `work`; "": the
// temporary folder): what another process or another thread makes to
// reach an existing index.
struct IndexHandle {
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
  int made = -1;  // the answer of the handle maker
  explicit IndexHandle(std::string const& dir, char const* name = "ix",
                       char const* work = nullptr) {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    made = itlHandleNewIndex(ctx, name, dir.c_str(), &index);
    if (work == nullptr) work = dir.c_str();
    if (*work != '\0') itlIndexSetWorkingDirectory(index, work);
  }
  ~IndexHandle() {
    if (index != nullptr) itlHandleDeleteIndex(&index);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  IndexHandle(IndexHandle const&) = delete;
  IndexHandle& operator=(IndexHandle const&) = delete;
  std::string context() const {
    char const* c = itlErrorInfoGetContext(ei);
    return c != nullptr ? c : "";
  }
};

// An error info, a context and an index handle "ix" in a fresh directory,
// created from a template (RespectCase ON, BlockMode OFF, plus `extra`
// lines of [Index]); its working directory lies in the same directory
// unless `ownWorkingDirectory` is false (then it is the default, the
// temporary directory).
struct ApiIndex {
  TempDir dir{"api_update", fastTempParent()};
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
  std::string name = "ix";

  bool ownWorkingDirectory = true;

  explicit ApiIndex(std::string const& extra = "", bool ownWork = true)
      : ownWorkingDirectory(ownWork) {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    writeFile(dir / "template.ini",
              "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n" + extra +
                  "[IndexV4]\nBlockMode = OFF\n");
    open();
    itlIndexCreate(index, (dir / "template.ini").c_str());
  }
  ~ApiIndex() { close(); itlHandleDeleteContext(&ctx); itlHandleDeleteErrorInfo(&ei); }
  ApiIndex(ApiIndex const&) = delete;
  ApiIndex& operator=(ApiIndex const&) = delete;

  // A new index handle on the same index (the old one deleted).
  void reopen() {
    close();
    open();
  }
  void open() {
    itlHandleNewIndex(ctx, name.c_str(), dir.path().c_str(), &index);
    if (ownWorkingDirectory)
      itlIndexSetWorkingDirectory(index, dir.path().c_str());
  }
  void close() {
    if (index != nullptr) itlHandleDeleteIndex(&index);
  }
  uint64_t count() const {
    uint64_t n = 0;
    itlIndexObtainNumberOfDocuments(index, &n);
    return n;
  }
  int reason() const { return itlErrorInfoGetReasonCode(ei); }
  int action() const { return itlErrorInfoGetAction(ei); }
  std::string context() const {
    char const* c = itlErrorInfoGetContext(ei);
    return c != nullptr ? c : "";
  }
};

// The configuration `text` of an index (an ini file) without the key
// `key` of the section `section`.
inline std::string withoutKey(std::string const& text, std::string const& section,
                              std::string const& key) {
  std::stringstream in(text);
  std::string out, current;
  for (std::string line; std::getline(in, line);) {
    std::string trimmed = line;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    if (!trimmed.empty() && trimmed[0] == '[')
      current = trimmed.substr(1, trimmed.find(']') - 1);
    bool const isKey = current == section && trimmed.compare(0, key.size(), key) == 0 &&
                       trimmed.find_first_not_of(" \t", key.size()) == trimmed.find('=');
    if (!isKey) out += line + "\n";
  }
  return out;
}

// The configuration `text` of an index with `key` = `value` as the first
// option of its section [IndexId] (any `key` of that section left out).
inline std::string withRecord(std::string const& text, std::string const& key,
                              std::string const& value) {
  std::string const kept = withoutKey(text, "IndexId", key);
  size_t const at = kept.find("[IndexId]");
  if (at == std::string::npos) return kept;
  size_t const eol = kept.find('\n', at);
  return kept.substr(0, eol + 1) + key + " = " + value + "\n" +
         kept.substr(eol + 1);
}

// Byte 12 of every key file of the engine folder of index `name` in
// `directory` (voz.?EY/0000: the text and item halves' key files and their
// X-indexes) set to 0, as a release before readings were recorded left
// them: an index made now with a reading whose units are those of an
// earlier release, its configuration's record taken out, is one of that
// release.
inline void zeroKeyReadings(std::string const& directory, std::string const& name) {
  std::string const root = directory + "/" + name;
  if (!std::filesystem::exists(root)) return;
  for (auto const& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string const p = e.path().string();
    if (p.size() < 13 || p.compare(p.size() - 5, 5, "/0000") != 0 ||
        p.compare(p.size() - 12, 4, "voz.") != 0 ||
        p.compare(p.size() - 7, 2, "EY") != 0)
      continue;
    std::FILE* f = std::fopen(p.c_str(), "r+b");
    if (f == nullptr) continue;
    std::fseek(f, 12, SEEK_SET);
    std::fputc(0, f);
    std::fclose(f);
  }
}

// Makes `ix` an index of the earlier reading, as a release before readings
// were recorded made it and this release recorded it: its configuration
// records CharacterReading = 3 (an index without any record and without
// documents is told the first typed reading). Call it before the first
// document; the index handle is made anew, so that it reads the file again.
inline void makeEarlierReading(ApiIndex& ix) {
  std::string const ini = ix.dir / (ix.name + ".ini");
  std::string const kept = withRecord(readFile(ini), "CharacterReading", "3");
  std::filesystem::remove(ini);
  writeFile(ini, kept);
  ix.reopen();
}

// Two index directories "d1" and "d2" and the folder "s" their indexes
// "docs" share as working directory (its "TMP_docs"), in a fresh folder.
struct SharedWork {
  TempDir dir{"api_work_folder", fastTempParent()};
  std::string d1 = dir / "d1", d2 = dir / "d2", shared = dir / "s";
  std::string work = shared + "/TMP_docs";
  std::string templ = dir / "template.ini";
  bool made = std::filesystem::create_directories(d1) &&
              std::filesystem::create_directories(d2) &&
              std::filesystem::create_directories(shared) &&
              writeFile(templ,
                        "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                        "[IndexV4]\nBlockMode = OFF\n");

  // The index of `h` created: "" or the failure.
  std::string create(IndexHandle& h) const {
    int const rc = itlIndexCreate(h.index, templ.c_str());
    return rc < 8 ? "" : describe(h.ei, "itlIndexCreate", rc);
  }
};

// The entries of `dir` that are the name's: "<name>", "<name>.*" and
// everything below the first.
inline std::string entriesOfName(std::string const& dir, std::string const& name) {
  std::string left;
  if (!std::filesystem::is_directory(dir)) return left;
  for (auto const& e : std::filesystem::directory_iterator(dir)) {
    std::string const n = e.path().filename().string();
    if (n == name || n.rfind(name + ".", 0) == 0) left += " " + n;
  }
  if (std::filesystem::is_directory(dir + "/" + name))
    for (auto const& e : std::filesystem::recursive_directory_iterator(dir + "/" + name))
      left += " " + std::filesystem::relative(e.path(), dir).string();
  return left;
}

// Creates the index of `h` from the template `templ` and fills it so
// that it holds what a split acts on: two halves (a large document and
// small ones, in one update), a second update that removes one (the
// deleted documents' file), and a model added (its file and directory).
// "" or the failure.
inline std::string makeTwoHalvesAndAModel(IndexHandle& h, std::string const& templ) {
  int rc = itlIndexCreate(h.index, templ.c_str());
  if (rc != 0) return describe(h.ei, "create", rc);
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "common alpha ";
  std::string failure = addDocuments(
      h.index, {{"a", ItlEnDocumentFormat_Text, many},
                {"b", ItlEnDocumentFormat_Text, "common beta"},
                {"c", ItlEnDocumentFormat_Text, "common gamma"},
                {"z", ItlEnDocumentFormat_Text, "common zeta"}});
  if (failure.empty())
    failure = addDocuments(
        h.index, {{"d", ItlEnDocumentFormat_Text, "common delta alpha"}},
        "en_US", {"z"});
  if (!failure.empty()) return failure;
  rc = itlIndexAddDocumentModel(h.index, "m", "<GPPModel/>", 11);
  return rc == 0 ? "" : describe(h.ei, "model add", rc);
}

// A whole merge of the index of `h`, rolled back when it fails: "" or
// the failure.
inline std::string mergeIndex(IndexHandle& h) {
  ItlTyIndexMergeHandle m = nullptr;
  int rc = itlHandleNewIndexMerge(h.index, &m);
  if (rc == 0) rc = itlIndexMergeProcess(m);
  if (rc == 0) rc = itlIndexMergeCommit(m);
  std::string const failure = rc == 0 ? "" : describe(h.ei, "merge", rc);
  if (rc != 0 && m != nullptr) itlIndexMergeRollback(m);
  if (m != nullptr) itlHandleDeleteIndexMerge(&m);
  return failure;
}

// The empty model "m2" added to the index of `h`: "" or the failure.
inline std::string addModelM2(IndexHandle& h) {
  int const rc = itlIndexAddDocumentModel(h.index, "m2", "<GPPModel/>", 11);
  return rc == 0 ? "" : describe(h.ei, "model add", rc);
}

}  // namespace upfix

#endif  // TESTS_ITL_API_UPDATE_FIXTURE_HPP
