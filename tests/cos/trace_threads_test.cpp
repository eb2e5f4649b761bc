// The trace facility under threads: several threads write records at once
// through the process's instance (guards, data records, plain dumps and
// flushes) into a small ring that wraps every few records. The trace file
// must then hold every record whole and none more, each thread's records
// in the order it wrote them, with the nesting levels the thread would have
// had alone; and each thread's level must end where it started.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cos_trace.hpp"
#include "ti_test_util.hpp"
#include "trace_file_records.hpp"

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 150;
constexpr uint16_t kComponent = 7;

// The data of the record at `level` of round `round` of thread `t`: its
// origin, then a filler whose length varies so that records end anywhere
// in the ring.
std::string payload(int t, int round, int level) {
  std::string s = "t" + std::to_string(t) + " r" + std::to_string(round) +
                  " l" + std::to_string(level) + " ";
  s.append((size_t)(round * 37 + level * 101 + t * 7) % 400,
           (char)('a' + t));
  return s;
}

// A traced function: an entry, a data record, `depth` more levels, an exit.
void traced(int t, int round, int depth, std::string const& function) {
  CosClTrace guard(CosEnTraceDetail::LOW, kComponent, function.c_str());
  std::string data = payload(t, round, depth);
  guard.dump(CosEnTraceDataType::DATA, "payload", data.data(),
             (uint32_t)data.size());
  if (depth > 0) traced(t, round, depth - 1, function);
}

int32_t levelNow() {
  return CosClTraceInstance::getSingleton()->getNestingLevel();
}

// What thread `t` writes, one text per record: "FE<level>", "FX<level>",
// "DA<data>", "I<value>".
std::vector<std::string> model(int t) {
  std::vector<std::string> out;
  for (int round = 0; round < kRounds; ++round) {
    int depth = round % 4;
    for (int level = 1; level <= depth + 1; ++level) {
      out.push_back("FE" + std::to_string(level));
      out.push_back("DA" + payload(t, round, depth + 1 - level));
    }
    for (int level = depth; level >= 0; --level)
      out.push_back("FX" + std::to_string(level));
    if (round % 10 == 0) out.push_back("I" + std::to_string(round));
  }
  return out;
}

std::string summary(TraceFileRecord const& r) {
  switch (r.type) {
    case 1: return "FE" + std::to_string(r.level());
    case 2: return "FX" + std::to_string(r.level());
    case 4: return "DA" + r.data;
    case 15: return "I" + std::to_string(r.level());
    default: return "type " + std::to_string(r.type);
  }
}

// The first place where `got` and `want` differ, or "".
std::string firstDifference(std::vector<std::string> const& got,
                            std::vector<std::string> const& want) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i])
      return "record " + std::to_string(i) + ": \"" + got[i].substr(0, 40) +
             "\", expected \"" + want[i].substr(0, 40) + "\"";
  if (got.size() != want.size())
    return std::to_string(got.size()) + " records, expected " +
           std::to_string(want.size());
  return "";
}

}  // namespace

TEST(TraceThreads, RingKeepsEveryRecordWholeAndLevelsPerThread) {
  TempDir dir("trace_threads");
  std::string key = "tthreads" + std::to_string(getpid());
  std::string upper = "TTHREADS" + std::to_string(getpid());
  std::string file = dir / "trace.trc";
  ScopedEnv active((upper + "_TRACE_ACTIVE").c_str(), "yes");
  ScopedEnv detail((upper + "_TRACE_DETAIL").c_str(), "HIGH");
  ScopedEnv size((upper + "_TRACE_BUFSIZE").c_str(), "4");  // a 4 KB ring
  ScopedEnv name((upper + "_TRACE_FILE").c_str(), file.c_str());
  CosClTraceInstance::deleteInstance();
  CosClTraceInstance* instance = cosTraceCreateInstance(key.c_str(), nullptr);
  ASSERT_TRUE(cosTraceIsEnabled());
  uint32_t ring = instance->getEnvironment().getBufferSize();

  std::vector<std::string> functions;
  for (int t = 0; t < kThreads; ++t)
    functions.push_back("src/worker" + std::to_string(t) + ".cpp:1");
  std::vector<int32_t> startLevel(kThreads), endLevel(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      startLevel[t] = levelNow();
      for (int round = 0; round < kRounds; ++round) {
        traced(t, round, round % 4, functions[t]);
        if (round % 10 == 0) {
          int32_t value = round;
          cosTraceDump(CosEnTraceDetail::MED, kComponent,
                       CosEnTraceDataType::INT32, functions[t].c_str(),
                       "round", &value, sizeof value);
        }
        if (round % 25 == t) cosTraceFlush();
      }
      endLevel[t] = levelNow();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(levelNow(), 0);
  cosTraceDeleteInstance();  // flushes the rest into the file

  std::vector<TraceFileRecord> records;
  ASSERT_EQ(parseTraceRecords(readFile(file), (uint32_t)getpid(), ring,
                              records),
            "");
  std::vector<std::vector<std::string>> byThread(kThreads);
  for (TraceFileRecord const& r : records) {
    int t = -1;
    for (int i = 0; i < kThreads; ++i)
      if (r.function == functions[i]) t = i;
    ASSERT_GE(t, 0) << "a record of function \"" << r.function << "\"";
    EXPECT_EQ(r.component, kComponent);
    byThread[t].push_back(summary(r));
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(firstDifference(byThread[t], model(t)), "") << "thread " << t;
    EXPECT_EQ(startLevel[t], 0) << "thread " << t;
    EXPECT_EQ(endLevel[t], startLevel[t]) << "thread " << t;
  }
}
