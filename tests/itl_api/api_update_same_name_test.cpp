// Tests of one update transaction that names the same document more than
// once: added or replaced, removed, added again, in every order, beside
// other documents or alone, with a merge after or not. The last call on a
// name decides: after a removal the name and its documents are gone, after
// an addition the name holds that document's content alone; no document
// of the engine is left without a name. Each state is checked through the
// exported functions by the count, the name lookups both ways and a search
// for every content's own word, in this process and in a fresh one.
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

using upfix::ApiIndex;

// What the index should hold: name -> the word of its content.
using Model = std::map<std::string, std::string>;

// One call of a transaction: an addition (or replacement) of `name` with
// the content "common <word>", or its removal.
struct Step {
  bool add;
  std::string name;
  std::string word;  // additions only
};

Step add(std::string name, std::string word) {
  return {true, std::move(name), std::move(word)};
}
Step removal(std::string name) { return {false, std::move(name), ""}; }

// "rc/reason" of a failed call, with its context.
std::string failure(ItlTyErrorInfoHandle ei, char const* what, int rc) {
  return upfix::describe(ei, what, rc);
}

// Runs the steps as one transaction through `index` and commits it;
// "" or the first failure (the transaction then rolled back).
std::string transact(ItlTyIndexHandle index, std::vector<Step> const& steps) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc >= 8) return failure(ei, "itlHandleNewIndexUpdate", rc);
  rc = itlHandleNewDocumentID(index, &id);
  std::string failed;
  if (rc >= 8) failed = failure(ei, "itlHandleNewDocumentID", rc);
  for (Step const& s : steps) {
    if (!failed.empty()) break;
    std::string const what = (s.add ? "adding " : "removing ") + s.name;
    rc = itlDocumentIDSetName(id, s.name.data(),
                              static_cast<uint32_t>(s.name.size()));
    if (rc < 8 && s.add) {
      std::string const text = "common " + s.word;
      ItlTyCCSID ccsid = 1208;
      rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                  nullptr, text.data(),
                                  static_cast<uint32_t>(text.size()), &ccsid,
                                  "en_US");
    } else if (rc < 8) {
      rc = itlIndexUpdateRemoveDocument(update, id);
    }
    if (rc >= 8) failed = failure(ei, what.c_str(), rc);
  }
  if (failed.empty()) {
    rc = itlIndexUpdateProcess(update);
    if (rc >= 8) failed = failure(ei, "itlIndexUpdateProcess", rc);
  }
  if (failed.empty()) {
    rc = itlIndexUpdateCommit(update);
    if (rc >= 8) failed = failure(ei, "itlIndexUpdateCommit", rc);
  }
  if (!failed.empty()) itlIndexUpdateRollback(update);
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return failed;
}

std::string merge(ItlTyIndexHandle index) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  ItlTyIndexMergeHandle m = nullptr;
  int rc = itlHandleNewIndexMerge(index, &m);
  if (rc >= 8) return failure(ei, "itlHandleNewIndexMerge", rc);
  std::string failed;
  rc = itlIndexMergeProcess(m);
  if (rc >= 8) failed = failure(ei, "itlIndexMergeProcess", rc);
  if (failed.empty()) {
    rc = itlIndexMergeCommit(m);
    if (rc >= 8) failed = failure(ei, "itlIndexMergeCommit", rc);
  }
  if (!failed.empty()) itlIndexMergeRollback(m);
  itlHandleDeleteIndexMerge(&m);
  return failed;
}

// The number of `name`, 0 when the index does not know it.
uint64_t numberOf(ItlTyIndexHandle index, std::string const& name) {
  ItlTyDocumentIDHandle id = nullptr;
  if (itlHandleNewDocumentID(index, &id) >= 8) return 0;
  uint64_t number = 0;
  if (itlDocumentIDRetrieveByName(id, name.data(),
                                  static_cast<uint32_t>(name.size())) < 8 &&
      itlDocumentIDObtainNumber(id, &number) >= 8)
    number = 0;
  itlHandleDeleteDocumentID(&id);
  return number;
}

// The name of `number`, "<none>" when it has none.
std::string nameOf(ItlTyIndexHandle index, uint64_t number) {
  ItlTyDocumentIDHandle id = nullptr;
  if (itlHandleNewDocumentID(index, &id) >= 8) return "<no id>";
  std::string out = "<none>";
  char const* name = nullptr;
  uint32_t length = 0;
  if (itlDocumentIDSetNumber(id, number) < 8 &&
      itlDocumentIDObtainName(id, &name, &length) < 8)
    out.assign(name, length);
  itlHandleDeleteDocumentID(&id);
  return out;
}

std::string join(sprobe::Names const& names) {
  std::string out;
  for (std::string const& n : names) out += (out.empty() ? "" : ",") + n;
  return "{" + out + "}";
}

// The state of the index as `index` sees it, one line a fact: the count,
// each name of `names` with its number's name (or "absent"), and the
// documents found by "common" and by each word of `words`. Two views are
// equal when the index holds the same documents under the same names.
std::string view(ItlTyIndexHandle index, ItlTyContextHandle ctx,
                 ItlTyErrorInfoHandle ei, std::set<std::string> const& names,
                 std::set<std::string> const& words) {
  std::string out;
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(index, &count);
  out += "count " + (rc >= 8 ? failure(ei, "count", rc) : std::to_string(count)) +
         "\n";
  for (std::string const& name : names) {
    uint64_t const number = numberOf(index, name);
    out += "name " + name + ": " +
           (number == 0 ? std::string("absent")
                        : "number named " + nameOf(index, number)) +
           "\n";
  }
  std::set<std::string> all = words;
  all.insert("common");
  for (std::string const& word : all) {
    sprobe::Names found;
    std::string const failed =
        sprobe::searchNames(index, nullptr, ctx, ei, word, found);
    out += "word " + word + ": " + (failed.empty() ? join(found) : failed) +
           "\n";
  }
  return out;
}

// What view() gives for an index holding `model`.
std::string expectedView(Model const& model,
                         std::set<std::string> const& names,
                         std::set<std::string> const& words) {
  std::string out = "count " + std::to_string(model.size()) + "\n";
  for (std::string const& name : names)
    out += "name " + name + ": " +
           (model.count(name) != 0 ? "number named " + name
                                   : std::string("absent")) +
           "\n";
  std::set<std::string> all = words;
  all.insert("common");
  for (std::string const& word : all) {
    sprobe::Names found;
    for (auto const& [name, w] : model)
      if (word == "common" || w == word) found.insert(name);
    out += "word " + word + ": " + join(found) + "\n";
  }
  return out;
}

// view() of the index in `dir` through new handles of a forked process.
std::string freshView(std::string const& dir,
                      std::set<std::string> const& names,
                      std::set<std::string> const& words) {
  std::string const out = dir + "/fresh_view.txt";
  pid_t const pid = tichild::spawn([&] {
    upfix::IndexHandle h(dir);
    return writeFile(out, view(h.index, h.ctx, h.ei, names, words))
               ? std::string()
               : "cannot write " + out;
  });
  int const code = tichild::exitCodeOf(pid);
  if (code != 0) return "<child exit " + std::to_string(code) + ">";
  return readFile(out);
}

// The model after `steps` (the last call on a name wins).
void applySteps(Model& model, std::vector<Step> const& steps) {
  for (Step const& s : steps) {
    if (s.add)
      model[s.name] = s.word;
    else
      model.erase(s.name);
  }
}

struct Case {
  char const* label;
  std::vector<Step> steps;
};

// One case of the table below: `before` committed first (none: the
// transaction makes the index), then `steps` in one transaction, then a
// merge when asked; each view equals the model's, and the index takes a
// next transaction on "a".
void checkCase(std::vector<Step> const& before, std::vector<Step> const& steps,
               bool merged) {
  std::set<std::string> const names = {"a", "b", "c"};
  std::set<std::string> const words = {"old", "fresh", "later", "bee", "sea"};
  ApiIndex ix;
  Model model;
  if (!before.empty()) {
    ASSERT_EQ(transact(ix.index, before), "");
    applySteps(model, before);
  }
  ASSERT_EQ(transact(ix.index, steps), "");
  applySteps(model, steps);
  std::string const expected = expectedView(model, names, words);
  EXPECT_EQ(view(ix.index, ix.ctx, ix.ei, names, words), expected);
  if (merged) {
    ASSERT_EQ(merge(ix.index), "");
    EXPECT_EQ(view(ix.index, ix.ctx, ix.ei, names, words), expected);
  }
  EXPECT_EQ(freshView(ix.dir.path(), names, words), expected);
  ASSERT_EQ(transact(ix.index, {add("a", "next")}), "");
  model["a"] = "next";
  std::set<std::string> more = words;
  more.insert("next");
  EXPECT_EQ(view(ix.index, ix.ctx, ix.ei, names, more),
            expectedView(model, names, more));
}

// Each transaction over the name "a" (held before as "common old", beside
// "b"), alone and with a document "c" added in it, with a merge after or
// not: the view in this process, after the merge, and in a fresh process
// equals the model's. (Replacing and removing "a" in one transaction left
// the new content without a name: every search hitting it failed with
// 304, also after a merge; replacing it twice was refused by the engine.)
TEST(ApiUpdateSameName, TheLastCallOnANameWins) {
  std::vector<Case> const cases = {
      {"replace, remove", {add("a", "fresh"), removal("a")}},
      {"remove, add", {removal("a"), add("a", "fresh")}},
      {"remove, add, remove", {removal("a"), add("a", "fresh"), removal("a")}},
      {"replace, remove, add",
       {add("a", "fresh"), removal("a"), add("a", "later")}},
      {"replace, replace", {add("a", "fresh"), add("a", "later")}},
      {"remove, add, replace",
       {removal("a"), add("a", "fresh"), add("a", "later")}},
      {"replace, remove, add, remove",
       {add("a", "fresh"), removal("a"), add("a", "later"), removal("a")}},
  };
  for (Case const& c : cases) {
    for (bool beside : {false, true}) {
      for (bool merged : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + (beside ? ", beside c" : "") +
                     (merged ? ", merged" : ""));
        std::vector<Step> steps = c.steps;
        if (beside) steps.insert(steps.begin() + 1, add("c", "sea"));
        checkCase({add("a", "old"), add("b", "bee")}, steps, merged);
      }
    }
  }
}

// The same over the transaction that makes the index: "a" is new in it.
TEST(ApiUpdateSameName, TheLastCallWinsInTheFirstTransaction) {
  std::vector<Case> const cases = {
      {"add, remove", {add("a", "old"), removal("a")}},
      {"add, replace", {add("a", "old"), add("a", "fresh")}},
      {"add, remove, add", {add("a", "old"), removal("a"), add("a", "fresh")}},
      {"add, replace, remove",
       {add("a", "old"), add("a", "fresh"), removal("a")}},
  };
  for (Case const& c : cases) {
    for (bool merged : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (merged ? ", merged" : ""));
      std::vector<Step> steps = c.steps;
      steps.push_back(add("b", "bee"));
      checkCase({}, steps, merged);
    }
  }
}

// A replacement whose attributes come first takes the same way: the
// attribute call finds the name's document handed already and gives the
// name a new number, which the document call then continues.
TEST(ApiUpdateSameName, AReplacementWithAttributesWinsToo) {
  std::set<std::string> const names = {"a", "b"};
  std::set<std::string> const words = {"old", "fresh", "later", "bee"};
  ApiIndex ix;
  ASSERT_EQ(transact(ix.index, {add("a", "old"), add("b", "bee")}), "");
  ASSERT_EQ(upfix::addDocuments(
                ix.index,
                {{"a", ItlEnDocumentFormat_Text, "common fresh", 1208, "",
                  {upfix::Attribute::number("n", 1)}},
                 {"a", ItlEnDocumentFormat_Text, "common later", 1208, "",
                  {upfix::Attribute::number("n", 2),
                   upfix::Attribute::string("s", "x")}}}),
            "");
  Model const model = {{"a", "later"}, {"b", "bee"}};
  EXPECT_EQ(view(ix.index, ix.ctx, ix.ei, names, words),
            expectedView(model, names, words));
  ASSERT_EQ(merge(ix.index), "");
  EXPECT_EQ(freshView(ix.dir.path(), names, words),
            expectedView(model, names, words));
}

// Random transactions of additions, replacements and removals over a few
// names, with merges between, against a map of name -> content: after each
// commit every name's lookups and the search for every word of the
// transaction and of each live document find what the map holds; at the
// end a fresh process sees the same. TEST_SEED replays a run;
// TI_SAME_NAME_ROUNDS sets the number of transactions (CI: 30).
TEST(ApiUpdateSameName, RandomTransactionsMatchAModel) {
  uint32_t const seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  char const* roundsText = std::getenv("TI_SAME_NAME_ROUNDS");
  int const rounds = roundsText != nullptr ? std::atoi(roundsText) : 30;
  std::vector<std::string> const pool = {"a", "b", "c", "d"};
  std::set<std::string> const names(pool.begin(), pool.end());
  // A word of letters alone, new for every content.
  int made = 0;
  auto newWord = [&made] {
    std::string word = "zq";
    for (int k = made++; ; k /= 26) {
      word += static_cast<char>('a' + k % 26);
      if (k < 26) break;
    }
    return word;
  };
  ApiIndex ix;
  Model model;
  std::set<std::string> everUsed;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("transaction " + std::to_string(round));
    Model live = model;  // as the steps leave it, for valid removals
    std::vector<Step> steps;
    std::set<std::string> words;
    int const count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      std::string const& name = pool[random() % pool.size()];
      if (live.count(name) != 0 && random() % 3 == 0) {
        words.insert(live[name]);
        live.erase(name);
        steps.push_back(removal(name));
      } else {
        if (live.count(name) != 0) words.insert(live[name]);
        std::string const word = newWord();
        words.insert(word);
        live[name] = word;
        steps.push_back(add(name, word));
      }
    }
    std::string label;
    for (Step const& s : steps)
      label += (s.add ? " +" : " -") + s.name + (s.add ? "=" + s.word : "");
    SCOPED_TRACE("steps" + label);
    ASSERT_EQ(transact(ix.index, steps), "");
    applySteps(model, steps);
    ASSERT_EQ(model, live);
    for (auto const& [name, word] : model) words.insert(word);
    everUsed.insert(words.begin(), words.end());
    ASSERT_EQ(view(ix.index, ix.ctx, ix.ei, names, words),
              expectedView(model, names, words));
    if (random() % 4 == 0) {
      ASSERT_EQ(merge(ix.index), "");
      ASSERT_EQ(view(ix.index, ix.ctx, ix.ei, names, words),
                expectedView(model, names, words));
    }
  }
  EXPECT_EQ(freshView(ix.dir.path(), names, everUsed),
            expectedView(model, names, everUsed));
}

}  // namespace
