// Document models added and made the default while other processes load,
// search and copy the index, with real processes on one index.
//
// One process adds XML models m<k> of about 2 KB each and makes every
// second one the XML default; two processes make fresh index handles,
// load the index and every model it lists, and search; one copies the index
// again and again and loads each copy. The model directory changes as one
// commit: no load fails (an add listed its model before its definition was
// written, and a load read the newest definition cut short: 8/609), and
// every copy holds the model directory and model file of one state some
// writer committed, byte for byte (a copy could pair a new directory with
// an old model file: a default lost, or 4/213 at every open). A writer
// whose handle loaded the models before another process added some adds
// after them, never over them.
//
// MODEL_ROUNDS sets the models the writer adds at least (40 by default; it
// goes on until the readers and the copier have had 20 turns each).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "ti_child_process.hpp"
#include "itl_api_index.hpp"
#include "itl_documentmodel.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_index.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

int modelRounds() {
  char const* text = std::getenv("MODEL_ROUNDS");
  int const rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 40;
}

std::string nameOf(int k) { return "m" + std::to_string(k); }

// An XML model of about 2 KB whose fields name `k`.
std::string definitionOf(int k) {
  std::string text = "<XMLModel>\n";
  for (int j = 0; j < 40; ++j)
    text += "<XMLFieldDefinition name='f" + std::to_string(k) + "_" +
            std::to_string(j) + "' locator='e" + std::to_string(j) + "'/>\n";
  return text + "</XMLModel>\n";
}

// One committed state of the model files: the first `count` models, the
// default `dflt` (-1 none).
struct State {
  int count;
  int dflt;
};

// What the writer commits, in order: each add, and after every second one
// its choice as the XML default.
std::vector<State> committedStates(int rounds) {
  std::vector<State> states{{0, -1}};
  int dflt = -1;
  for (int k = 0; k < rounds; ++k) {
    states.push_back({k + 1, dflt});
    if (k % 2 == 1) {
      dflt = k;
      states.push_back({k + 1, dflt});
    }
  }
  return states;
}

std::string mdxOf(State const& s) {
  std::string text = "<?xml version=\"1.0\"?> <ModelDirectory>\n";
  size_t offset = 0;
  for (int k = 0; k < s.count; ++k) {
    text += "<ModelEntry name=\"" + nameOf(k) +
            "\" type=\"XML\" offset=\"" + std::to_string(offset) + "\"";
    if (k == s.dflt) text += " isdefault=\"1\"";
    text += "/>\n";
    offset += definitionOf(k).size();
  }
  return text + "</ModelDirectory>\n";
}

std::string moxOf(State const& s) {
  std::string bytes;
  for (int k = 0; k < s.count; ++k) bytes += definitionOf(k);
  return bytes;
}

// The state whose files `dir`/ix.mdx and ix.mox are, byte for byte, or -1.
int stateOf(std::string const& dir, std::vector<State> const& states) {
  std::string const mdx = readFile(dir + "/ix.mdx");
  // Its entries and default decide which state it can be.
  State s{0, -1};
  for (size_t at = mdx.find("<ModelEntry"); at != std::string::npos;
       at = mdx.find("<ModelEntry", at + 1)) {
    size_t const end = mdx.find('\n', at);
    if (mdx.substr(at, end - at).find("isdefault") != std::string::npos)
      s.dflt = s.count;
    ++s.count;
  }
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].count == s.count && states[i].dflt == s.dflt)
      return mdx == mdxOf(s) && readFile(dir + "/ix.mox") == moxOf(s)
                 ? static_cast<int>(i)
                 : -1;
  return -1;
}

// The bytes of `path` (0 when missing).
size_t sizeOf(fs::path const& path) {
  std::error_code ec;
  auto const size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<size_t>(size);
}

size_t entriesOf(fs::path const& dir) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// A fresh handle loads the index and every model it lists: "" or the
// failure.
std::string loadAll(std::string const& dir) {
  upfix::IndexHandle h(dir);
  int const rc = itlIndexLoad(h.index);
  if (rc != 0) return upfix::describe(h.ei, "itlIndexLoad", rc);
  try {
    ItlClDocumentModels& models = itlApiIndex(h.index)->getDocumentModels();
    for (unsigned short i = 0; i < models.getModelCount(); ++i) {
      ItlClDocumentModelABase* m = models.getModelAt(i);
      models.getDocumentModel(m->getName(), m->getFormat());
    }
  } catch (ItlClException const& e) {
    return "a model of " + dir + " does not load: reason " +
           std::to_string(e.getReasonCode());
  }
  return "";
}

using tichild::exitCodeOf;
using tichild::spawn;

bool stopped(fs::path const& stop) {
  std::error_code ec;
  return fs::exists(stop, ec);
}

TEST(ApiModelProcesses, LoadsAndCopiesSeeWholeModelDirectories) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(
                ix.index, {{"s0", ItlEnDocumentFormat_Text, "common zero"},
                           {"s1", ItlEnDocumentFormat_Text, "common one"}}),
            "");
  ix.close();
  std::string const dir = ix.dir.path();
  fs::path const stop = ix.dir / "stop";
  fs::path const copies = ix.dir / "copies";
  fs::create_directory(copies);
  // The writer adds at least `rounds` models, and goes on (up to ten times
  // as many) until each reader has loaded and the copier copied 20 times.
  int const rounds = modelRounds();
  int const most = 10 * rounds;
  std::vector<State> const states = committedStates(most);

  std::vector<pid_t> readers;
  for (int r = 0; r < 2; ++r) {
    readers.push_back(spawn([&, r]() -> std::string {
      int loads = 0;
      while (!stopped(stop) || loads == 0) {
        std::string failure = loadAll(dir);
        if (!failure.empty()) return failure;
        upfix::IndexHandle h(dir);
        sprobe::Names names;
        failure =
            sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
        if (!failure.empty()) return failure;
        if (names != sprobe::Names{"s0", "s1"}) return "a search lost names";
        ++loads;
        std::ofstream(ix.dir / ("loads" + std::to_string(r)),
                      std::ios::app) << '.';
      }
      return "";
    }));
  }
  pid_t const copier = spawn([&]() -> std::string {
    upfix::IndexHandle h(dir);
    for (int i = 0; !stopped(stop) || i == 0; ++i) {
      fs::path const target = copies / ("c" + std::to_string(i));
      fs::create_directory(target);
      int const rc = itlIndexCopy(h.index, target.c_str());
      if (rc != 0) return upfix::describe(h.ei, "itlIndexCopy", rc);
      std::string failure = loadAll(target.string());
      if (!failure.empty()) return "copy " + std::to_string(i) + ": " + failure;
    }
    return "";
  });
  pid_t const writer = spawn([&]() -> std::string {
    upfix::IndexHandle h(dir);
    auto othersDone = [&] {
      return entriesOf(copies) >= 20 && sizeOf(ix.dir / "loads0") >= 20 &&
             sizeOf(ix.dir / "loads1") >= 20;
    };
    for (int k = 0; k < most && (k < rounds || !othersDone()); ++k) {
      std::string const text = definitionOf(k);
      int rc = itlIndexAddDocumentModel(h.index, nameOf(k).c_str(),
                                        text.data(),
                                        static_cast<uint32_t>(text.size()));
      if (rc != 0) return upfix::describe(h.ei, "add " + nameOf(k), rc);
      // A breath between the changes, so that the others have turns
      // among many of them.
      usleep(1000);
      if (k % 2 == 0) continue;
      rc = itlIndexSetDefaultDocumentModel(h.index, ItlEnDocumentFormat_Xml,
                                           nameOf(k).c_str());
      if (rc != 0) return upfix::describe(h.ei, "default " + nameOf(k), rc);
    }
    return "";
  });
  EXPECT_EQ(exitCodeOf(writer), 0);
  writeFile(stop.string(), "stop");
  EXPECT_EQ(exitCodeOf(copier), 0);
  for (pid_t r : readers) EXPECT_EQ(exitCodeOf(r), 0);

  int const last = stateOf(dir, states);
  EXPECT_GE(last, static_cast<int>(committedStates(rounds).size()) - 1);
  std::set<int> seen;
  int made = 0;
  for (auto const& e : fs::directory_iterator(copies)) {
    int const state = stateOf(e.path().string(), states);
    EXPECT_GE(state, 0) << e.path() << ": no committed state";
    seen.insert(state);
    ++made;
  }
  std::printf("%d copies of %zu committed states, %d states in all\n", made,
              seen.size(), last + 1);
}

// Two handles on one index, each loaded: the second adds models after the
// first loaded, then the first adds one and sets a default. Every model
// stays whole and listed (the first wrote its model over the second's and
// a directory without them).
TEST(ApiModelProcesses, AWriterThatLoadedEarlierAddsAfterTheOthers) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  std::string const first = definitionOf(0);
  ASSERT_EQ(itlIndexAddDocumentModel(ix.index, nameOf(0).c_str(),
                                     first.data(),
                                     static_cast<uint32_t>(first.size())),
            0);
  upfix::IndexHandle other(dir);
  ASSERT_EQ(itlIndexLoad(other.index), 0);
  for (int k = 1; k <= 2; ++k) {
    std::string const text = definitionOf(k);
    ASSERT_EQ(itlIndexAddDocumentModel(ix.index, nameOf(k).c_str(),
                                       text.data(),
                                       static_cast<uint32_t>(text.size())),
              0);
  }
  std::string const text = definitionOf(3);
  ASSERT_EQ(itlIndexAddDocumentModel(other.index, nameOf(3).c_str(),
                                     text.data(),
                                     static_cast<uint32_t>(text.size())),
            0)
      << other.context();
  ASSERT_EQ(itlIndexSetDefaultDocumentModel(other.index,
                                            ItlEnDocumentFormat_Xml, "m3"),
            0)
      << other.context();
  EXPECT_EQ(readFile(dir + "/ix.mdx"), mdxOf({4, 3}));
  EXPECT_EQ(readFile(dir + "/ix.mox"), moxOf({4, 3}));
  EXPECT_EQ(loadAll(dir), "");
  // The first handle, behind the other's add and default, sets one too.
  ASSERT_EQ(itlIndexSetDefaultDocumentModel(ix.index, ItlEnDocumentFormat_Xml,
                                            "m1"),
            0);
  EXPECT_EQ(readFile(dir + "/ix.mdx"), mdxOf({4, 1}));
  EXPECT_EQ(loadAll(dir), "");
}

}  // namespace
