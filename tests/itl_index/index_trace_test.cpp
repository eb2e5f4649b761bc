// The trace records of the index core: the document-number maps, the
// configuration reader and the stop-word file. One table names each label,
// the file that must write it, its value, and the action whose path writes
// it; every action runs once with the trace off and once with the trace on
// into a callback, in fresh directories, and must end the same way.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cos_trace.hpp"
#include "docmap_pair.hpp"
#include "docmap_test_util.hpp"
#include "itl_index_config.hpp"
#include "itl_index_location.hpp"
#include "itl_index_stw.hpp"
#include "ti_test_util.hpp"

using namespace docmap_test;

namespace {

// One trace record as collect keeps it: the function text (which the test expects to begin with
// the writing source file's path and a colon), the label, the value rendered as text, and whether
// the record carried detail HIGH from component 3.
struct Record {
  std::string function, label, value;
  bool high;  // detail HIGH and the library's component
};

// A record's value as text: numbers in decimal (only at their own width),
// booleans as true/false, texts as they are.
std::string render(CosEnTraceDataType type, void const* data,
                   uint32_t length) {
  // Gives "?" unless the record's length is exactly the type's width and data is present, so a
  // UINT32 value sent with length 8 never matches a row. The bytes go into a zeroed 64-bit value,
  // and the signed case reads back only the low 32 bits as int32_t.
  auto number = [&](uint32_t width, bool isSigned) -> std::string {
    if (length != width || data == nullptr) return "?";
    uint64_t v = 0;
    std::memcpy(&v, data, width);
    if (isSigned) return std::to_string(static_cast<int32_t>(v));
    return std::to_string(v);
  };
  switch (type) {
    case CosEnTraceDataType::UINT16: return number(2, false);
    case CosEnTraceDataType::UINT32: return number(4, false);
    case CosEnTraceDataType::INT32: return number(4, true);
    case CosEnTraceDataType::UINT64: return number(8, false);
    case CosEnTraceDataType::BOOL:
      // Only a one-byte value is a boolean; any nonzero byte reads as true.
      return length == 1 ? (*static_cast<uint8_t const*>(data) ? "true" : "false")
                         : "?";
    case CosEnTraceDataType::CSTRING:
      // Exactly `length` bytes are taken, with no search for a terminator, so a label's value
      // keeps whatever bytes the trace sent.
      return std::string(static_cast<char const*>(data), length);
    // Any other type renders "?", so a row that names a value never matches it.
    default: return "?";
  }
}

// The callback the trace calls for each record while enabled; `context` is the std::vector<Record>
// registered with it.
void collect(void* context, CosEnTraceDetail detail, uint16_t component,
             CosEnTraceDataType type, char const* function, char const* label,
             void const* data, uint32_t length) {
  // Entry and exit records carry no label from the table and are dropped.
  if (type == CosEnTraceDataType::FUNCTION_ENTRY ||
      type == CosEnTraceDataType::FUNCTION_EXIT)
    return;
  // A null function or label becomes an empty string so the comparisons below never touch a null
  // pointer.
  static_cast<std::vector<Record>*>(context)->push_back(
      {function ? function : "", label ? label : "",
       render(type, data, length),
       detail == CosEnTraceDetail::HIGH && component == 3});
}

// Fresh directories of one action.
struct Scratch {
  // Each Scratch has its own temporary directory and is destroyed at the end of its block, so the
  // off and on runs of a row never see each other's files.
  TempDir dir{"itrace", fastTempParent()};
  std::string index = dir / "index", work = dir / "work",
              resources = dir / "res";
  // Only the index and resource folders are made; the work folder is left for the action to make.
  Scratch() {
    mkdir(index.c_str(), 0700);
    mkdir(resources.c_str(), 0700);
  }
};

// How an action ended: "ok" or the reason it threw.
std::string ending(std::function<void()> const& f) {
  // A reason of 0 means `f` ran without throwing; any other reason is kept in the text, so a trace
  // that changes the failure shows in the comparison.
  int reason = thrown(f).reason;
  return reason == 0 ? "ok" : "reason " + std::to_string(reason);
}

// ---- actions of the maps ------------------------------------------------------

// Two names committed, then the map files' bytes.
std::string commitTwo(MapPair& pair) {
  // One update cycle with two names; the returned bytes of the three map files let the off and on
  // runs be compared file for file.
  pair.begin();
  pair.assign("a");
  pair.assign("b");
  pair.end();
  return readFile(pair.idx(".did")) + readFile(pair.idx(".ded")) +
         readFile(pair.idx(".dei"));
}

// With name size 64 and the second flag false, the row expects the sequential layout's label with
// "64"; fixedLayout gives the fixed one with "24".
std::string seqLayout(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  return std::to_string(pair.dex->getSeqEntrySize());
}

std::string fixedLayout(Scratch& s) {
  MapPair pair(s.index, s.work, 24, true);
  return std::to_string(pair.dex->getSeqEntrySize());
}

std::string refusedNumber(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  pair.begin();
  // The highest number is set just below the limit, so the next assign is refused; the row expects
  // 2147483645 in the trace, one above the value set here.
  pair.dix->dataControl().ulHighestDocNumber = 2147483644;
  return ending([&] { pair.assign("x"); });
}

std::string update(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  return commitTwo(pair);
}

// A second cycle removes "a" and ends with `true`; the row expects the index control record to
// hold 1 entry afterwards.
std::string merge(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  std::string out = commitTwo(pair);
  pair.begin();
  pair.remove("a");
  pair.end(true);
  return out + readFile(pair.idx(".did")) + readFile(pair.idx(".ded"));
}

std::string countCommitted(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  commitTwo(pair);
  pair.reopenObjects();
  // 99 is a sentinel, so a count the call never sets would show as 99 instead of a real count.
  uint64_t count = 99;
  pair.dex->obtainNumberOfDocuments(count);
  return std::to_string(count);
}

// With nothing committed the row expects the "possible error" label with a count of 0.
std::string countMissing(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  uint64_t count = 99;
  pair.dex->obtainNumberOfDocuments(count);
  return std::to_string(count);
}

// Looking up a name before anything is read hits the path whose index pointer is null.
std::string lookupUnloaded(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  return std::to_string(pair.number("a"));
}

// "aa" is missing and "b" is present; the row expects only the missing name in the trace.
std::string lookupMissingName(Scratch& s) {
  MapPair pair(s.index, s.work, 64, false);
  commitTwo(pair);
  pair.read();
  return std::to_string(pair.number("aa")) + " " +
         std::to_string(pair.number("b"));
}

// ---- actions of the configuration and the stop-word file ----------------------

std::string iniText(std::string const& index, std::string const& indexV4) {
  // Every text has RespectCase ON, which is why the RespectCase row expects "true" even when
  // neither extra part names it.
  return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n" + index +
         "[IndexV4]\n" + indexV4;
}

// Reads `text` as the index's configuration; the settings it gave.
std::string readConfig(Scratch& s, std::string const& text) {
  // The output also carries the warning reason, so an invalid stop-word language must warn the
  // same way with the trace on as with it off.
  writeFile(s.index + "/idx.ini", text);
  ItlClIndexLocation location("idx", s.index.c_str());
  ItlClErrorInfo info;
  ItlClIndexConfig config(location, info);
  std::string out = ending([&] { config.onIndexFileInit(); });
  return out + " warning " + std::to_string(info.getReasonCode()) + " " +
         std::to_string(static_cast<int>(config.getUnicodeNormalization())) + " " +
         config.getStopwordLanguageText() + " " +
         std::to_string(config.getBlockThreshold()) + " " +
         std::to_string(config.getBlockSize()) + " " +
         std::to_string(config.getMaskResolutionLimit());
}

// Creating the file copies the template into the index, the path that writes both the "Trying to
// copy" label and the " to " label.
std::string createConfig(Scratch& s) {
  writeFile(s.dir / "template.ini", iniText("", "BlockMode = OFF\n"));
  ItlClIndexLocation location("idx", s.index.c_str());
  ItlClErrorInfo info;
  ItlClIndexConfig config(location, info);
  config.setTemplateName((s.dir / "template.ini").c_str());
  std::string out = ending([&] { config.onIndexFileCreate(); });
  return out + readFile(s.index + "/idx.ini");
}

// Creates the stop-word file of an index whose list is `source` (German).
std::string createStopWords(Scratch& s,
                            std::function<void(std::string const&)> source) {
  // `source` puts the German list in the resource folder; the configuration points
  // ResourceLocation there, with a trailing slash, and asks for de_DE.
  source(s.resources + "/de.tsw");
  writeFile(s.index + "/idx.ini",
            iniText("ResourceLocation = " + s.resources + "/\n",
                    "BlockMode = OFF\nDeleteStopwords = ON\n"
                    "StopwordLanguage = de_DE\n"));
  ItlClIndexLocation location("idx", s.index.c_str());
  ItlClErrorInfo info;
  ItlClIndexConfig config(location, info);
  ItlClStopWordFile file(location, info, config);
  std::string out = ending([&] { file.onIndexFileCreate(); });
  return out + " warning " + std::to_string(info.getReasonCode()) + " " +
         readFile(s.index + "/idx.stw");
}

// A file that stat calls a file but that cannot be opened: a socket.
void socketAt(std::string const& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating null in sun_path, hence a strict less-than.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // bind leaves the socket's node at `path` after the descriptor is closed; opening that node then
  // fails.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// A sysfs file: its size says 4096 bytes, a read gives a few.
char const kShortRead[] = "/sys/devices/system/cpu/online";

// One table entry; a null value accepts the label with any value.
struct Row {
  char const* label;
  char const* file;   // the source file that writes it
  char const* value;  // null: any
  std::function<std::string(Scratch&)> action;
};

TEST(IndexTrace, EachLabelIsWrittenOnItsPath) {
  std::string const v4Off = "BlockMode = OFF\n";
  auto config = [](std::string text) {
    return [text](Scratch& s) { return readConfig(s, text); };
  };
  Row const rows[] = {
      {"ItlClDocMapBlockSeq used, name size ", "itl_docmap_files", "64",
       seqLayout},
      {"ItlClDocMapBlockFix used, name size  ", "itl_docmap_files", "24",
       fixedLayout},
      {"assignNumber failed, highest used number  ", "itl_docmap_dix",
       "2147483645", refusedNumber},
      {"index: block number ", "itl_docmap_dix", "1", update},
      {"index: highest document number ", "itl_docmap_dix", "2", update},
      {"index: block number ", "itl_docmap_dex", "1", update},
      {"index: highest document name ", "itl_docmap_dex", "b", update},
      {"iv_stIndexCtlRec.tyNumberEntries  ", "itl_docmap_dix", "1", merge},
      {"count of docs in index ", "itl_docmap_dex", "2", countCommitted},
      {"possible error, count of docs in index ", "itl_docmap_dex", "0",
       countMissing},
      {"leaving obtainDocNumber, index pointer is NULL ", "itl_docmap_dex",
       nullptr, lookupUnloaded},
      {"document name not found ", "itl_docmap_dex", "aa", lookupMissingName},
      {"Trying to copy ini file from ", "itl_index_config", nullptr,
       createConfig},
      {" to ", "itl_index_config", nullptr, createConfig},
      {"UnicodeNormalization set to ", "itl_index_config", "2",
       config(iniText("UnicodeNormalization = nfkc\n", v4Off))},
      {"RespectCase set to ", "itl_index_config", "true",
       config(iniText("", v4Off))},
      {"AccentRemoval not found, assuming default value of ",
       "itl_index_config", "false", config(iniText("", v4Off))},
      {"MaskResolutionLimit not found, assuming default value of ",
       "itl_index_config", "1000", config(iniText("", v4Off))},
      {"StopwordLanguage read, assigned value ", "itl_index_config", "de_DE",
       config(iniText("", v4Off + "StopwordLanguage = de_DE\n"))},
      {"StopwordLanguage not found, assumed default value ",
       "itl_index_config", "en_us", config(iniText("", v4Off))},
      {"Warning issued: stopword language parameter in ini file is invalid",
       "itl_index_config", "xx_YY",
       config(iniText("", v4Off + "StopwordLanguage = xx_YY\n"))},
      {"BlockSize: ", "itl_index_config", "8",
       config(iniText("", "BlockMode = on\nBlockSize = Medium\n"))},
      {" BlockThreshold: ", "itl_index_config", "1",
       config(iniText("", "BlockMode = on\nBlockSize = Medium\n"))},
      {"Word list: # entries", "itl_index_stw", "2",
       [](Scratch& s) {
         return createStopWords(s, [](std::string const& path) {
           // Two lines of two-byte characters given with an explicit length of 16 so the embedded
           // null bytes are kept; the row expects 2 entries.
           writeFile(path, std::string("d\0e\0r\0\n\0d\0i\0e\0\n\0", 16));
         });
       }},
      {"Word list: could not load", "itl_index_stw", nullptr,
       [](Scratch& s) { return createStopWords(s, socketAt); }},
      {"Word list: could not read", "itl_index_stw", nullptr,
       [](Scratch& s) {
         return createStopWords(s, [](std::string const& path) {
           // The list is a link to the sysfs file, whose reported size is larger than what a read
           // returns.
           symlink(kShortRead, path.c_str());
         });
       }},
  };
  // One trace instance serves the whole table; it is activated once, and only the on run of each
  // row enables it.
  CosClTraceInstance* trace = cosTraceCreateInstance("itltest", "indextrace");
  trace->activate();
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    // The short-read row needs the sysfs file and is skipped when it cannot be read.
    if (std::strcmp(row.label, "Word list: could not read") == 0 &&
        access(kShortRead, R_OK) != 0) {
      std::printf("skipped \"%s\": %s is missing\n", row.label, kShortRead);
      continue;
    }
    std::string off;
    {
      Scratch s;
      // The off run comes before the callback is registered and the trace enabled, so it adds no
      // records.
      off = row.action(s);
    }
    std::vector<Record> records;
    // `records` is fresh for each row and collects only that row's on run.
    trace->registerUserCallback(collect, &records);
    ASSERT_TRUE(trace->enable());
    std::string on;
    {
      Scratch s;
      on = row.action(s);
    }
    trace->disable();
    EXPECT_EQ(on, off) << "the trace changed the outcome";
    std::string const file = std::string("source/itl_index/") + row.file + ":";
    bool found = false;
    for (Record const& r : records) {
      if (r.label != row.label) continue;
      // Every record bearing the label must be HIGH from component 3, even one from another file
      // or with another value.
      EXPECT_TRUE(r.high) << "detail and component";
      if (r.function.rfind(file, 0) != 0) continue;
      if (row.value != nullptr && r.value != row.value) continue;
      found = true;
    }
    EXPECT_TRUE(found) << "in " << file << " with value "
                       << (row.value ? row.value : "(any)") << "; "
                       << records.size() << " records";
  }
  // Deleted only after all rows have run.
  cosTraceDeleteInstance();
}

}  // namespace
