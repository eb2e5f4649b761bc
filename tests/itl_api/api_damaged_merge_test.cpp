// Block-mode indexes that merges of an earlier release left damaged, as
// that release made them (tests/itl_api/data/damaged_merge, made by
// tools/damaged_merge): a merge gave up the slot of a list it did not
// rewrite, so the slot control marks free a slot a list still lies in
// ("freed"), and a later merge wrote another list into it ("shared"). The
// releases after answered every merge of either with 17/3116.
//
// The engine's verification reports each shape; a merge takes the slot
// of the first back, after which every search answers as the same
// documents indexed afresh answer (each word, and each pair of words under
// the proximity distances 0 and 1, which read the sentence ends and the
// boundaries) and later updates and merges go on; a
// merge of the second refuses with reason 103, saying what was lost and
// what to do, and changes nothing. A sound index merges into the bytes
// the release before wrote ("sound").
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "damaged_merge.hpp"

namespace {

using namespace dmerge;

// Every file below `root` (relative path -> bytes).
std::map<std::string, std::string> files(std::string const& root) {
  std::map<std::string, std::string> out;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    out[fs::relative(e.path(), root).string()] = readFile(e.path().string());
  }
  return out;
}

// The merge the verification advises mends the index, whether the merge
// has anything else to merge (an update first) or nothing (main merged
// alone, in place); a merge once it is mended has nothing to do and
// writes nothing.
TEST(ApiDamagedMerge, AFreedSlotIsReportedAndTakenBackByTheMerge) {
  History h = readHistory(fixture("freed") + "/history.txt");
  ASSERT_FALSE(h.docs.empty());
  for (bool const nothingElse : {true, false}) {
    SCOPED_TRACE(nothingElse ? "with nothing else to merge" : "after an update");
    Copy copy(fixture("freed") + "/index");
    std::string const dir = copy.dir.path();

    GTRSTATUS st = verify(dir, true);
    EXPECT_EQ(st.retcode, VOZ_RC_SLOT_FREED);
    EXPECT_EQ(st.errcode, 493);
    EXPECT_EQ(std::string(st.errfname1), dir + "/ix/Fullmain/voz.PSC");
    EXPECT_EQ(std::string(st.errfname2), "boundary 1 (header slot 1)");
    EXPECT_NE(message(st).find("Merge the index: the merge takes the slot back."),
              std::string::npos)
        << message(st);
    EXPECT_EQ(verify(dir, false).retcode, 0);

    upfix::IndexHandle ix(dir, "ix", copy.work.path().c_str());
    std::vector<Document> docs = h.docs;
    EXPECT_EQ(answers(ix, wordsOf(docs)), freshAnswers(h, docs)) << "as the release left it";
    std::vector<std::vector<Document>> steps;  // the updates before each merge
    if (nothingElse) steps.push_back({});
    steps.insert(steps.end(), std::begin(kLater), std::end(kLater));
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("merge " + std::to_string(i + 1));
      if (!steps[i].empty()) {
        ASSERT_EQ(upfix::addDocuments(ix.index, steps[i]), "");
      }
      docs.insert(docs.end(), steps[i].begin(), steps[i].end());
      ASSERT_EQ(upfix::mergeIndex(ix), "");
      for (bool text : {true, false}) {
        st = verify(dir, text);
        EXPECT_EQ(st.retcode, 0) << st.errcode << " " << st.errfname1 << " " << st.errfname2;
      }
      EXPECT_EQ(answers(ix, wordsOf(docs)), freshAnswers(h, docs));
    }
    std::map<std::string, std::string> const mended = files(dir);
    ASSERT_EQ(upfix::mergeIndex(ix), "");
    EXPECT_EQ(files(dir), mended) << "a merge of the mended index with nothing to merge";
  }
}

// The merge refuses, also with nothing else to merge, changing nothing;
// updates go on.
TEST(ApiDamagedMerge, ASharedSlotIsReportedAndTheMergeRefusedChangingNothing) {
  Copy copy(fixture("shared") + "/index");
  std::string const dir = copy.dir.path();

  GTRSTATUS st = verify(dir, true);
  EXPECT_EQ(st.retcode, VOZ_RC_SLOT_LOST);
  EXPECT_EQ(st.errcode, 494);
  EXPECT_EQ(std::string(st.errfname1), dir + "/ix/Fullmain/voz.PSC");
  EXPECT_EQ(std::string(st.errfname2),
            "the sentence ends (header slot 0) and boundary 1 (header slot 1)");
  EXPECT_NE(message(st).find("Make a new index and index the documents into it again."),
            std::string::npos)
      << message(st);

  upfix::IndexHandle ix(dir, "ix", copy.work.path().c_str());
  std::vector<std::vector<Document>> steps = {{}};  // nothing else to merge first
  steps.insert(steps.end(), std::begin(kLater), std::end(kLater));
  for (std::vector<Document> const& update : steps) {
    SCOPED_TRACE(update.empty() ? "nothing else to merge" : update.front().name);
    if (!update.empty()) {
      ASSERT_EQ(upfix::addDocuments(ix.index, update), "") << "updates go on";
    }
    std::map<std::string, std::string> const before = files(dir);
    std::string const failure = upfix::mergeIndex(ix);
    EXPECT_NE(failure.find("rc=8 reason=103 "), std::string::npos) << failure;
    for (std::string const& line :
         {"Kernel return code: 159\nKernel error code: 2131\n"
          "Index data are invalid: '" + dir + "/ix/Fullmain/voz.PSC'\n"
          "Context: two position lists lie in one slot of the block store (the "
          "sentence ends (header slot 0) and boundary 1 (header slot 1)), as merges "
          "of an earlier release left them: one of them was written over and cannot "
          "be read back, so the index cannot be merged; nothing was changed: make a "
          "new index and index the documents into it again\n"})
      EXPECT_NE(failure.find(line), std::string::npos) << failure;
    EXPECT_EQ(files(dir), before) << "the refused merge wrote nothing";
  }
}

// Every byte of the merged index as the release before wrote it, but the
// time each key file's basic information records (bytes 88-91).
TEST(ApiDamagedMerge, ASoundIndexMergesIntoTheBytesOfTheReleaseBefore) {
  Copy copy(fixture("sound") + "/before");
  std::string const dir = copy.dir.path();
  for (bool text : {true, false}) EXPECT_EQ(verify(dir, text).retcode, 0);
  {
    upfix::IndexHandle ix(dir, "ix", copy.work.path().c_str());
    ASSERT_EQ(upfix::mergeIndex(ix), "");
  }
  std::map<std::string, std::string> got = files(dir);
  std::map<std::string, std::string> const want = files(fixture("sound") + "/after");
  auto keyFile = [](std::string const& name) {
    std::string const file = fs::path(name).parent_path().filename().string();
    return file == "voz.KEY" || file == "voz.LEY" || file == "voz.MEY";
  };
  for (auto& [name, bytes] : got) {
    auto const it = want.find(name);
    if (it == want.end() || !keyFile(name)) continue;
    ASSERT_GE(bytes.size(), 92u) << name;
    bytes.replace(88, 4, it->second.substr(88, 4));
  }
  EXPECT_EQ(got, want);
  for (bool text : {true, false}) EXPECT_EQ(verify(dir, text).retcode, 0);
}

}  // namespace
