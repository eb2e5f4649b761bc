// Tests of the conversion of an index's name maps and document-map files
// to the 64-bit layout: fixtures made independently of the code, the
// layout judged by the whole file, conversion once per index, failures.
#include <gtest/gtest.h>

#include <string>

#include "itl_error.hpp"
#include "itl_index_location.hpp"
#include "itl_name_maps.hpp"
#include "ti_map_commit.hpp"
#include "ti_test_util.hpp"

namespace {

// Reads a fixture file from the test data directory.
std::string data(char const* name) {
  return readFile(std::string(TI_TEST_DATA) + "/" + name);
}

// Builds raw bytes from ints; the char cast keeps only the low byte, so 0xDC is stored as a single
// byte.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The index directory and the working directory are the same temporary directory, so the ".64"
// outputs end up next to their sources.
struct MapConvert : ::testing::Test {
  TempDir dir{"itl_map_convert"};
  ItlClIndexLocation location{"ix", dir.path().c_str(), dir.path().c_str()};
  ItlClErrorInfo info;

  // A ".dii" control record whose document count (offset 4) is 256, so
  // that its byte at offset 4 is 0, and one entry per block.
  std::string control(uint32_t entries) {
    // The first byte is the entry count, which is exact only below 256; bytes 4 to 7 are 0, 1, 0,
    // 0, so offset 4 holds 0, as the comment above says.
    std::string c = bytes({static_cast<int>(entries), 0, 0, 0, 0, 1, 0, 0});
    // Four NULs and the ten-character tag fill offsets 8 to 21; the resize pads the record to 44
    // bytes, the control record size of the 32-bit layout.
    c += std::string("\0\0\0\0DOCMAP DII", 14);
    c.resize(44, '\0');
    return c;
  }
  // .did and .ded start with 44 filler bytes followed by a payload, so the expected 64-bit
  // versions below can show four zero bytes inserted right at offset 44.
  void writeDocMaps(std::string const& dii) {
    ASSERT_TRUE(writeFile(dir / "ix.dii", dii));
    ASSERT_TRUE(writeFile(dir / "ix.did", std::string(44, 'D') + "data"));
    ASSERT_TRUE(writeFile(dir / "ix.ded", std::string(44, 'E') + "more"));
    ASSERT_TRUE(writeFile(dir / "ix.dei", "0123456789"));
  }
  // Captures stdout so the migration messages can be compared. On a throw the capture is still
  // ended before rethrowing, so the next capture starts clean.
  std::string convert(ItlClMapABase& map) {
    testing::internal::CaptureStdout();
    try {
      map.convert32To64();
    } catch (...) {
      testing::internal::GetCapturedStdout();
      throw;
    }
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<ItlClFieldNameMap> openMap() {
    auto map = std::make_unique<ItlClFieldNameMap>(location, info);
    // init is followed by onIndexFileInit, the same order the index-file manager uses.
    map->init();
    map->onIndexFileInit();
    return map;
  }
};

TEST_F(MapConvert, ConvertsMapAndDocMapsOncePerIndex) {
  ASSERT_TRUE(writeFile(dir / "ix.tf", data("map32.tf")));
  // One 12-byte entry of the 32-bit layout, so the .dii is 44 + 12 bytes.
  std::string entry = bytes({1, 0, 0, 0, 0xDC, 5, 0, 0, 0, 0, 0, 0});
  writeDocMaps(control(1) + entry);
  auto map = openMap();
  EXPECT_EQ(map->getEntryCount(), 5u);
  std::string out = convert(*map);
  EXPECT_EQ(out, "NEEDS MIGRATION " + (dir / "ix.tf") + "\nNEEDS MIGRATION " +
                     (dir / "ix.dii") + "\n");
  // The converted map goes to a ".64" file that must equal the fixture made independently, while
  // the source is left as it was.
  EXPECT_EQ(readFile(dir / "ix.tf.64"), data("map32.tf.64"));
  EXPECT_EQ(readFile(dir / "ix.tf"), data("map32.tf"));  // never changed

  std::string dii = control(1);
  // Worked case: 4 zero bytes are inserted after the first 4 bytes of the control record (44
  // becomes 48), and the entry grows from 12 to 16 bytes by inserting 4 zeros after its first 4
  // bytes, giving 64 bytes.
  std::string expected = dii.substr(0, 4) + std::string(4, '\0') +
                         dii.substr(4, 40) +
                         bytes({1, 0, 0, 0, 0, 0, 0, 0, 0xDC, 5, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(readFile(dir / "ix.dii.64").size(), 48u + 16u);
  EXPECT_EQ(readFile(dir / "ix.dii.64"), expected);
  EXPECT_EQ(readFile(dir / "ix.did.64"),
            std::string(44, 'D') + std::string(4, '\0') + "data");
  EXPECT_EQ(readFile(dir / "ix.ded.64"),
            std::string(44, 'E') + std::string(4, '\0') + "more");
  // .dei gains its 4 zero bytes after offset 4, not after 44.
  EXPECT_EQ(readFile(dir / "ix.dei.64"),
            std::string("0123") + std::string(4, '\0') + "456789");

  // The other maps of the index do not convert the document maps again.
  ItlClAttributeNameMap attributes(location, info);
  // A second map of the same index is committed and converted; it reports only its own file,
  // because the document maps are converted once per index.
  attributes.init();
  attributes.getStringMap().onIndexFileInit();
  attributes.getStringMap().onIndexFileEndTransaction();
  tiCommitMap(attributes.getStringMap());
  EXPECT_EQ(convert(attributes.getStringMap()),
            "NEEDS MIGRATION " + (dir / "ix.as") + "\n");
}

// A map already in the 64-bit layout is reported as not needing migration and is copied byte for
// byte. An empty .dii (entry count 0) still counts as 32-bit and is migrated.
TEST_F(MapConvert, ConvertedMapIsCopiedByteForByte) {
  ASSERT_TRUE(writeFile(dir / "ix.tf", data("map32.tf.64")));
  writeDocMaps(control(0));
  ItlClFieldNameMap map(location, info);
  map.init();
  EXPECT_EQ(convert(map), "Migration for file " + (dir / "ix.tf") +
                              " not necessary, already 64bit.\nNEEDS "
                              "MIGRATION " +
                              (dir / "ix.dii") + "\n");
  EXPECT_EQ(readFile(dir / "ix.tf.64"), data("map32.tf.64"));
}

// With 255 names the count has a zero low byte, so a check of a single byte could misread the
// layout; the result shows the whole file decides.
TEST_F(MapConvert, LayoutIsJudgedByTheWholeFile) {
  // 255 names: the count 256 has a zero low byte.
  auto map = openMap();
  for (int i = 0; i < 255; ++i) {
    uint32_t number;
    bool isNew;
    std::string name = "f" + std::to_string(i);
    // The length passed includes the terminating NUL, hence size() + 1.
    map->assignNameToNumber(name.c_str(), static_cast<uint32_t>(name.size() + 1),
                            number, isNew);
  }
  map->onIndexFileEndTransaction();
  tiCommitMap(*map);
  // A ".dii" already in the 64-bit layout: 48 + 16 bytes.
  writeDocMaps(control(1) + std::string(4, '\0') + std::string(16, '\1'));
  // This .dii is 44 + 4 + 16 = 64 bytes, which fits the 64-bit layout, so it is neither reported
  // nor converted.
  std::string out = convert(*map);
  EXPECT_EQ(out, "NEEDS MIGRATION " + (dir / "ix.tf") + "\n");
  EXPECT_FALSE(exists(dir / "ix.dii.64"));
  std::string converted = readFile(dir / "ix.tf.64");
  // After the 16-byte magic, the eight bytes read as 256 in big-endian order.
  EXPECT_EQ(converted.substr(16, 8), std::string("\0\0\0\0\0\0\1\0", 8));
}

// A map never committed has no file, and converting it raises Io_write_error. After the commit, a
// missing .dii raises the same reason, and once the .dii exists a missing .did raises a read error
// that names .did followed by a newline.
TEST_F(MapConvert, FailuresRaise) {
  auto map = openMap();
  // No map file.
  try {
    convert(*map);
    FAIL() << "converted a missing map";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_write_error);
  }
  map->onIndexFileEndTransaction();
  tiCommitMap(*map);
  // No ".dii": 18; ".did" missing once ".dii" needs migration: 17.
  try {
    convert(*map);
    FAIL() << "no document maps";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_write_error);
  }
  ASSERT_TRUE(writeFile(dir / "ix.dii", control(0)));
  try {
    map->convert32To64docmapfiles();
    FAIL() << "no .did";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_read_error);
    EXPECT_EQ(std::string(e.getContext()), (dir / "ix.did") + "\n");
  }
}

}  // namespace

namespace {

// A file in neither layout is an error naming the file; no ".64" file is
// written for it and nothing claims it was "already 64bit".
TEST_F(MapConvert, FileInNeitherLayoutIsAnError) {
  // Each case corrupts a valid fixture by one detail. The layout check must reject each of them
  // with a read error that names the .tf file, and no ".64" file may remain afterwards.
  std::string good = data("map32.tf");
  std::string good64 = data("map32.tf.64");
  struct Case {
    char const* what;
    std::string content;
  } const cases[] = {
      {"truncated 32-bit map", good.substr(0, good.size() - 1)},
      {"32-bit map with a trailing byte", good + "x"},
      {"truncated 64-bit map", good64.substr(0, good64.size() - 3)},
      {"wrong magic", "ITL-MAPFILE-2.00" + good.substr(16)},
      {"magic alone", good.substr(0, 16)},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFile(dir / "ix.tf", c.content));
    writeDocMaps(control(0));
    // Removes any leftover output so that the check below applies only to this case.
    std::remove((dir / "ix.tf.64").c_str());
    // A fresh location for each case, so every case starts like a new index.
    ItlClIndexLocation fresh{"ix", dir.path().c_str(), dir.path().c_str()};
    ItlClFieldNameMap map(fresh, info);
    map.init();
    try {
      std::string out = convert(map);
      ADD_FAILURE() << "converted: " << out;
    } catch (ItlClException const& e) {
      EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_read_error);
      EXPECT_EQ(std::string(e.getContext()), (dir / "ix.tf") + "\n");
    }
    EXPECT_FALSE(exists(dir / "ix.tf.64"));
    EXPECT_FALSE(exists(dir / "ix.dii.64"));
  }

  // A 12-byte entry of 0x01 bytes is used for the corrupt .dii cases. Their sizes are 57, 56 with
  // a count of two (68 needed), 40, and 63 (one short of 48 + 16).
  std::string entry(12, '\x01');
  std::string const diis[] = {
      control(1) + entry + "x",             // one byte too many
      control(2) + entry,                   // count says two entries
      control(1).substr(0, 40),             // shorter than a control record
      control(1) + std::string(4, '\0') + std::string(15, '\1'),  // 64-bit, short
  };
  // A valid map is committed first, so that only the .dii can be at fault when
  // convert32To64docmapfiles runs.
  ASSERT_TRUE(writeFile(dir / "ix.tf", good));
  auto map = openMap();
  map->onIndexFileEndTransaction();
  tiCommitMap(*map);
  for (auto const& dii : diis) {
    writeDocMaps(dii);
    try {
      map->convert32To64docmapfiles();
      ADD_FAILURE() << "converted a .dii of " << dii.size() << " bytes";
    } catch (ItlClException const& e) {
      // Every size mismatch is reported as Docmap_corrupted naming the .dii, and neither the .dii
      // nor the .did gets a ".64" file.
      EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Docmap_corrupted);
      EXPECT_EQ(std::string(e.getContext()), (dir / "ix.dii") + "\n");
    }
    EXPECT_FALSE(exists(dir / "ix.dii.64"));
    EXPECT_FALSE(exists(dir / "ix.did.64"));
  }
}

}  // namespace
