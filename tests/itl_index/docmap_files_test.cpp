// Tests of the map files' byte layer: opening files, the control records
// of a data and index file pair, reading and mapping blocks, and the
// number search of fixed blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "docmap_test_util.hpp"
#include "itl_docmap_files.hpp"
#include "itl_index_location.hpp"
#include "ti_child_process.hpp"

using namespace docmap_test;

namespace {

// The number-to-name file pair, with a way to swap the data descriptor.
class NumberFiles : public ItlClDocNameMappingFiles {
 public:
  // Passes the number-to-name file extensions and the two eyecatchers, so every test here works on
  // the ".did"/".dii" pair and their ".xid"/".xii" working copies.
  explicit NumberFiles(ItlClIndexLocation const& location)
      : ItlClDocNameMappingFiles(location, ITL_DOCMAP_EXT_DID,
                                 ITL_DOCMAP_EXT_XID, ITL_DOCMAP_EXT_DII,
                                 ITL_DOCMAP_EXT_XII, ITL_DOCMAP_EYECATCH_DID,
                                 ITL_DOCMAP_EYECATCH_DII) {}
  // Replaces the data read descriptor (the old one is closed).
  void swapDataDescriptor(int fd) {
    // The old descriptor is closed before the new one is stored, so a swap leaks nothing.
    close(iv_iDataFd);
    iv_iDataFd = fd;
  }
};

class DocMapFiles : public ::testing::Test {
 protected:
  TempDir dir{"docmap_files"};
  // Index name "ix", with both directories set to the temporary directory.
  ItlClIndexLocation location{"ix", dir.path().c_str(), dir.path().c_str()};
  // Index files carry the index name, working files (".x..", ".ted") the
  // location's work base name.
  std::string path(char const* ext) {
    // The second character of the extension picks the base name. For example ".xid" gets the work
    // base name, while ".did" gives "ix.did".
    bool working = ext[1] == 'x' || std::string(ext) == ".ted";
    return dir / ((working ? location.getWorkBaseName() : std::string("ix")) + ext);
  }
};

TEST_F(DocMapFiles, UpdateCreatesRecordsOfExactBytes) {
  NumberFiles files(location);
  files.setNameLayout(64, false);
  // Update access creates the working copies, and each starts with a control record of zero counts
  // and the configured name size.
  files.access4Update();
  EXPECT_EQ(readFile(path(".xid")), dataCtl(0, 0, 64));
  EXPECT_EQ(readFile(path(".xii")), indexCtl(0, 0, 64));
  EXPECT_EQ(hex(readFile(path(".xid")), 12, 11),
            "44 4F 43 4D 41 50 20 44 49 44 00");
  // The two bytes at offset 42 of the index record are 64 stored little-endian (40 00), which is
  // the configured name size.
  EXPECT_EQ(hex(readFile(path(".xii")), 42), "40 00");

  files.indexControl().uiEntryCount = 3;
  files.indexControl().ulDocumentCount = 1500;
  files.dataControl().ulHighestDocNumber = 0x123456789AULL;
  files.dataControl().uiBlockCount = 3;
  // Passing -1 writes only the two working files, and afterwards the data working descriptor is
  // -1.
  files.writeControlRecord(-1);
  EXPECT_EQ(files.getDataWorkingDescriptor(), -1);
  // The index record starts with the entry count as a little-endian 32-bit value (03 00 00 00),
  // followed by the document count as a 64-bit value (DC 05 is 1500).
  EXPECT_EQ(hex(readFile(path(".xii")), 0, 12),
            "03 00 00 00 DC 05 00 00 00 00 00 00");
  EXPECT_EQ(readFile(path(".xid")), dataCtl(0x123456789AULL, 3, 64));

  // A ".dii" entry: block 1, highest 1500.
  uint8_t entry[12];
  // An index entry is 12 bytes: a 32-bit block number followed by a 64-bit highest document
  // number.
  itlPutLE32(entry, 1);
  itlPutLE64(entry + 4, 1500);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(entry), 12)),
            "01 00 00 00 DC 05 00 00 00 00 00 00");
  EXPECT_EQ(itlGetLE64(entry + 4), 1500u);

  // Read back through the index directory's names.
  std::string data = readFile(path(".xid"));
  // The data file is padded to the 44-byte control record plus three 32768-byte blocks (98348
  // bytes), so the claimed block count fits inside the file.
  data.resize(44 + 3 * 32768, '\0');
  ASSERT_TRUE(writeFile(path(".did"), data));
  // A reader opens the index directory's names, so the written ".xii" is renamed to ".dii".
  ASSERT_EQ(rename(path(".xii").c_str(), path(".dii").c_str()), 0);
  NumberFiles reader(location);
  reader.setNameLayout(64, false);
  bool exists = false;
  reader.access4Read(exists);
  EXPECT_TRUE(exists);
  EXPECT_EQ(reader.dataControl().ulHighestDocNumber, 0x123456789AULL);
  EXPECT_EQ(reader.dataControl().uiBlockCount, 3u);
  EXPECT_EQ(reader.indexControl().uiEntryCount, 3u);
  EXPECT_EQ(reader.indexControl().ulDocumentCount, 1500u);
  EXPECT_STREQ(reader.indexControl().acEyecatcher, "DOCMAP DII");
}

TEST_F(DocMapFiles, WriteControlRecordAtCountZeroKeepsHighestNumber) {
  NumberFiles files(location);
  files.setNameLayout(16, true);
  files.access4Update();
  files.dataControl().ulHighestDocNumber = 77;
  files.indexControl().ulDocumentCount = 0;
  files.writeControlRecord(-1);
  EXPECT_EQ(files.getIndexWorkingDescriptor(), -1);
  EXPECT_EQ(get64(readFile(path(".xid")), 0), 77u);

  // The extra descriptor gets the data record and stays open.
  int fd = open(path(".ted").c_str(), O_RDWR | O_CREAT, 0600);
  // A second update access reads back the existing ".xid" instead of creating a new one, so the
  // highest number 77 survives.
  files.access4Update();
  EXPECT_EQ(files.dataControl().ulHighestDocNumber, 77u);
  // The extra descriptor gets a copy of the data control record, and the call leaves it open for
  // its owner to close.
  files.writeControlRecord(fd);
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the extra descriptor stays open";
  close(fd);
  EXPECT_EQ(readFile(path(".ted")), dataCtl(77, 0, 16));
}

TEST_F(DocMapFiles, ControlRecordCases) {
  struct Case {
    char const* what;
    std::function<void()> setup;
    std::function<void(NumberFiles&)> act;
    int reason;
    std::vector<std::string> lines;  // expected in the context, in order
  };
  std::string dii = path(".dii"), did = path(".did");
  // Each case has its own setup of files, one action, the expected reason (0 when nothing is
  // thrown), and context lines that must appear.
  std::vector<Case> cases = {
      {"data file of 0 bytes, read",
       [&] { writeFile(did, ""); },
       [](NumberFiles& f) {
         // The flag is preset to true so the test can tell that access4Read cleared it for an
         // empty data file.
         bool exists = true;
         f.access4Read(exists);
         EXPECT_FALSE(exists);
       },
       0,
       {}},
      {"data copy of 0 bytes, update",
       [&] { writeFile(path(".xid"), ""); },
       [&](NumberFiles& f) {
         f.access4Update();
         EXPECT_EQ(readFile(path(".xid")), dataCtl(0, 0, 32));
       },
       0,
       {}},
      {"data copy of 20 bytes, update",
       [&] { writeFile(path(".xid"), std::string(20, 'x')); },
       [](NumberFiles& f) { f.access4Update(); },
       300,
       {"File read failed: uiBytesRead 20",
        "File read failed: sizeof(ItlStDataCtlRecord) 44"}},
      {"data file of 20 bytes, read",
       [&] { writeFile(did, std::string(20, 'x')); },
       [](NumberFiles& f) {
         bool exists;
         f.access4Read(exists);
       },
       300,
       {"File read failed: " + did}},
      {"index name size 0, configured 32",
       [&] {
         writeFile(did, dataCtl(0, 0, 32));
         writeFile(dii, indexCtl(0, 0, 0));
       },
       [](NumberFiles& f) {
         // An index name size of 0 is accepted against a configured 32, while 64 against 32 is
         // refused as a conflict in the next case.
         bool exists = false;
         f.access4Read(exists);
         EXPECT_TRUE(exists);
       },
       0,
       {}},
      {"index name size 64, configured 32",
       [&] {
         writeFile(did, dataCtl(0, 0, 64));
         writeFile(dii, indexCtl(0, 0, 64));
       },
       [](NumberFiles& f) {
         bool exists;
         f.access4Read(exists);
       },
       300,
       {"Indexed information is in conflict with configuration file settings",
        "File name: " + dii, "Option: MaxDocumentIDLength"}},
      {"index file missing, not tolerated", [] {},
       [](NumberFiles& f) { f.readIndexControl("rb", false, false); }, 374,
       {}},
      {"index file cut short, not tolerated",
       [&] { writeFile(dii, std::string(10, '\0')); },
       [](NumberFiles& f) { f.readIndexControl("rb", false, false); }, 300,
       {"File read failed: uiUnitsRead 0",
        "File read failed: sizeof(ItlStIndexCtlRecord) 44"}},
      {".did missing, .dii present",
       [&] { writeFile(dii, indexCtl(0, 0, 32)); },
       [](NumberFiles& f) {
         bool exists;
         f.access4Read(exists);
       },
       300,
       {}},
      {".dii missing, .did present",
       [&] { writeFile(did, dataCtl(0, 0, 32)); },
       [](NumberFiles& f) {
         bool exists;
         f.access4Read(exists);
       },
       300,
       {}},
      {".xii missing, .xid present",
       [&] { writeFile(path(".xid"), dataCtl(4, 0, 32)); },
       [](NumberFiles& f) { f.access4Update(); }, 300, {}},
      {"mode q", [] {},
       [](NumberFiles& f) { f.readIndexControl("q", false, false); }, 16,
       {"File open failed: illegal open mode q"}},
      {"no files at all, read",
       [] {},
       [](NumberFiles& f) {
         bool exists = true;
         f.access4Read(exists);
         EXPECT_FALSE(exists);
       },
       0,
       {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // All five names are removed first, so no case sees files left behind by the one before it.
    for (char const* ext : {".did", ".dii", ".xid", ".xii", ".ted"})
      unlink(path(ext).c_str());
    c.setup();
    NumberFiles files(location);
    files.setNameLayout(32, false);
    Thrown t = thrown([&] { c.act(files); });
    EXPECT_EQ(t.reason, c.reason) << t.context;
    // The search restarts after each match, so the expected lines must appear in the listed order.
    size_t at = 0;
    for (std::string const& line : c.lines) {
      size_t found = t.context.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << t.context;
      if (found != std::string::npos) at = found + line.size();
    }
    // A missing index file that is not tolerated gives 374 with no context text at all.
    if (c.reason == 374) {
      EXPECT_EQ(t.context, "");
    }
  }
}

TEST_F(DocMapFiles, OpenFileRespectsUmaskAndTolerance) {
  struct Case {
    mode_t mask;
    mode_t expected;
  };
  // The expected modes are 0660 with the umask bits removed. For example, 0660 with 022 removed is
  // 0640.
  for (Case c : {Case{002, 0660}, Case{022, 0640}, Case{077, 0600}}) {
    mode_t old = umask(c.mask);
    std::string name = dir / ("perm" + std::to_string(c.mask));
    int fd = -1;
    ItlClFileAccess::itlOpenFile(name.c_str(), "wb", false, fd);
    EXPECT_GE(fd, 0);
    close(fd);
    FILE* stream = nullptr;
    std::string name2 = name + "s";
    ItlClFileAccess::itlOpenFile(name2.c_str(), "w+b", false, stream);
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    // umask returns the mask it replaces, so getting c.mask back shows itlOpenFile left the
    // process umask as the test set it.
    EXPECT_EQ(umask(old), c.mask) << "umask changed";
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected);
    ASSERT_EQ(stat(name2.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected);
  }

  // The descriptor is preset to 5 and the stream to stdout, so the tolerated open of a missing
  // file must itself reset them to -1 and nullptr.
  int fd = 5;
  ItlClFileAccess::itlOpenFile((dir / "missing").c_str(), "rb", true, fd);
  EXPECT_EQ(fd, -1);
  FILE* stream = stdout;
  ItlClFileAccess::itlOpenFile((dir / "missing").c_str(), "r+b", true, stream);
  EXPECT_EQ(stream, nullptr);
  // Without tolerance the same missing file throws reason 16, and the context names errno 2
  // (ENOENT).
  Thrown t = thrown([&] {
    ItlClFileAccess::itlOpenFile((dir / "missing").c_str(), "rb", false, fd);
  });
  EXPECT_EQ(t.reason, 16);
  EXPECT_NE(t.context.find("File open failed: 2"), std::string::npos)
      << t.context;

  // Tolerance does not extend to a directory: opening one still throws 16 and leaves the
  // descriptor at -1.
  mkdir((dir / "adir").c_str(), 0700);
  t = thrown([&] {
    ItlClFileAccess::itlOpenFile((dir / "adir").c_str(), "r+b", true, fd);
  });
  EXPECT_EQ(t.reason, 16);
  EXPECT_EQ(fd, -1);

  // A FIFO at a map's name is refused at once, naming errno 22 (a plain
  // open for reading waited for a writer for good; one for reading and
  // writing gave reads that wait): in a child with an alarm.
  std::string const fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (char const* mode : {"rb", "r+b"}) {
    // The child returns an empty string when the open fails with reason 16 and errno 22. Any other
    // result is returned as text, and the alarm ends the child if the open blocks.
    pid_t const pid = tichild::spawn([&]() -> std::string {
      alarm(5);
      Thrown const f = thrown(
          [&] { ItlClFileAccess::itlOpenFile(fifo.c_str(), mode, true, fd); });
      return f.reason == 16 &&
                     f.context.find("File open failed: 22") != std::string::npos
                 ? ""
                 : std::to_string(f.reason) + ": " + f.context;
    });
    EXPECT_EQ(tichild::exitCodeOf(pid), 0)
        << mode << " (114: it hung; 1: the failure above)";
  }
}

// A number-to-name data file of fixed blocks, and its index control.
void writeFixedMap(std::string const& did, std::string const& dii,
                   std::vector<std::string> const& blocks, uint16_t size,
                   uint32_t claimedBlocks) {
  // The control records claim claimedBlocks blocks whatever number of blocks is actually written.
  // This lets tests build files shorter than their records say.
  std::string data = dataCtl(1, claimedBlocks, size);
  for (std::string const& b : blocks) data += b;
  writeFile(did, data);
  writeFile(dii, indexCtl(claimedBlocks, 1, size));
}

TEST_F(DocMapFiles, ReadsAndMapsBlocksWithinTheFile) {
  std::vector<std::string> blocks = {
      fixedBlock({{1, "one"}, {2, "two"}}, 24),
      fixedBlock({{5, "five"}, {9, "nine"}, {12, "twelve"}}, 24),
      fixedBlock({{20, "twenty"}}, 24)};
  writeFixedMap(path(".did"), path(".dii"), blocks, 24, 3);
  NumberFiles files(location);
  files.setNameLayout(24, true);
  bool exists;
  files.access4Read(exists);
  ASSERT_TRUE(exists);

  // Block 2 starts after the 44-byte control record and one 32768-byte block, at offset 32812.
  files.readDataBlock(2);
  ItlClDocMapBlockFix* block = files.getFixBlock();
  EXPECT_EQ(files.getCurrentBlock(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block->getData()), 32768),
            readFile(path(".did")).substr(32812, 32768));
  EXPECT_EQ(block->getCount(), 3u);
  // After a hit, the cursor indexes the entry, and nameAt gives that entry's name.
  EXPECT_TRUE(block->searchDocNumber(9));
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(
                block->nameAt(block->getCursor()))),
            "nine");
  // Reading block 1 reloads the same block object, so the earlier hit on 9 is gone.
  files.readDataBlock(1);
  EXPECT_EQ(block->getCount(), 2u);
  EXPECT_FALSE(block->searchDocNumber(9));

  // Mapping: the block's bytes from offset 44 of a mapping at (n-1)*32768.
  block->mapBlock(files.getDataReadDescriptor(), "ix.did", 3, 3);
  EXPECT_TRUE(block->isMapped());
  EXPECT_EQ(block->getCount(), 1u);
  EXPECT_TRUE(block->searchDocNumber(20));
  block->unmapBlock();
  EXPECT_FALSE(block->isMapped());

  // Block 0 comes before the first block, and 4 and 7 lie past the three claimed blocks. Both
  // reading and mapping refuse them with 300.
  for (uint32_t bad : {0u, 4u, 7u}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(thrown([&] { files.readDataBlock(bad); }).reason, 300);
    EXPECT_EQ(thrown([&] {
                block->mapBlock(files.getDataReadDescriptor(), "ix.did", bad,
                                3);
              }).reason,
              300);
  }
}

TEST_F(DocMapFiles, FileCutInsideBlockTwoAndFailedRead) {
  std::vector<std::string> blocks = {fixedBlock({{1, "a"}}, 24),
                                     fixedBlock({{2, "b"}}, 24)};
  // Cutting block 2 to 1000 bytes makes the file end inside it.
  blocks[1].resize(1000);
  writeFixedMap(path(".did"), path(".dii"), blocks, 24, 2);
  NumberFiles files(location);
  files.setNameLayout(24, true);
  bool exists;
  files.access4Read(exists);
  files.readDataBlock(1);
  EXPECT_EQ(files.getBlock()->getCount(), 1u);
  EXPECT_EQ(thrown([&] { files.readDataBlock(2); }).reason, 300);
  EXPECT_EQ(thrown([&] {
              files.getBlock()->mapBlock(files.getDataReadDescriptor(),
                                         "ix.did", 2, 2);
            }).reason,
            300);
  // A block mapped whole except for its last byte is refused as well.
  blocks[1] = fixedBlock({{2, "b"}}, 24);
  blocks[1].pop_back();
  writeFixedMap(path(".did"), path(".dii"), blocks, 24, 2);
  EXPECT_EQ(thrown([&] {
              files.getBlock()->mapBlock(files.getDataReadDescriptor(),
                                         "ix.did", 2, 2);
            }).reason,
            300);

  // A descriptor that cannot read: 17, and no block counts as loaded.
  NumberFiles other(location);
  other.setNameLayout(24, true);
  other.access4Read(exists);
  // A write-only descriptor makes the read itself fail. That gives reason 17, and the current
  // block and its count stay 0.
  other.swapDataDescriptor(open(path(".did").c_str(), O_WRONLY));
  Thrown t = thrown([&] { other.readDataBlock(1); });
  EXPECT_EQ(t.reason, 17);
  EXPECT_NE(t.context.find("File read failed"), std::string::npos);
  EXPECT_EQ(other.getCurrentBlock(), 0u);
  EXPECT_EQ(other.getBlock()->getCount(), 0u);
}

TEST(DocMapBlockFix, GeometryOfNameSize24) {
  ItlClDocMapBlockFix block(24);
  // Each entry takes 24 name bytes plus an 8-byte number slot, so 32768 / 32 = 1024 entries fit.
  EXPECT_EQ(block.getCapacity(), 1024u);
  // Names grow upward from the start of the block: entry 1023's name is at 1023 × 24 = 24552.
  EXPECT_EQ(block.nameAt(1023) - block.getData(), 24552);
  EXPECT_EQ(block.nameAt(0) - block.getData(), 0);
  // Entry 1023's number slot is at 24576.
  itlPutLE64(block.getData() + 24576, 4242);
  EXPECT_EQ(block.slotNumber(1023), 4242u);
  // Slot 0 holds 1 and slot 1023 holds 4242, which is enough for analyse to count every one of the
  // 1024 entries.
  itlPutLE64(block.getData() + 32760, 1);
  block.analyse();
  EXPECT_EQ(block.getCount(), 1024u);
}

TEST(DocMapBlockFix, SearchAgreesWithModel) {
  std::mt19937 rng(testSeed());
  for (int round = 0; round < 200; ++round) {
    // Name sizes from 1 to 60 give many capacities. The count is the full capacity, a single
    // entry, or a random count, in turn across rounds.
    uint16_t nameSize = static_cast<uint16_t>(1 + rng() % 60);
    ItlClDocMapBlockFix block(nameSize);
    uint32_t cap = block.getCapacity();
    uint32_t count = round % 5 == 0 ? cap : round % 5 == 1 ? 1 : 1 + rng() % cap;
    std::map<uint64_t, uint32_t> model;
    uint64_t n = 1 + rng() % 5;
    for (uint32_t i = 0; i < count; ++i) {
      // Ascending numbers with random gaps go into the slots from the block's end, and the model
      // records each number's entry index.
      itlPutLE64(block.getData() + 32760 - 8 * i, n);
      model[n] = i;
      n += 1 + (rng() % 4 == 0 ? rng() % 100 : 0);  // gaps
    }
    block.analyse();
    ASSERT_EQ(block.getCount(), count);
    std::vector<uint64_t> probes;
    for (int i = 0; i < 200; ++i) probes.push_back(rng() % (n + 10));
    // A probe of 0 and one far past the highest number cover both ends of the range.
    probes.push_back(0);
    probes.push_back(n + 1000);
    std::vector<uint64_t> ascending = probes, descending = probes;
    std::sort(ascending.begin(), ascending.end());
    std::sort(descending.rbegin(), descending.rend());
    // The same probes are run in random, ascending and descending order, so results cannot depend
    // on the order of earlier searches.
    for (auto const* list : {&probes, &ascending, &descending})
      for (uint64_t p : *list) {
        bool found = block.searchDocNumber(p);
        auto it = model.find(p);
        ASSERT_EQ(found, it != model.end()) << p;
        if (found) {
          ASSERT_EQ(block.getCursor(), it->second);
        }
        // The cursor stays below the capacity even after a miss.
        ASSERT_LT(block.getCursor(), block.getCapacity());
      }
  }
}

TEST(DocMapBlockSeq, CountsEntriesUpToTheFirstZeroSlot) {
  ItlClDocMapBlockSeq block;
  for (uint32_t i = 0; i < 10; ++i)
    itlPutLE64(block.getData() + 32760 - 8 * i, i + 1);
  block.analyse();
  EXPECT_EQ(block.getCount(), 10u);
  // A block of nothing but non-zero bytes stops at the block's start.
  std::memset(block.getData(), 0xFF, 32768);
  block.analyse();
  // With no zero slot anywhere, counting runs to the block's start: 32768 / 8 = 4096 slots.
  EXPECT_EQ(block.getCount(), 4096u);
  // Clearing resets the count to 0.
  block.clear();
  EXPECT_EQ(block.getCount(), 0u);
}

}  // namespace
