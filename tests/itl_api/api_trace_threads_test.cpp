// The library's trace into its own ring while threads use the library at
// once through the exported functions: a writer thread commits updates
// (text and HTML documents, one with an attribute) while reader threads
// search, each through handles of its own, with the trace on at its
// highest detail and a ring of 64 KB. Every search must find its
// documents; the trace file must hold only whole records, as many entries
// as exits, each reader's searches as many records as the same search made
// alone; and each thread's nesting level must end where it started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../cos/trace_file_records.hpp"
#include "cos_trace.hpp"
#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

constexpr int kReaders = 5;
// Sanitized builds search and update some twenty times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSearches = 8;  // a reader's
constexpr int kUpdates = 3;
#else
constexpr int kSearches = 30;
constexpr int kUpdates = 6;
#endif

// The word reader `t` searches for; the seed documents hold every one of
// them, the documents the writer adds none.
std::string wordOf(int t) { return "alpha" + std::to_string(t); }

int32_t levelNow() {
  return CosClTraceInstance::getSingleton()->getNestingLevel();
}

size_t countData(std::vector<TraceFileRecord> const& records, size_t from,
                 std::string const& data) {
  size_t n = 0;
  for (size_t i = from; i < records.size(); ++i)
    if (records[i].data == data) ++n;
  return n;
}

}  // namespace

TEST(ApiTraceThreads, RingStaysWholeWhileThreadsUpdateAndSearch) {
  TempDir traceDir("api_trace_threads");
  std::string file = traceDir / "trace.trc";
  ScopedEnv active("ZORVATH_TAVRIX_VOZ_TRACE_ACTIVE", "yes");
  ScopedEnv detail("ZORVATH_TAVRIX_VOZ_TRACE_DETAIL", "HIGH");
  ScopedEnv size("ZORVATH_TAVRIX_VOZ_TRACE_BUFSIZE", "64");
  ScopedEnv name("ZORVATH_TAVRIX_VOZ_TRACE_FILE", file.c_str());
  CosClTraceInstance::deleteInstance();  // built anew from the variables
  ItlTyErrorInfoHandle ei = nullptr;
  ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0);
  ASSERT_EQ(itlTraceEnable(ei), 0);
  ASSERT_TRUE(CosClTraceInstance::getSingleton()->usesCosBackEnd());
  ASSERT_TRUE(cosTraceIsEnabled());
  uint32_t ring =
      CosClTraceInstance::getSingleton()->getEnvironment().getBufferSize();

  upfix::ApiIndex ix;
  std::string words = "common";
  for (int t = 0; t <= kReaders; ++t) words += " " + wordOf(t);
  ASSERT_EQ(upfix::addDocuments(
                ix.index, {{"s0", ItlEnDocumentFormat_Text, words},
                           {"s1", ItlEnDocumentFormat_Text, words + " more"}}),
            "");
  sprobe::Names const seeds = {"s0", "s1"};
  // What the threads write starts here; one search made alone first gives
  // the records a search writes with its word.
  cosTraceFlush();
  std::vector<TraceFileRecord> before;
  ASSERT_EQ(parseTraceRecords(readFile(file), (uint32_t)getpid(), ring, before),
            "");
  sprobe::Names alone;
  ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei,
                                wordOf(kReaders), alone),
            "");
  EXPECT_EQ(alone, seeds);

  std::string writerFailure;
  std::vector<std::string> readerFailure(kReaders);
  std::vector<int32_t> startLevel(kReaders + 1), endLevel(kReaders + 1);
  std::atomic<int> ready{0};
  auto start = [&](int slot) {
    ++ready;
    while (ready.load() < kReaders + 1) std::this_thread::yield();
    startLevel[slot] = levelNow();
  };
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    start(kReaders);
    for (int i = 0; i < kUpdates && writerFailure.empty(); ++i) {
      std::string n = std::to_string(i);
      writerFailure = upfix::addDocuments(
          ix.index,
          {{"u" + n, ItlEnDocumentFormat_Text, "common fresh text " + n},
           {"h" + n, ItlEnDocumentFormat_Html,
            "<html><body><p>common <b>fresh</b> page " + n + "</p></body></html>",
            1208, "", {upfix::Attribute::number("price", i)}}});
    }
    endLevel[kReaders] = levelNow();
  });
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&, t] {
      upfix::IndexHandle reader(ix.dir.path());
      start(t);
      for (int i = 0; i < kSearches && readerFailure[t].empty(); ++i) {
        sprobe::Names names;
        readerFailure[t] = sprobe::searchNames(reader.index, nullptr,
                                               reader.ctx, reader.ei,
                                               wordOf(t), names);
        if (readerFailure[t].empty() && names != seeds)
          readerFailure[t] = "search " + std::to_string(i) + ": " +
                             std::to_string(names.size()) + " hits";
      }
      endLevel[t] = levelNow();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(writerFailure, "");
  EXPECT_EQ(ix.count(), 2u + 2 * kUpdates);
  for (int slot = 0; slot <= kReaders; ++slot) {
    if (slot < kReaders) {
      EXPECT_EQ(readerFailure[slot], "") << "reader " << slot;
    }
    EXPECT_EQ(startLevel[slot], 0) << "thread " << slot;
    EXPECT_EQ(endLevel[slot], startLevel[slot]) << "thread " << slot;
  }
  EXPECT_EQ(itlTraceDisable(ei), 0);
  CosClTraceInstance::deleteInstance();  // the rest into the file

  std::vector<TraceFileRecord> records;
  ASSERT_EQ(parseTraceRecords(readFile(file), (uint32_t)getpid(), ring, records),
            "");
  ASSERT_GT(records.size(), before.size());
  size_t entries = 0, exits = 0;
  for (TraceFileRecord const& r : records) {
    if (r.type == 1) {
      ++entries;
      EXPECT_GE(r.level(), 1) << r.function;
    } else if (r.type == 2) {
      ++exits;
      EXPECT_GE(r.level(), 0) << r.function;
    }
  }
  EXPECT_EQ(entries, exits);
  size_t perSearch = countData(records, before.size(), wordOf(kReaders));
  EXPECT_GT(perSearch, 0u);
  for (int t = 0; t < kReaders; ++t)
    EXPECT_EQ(countData(records, before.size(), wordOf(t)),
              perSearch * kSearches)
        << "reader " << t;
  EXPECT_EQ(itlHandleDeleteErrorInfo(&ei), 0);
}
