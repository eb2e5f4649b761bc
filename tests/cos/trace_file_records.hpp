// Test support: the records of a trace file read back byte by byte, apart
// from the library's own reader, with each record's framing checked.
//
//   std::vector<TraceFileRecord> records;
//   std::string failure = parseTraceRecords(readFile(file), getpid(),
//                                           ringSize, records);
//   EXPECT_EQ(failure, "");
//
// A record is whole when its header fits, its type is 1..21 with the texts
// compressed, its time stamp and thread id are 0, its process id is the
// writer's, both texts and its data lie inside the file, a function entry
// or exit holds 4 bytes and no data is longer than the ring. The records
// must fill the file exactly. Gives "" or where the first fault lies (the
// records before it are in `out`).
#ifndef TESTS_COS_TRACE_FILE_RECORDS_HPP
#define TESTS_COS_TRACE_FILE_RECORDS_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cos_trace.hpp"

struct TraceFileRecord {
  uint32_t type = 0;
  uint32_t detail = 0;
  uint32_t component = 0;
  std::string message;
  std::string function;
  std::string data;

  // The level a function entry or exit holds.
  int32_t level() const {
    int32_t v = 0;
    if (data.size() == 4) std::memcpy(&v, data.data(), 4);
    return v;
  }
};

inline std::string parseTraceRecords(std::string const& bytes, uint32_t pid,
                                     uint32_t ringSize,
                                     std::vector<TraceFileRecord>& out) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  size_t at = 0;
  while (at < bytes.size()) {
    std::string where = "record " + std::to_string(out.size()) + " at byte " +
                        std::to_string(at) + ": ";
    if (bytes.size() - at < COS_TRACE_RECORD_HEADER_SIZE)
      return where + "header cut";
    uint8_t const* head = reinterpret_cast<uint8_t const*>(bytes.data() + at);
    TraceFileRecord r;
    r.type = head[0] & 0x1F;
    r.detail = head[0] >> 6;
    r.component = head[1];
    uint32_t messageLength = head[2], functionLength = head[3];
    uint32_t dataLength = u32(at + 16);
    if (r.type < 1 || r.type > COS_TRACE_MAX_TYPE)
      return where + "type " + std::to_string(r.type);
    if ((head[0] & 0x20) == 0) return where + "texts not compressed";
    if (u32(at + 4) != 0 || u32(at + 12) != 0)
      return where + "time stamp or thread id not 0";
    if (u32(at + 8) != pid) return where + "process id " + std::to_string(u32(at + 8));
    if (dataLength > ringSize)
      return where + "data length " + std::to_string(dataLength);
    if ((r.type == 1 || r.type == 2) && dataLength != 4)
      return where + "function record of " + std::to_string(dataLength) + " bytes";
    size_t total = COS_TRACE_RECORD_HEADER_SIZE + messageLength +
                   functionLength + dataLength;
    if (bytes.size() - at < total) return where + "cut by the end of the file";
    char text[1024];
    uint8_t const* texts = head + COS_TRACE_RECORD_HEADER_SIZE;
    unsigned n = CosClTraceEntry::deCompressCString(text, texts, messageLength);
    r.message.assign(text, n);
    n = CosClTraceEntry::deCompressCString(text, texts + messageLength,
                                           functionLength);
    r.function.assign(text, n);
    r.data = bytes.substr(at + total - dataLength, dataLength);
    out.push_back(std::move(r));
    at += total;
  }
  return "";
}

#endif  // TESTS_COS_TRACE_FILE_RECORDS_HPP
