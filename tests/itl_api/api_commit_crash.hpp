// Crash runs of every commit of an index through the exported functions,
// shared by the test tests/itl_api/api_commit_crash_test.cpp (one kill
// before each file operation of each kind) and the driver
// bench/crash_driver.cpp --api (any number of kills).
//
// A forked child runs one operation on a copy of a prepared index "ix"
// (directory <base>/ix, working directory <base>/work, temporary folder
// <base>/tmp) and is killed with SIGKILL during it. The kinds:
//   update     itlIndexUpdateCommit: two new documents bringing a new field
//              name ("subject") and a new attribute ("size"), one removal,
//              one replacement
//   merge      itlIndexMergeCommit of an index with an update pending
//   migration  itlNameMapMigrationR3Commit: every name to a fixed 32-byte one
//   rename     itlIndexRename "ix" to "iy"
//   copy       itlIndexCopy into <base>/target
//   move       itlIndexMove into <base>/target
//   destroy    itlIndexDestroy
// and, for the power-cut tests (tests/itl_api/power_cut.hpp) only:
//   removal    itlIndexUpdateCommit of two removals alone
//   clear      itlIndexClear
//   create     itlIndexCreate of "ix" where no index is
//   model      itlIndexAddDocumentModel of a second model "ym"
//   config     itlConfigFileSetMaxDocIDLength and itlConfigFileWriteAsR3File
// The index an operation starts from is the kind's own (above) or, for the
// power-cut tests, any of the starting states of `Start` below.
// Moments: the file operations of the operation (counted through the test
// hooks of the library's files, the engine's journal, its commit and its
// block store, armed around the commit call alone) in one run first. A
// kill then either dies just before operation k (precise), or operation k
// signals the parent, which kills after a random delay of up to the time
// the counting run took from that operation to the next; the child waits
// at operation k + 1 for that kill, so it lands by then however busy the
// machine (after the last operation the operation may end first).
// After each kill a new index handle must load (itlIndexLoad); every
// document the engine finds has a name that leads back to it, every name
// of the old or new state the maps hold leads to a document the engine
// finds, the field and attribute names resolve (and the engine finds the
// documents of a field and of an attribute by their numbers), and the whole
// is the old or the new state; the next update commits and leaves no
// commit's file behind. Rename: the index is whole under exactly one of the
// two names; copy: the source whole, the target whole or absent (a repeated
// copy then succeeds); move: the index whole in exactly one of the two
// directories (the next handle of the source finishes a move whose copy
// was whole); destroy: whole or gone, and a repeated destroy leaves
// nothing of the name but the lock file a killed writer leaves.
// Header-only; failures come back as text (no gtest assertions), so that a
// plain program can drive it.
#ifndef TESTS_ITL_API_API_COMMIT_CRASH_HPP
#define TESTS_ITL_API_API_COMMIT_CRASH_HPP

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../itl_index/kernel_fixture.hpp"
#include "blocks/voz_ctlgroup.hpp"
#include "build/voz_journal.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "ti_crash_child.hpp"
#include "migration_env.hpp"
#include "update_fixture.hpp"

namespace accrash {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Kind {
  Update, Merge, Migration, Rename, Copy, Move, Destroy,
  Removal, Clear, Create, ModelAdd, Config, SameName
};
// The kinds the kill tests run.
constexpr Kind kKinds[] = {Kind::Update, Kind::Merge, Kind::Migration,
                           Kind::Rename, Kind::Copy,  Kind::Move,
                           Kind::Destroy, Kind::SameName};

inline char const* NameOf(Kind kind) {
  switch (kind) {
    case Kind::Update: return "update";
    case Kind::Merge: return "merge";
    case Kind::Migration: return "migration";
    case Kind::Rename: return "rename";
    case Kind::Copy: return "copy";
    case Kind::Move: return "move";
    case Kind::Destroy: return "destroy";
    case Kind::Removal: return "removal";
    case Kind::Clear: return "clear";
    case Kind::Create: return "create";
    case Kind::ModelAdd: return "model";
    case Kind::Config: return "config";
    case Kind::SameName: return "samename";
  }
  return "?";
}

// ---- kill hooks ---------------------------------------------------------

// One count over the hooks of every layer: the operations seen, the one to
// kill at, where the parent waits, and the rename of a commit's mark.
struct HookState {
  int count = 0;
  int killAt = 0;     // 0: count only
  int signalFd = -1;  // -1: die at once; else tell the parent
  int markAt = 0;     // the operation that renamed a mark "<name>.cmt"
  std::vector<Clock::time_point>* times = nullptr;  // counting run
  std::vector<std::string>* ops = nullptr;  // counting run: each one's name
};

inline HookState& Hook() {
  static HookState state;
  return state;
}

inline int OnFileOp(char const* op, char const* path) {
  HookState& h = Hook();
  if (h.times != nullptr) h.times->push_back(Clock::now());
  if (h.ops != nullptr) h.ops->push_back(op != nullptr ? op : "");
  int n = ++h.count;
  // A timed kill lands inside operation killAt or, at the latest, just
  // before the next one: the child waits there for it.
  if (h.signalFd >= 0 && h.killAt > 0 && n == h.killAt + 1) tiAwaitKill(h.signalFd);
  size_t length = path != nullptr ? std::strlen(path) : 0;
  if (h.markAt == 0 && op != nullptr && std::strcmp(op, "rename") == 0 &&
      length > 4 && std::strcmp(path + length - 4, ".cmt") == 0)
    h.markAt = n;
  if (n != h.killAt) return 0;
  if (h.signalFd < 0) raise(SIGKILL);
  char const c = 'k';
  if (write(h.signalFd, &c, 1) != 1) raise(SIGKILL);
  return 0;
}

inline void OnBlockFileOp(void*, char const* what) { OnFileOp(what, ""); }

inline void ArmHooks() {
  Hook().count = 0;
  itlSetFileOpTestHook(OnFileOp);
  voz_JnlSetTestHook(OnFileOp);
  vozSetCommitTestHook(OnFileOp);
  voz_BLKsetFileOpHook(OnBlockFileOp, nullptr);
}

inline void DisarmHooks() {
  itlSetFileOpTestHook(nullptr);
  voz_JnlSetTestHook(nullptr);
  vozSetCommitTestHook(nullptr);
  voz_BLKsetFileOpHook(nullptr, nullptr);
}

// ---- the index ------------------------------------------------------------

inline std::string const kModel =
    "<XMLModel>"
    "<XMLFieldDefinition name='title' locator='title'/>"
    "<XMLFieldDefinition name='subject' locator='subject'/>"
    "</XMLModel>";

// A document of model "xm": every one holds "common" in its title, those
// `withSubject` "topic" in field "subject"; attribute "price" always,
// "size" with `sized`.
inline upfix::Document Doc(std::string const& name, int n, bool withSubject,
                           bool sized) {
  std::string text = "<doc><title>common head w" + std::to_string(n) +
                     "</title>";
  if (withSubject) text += "<subject>topic</subject>";
  text += "<body>words of " + name + "</body></doc>";
  std::vector<upfix::Attribute> attributes = {
      upfix::Attribute::number("price", n)};
  if (sized) attributes.push_back(upfix::Attribute::number("size", n * 2));
  return upfix::Document(name, ItlEnDocumentFormat_Xml, text, 1208, "xm",
                         attributes);
}

inline std::vector<upfix::Document> FirstDocs() {
  std::vector<upfix::Document> docs;
  for (int i = 0; i < 10; ++i)
    docs.push_back(Doc("d" + std::to_string(i), i, false, false));
  return docs;
}

// The update of kind Update (and the one pending before a merge).
inline std::vector<upfix::Document> UpdateDocs() {
  return {Doc("n1", 11, true, true), Doc("n2", 12, true, false),
          Doc("d2", 13, true, true)};
}
inline std::vector<std::string> UpdateRemovals() { return {"d1"}; }

// The update of kind SameName: one transaction that names documents more
// than once. "n1" is added and replaced (the engine took its first
// document already: it is removed and the name takes a new number), "n2"
// added and removed (its removal lies beside the half the cycle writes),
// "d2" replaced, "d1" removed.
inline std::vector<upfix::Document> SameNameDocs() {
  return {Doc("n1", 11, true, true), Doc("n2", 12, true, false),
          Doc("d2", 13, true, true), Doc("n1", 14, false, true)};
}
inline std::vector<std::string> SameNameRemovals() { return {"n2", "d1"}; }

inline std::string MigratedName(std::string const& old) {
  return ("NEW:" + old + std::string(32, '#')).substr(0, 32);
}

// ---- starting states -----------------------------------------------------------

// How far the index is filled before the operation. Own: the kind's own
// preparation (Golden::prepare); the others, for the power-cut tests:
//   Created     itlIndexCreate alone: no document model, no document
//   Modelled    created, with the model "xm" and no document
//   OneHalf     modelled, with the ten documents of FirstDocs (its first
//               commit fills the engine's main half)
//   BothHalves  one half, and a second commit (the supp half) that
//               removes "d5" and replaces "d6"
//   Emptied     one half, and a second commit that removes all ten
enum class Fill { Own, Created, Modelled, OneHalf, BothHalves, Emptied };
// The configuration: kTemplate; BlockMode ON (blocks SMALL); stop words
// "the" and "of" (DeleteStopwords ON, the list in <dir>/res); kTemplate
// made as the release before readings were recorded left it (its
// configuration and every key file recording no reading, its words those
// of the first typed reading: the operation is its first writer, which
// records the reading with its commit).
enum class Layout { Plain, Blocks, StopWords, Unrecorded };

struct Start {
  Fill fill = Fill::Own;
  Layout layout = Layout::Plain;
};

// "created", "onehalf-blocks", ...
inline std::string NameOf(Start s) {
  static char const* const kFills[] = {"own",        "created", "modelled",
                                       "onehalf",    "bothhalves", "emptied"};
  static char const* const kLayouts[] = {"", "-blocks", "-stopwords", "-unrecorded"};
  return std::string(kFills[static_cast<int>(s.fill)]) +
         kLayouts[static_cast<int>(s.layout)];
}

// The documents of the update kinds carry the model "xm"; into an index
// without it they go as TEXT documents of the same words and attributes.
inline bool HasModel(Start s) { return s.fill != Fill::Created; }
// The ten documents of FirstDocs stand ("d1", "d3", "d4" among them).
inline bool HoldsFirstDocs(Start s) {
  return s.fill == Fill::Own || s.fill == Fill::OneHalf ||
         s.fill == Fill::BothHalves;
}

// Whether `kind` runs from `s`: a create where no index is, a removal and
// a migration where there are documents to remove or rename, a merge and
// a clear where a commit left something to merge or to clear.
inline bool Applies(Kind kind, Start s) {
  if (s.fill == Fill::Own) return true;
  switch (kind) {
    case Kind::Create: return false;
    case Kind::Removal:
    case Kind::Migration: return HoldsFirstDocs(s);
    case Kind::Merge:
    case Kind::Clear: return s.fill != Fill::Created && s.fill != Fill::Modelled;
    default: return true;
  }
}

// `docs` as the start takes them: XML of model "xm", or TEXT of the same
// words (tags taken out) where the index has no model.
inline std::vector<upfix::Document> ForStart(std::vector<upfix::Document> docs, Start s) {
  if (HasModel(s)) return docs;
  for (upfix::Document& d : docs) {
    std::string text;
    bool inTag = false;
    for (char c : d.bytes) {
      if (c == '<' || c == '>') {
        inTag = c == '<';
        text += ' ';
      } else if (!inTag) {
        text += c;
      }
    }
    d = upfix::Document(d.name, ItlEnDocumentFormat_Text, text, 1208, "", d.attributes);
  }
  return docs;
}

// The removals of an update kind: of those the start holds.
inline std::vector<std::string> ForStart(std::vector<std::string> names, Start s) {
  if (HoldsFirstDocs(s)) return names;
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](std::string const& n) { return n[0] == 'd'; }),
              names.end());
  return names;
}

// An index handle on `name` in `directory` (working directory
// <base>/work).
struct Handle {
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
  Handle(std::string const& base, char const* name,
         std::string const& directory) {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    itlHandleNewIndex(ctx, name, directory.c_str(), &index);
    itlIndexSetWorkingDirectory(index, (base + "/work").c_str());
  }
  ~Handle() {
    itlHandleDeleteIndex(&index);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  Handle(Handle const&) = delete;
  Handle& operator=(Handle const&) = delete;
  std::string failure(std::string const& what, int rc) const {
    return upfix::describe(ei, what, rc);
  }
};

// ---- what a reader finds -----------------------------------------------------

struct Seen {
  bool exists = false;
  uint64_t count = 0;
  std::set<std::string> names;          // of the documents the engine finds
  std::map<std::string, int> fields;    // resolved names and their numbers
  std::map<std::string, int> attributes;
  std::set<std::string> inSubject;      // "topic" in field "subject"
  std::set<std::string> priced;         // "price" in 0..1000
  bool supp = false;                    // the engine holds a part to merge
  std::string meta;  // the configuration and the document models, hashed
  bool operator==(Seen const& o) const {
    return exists == o.exists && count == o.count && names == o.names &&
           supp == o.supp && meta == o.meta &&
           fields == o.fields && attributes == o.attributes &&
           inSubject == o.inSubject && priced == o.priced;
  }
  bool operator!=(Seen const& o) const { return !(*this == o); }
  std::string text() const {
    if (!exists) return "no index";
    auto list = [](std::set<std::string> const& s) {
      std::string t = "{";
      for (std::string const& n : s) t += (t.size() > 1 ? " " : "") + n;
      return t + "}";
    };
    std::string t = "count " + std::to_string(count) + " names " + list(names);
    for (auto const& [n, no] : fields) t += " field " + n + "=" + std::to_string(no);
    for (auto const& [n, no] : attributes) t += " attr " + n + "=" + std::to_string(no);
    return t + " subject " + list(inSubject) + " priced " + list(priced) +
           (supp ? " supp" : "") + " " + meta;
  }
};

// The names of the documents the engine's search found (-retcode: failure).
inline std::set<std::string> NamesOf(ItlTyIndexSearchHandle search,
                                     kfix::Docs const& docs,
                                     std::string* why) {
  std::set<std::string> out;
  for (int32_t d : docs) {
    if (d <= 0) {
      *why = "an engine search failed: " + std::to_string(-d);
      return out;
    }
    ItlStDocumentId id{nullptr, 0};
    if (itlDocMapNumberToId(search, static_cast<uint64_t>(d), &id) != 0) {
      *why = "document " + std::to_string(d) + " the engine finds has no name";
      return out;
    }
    out.insert(std::string(id.pszDocId, id.usDocIdLength));
  }
  return out;
}

// The lines of a model directory as a reader lists them, the model file
// being `models` (one "<ModelEntry ... offset="n" .../>" a line): without
// the entries at or past the model file's end, nor the last entry left
// when its definition holds a zero byte (an add cut before its bytes
// reached the disk). *used: the bytes of the model file the entries left
// take.
inline std::string ListedModels(std::string const& directory, std::string const& models,
                                size_t* used) {
  std::vector<std::string> lines;
  std::vector<size_t> offsets;  // of each line; npos when it is no entry
  size_t at = 0;
  while (at < directory.size()) {
    size_t end = directory.find('\n', at);
    end = end == std::string::npos ? directory.size() : end + 1;
    std::string line = directory.substr(at, end - at);
    at = end;
    size_t offset = line.find(" offset=\"");
    size_t const value = line.find("<ModelEntry ") != std::string::npos && offset != std::string::npos
                             ? std::strtoull(line.c_str() + offset + 9, nullptr, 10)
                             : std::string::npos;
    if (value != std::string::npos && value >= models.size()) continue;
    lines.push_back(line);
    offsets.push_back(value);
  }
  *used = models.size();
  for (size_t i = lines.size(); i-- > 0;) {
    if (offsets[i] == std::string::npos) continue;
    if (models.find('\0', offsets[i]) != std::string::npos) {
      lines.erase(lines.begin() + static_cast<long>(i));
      *used = offsets[i];
    }
    break;
  }
  std::string out;
  for (std::string const& line : lines) out += line;
  return out;
}

// What a new handle on `name` in `directory` finds; `universe`: every name
// the old and the new state may hold. The first fault goes into *why.
inline Seen Observe(std::string const& base, char const* name,
                    std::string const& directory,
                    std::vector<std::string> const& universe,
                    std::string* why) {
  Seen s;
  Handle h(base, name, directory);
  if (h.index == nullptr) {
    *why = "no index handle: " + h.failure("itlHandleNewIndex", 8);
    return s;
  }
  if (!itlIndexIsExistent(h.index)) return s;
  s.exists = true;
  int rc = itlIndexLoad(h.index);
  if (rc != 0) {
    *why = h.failure("itlIndexLoad", rc);
    return s;
  }
  rc = itlIndexObtainNumberOfDocuments(h.index, &s.count);
  if (rc != 0) {
    *why = h.failure("itlIndexObtainNumberOfDocuments", rc);
    return s;
  }
  ItlTyIndexSearchHandle search = nullptr;
  rc = itlHandleNewIndexSearch(h.index, &search);
  if (rc >= 8) {  // an empty index is a warning
    *why = h.failure("itlHandleNewIndexSearch", rc);
    return s;
  }
  std::string engineDir = directory + "/";
  s.supp = fs::exists(engineDir + name + "/Fullsupp");
  kfix::Docs found;
  if (s.count != 0) found = kfix::word(name, engineDir.c_str(), "common");
  s.names = NamesOf(search, found, why);
  // Each name leads back to its document, and no other name the maps hold
  // leads to a document the engine does not find.
  std::set<std::string> probe(universe.begin(), universe.end());
  probe.insert(s.names.begin(), s.names.end());
  for (std::string const& n : probe) {
    if (!why->empty()) break;
    ItlStDocumentId id{n.data(), static_cast<uint16_t>(n.size())};
    ItlTyDocumentNumber number = 0;
    rc = itlDocMapIdToNumber(search, &id, &number);
    if (rc != 0) {
      *why = h.failure("itlDocMapIdToNumber " + n, rc);
    } else if (s.names.count(n) != 0 &&
               (number == 0 || found.count(static_cast<int32_t>(number)) == 0)) {
      *why = "the engine finds \"" + n + "\", whose name leads to " +
             std::to_string(number);
    } else if (s.names.count(n) == 0 && number != 0) {
      *why = "name \"" + n + "\" leads to " + std::to_string(number) +
             ", which the engine does not find";
    }
  }
  for (char const* f : {"title", "subject", "later"}) {
    if (!why->empty()) break;
    ItlTyFieldNumber number = 0;
    rc = itlFieldMapNameToNumber(search, f, &number);
    if (rc == 0) s.fields[f] = number;
    else if (rc != 4) *why = h.failure(std::string("field ") + f, rc);
  }
  for (char const* a : {"price", "size", "later"}) {
    if (!why->empty()) break;
    ItlTyAttributeNumber number = 0;
    rc = itlAttributeMapNameToNumber(search, a, ItlEnAttributeType_Number,
                                     &number);
    if (rc == 0) s.attributes[a] = number;
    else if (rc != 4) *why = h.failure(std::string("attribute ") + a, rc);
  }
  if (why->empty() && s.fields.count("subject") != 0)
    s.inSubject = NamesOf(
        search,
        kfix::word(name, engineDir.c_str(), "topic",
                   static_cast<int16_t>(s.fields["subject"])),
        why);
  if (why->empty() && s.attributes.count("price") != 0)
    s.priced = NamesOf(
        search,
        kfix::range(name, engineDir.c_str(),
                    static_cast<uint16_t>(s.attributes["price"]), 0, 1000),
        why);
  itlHandleDeleteIndexSearch(&search);
  // The configuration and the model files, byte for byte (the place of
  // the run, which a rewritten configuration names, as "<base>"): a reader
  // reads the configuration and loads every model these name. Read after
  // the load, which finishes a commit a kill left. A model add
  // lists its model before it writes the model's bytes, and a reader drops
  // the entries at or past the model file's end, and the last one when its
  // bytes hold a zero byte (a power cut before they reached the disk):
  // those are not counted, nor the bytes past what the entries left take.
  std::string const models = readFile(directory + "/" + name + ".mox");
  size_t used = models.size();
  std::string const listed = ListedModels(readFile(directory + "/" + name + ".mdx"), models, &used);
  for (char const* suffix : {".ini", ".mdx", ".mox"}) {
    std::string bytes = std::strcmp(suffix, ".mdx") == 0   ? listed
                        : std::strcmp(suffix, ".mox") == 0 ? models.substr(0, used)
                                                           : readFile(directory + "/" + name + suffix);
    for (size_t at = bytes.find(base); at != std::string::npos;
         at = bytes.find(base, at))
      bytes.replace(at, base.size(), "<base>");
    char text[40];
    std::snprintf(text, sizeof text, "%s:%016zx ", suffix + 1,
                  std::hash<std::string>()(bytes));
    s.meta += text;
  }
  return s;
}

// Files a finished commit must not leave of index `name` in `directory`
// (its own files and its engine's directory).
inline std::string Leftovers(std::string const& directory, char const* name) {
  std::string out;
  std::error_code ec;
  std::string own = std::string(name) + ".", engine = name;
  for (auto it = fs::recursive_directory_iterator(directory, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::string top = *fs::relative(it->path(), directory).begin();
    if (top != engine && top.rfind(own, 0) != 0) continue;
    if (n.find(".cmt") != std::string::npos ||
        n.find(".#") != std::string::npos || n.rfind("voz.JNL", 0) == 0 ||
        n[0] == '#' || n[0] == '%')
      out += " " + fs::relative(it->path(), directory).string();
  }
  return out;
}

// ---- the operations -----------------------------------------------------------

// The definition the model add adds as "ym".
inline std::string AddedModel() {
  return "<XMLModel><XMLFieldDefinition name='title' locator='head'/></XMLModel>";
}

// Runs the operation of `kind` on the index at `base`, `arm` called just
// before its commit call. Returns "" or the failure.
inline std::string RunOp(Kind kind, std::string const& base,
                         std::function<void()> const& arm, Start start = {}) {
  // The system's temporary folder of the run's own, <base>/tmp: a move
  // takes the dead work its source's writers left there, and in the
  // shared one what other programs leave and take meanwhile (an empty
  // work folder of an index of the same name, which the move removes)
  // would come and go in the count of its operations.
  ScopedEnv temporary("TMP", (base + "/tmp").c_str());
  Handle h(base, "ix", base + "/ix");
  int rc = 0;
  switch (kind) {
    case Kind::Removal:
      return upfix::addDocuments(h.index, {}, "en_US", {"d3", "d4"}, arm);
    case Kind::Clear:
      arm();
      rc = itlIndexClear(h.index);
      return rc == 0 ? "" : h.failure("itlIndexClear", rc);
    case Kind::Create:
      arm();
      rc = itlIndexCreate(h.index, (base + "/../template.ini").c_str());
      return rc == 0 ? "" : h.failure("itlIndexCreate", rc);
    case Kind::ModelAdd: {
      std::string const model = AddedModel();
      arm();
      rc = itlIndexAddDocumentModel(h.index, "ym", model.data(),
                                    static_cast<uint32_t>(model.size()));
      return rc == 0 ? "" : h.failure("itlIndexAddDocumentModel", rc);
    }
    case Kind::Config:
      rc = itlIndexLoad(h.index);
      if (rc == 0) rc = itlConfigFileSetMaxDocIDLength(64, h.index);
      if (rc != 0) return h.failure("itlConfigFileSetMaxDocIDLength", rc);
      arm();
      rc = itlConfigFileWriteAsR3File(h.index);
      return rc == 0 ? "" : h.failure("itlConfigFileWriteAsR3File", rc);
    case Kind::Update:
      return upfix::addDocuments(h.index, ForStart(UpdateDocs(), start), "en_US",
                                 ForStart(UpdateRemovals(), start), arm);
    case Kind::SameName:
      return upfix::addDocuments(h.index, ForStart(SameNameDocs(), start), "en_US",
                                 ForStart(SameNameRemovals(), start), arm);
    case Kind::Merge: {
      ItlTyIndexMergeHandle merge = nullptr;
      rc = itlHandleNewIndexMerge(h.index, &merge);
      if (rc != 0) return h.failure("itlHandleNewIndexMerge", rc);
      rc = itlIndexMergeProcess(merge);
      if (rc == 0) {
        arm();
        rc = itlIndexMergeCommit(merge);
      }
      // Described before the handle goes (its deletion resets the info).
      std::string const failure = rc == 0 ? "" : h.failure("merge", rc);
      itlHandleDeleteIndexMerge(&merge);
      return failure;
    }
    case Kind::Migration: {
      ItlTyNameMapMigrationHandle m = nullptr;
      rc = itlHandleNewNameMapMigrationR3(h.index, 32, true, &m);
      if (rc != 0) return h.failure("itlHandleNewNameMapMigrationR3", rc);
      rc = itlNameMapMigrationR3Prepare(m);
      if (rc == 0) {
        migenv::walk(m, 64, MigratedName);
        rc = itlNameMapMigrationR3Process(m);
      }
      if (rc == 0) {
        arm();
        rc = itlNameMapMigrationR3Commit(m);
      }
      std::string const failure = rc == 0 ? "" : h.failure("migration", rc);
      itlHandleDeleteNameMapMigrationR3(&m);
      return failure;
    }
    case Kind::Rename:
      arm();
      rc = itlIndexRename(h.index, "iy");
      return rc == 0 ? "" : h.failure("itlIndexRename", rc);
    case Kind::Copy:
      arm();
      rc = itlIndexCopy(h.index, (base + "/target").c_str());
      return rc == 0 ? "" : h.failure("itlIndexCopy", rc);
    case Kind::Move:
      arm();
      rc = itlIndexMove(h.index, (base + "/target").c_str());
      return rc == 0 ? "" : h.failure("itlIndexMove", rc);
    case Kind::Destroy:
      arm();
      rc = itlIndexDestroy(h.index);
      return rc == 0 ? "" : h.failure("itlIndexDestroy", rc);
  }
  return "unknown kind";
}

inline void CopyTree(std::string const& from, std::string const& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// The template of every index these tests make.
inline constexpr char const* kTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "MaxDocumentIDLength = 64\n[IndexV4]\nBlockMode = OFF\n";

// The template of `layout`; a stop-word layout's list is written into
// `resources`.
inline std::string TemplateOf(Layout layout, std::string const& resources) {
  switch (layout) {
    case Layout::Plain:
    case Layout::Unrecorded:
      break;
    case Layout::Blocks:
      return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
             "MaxDocumentIDLength = 64\n[IndexV4]\nBlockMode = ON\nBlockSize = SMALL\n";
    case Layout::StopWords:
      // UTF-16LE with a byte-order mark, as the resource files hold it.
      fs::create_directories(resources);
      writeFile(resources + "/en_US.tsw", std::string("\xff\xfe" "t\0h\0e\0\n\0o\0f\0\n\0", 16));
      return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
             "MaxDocumentIDLength = 64\nResourceLocation = " + resources +
             "/\n[IndexV4]\nBlockMode = OFF\nDeleteStopwords = ON\nStopwordLanguage = en_US\n";
  }
  return kTemplate;
}

// Makes the empty index "ix" at <base>/ix (with <base>/work, <base>/target
// and the run's temporary folder <base>/tmp) from `text` written to
// `templateFile`, of model "xm" with `model`. "" or the failure.
inline std::string MakeIndex(std::string const& base,
                             std::string const& templateFile,
                             std::string const& text = kTemplate, bool model = true) {
  for (char const* d : {"ix", "work", "target", "tmp"})
    fs::create_directories(base + "/" + d);
  writeFile(templateFile, text);
  Handle h(base, "ix", base + "/ix");
  int rc = itlIndexCreate(h.index, templateFile.c_str());
  if (rc != 0) return h.failure("itlIndexCreate", rc);
  if (!model) return "";
  rc = itlIndexAddDocumentModel(h.index, "xm", kModel.data(),
                                static_cast<uint32_t>(kModel.size()));
  if (rc != 0) return h.failure("itlIndexAddDocumentModel", rc);
  return "";
}

// The index at `base` that an operation of `kind` starts from (made from
// the template `templ`, written to `templateFile`): none for a create, else
// the ten first documents, then for those that need it an update pending
// a merge (or a removal before a migration). "" or the failure.
inline std::string Prepare(Kind kind, std::string const& base,
                           std::string const& templateFile,
                           std::string const& templ = kTemplate) {
  if (kind == Kind::Create) {
    for (char const* d : {"ix", "work", "target", "tmp"})
      fs::create_directories(base + "/" + d);
    writeFile(templateFile, templ);
    return "";
  }
  std::string failure = MakeIndex(base, templateFile, templ);
  if (!failure.empty()) return failure;
  Handle h(base, "ix", base + "/ix");
  failure = upfix::addDocuments(h.index, FirstDocs());
  if (!failure.empty() || kind == Kind::Update || kind == Kind::Removal ||
      kind == Kind::SameName ||
      kind == Kind::ModelAdd || kind == Kind::Config)
    return failure;
  if (kind == Kind::Migration)
    return upfix::addDocuments(h.index, {}, "en_US", {"d3"});
  return upfix::addDocuments(h.index, UpdateDocs(), "en_US",
                             UpdateRemovals());
}

// The prepared index of a kind in <dir>/g, from the kind's own or another
// starting state, and what a reader finds before and after the operation.
struct Golden {
  Kind kind;
  Start start;
  TempDir dir{"api_commit_crash", fastTempParent()};
  std::string base = dir / "g";
  Seen before, after;
  std::vector<std::string> universe;
  int ops = 0, markAt = 0;
  std::vector<long long> gaps;  // microseconds from each operation to the next
  std::string fault;            // "" when the preparation went well

  explicit Golden(Kind k, Start s = {}) : kind(k), start(s) {
    fault = prepare();
    if (!fault.empty()) return;
    std::vector<std::string> names = {"n1", "n2", "next"};
    for (int i = 0; i < 10; ++i) names.push_back("d" + std::to_string(i));
    for (std::string const& n : names)
      for (std::string const& m : {n, MigratedName(n)}) universe.push_back(m);
    before = observe(base, &fault);
    if (!fault.empty()) return;
    std::string probe = dir / "probe";
    CopyTree(base, probe);
    std::vector<Clock::time_point> times;
    Hook() = HookState{};
    Hook().times = &times;
    fault = RunOp(kind, probe, ArmHooks, start);
    DisarmHooks();
    times.push_back(Clock::now());
    ops = Hook().count;
    markAt = Hook().markAt;
    Hook() = HookState{};
    if (!fault.empty()) return;
    for (size_t i = 0; i + 1 < times.size(); ++i)
      gaps.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                         times[i + 1] - times[i])
                         .count());
    if (ops == 0) fault = "no file operation counted";
    after = kind == Kind::Rename ? observeAt(probe, "iy", probe + "/ix", &fault)
            : kind == Kind::Copy || kind == Kind::Move
                ? observeAt(probe, "ix", probe + "/target", &fault)
                                 : observe(probe, &fault);
    if (fault.empty() && before == after && kind != Kind::Merge &&
        kind != Kind::Rename && kind != Kind::Copy && kind != Kind::Move)
      fault = "the operation changed nothing: " + before.text();
  }

  Seen observe(std::string const& at, std::string* why) const {
    return observeAt(at, "ix", at + "/ix", why);
  }
  Seen observeAt(std::string const& at, char const* name,
                 std::string const& directory, std::string* why) const {
    return Observe(at, name, directory, universe, why);
  }

 private:
  std::string prepare() {
    if (start.fill != Fill::Own) return prepareStart();
    // The kind's own index, of the start's layout (the plain template by
    // default).
    return Prepare(kind, base, dir / "template.ini", TemplateOf(start.layout, dir / "res"));
  }

  // The index of `start` (see Fill and Layout).
  std::string prepareStart() {
    std::string failure = fillStart();
    if (failure.empty() && start.layout == Layout::Unrecorded) unrecord(base + "/ix", "ix");
    return failure;
  }

  // Takes the record of the reading out of the configuration and the key
  // files (their X-indexes too) of `name` in `directory`.
  static void unrecord(std::string const& directory, std::string const& name) {
    std::string const ini = directory + "/" + name + ".ini";
    std::string const text = upfix::withoutKey(readFile(ini), "IndexId", "CharacterReading");
    fs::remove(ini);
    writeFile(ini, text);
    upfix::zeroKeyReadings(directory, name);
  }

  std::string fillStart() {
    std::string failure =
        MakeIndex(base, dir / "template.ini", TemplateOf(start.layout, dir / "res"),
                  HasModel(start));
    if (!failure.empty() || start.fill == Fill::Created || start.fill == Fill::Modelled)
      return failure;
    Handle h(base, "ix", base + "/ix");
    failure = upfix::addDocuments(h.index, FirstDocs());
    if (!failure.empty() || start.fill == Fill::OneHalf) return failure;
    if (start.fill == Fill::BothHalves)
      return upfix::addDocuments(h.index, {Doc("d6", 16, true, true)}, "en_US", {"d5"});
    std::vector<std::string> all;
    for (int i = 0; i < 10; ++i) all.push_back("d" + std::to_string(i));
    return upfix::addDocuments(h.index, {}, "en_US", all);
  }
};

// The next update on `name` in `directory` commits: a document with the
// field "subject" and the new field "later" and attribute "later", found
// afterwards with everything `now` held, and nothing of a commit left.
inline void NextUpdate(Golden const& g, std::string const& base,
                       char const* name, std::string const& directory,
                       Seen const& now, bool migrated, std::string* why) {
  std::string next = migrated ? MigratedName("next") : "next";
  {
    Handle h(base, name, directory);
    std::string text =
        "<doc><title>common</title><subject>topic</subject>"
        "<later>late</later></doc>";
    std::string model =
        "<XMLModel><XMLFieldDefinition name='subject' locator='subject'/>"
        "<XMLFieldDefinition name='title' locator='title'/>"
        "<XMLFieldDefinition name='later' locator='later'/></XMLModel>";
    int rc = itlIndexAddDocumentModel(h.index, "xl", model.data(),
                                      static_cast<uint32_t>(model.size()));
    if (rc != 0) {
      *why = "the next update: " + h.failure("itlIndexAddDocumentModel", rc);
      return;
    }
    std::string failure = upfix::addDocuments(
        h.index, {upfix::Document(next, ItlEnDocumentFormat_Xml, text, 1208,
                                  "xl",
                                  {upfix::Attribute::number("price", 99),
                                   upfix::Attribute::number("later", 1)})});
    if (!failure.empty()) {
      *why = "the next update failed: " + failure;
      return;
    }
  }
  Seen s = g.observeAt(base, name, directory, why);
  if (!why->empty()) {
    *why = "after the next update: " + *why;
    return;
  }
  std::set<std::string> names = now.names;
  names.insert(next);
  if (s.names != names || s.count != now.count + 1 ||
      s.fields.count("later") == 0 || s.attributes.count("later") == 0 ||
      s.inSubject.count(next) == 0 || s.priced.count(next) == 0)
    *why = "after the next update: " + s.text();
  else if (std::string left = Leftovers(directory, name); !left.empty())
    *why = "left after the next update:" + left;
}

// What the next open finds after a kill: -1 no index (destroy) or no copy,
// 0 the old state, 1 the new. Checks it whole, then runs the next update.
// The first fault goes into *why.
inline int CheckAfterKill(Golden const& g, std::string const& base,
                          bool nextUpdate, std::string* why) {
  std::string ix = base + "/ix", target = base + "/target";
  auto oneOf = [&](Seen const& s, char const* where) {
    if (!why->empty()) return -1;
    if (s == g.before) return 0;
    if (s == g.after) return 1;
    *why = std::string(where) + ": neither old nor new\n  found " + s.text() +
           "\n  old   " + g.before.text() + "\n  new   " + g.after.text();
    return -1;
  };
  switch (g.kind) {
    case Kind::Create: {
      Seen s = g.observe(base, why);
      int found = oneOf(s, "the index");
      if (found < 0 || !nextUpdate) return found;
      if (!s.exists) {
        Handle h(base, "ix", ix);
        int rc = itlIndexCreate(h.index, (g.dir / "template.ini").c_str());
        if (rc != 0) {
          *why = "the repeated create: " + h.failure("itlIndexCreate", rc);
          return -1;
        }
        s = g.observe(base, why);
        if (why->empty() && s != g.after)
          *why = "the repeated create: " + s.text();
        if (!why->empty()) return -1;
      }
      NextUpdate(g, base, "ix", ix, s, false, why);
      return found;
    }
    case Kind::ModelAdd: {
      // The model is there whole (added again: 203) or not at all (added
      // again: 0), never listed and unusable.
      Seen s = g.observe(base, why);
      int found = oneOf(s, "the index");
      if (found < 0 || !nextUpdate) return found;
      {
        Handle h(base, "ix", ix);
        std::string const model = AddedModel();
        int rc = itlIndexAddDocumentModel(h.index, "ym", model.data(),
                                          static_cast<uint32_t>(model.size()));
        if (rc != (found == 1 ? 8 : 0) ||
            (found == 1 &&
             itlErrorInfoGetReasonCode(h.ei) != ItlEnReasonCode_Docmodel_model_already_exists)) {
          *why = "the model added again: " + h.failure("itlIndexAddDocumentModel", rc);
          return -1;
        }
      }
      NextUpdate(g, base, "ix", ix, s, false, why);
      return found;
    }
    case Kind::Update:
    case Kind::SameName:
    case Kind::Removal:
    case Kind::Clear:
    case Kind::Config:
    case Kind::Merge:
    case Kind::Migration: {
      Seen s = g.observe(base, why);
      int found = oneOf(s, "the index");
      if (found >= 0 && nextUpdate)
        NextUpdate(g, base, "ix", ix, s,
                   g.kind == Kind::Migration && found == 1, why);
      return found;
    }
    case Kind::Rename: {
      // The new name first: its object finishes a pending rename.
      Seen renamed = g.observeAt(base, "iy", ix, why);
      Seen old = g.observeAt(base, "ix", ix, why);
      if (!why->empty()) return -1;
      if (renamed.exists == old.exists) {
        *why = std::string("the index is found under ") +
               (old.exists ? "both names" : "neither name");
        return -1;
      }
      Seen const& s = renamed.exists ? renamed : old;
      if (oneOf(s, renamed.exists ? "under the new name" : "under the old name") < 0)
        return -1;
      if (nextUpdate)
        NextUpdate(g, base, renamed.exists ? "iy" : "ix", ix, s, false, why);
      return renamed.exists ? 1 : 0;
    }
    case Kind::Copy: {
      Seen source = g.observe(base, why);
      if (oneOf(source, "the source") < 0) return -1;
      Seen copy = g.observeAt(base, "ix", target, why);
      if (!why->empty()) return -1;
      int found = copy.exists ? 1 : 0;
      if (copy.exists && copy != g.after) {
        *why = "the copy is not whole: " + copy.text();
        return -1;
      }
      if (!nextUpdate) return found;
      if (!copy.exists) {
        std::string failure = RunOp(Kind::Copy, base, [] {});
        if (!failure.empty()) {
          *why = "the repeated copy failed: " + failure;
          return -1;
        }
        copy = g.observeAt(base, "ix", target, why);
        if (why->empty() && copy != g.after)
          *why = "the repeated copy: " + copy.text();
        if (!why->empty()) return -1;
      }
      NextUpdate(g, base, "ix", target, copy, false, why);
      return found;
    }
    case Kind::Move: {
      // The source first: its object finishes a move whose copy is whole.
      Seen source = g.observe(base, why);
      Seen moved = g.observeAt(base, "ix", target, why);
      if (!why->empty()) return -1;
      if (source.exists == moved.exists) {
        *why = std::string("the index is found in ") +
               (source.exists ? "both directories" : "neither directory");
        return -1;
      }
      Seen const& s = source.exists ? source : moved;
      if (oneOf(s, source.exists ? "in the source" : "in the target") < 0)
        return -1;
      if (nextUpdate)
        NextUpdate(g, base, "ix", source.exists ? ix : target, s, false, why);
      return source.exists ? 0 : 1;
    }
    case Kind::Destroy: {
      Seen s = g.observe(base, why);
      if (!why->empty()) return -1;
      int found = s.exists ? 0 : 1;
      if (s.exists && oneOf(s, "the index") < 0) return -1;
      if (!nextUpdate) return found;
      {
        Handle h(base, "ix", ix);
        int rc = itlIndexDestroy(h.index);
        if (rc != 0 && (s.exists || itlErrorInfoGetReasonCode(h.ei) !=
                                        ItlEnReasonCode_Index_not_found)) {
          *why = "the repeated destroy: " + h.failure("itlIndexDestroy", rc);
          return -1;
        }
      }
      std::string left;
      for (auto const& e : fs::directory_iterator(ix)) {
        std::string n = e.path().filename().string();
        // A writer killed after its work leaves its lock file; the next
        // writer of the name takes it over.
        if (n == "ix.lck") continue;
        if (n == "ix" || n.rfind("ix.", 0) == 0) left += " " + n;
      }
      if (!left.empty()) {
        *why = "left of the destroyed index:" + left;
        return -1;
      }
      // The name serves a new, empty index.
      {
        Handle h(base, "ix", ix);
        int rc = itlIndexCreate(h.index, (g.dir / "template.ini").c_str());
        if (rc == 0)
          rc = itlIndexAddDocumentModel(h.index, "xm", kModel.data(),
                                        static_cast<uint32_t>(kModel.size()));
        if (rc != 0) {
          *why = "create after the destroy: " + h.failure("itlIndexCreate", rc);
          return -1;
        }
      }
      Seen empty = g.observe(base, why);
      if (why->empty() && (empty.count != 0 || !empty.names.empty()))
        *why = "the new index is not empty: " + empty.text();
      if (why->empty()) NextUpdate(g, base, "ix", ix, empty, false, why);
      return found;
    }
  }
  return -1;
}

// ---- the kills ------------------------------------------------------------------

struct Tally {
  int operations = 0;  // file operations counted in one operation
  int kills = 0;
  int sawNothing = 0;  // destroy: gone; copy: no copy
  int sawOld = 0;
  int sawNew = 0;
  int finished = 0;    // operations that ended before their delayed kill
};

// One kill: the child runs the operation on a fresh copy of the golden
// index at <golden dir>/run and dies before operation `k` (`delay` < 0) or
// `delay` microseconds after it. Checks what it left. Returns "" or the
// fault.
inline std::string KillOnce(Golden const& g, int k, long long delay,
                            bool nextUpdate, Tally* t) {
  std::string run = g.dir / "run";
  CopyTree(g.base, run);
  bool const precise = delay < 0;
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    Hook() = HookState{};
    Hook().killAt = k;
    Hook().signalFd = precise ? -1 : fds[1];
    std::string failure = RunOp(g.kind, run, ArmHooks, g.start);
    DisarmHooks();
    _exit(failure.empty() ? 0 : 1);
  }
  close(fds[1]);
  int const status = tiReapKilledChild(pid, fds[0], precise, delay);
  bool const killed = WIFSIGNALED(status);
  std::string where = std::string(NameOf(g.kind)) + ": killed " +
                      (precise ? "before" : std::to_string(delay) + " us after") +
                      " operation " + std::to_string(k) + " of " +
                      std::to_string(g.ops) + ": ";
  if (!killed && WEXITSTATUS(status) != 0) return where + "the operation failed by itself";
  // Every kill lands by the operation after its own (the child waits
  // there); a timed one after the last may find the operation ended.
  if (!killed && (precise || k < g.ops)) return where + "the operation ended before it";
  std::string why;
  int found = CheckAfterKill(g, run, nextUpdate || !killed, &why);
  if (!why.empty()) return where + why;
  if (!killed) {
    ++t->finished;
    if (found != 1 && g.kind != Kind::Merge)
      return where + "the operation ended, yet the index is not the new one";
    return "";
  }
  ++t->kills;
  // A precise kill after the mark's rename leaves the new state.
  if (precise && g.markAt > 0 &&
      (g.kind == Kind::Update || g.kind == Kind::Migration) &&
      (k > g.markAt) != (found == 1))
    return where + "the mark was " + (k > g.markAt ? "" : "not ") +
           "written, yet the state is " + (found == 1 ? "the new" : "the old");
  if (found < 0 || (g.kind == Kind::Destroy && found == 1) ||
      (g.kind == Kind::Copy && found == 0))
    ++t->sawNothing;
  else if (found == 0)
    ++t->sawOld;
  else
    ++t->sawNew;
  return "";
}

// The precise kill points of the test: every operation in the plain build;
// a sanitized build runs each child many times slower, so it interrupts
// every fourth, the first, the last two and all around the mark (the
// plain build still covers every one).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPreciseStride = 4;
#else
constexpr int kPreciseStride = 1;
#endif

inline std::vector<int> PreciseOperations(Golden const& g) {
  std::vector<int> at;
  for (int k = 1; k <= g.ops; ++k)
    if (k % kPreciseStride == 0 || k == 1 || k >= g.ops - 1 ||
        (g.markAt > 0 && k >= g.markAt - 2 && k <= g.markAt + 2))
      at.push_back(k);
  return at;
}

// With `everyOperation` (the test): one kill before each operation of
// PreciseOperations, then `kills` at random delays; the next update after
// every third precise kill, those around the mark and every random one.
// Else (the driver) `kills` kills, the even attempts before an operation
// (spread evenly from a random start), the odd at a random delay after a
// random operation, each followed by the next update. Returns the first
// fault ("").
inline std::string RunKills(Kind kind, int kills, std::mt19937& rng, Tally* t,
                            bool everyOperation, Start startFrom = {}) {
  Golden g(kind, startFrom);
  if (!g.fault.empty()) return std::string(NameOf(kind)) + ": " + g.fault;
  t->operations = g.ops;
  std::vector<int> precise = everyOperation ? PreciseOperations(g) : std::vector<int>();
  int const preciseCount = static_cast<int>(precise.size());
  int const planned = kills + preciseCount;
  uint32_t const ops = static_cast<uint32_t>(g.ops);
  uint32_t const start = rng() % ops;
  // The test makes each attempt once (a timed kill after the last
  // operation may find the operation ended); the driver tries until
  // `planned` landed.
  int const attempts = everyOperation ? planned : 3 * planned + g.ops;
  for (int attempt = 0; attempt < attempts && (everyOperation || t->kills < planned);
       ++attempt) {
    bool exact = everyOperation ? attempt < preciseCount : attempt % 2 == 0;
    int k = 0;
    if (everyOperation && exact) k = precise[static_cast<size_t>(attempt)];
    else if (exact) k = 1 + static_cast<int>((start + static_cast<uint32_t>(attempt / 2)) % ops);
    else k = 1 + static_cast<int>(rng() % ops);
    long long delay = exact ? -1
                            : static_cast<long long>(
                                  rng() % static_cast<uint64_t>(g.gaps[static_cast<size_t>(k - 1)] + 1));
    bool next = !everyOperation || !exact || attempt % 3 == 0 ||
                (g.markAt > 0 && k >= g.markAt - 2 && k <= g.markAt + 2) ||
                k >= g.ops - 1;
    std::string why = KillOnce(g, k, delay, next, t);
    if (!why.empty()) return why;
  }
  if (!everyOperation && t->kills < planned)
    return std::string(NameOf(kind)) + ": too few kills landed";
  return "";
}

}  // namespace accrash

#endif  // TESTS_ITL_API_API_COMMIT_CRASH_HPP
