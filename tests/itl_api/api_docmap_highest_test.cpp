// A number-to-name map whose records disagree: its data control record's
// highest number lowered below a number the map still holds (the last
// index entry's, the removed document's in the deleted list and the
// name-to-number map). The next document still gets a number never handed
// out before, is found by name and by word, and the record is whole again
// after the commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

// ".did"/".dii" layouts: the data control record opens with the u64
// highest number (little-endian); index entry k (from 0) lies at
// 44 + 12 k, a u32 block number then the u64 highest number of the block.
constexpr std::streamoff kDidHighest = 0;
constexpr std::streamoff kDiiFirstEntryHighest = 44 + 4;

uint64_t readU64(std::string const& path, std::streamoff at) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(at);
  unsigned char b[8] = {};
  in.read(reinterpret_cast<char*>(b), 8);
  EXPECT_TRUE(in.good()) << path;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

void writeU64(std::string const& path, std::streamoff at, uint64_t v) {
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(at);
  for (int i = 0; i < 8; ++i) io.put(static_cast<char>(v >> (8 * i)));
  EXPECT_TRUE(io.good()) << path;
}

// The committed number of `name` (0: none or removed).
uint64_t numberOf(upfix::ApiIndex& ix, std::string const& name) {
  ItlTyIndexSearchHandle search = nullptr;
  EXPECT_LT(itlHandleNewIndexSearch(ix.index, &search), 8) << ix.context();
  ItlStDocumentId id{name.data(), static_cast<uint16_t>(name.size())};
  ItlTyDocumentNumber number = 0;
  EXPECT_EQ(itlDocMapIdToNumber(search, &id, &number), 0) << ix.context();
  itlHandleDeleteIndexSearch(&search);
  return number;
}

std::string merge(upfix::ApiIndex& ix) {
  ItlTyIndexMergeHandle handle = nullptr;
  int rc = itlHandleNewIndexMerge(ix.index, &handle);
  if (rc < 8) rc = itlIndexMergeProcess(handle);
  if (rc < 8) rc = itlIndexMergeCommit(handle);
  std::string failure =
      rc < 8 ? "" : upfix::describe(ix.ei, "merge", rc);
  if (rc >= 8 && handle != nullptr) itlIndexMergeRollback(handle);
  itlHandleDeleteIndexMerge(&handle);
  return failure;
}

TEST(ApiDocMapHighest, ALoweredRecordNeverHandsOutANumberAgain) {
  struct Case {
    char const* what;
    bool entryLowered;  // the last index entry lowered too
    bool mergeFirst;    // a merge drops the removed document before the add
  } const cases[] = {
      {"record lowered", false, false},
      {"record and index entry lowered", true, false},
      {"record lowered, then a merge", false, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    upfix::ApiIndex ix;
    ASSERT_EQ(upfix::addDocuments(
                  ix.index, {{"d1", ItlEnDocumentFormat_Text, "alpha one"},
                             {"d2", ItlEnDocumentFormat_Text, "alpha two"},
                             {"d3", ItlEnDocumentFormat_Text, "alpha three"}}),
              "");
    ASSERT_EQ(upfix::addDocuments(ix.index, {}, "en_US", {"d3"}), "");
    ix.close();
    std::string const did = ix.dir / "ix.did";
    std::string const dii = ix.dir / "ix.dii";
    ASSERT_EQ(readU64(did, kDidHighest), 3u);
    ASSERT_EQ(readU64(dii, kDiiFirstEntryHighest), 3u);
    writeU64(did, kDidHighest, 2);
    if (c.entryLowered) writeU64(dii, kDiiFirstEntryHighest, 2);
    ix.open();

    if (c.mergeFirst) {
      ASSERT_EQ(merge(ix), "");
    }
    ASSERT_EQ(upfix::addDocuments(
                  ix.index, {{"d4", ItlEnDocumentFormat_Text, "omega four"}}),
              "");
    EXPECT_EQ(numberOf(ix, "d4"), 4u);
    EXPECT_EQ(numberOf(ix, "d3"), 0u);
    EXPECT_EQ(ix.count(), 3u);
    sprobe::Names names;
    EXPECT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "omega",
                                  names),
              "");
    EXPECT_EQ(names, (sprobe::Names{"d4"}));
    names.clear();
    EXPECT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "alpha",
                                  names),
              "");
    EXPECT_EQ(names, (sprobe::Names{"d1", "d2"}));
    // The commit wrote the record whole again.
    ix.close();
    EXPECT_EQ(readU64(did, kDidHighest), 4u);
  }
}

}  // namespace
