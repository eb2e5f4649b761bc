// Power cuts during a writer's work in its working folder
// (tests/common/ti_power_cut.hpp): the records that name a cycle folder's
// and a tag's index were written without a sync, so that a power cut
// could bring back a cycle folder holding the engine's files beside a
// record cut short or empty: nobody's to take, it stayed for good, and so
// did the folder around it. Now a record and its folder are synced
// before any work goes beside it, and the work's removal before the
// record's. Each distinct state a power cut may leave in the working
// directory of an update that first takes what a killed writer left there
// (its cycle folder holding the engine's files) and then works there
// itself (in a folder only the writer writes in, in "TMP_ix"; in one
// everybody writes in, in a folder of its own), under every disk model,
// is written at the index's place; the next update, or a destroy, as the
// first call, answers 0 and takes every leftover.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "ti_power_cut.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<upfix::Document> docs(char const* prefix, int count) {
  std::vector<upfix::Document> all;
  for (int i = 0; i < count; ++i) {
    std::string const name = prefix + std::to_string(i);
    all.emplace_back(name, ItlEnDocumentFormat_Text, "common words of " + name);
  }
  return all;
}

// The lines of a state's listing below "/work": what the working
// directory holds in it.
std::string workOf(pcut::Tree const& t) {
  std::string out;
  pcut::walk(t, [&](std::string const& path, int node) {
    if (path.rfind("/work", 0) == 0)
      out += path + (t[static_cast<size_t>(node)].dir ? "/\n" : "\n");
  });
  return out;
}

// What the working directory `work` holds that is no empty "TMP_ix"
// ("" when nothing).
std::string leftIn(std::string const& work) {
  std::string out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(work, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string const entry = it->path().lexically_relative(work).string();
    if (entry != "TMP_ix") out += " " + entry;
  }
  return out;
}

// Whether a cycle folder below `work` holds more than its record.
bool holdsEngineWork(std::string const& work) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(work, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != "owner") continue;
    fs::path const cycle = it->path().parent_path();
    if (std::distance(fs::directory_iterator(cycle), fs::directory_iterator()) > 1)
      return true;
  }
  return false;
}

// The distinct states of the working directory under each model (the
// states beyond the strict model's under the others): every twelfth, from
// a start the seed gives (runs together check every one; every one took
// past the tests' limit with every core busy); POWER_CUT_STATES=0 checks
// every one, POWER_CUT_STATES=<n> at most n of each model's, at random
// (seed printed).
constexpr size_t kSliceStride = 12;

// POWER_CUT_STATES: -1 when unset (the slice), else its number.
long Limit(unsigned) {
  char const* v = std::getenv("POWER_CUT_STATES");
  return v != nullptr ? std::atol(v) : -1;
}

TEST(ApiWorkFolderPowerCut, TheNextCallTakesWhatACutWriterLeftInTheWorkingFolder) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  uint32_t const seed = testSeed();
  std::mt19937 rng(seed);
  struct Directory {
    char const* name;
    mode_t mode;
    bool killed;  // a killed update's work there, which the update takes
                  // before it works there itself
  } const directories[] = {
      {"TMP_ix holding a killed writer's work", 0755, true},
      {"beside a killed writer's folder of its own (1777)", 01777, true}};
  for (Directory const& w : directories) {
    SCOPED_TRACE(w.name);
    TempDir dir("api_work_power_cut", fastTempParent());
    std::string const run = dir / "run", work = run + "/work";
    std::string const templ = dir / "template.ini";
    ASSERT_TRUE(writeFile(templ,
                          "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                          "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n"));
    ASSERT_TRUE(fs::create_directories(run + "/ix") && fs::create_directories(work));
    ASSERT_EQ(chmod(work.c_str(), w.mode), 0);
    {
      upfix::IndexHandle h(run + "/ix", "ix", work.c_str());
      ASSERT_EQ(itlIndexCreate(h.index, templ.c_str()), 0) << h.context();
      ASSERT_EQ(upfix::addDocuments(h.index, docs("a", 2)), "");
    }
    if (w.killed) {
      // Killed before its commit, its cycle folder and tag left.
      std::fflush(stdout);
      pid_t const pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // Killed while it feeds documents: its cycle folder holds the
        // engine's work files.
        upfix::IndexHandle h(run + "/ix", "ix", work.c_str());
        ItlTyIndexUpdateHandle update = nullptr;
        ItlTyDocumentIDHandle id = nullptr;
        ItlTyCCSID ccsid = 1208;
        if (itlHandleNewIndexUpdate(h.index, &update) != 0 ||
            itlHandleNewDocumentID(h.index, &id) != 0)
          _exit(1);
        for (upfix::Document const& d : docs("k", 300)) {
          if (itlDocumentIDSetName(id, d.name.data(),
                                   static_cast<uint32_t>(d.name.size())) != 0 ||
              itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text, nullptr,
                                     d.bytes.data(), static_cast<uint32_t>(d.bytes.size()),
                                     &ccsid, "en_US") != 0)
            _exit(1);
        }
        kill(getpid(), SIGKILL);
        _exit(1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_TRUE(holdsEngineWork(work)) << leftIn(work);
    }
    pcut::Recording rec;
    ASSERT_EQ(pcut::record(run, dir / "events",
                           [&] {
                             upfix::IndexHandle h(run + "/ix", "ix", work.c_str());
                             return upfix::addDocuments(h.index, docs("b", 100)).empty();
                           },
                           rec),
              "");
    int checked = 0, distinct = 0;
    for (unsigned model : {pcut::kStrict, pcut::kZeroFill, pcut::kReorder}) {
      pcut::Replay r;
      ASSERT_EQ(pcut::replay(rec, model, r), "");
      // One state of each distinct working directory (beyond the strict
      // model's under the others).
      std::map<std::string, size_t> seen;
      for (size_t i = 0; i < r.states.size(); ++i) {
        if (model != pcut::kStrict && r.states[i].strict) continue;
        seen.emplace(workOf(r.states[i].tree()), i);
      }
      std::vector<size_t> states;
      for (auto const& [text, i] : seen) states.push_back(i);
      distinct += static_cast<int>(states.size());
      long const limit = Limit(model);
      if (limit < 0) {
        std::vector<size_t> slice;
        for (size_t n = seed % kSliceStride; n < states.size(); n += kSliceStride)
          slice.push_back(states[n]);
        states.swap(slice);
      } else if (limit != 0 && states.size() > static_cast<size_t>(limit)) {
        std::shuffle(states.begin(), states.end(), rng);
        states.resize(static_cast<size_t>(limit));
      }
      for (size_t n = 0; n < states.size(); ++n) {
        pcut::State const& st = r.states[states[n]];
        // The next update, or a destroy, as the first call.
        bool const destroy = n % 2 == 1;
        ASSERT_TRUE(pcut::materialize(st.tree(), run));
        ASSERT_EQ(chmod(work.c_str(), w.mode), 0);
        std::string const why = pcut::inChild([&] {
          upfix::IndexHandle h(run + "/ix", "ix", work.c_str());
          std::string failure =
              destroy ? (itlIndexDestroy(h.index) == 0 ? "" : "destroy: " + h.context())
                      : upfix::addDocuments(h.index, docs("c", 1));
          return failure.empty() ? leftIn(work) : failure;
        });
        EXPECT_EQ(why, "") << (destroy ? "destroy" : "update") << " after a power cut ("
                           << pcut::modelName(model) << " model) " << st.where << "\n"
                           << workOf(st.tree());
        ++checked;
      }
    }
    std::printf("%s: %d distinct states of the working directory, %d checked\n", w.name,
                distinct, checked);
  }
}

}  // namespace
