// Tests of the exported index-handle, administration and configuration
// functions: argument checks and their codes, identity texts, the fill
// functions and the configuration setters; taking a name (create, rename,
// copy, move) where the caller keeps a folder or file of that name, or
// where a killed operation left its part; a move whose source cannot be
// removed after its commit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calls/voz_reserved.hpp"
#include "engine_paths.hpp"
#include "files/voz_records_create.hpp"
#include "files/voz_status.hpp"
#include "itl_api.h"
#include "itl_index_files.h"
#include "itl_file_util.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_name_folder.hpp"
#include "itl_index_work_folder.hpp"
#include "search_probe.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

std::string const kTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";

class ApiIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0);
    ASSERT_EQ(itlHandleNewContext(&ctx, ei), 0);
    ASSERT_TRUE(writeFile(dir / "template.ini", kTemplate));
  }
  void TearDown() override {
    if (index != nullptr) {
      EXPECT_EQ(itlHandleDeleteIndex(&index), 0);
    }
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  int reason() const { return itlErrorInfoGetReasonCode(ei); }
  std::string context() const {
    char const* text = itlErrorInfoGetContext(ei);
    return text != nullptr ? text : "";
  }
  // An index "abc" created from `ini`.
  void create(std::string const& ini = kTemplate) {
    ASSERT_TRUE(writeFile(dir / "t2.ini", ini));
    ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
    ASSERT_EQ(itlIndexCreate(index, (dir / "t2.ini").c_str()), 0) << reason();
  }

  TempDir dir{"api_index", fastTempParent()};
  std::string directory = dir.path();
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
};

TEST_F(ApiIndex, HandleChecks) {
  struct Case {
    char const* name;
    char const* directory;
    int rc, reason;
  } const cases[] = {
      {"abc.x", "d", 8, 101}, {"", "d", 8, 101},   {"a/b", "d", 8, 101},
      {nullptr, "d", 8, 25},  {"abc", nullptr, 8, 25},
  };
  for (Case const& c : cases) {
    ItlTyIndexHandle h = reinterpret_cast<ItlTyIndexHandle>(&h);
    EXPECT_EQ(itlHandleNewIndex(ctx, c.name, c.directory, &h), c.rc);
    EXPECT_EQ(reason(), c.reason);
    EXPECT_EQ(h, nullptr);
  }
  std::string longName(5000, 'n');
  ItlTyIndexHandle h = nullptr;
  EXPECT_EQ(itlHandleNewIndex(ctx, longName.c_str(), "d", &h), 8);
  EXPECT_EQ(reason(), 101);
  EXPECT_EQ(itlHandleNewIndex(ctx, "abc", "d", nullptr), 8);
  EXPECT_EQ(reason(), 1);
  EXPECT_EQ(itlHandleNewIndex(nullptr, "abc", "d", &h), 16);
  EXPECT_EQ(itlHandleDeleteIndex(nullptr), 16);
  EXPECT_EQ(itlHandleDeleteIndex(&h), 16);

  // Null handles: neutral answers, nothing recorded.
  EXPECT_EQ(itlIndexGetName(nullptr), nullptr);
  EXPECT_EQ(itlIndexGetKey(nullptr), nullptr);
  EXPECT_EQ(itlIndexGetDirectory(nullptr), nullptr);
  EXPECT_EQ(itlIndexGetWorkingDirectory(nullptr), nullptr);
  EXPECT_FALSE(itlIndexIsExistent(nullptr));
  for (auto rc : {itlIndexCreate(nullptr, "x"), itlIndexDestroy(nullptr),
                  itlIndexClear(nullptr), itlIndexRename(nullptr, "x"),
                  itlIndexCopy(nullptr, "x"), itlIndexMove(nullptr, "x"),
                  itlIndexLoad(nullptr), itlConfigFileWriteAsR3File(nullptr),
                  itlConfigFileSetMaxDocIDLength(10, nullptr),
                  setDocNamesHaveFixSize(true, nullptr)})
    EXPECT_EQ(rc, 16);
}

TEST_F(ApiIndex, IdentityAndWorkingDirectory) {
  ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
  EXPECT_STREQ(itlIndexGetName(index), "abc");
  EXPECT_EQ(std::string(itlIndexGetDirectory(index)), directory + "/");
  EXPECT_EQ(std::string(itlIndexGetKey(index)).substr(0, 8), "itl:abc:");
  EXPECT_FALSE(itlIndexIsExistent(index));
  uint64_t count = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(index, &count), 8);
  EXPECT_EQ(reason(), 100);
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(index, nullptr), 8);
  EXPECT_EQ(reason(), 25);

  std::string missing = dir / "missing";
  EXPECT_EQ(itlIndexSetWorkingDirectory(index, missing.c_str()), 8);
  EXPECT_EQ(reason(), 26);
  EXPECT_EQ(context(), "Directory: " + missing);
  EXPECT_EQ(itlIndexSetWorkingDirectory(index, directory.c_str()), 0);
  EXPECT_EQ(std::string(itlIndexGetWorkingDirectory(index)),
            directory + "/TMP_abc/");
}

// The engine's messages name an index file with one slash after the index
// directory, whether the directory was given with a closing slash or not
// (the library keeps one, and the engine put its own after it:
// "<dir>//abc/Fullmain/...").
TEST_F(ApiIndex, EngineMessagesNameFilesWithOneSlash) {
  create();
  ASSERT_EQ(upfix::addDocuments(index, {{"d1", ItlEnDocumentFormat_Text,
                                         "zebra"}}),
            "");
  ASSERT_EQ(itlHandleDeleteIndex(&index), 0);
  ASSERT_EQ(std::remove((dir / "abc/Fullmain/voz.POS/0000").c_str()), 0);
  for (std::string const& given : {directory, directory + "/"}) {
    SCOPED_TRACE(given);
    ItlTyIndexHandle h = nullptr;
    ASSERT_EQ(itlHandleNewIndex(ctx, "abc", given.c_str(), &h), 0);
    sprobe::Names names;
    std::string failure = sprobe::searchNames(h, nullptr, ctx, ei,
                                              "zebra", names);
    EXPECT_NE(failure.find("itlQueryProcess rc=8"), std::string::npos)
        << failure;
    EXPECT_NE(failure.find("'" + directory + "/abc/Fullmain/voz.POS'"),
              std::string::npos)
        << failure;
    itlHandleDeleteIndex(&h);
  }
}

TEST_F(ApiIndex, Administration) {
  create();
  EXPECT_TRUE(itlIndexIsExistent(index));
  EXPECT_EQ(itlIndexCreate(index, (dir / "template.ini").c_str()), 8);
  EXPECT_EQ(reason(), 104);
  EXPECT_EQ(context(), "Index name: abc");
  uint64_t count = 7;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(index, &count), 0);
  EXPECT_EQ(count, 0u);
  bool advised = true;
  EXPECT_EQ(itlIndexObtainMergeIsRecommended(index, &advised), 0);
  EXPECT_FALSE(advised);

  EXPECT_EQ(itlIndexRename(index, nullptr), 8);
  EXPECT_EQ(reason(), 25);
  EXPECT_EQ(context(), "");
  EXPECT_EQ(itlIndexRename(index, "x.y"), 8);
  EXPECT_EQ(reason(), 101);
  EXPECT_EQ(context(), "Index name: x.y");
  std::string missing = dir / "missing";
  EXPECT_EQ(itlIndexCopy(index, missing.c_str()), 8);
  EXPECT_EQ(reason(), 102);
  EXPECT_EQ(context(), "Directory: " + missing);
  EXPECT_EQ(itlIndexMove(index, missing.c_str()), 8);
  EXPECT_EQ(reason(), 102);

  EXPECT_EQ(itlIndexRename(index, "def"), 0);
  EXPECT_STREQ(itlIndexGetName(index), "def");
  EXPECT_EQ(std::string(itlIndexGetKey(index)).substr(0, 8), "itl:def:");
  EXPECT_EQ(itlIndexClear(index), 0);
  EXPECT_EQ(itlIndexDestroy(index), 0);
  EXPECT_FALSE(itlIndexIsExistent(index));
  EXPECT_EQ(itlIndexDestroy(index), 8);
  EXPECT_EQ(reason(), 100);
}

TEST_F(ApiIndex, DocumentModels) {
  ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
  EXPECT_EQ(itlIndexSetDefaultDocumentModel(index, ItlEnDocumentFormat_Text,
                                            "m"),
            8);
  EXPECT_EQ(reason(), 25);
  EXPECT_EQ(itlIndexAddDocumentModel(index, "m", "<GPPModel/>", 11), 8);
  EXPECT_EQ(reason(), 100);
  EXPECT_EQ(itlIndexAddDocumentModel(index, nullptr, "x", 1), 8);
  EXPECT_EQ(reason(), 25);
  ASSERT_EQ(itlIndexCreate(index, (dir / "template.ini").c_str()), 0);
  EXPECT_EQ(itlIndexAddDocumentModel(index, "m", "<GPPModel/>", 11), 0);
  EXPECT_EQ(itlIndexSetDefaultDocumentModel(
                index, ItlEnDocumentFormat_Structured, "m"),
            0);
  EXPECT_EQ(itlIndexAddDocumentModel(index, "m", "<GPPModel/>", 11), 8);
  EXPECT_EQ(reason(), 203);
}

TEST_F(ApiIndex, FillFunctions) {
  GTRHCREATEPARM create;
  GTRSYSPARM sys;
  ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
  EXPECT_EQ(itlFillVozCreateParm(index, nullptr), 16);
  EXPECT_EQ(itlFillVozSysParm(index, nullptr), 16);
  EXPECT_EQ(itlFillVozSysParm(nullptr, &sys), 16);
  EXPECT_EQ(itlFillVozCreateParm(index, &create), 8);
  EXPECT_EQ(reason(), 100);
  EXPECT_EQ(itlHandleDeleteIndex(&index), 0);

  struct Case {
    char const* extra;
    uint8_t codepage;
    int16_t threshold;
  } const cases[] = {
      {"BlockMode = OFF\n", 34, 0},
      {"BlockMode = OFF\nStopwordLanguage = TR_TR\n", 37, 0},
      {"BlockMode = ON\nBlockSize = SMALL\n", 34, 1},
      {"BlockMode = DYNAMIC\nBlockThreshold = 20\nBlockSize = SMALL\n", 34, 20},
  };
  int i = 0;
  for (Case const& c : cases) {
    std::string name = "i" + std::to_string(i++);
    std::string ini = std::string("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                                  "[IndexV4]\n") + c.extra;
    ASSERT_TRUE(writeFile(dir / (name + ".tpl"), ini));
    ItlTyIndexHandle h = nullptr;
    ASSERT_EQ(itlHandleNewIndex(ctx, name.c_str(), directory.c_str(), &h), 0);
    ASSERT_EQ(itlIndexCreate(h, (dir / (name + ".tpl")).c_str()), 0)
        << reason();
    ASSERT_EQ(itlFillVozCreateParm(h, &create), 0) << reason() << c.extra;
    EXPECT_EQ(create.index_type, 2);
    EXPECT_EQ(create.codepage, c.codepage) << c.extra;
    EXPECT_EQ(create.index_purpose, 3);
    EXPECT_EQ(create.disable, 2);
    EXPECT_EQ(create.word_rule, 1);
    EXPECT_EQ(create.block_threshold, c.threshold) << c.extra;
    GTRSTATUS status{};
    EXPECT_EQ(vozReservedCheck_GTRHCREATEPARM(&create, &status), 0);
    EXPECT_EQ(itlIndexSetDisplayLog(h, true), 0);
    ASSERT_EQ(itlFillVozSysParm(h, &sys), 0);
    EXPECT_EQ(sys.poolsize, 8290304);
    EXPECT_EQ(sys.poolsizedelta, 1048576);
    EXPECT_EQ(sys.filemax, 500);
    EXPECT_EQ(sys.displaylog, 'D');
    EXPECT_EQ(vozReservedCheck_GTRSYSPARM(&sys, &status), 0);
    EXPECT_EQ(itlHandleDeleteIndex(&h), 0);
  }
}

TEST_F(ApiIndex, ConfigurationSetters) {
  ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
  EXPECT_EQ(itlConfigFileSetMaxDocIDLength(100, index), 8);
  EXPECT_EQ(reason(), 100);
  EXPECT_EQ(itlIndexLoad(index), 8);
  EXPECT_EQ(reason(), 100);
  EXPECT_EQ(itlHandleDeleteIndex(&index), 0);
  create(
      "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\nMaxDocumentIDLength = 77\n"
      "[IndexV4]\nBlockMode = OFF\n");
  EXPECT_EQ(itlHandleDeleteIndex(&index), 0);

  // A rewrite on a handle that read nothing keeps the file's settings.
  ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
  chmod((dir / "abc.ini").c_str(), 0640);
  ASSERT_EQ(itlConfigFileWriteAsR3File(index), 0) << reason();
  EXPECT_NE(readFile(dir / "abc.ini").find("MaxDocumentIDLength\t= 77\n"),
            std::string::npos);

  EXPECT_EQ(itlConfigFileSetMaxDocIDLength(0, index), 8);
  EXPECT_EQ(reason(), 25);
  EXPECT_EQ(itlConfigFileSetMaxDocIDLength(4097, index), 8);
  EXPECT_EQ(reason(), 25);
  EXPECT_EQ(itlConfigFileSetMaxDocIDLength(100, index), 0);
  EXPECT_EQ(setDocNamesHaveFixSize(true, index), 0);
  ASSERT_EQ(itlConfigFileWriteAsR3File(index), 0) << reason();
  std::string ini = readFile(dir / "abc.ini");
  EXPECT_NE(ini.find("MaxDocumentIDLength\t= 100\n"), std::string::npos);
  EXPECT_NE(ini.find("DocumentIDSizeIsFix\t= 1\n"), std::string::npos);
  EXPECT_EQ(itlIndexLoad(index), 0);
}

// ---- taking a name beside the caller's own files ----------------------------

namespace fs = std::filesystem;

// Every entry under `root`: files with their bytes, folders with a closing
// '/', symbolic links with "-> " and their target.
std::map<std::string, std::string> snapshot(std::string const& root) {
  std::map<std::string, std::string> all;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    std::string const rel = e.path().lexically_relative(root).string();
    if (e.is_symlink()) all[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) all[rel + "/"] = "";
    else all[rel] = readFile(e.path().string());
  }
  return all;
}

// The ways to take a name: a create of "docs" in d1, a rename of d1/src to
// "notes", a copy or a move of d1/src into d2.
enum class Take { Create, Rename, Copy, Move };
constexpr Take kTakes[] = {Take::Create, Take::Rename, Take::Copy, Take::Move};

char const* textOf(Take t) {
  switch (t) {
    case Take::Create: return "create d1/docs";
    case Take::Rename: return "rename d1/src to notes";
    case Take::Copy: return "copy d1/src into d2";
    case Take::Move: return "move d1/src into d2";
  }
  return "?";
}

// d1 holding the index "src" with three documents, an empty d2; `take`
// runs one way of taking a name, `place` is the folder that name keeps its
// engine files in.
class ApiIndexTakeName : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(made);
    ASSERT_TRUE(writeFile(templ, kTemplate));
    ASSERT_EQ(itlIndexCreate(src.index, templ.c_str()), 0) << src.context();
    ASSERT_EQ(upfix::addDocuments(src.index, {{"a", ItlEnDocumentFormat_Text,
                                               "common alpha"},
                                              {"b", ItlEnDocumentFormat_Text,
                                               "common beta"},
                                              {"c", ItlEnDocumentFormat_Text,
                                               "common gamma"}}),
              "");
  }

  std::string place(Take t) const {
    switch (t) {
      case Take::Create: return d1 + "/docs";
      case Take::Rename: return d1 + "/notes";
      default: return d2 + "/src";
    }
  }

  // The return code; `ei` the error info that holds the details.
  int take(Take t, upfix::IndexHandle& created, ItlTyErrorInfoHandle* ei) {
    *ei = t == Take::Create ? created.ei : src.ei;
    switch (t) {
      case Take::Create: return itlIndexCreate(created.index, templ.c_str());
      case Take::Rename: return itlIndexRename(src.index, "notes");
      case Take::Copy: return itlIndexCopy(src.index, d2.c_str());
      case Take::Move: return itlIndexMove(src.index, d2.c_str());
    }
    return -1;
  }

  // Takes the name the way `t` onto `place(t)` and expects the refusal:
  // 8 with reason 101 naming the folder, nothing changed anywhere, the
  // source index whole where it was. Returns the refusal's context.
  std::string takeRefused(Take t) {
    upfix::IndexHandle created(d1, "docs");
    auto const before = snapshot(base);
    ItlTyErrorInfoHandle ei = nullptr;
    EXPECT_EQ(take(t, created, &ei), 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(ei), 101);
    std::string const context = itlErrorInfoGetContext(ei);
    EXPECT_NE(context.find("Directory: " + place(t) + "\n"), std::string::npos)
        << context;
    EXPECT_EQ(snapshot(base), before);
    EXPECT_EQ(std::string(itlIndexGetDirectory(src.index)), d1 + "/");
    EXPECT_STREQ(itlIndexGetName(src.index), "src");
    EXPECT_EQ(holds(d1, "src", three, &src), "");
    EXPECT_EQ(holds(d1, "src", three), "");
    return context;
  }

  // "" when the index `name` in `dir`, through a fresh handle (or `h`),
  // holds the documents `want` and each is found by its word.
  static std::string holds(std::string const& dir, char const* name,
                           sprobe::Names const& want,
                           upfix::IndexHandle* h = nullptr) {
    std::optional<upfix::IndexHandle> fresh;
    if (h == nullptr) fresh.emplace(dir, name);
    upfix::IndexHandle& at = h != nullptr ? *h : *fresh;
    uint64_t count = 0;
    int rc = itlIndexObtainNumberOfDocuments(at.index, &count);
    if (rc != 0)
      return upfix::describe(at.ei, "itlIndexObtainNumberOfDocuments", rc);
    sprobe::Names names;
    std::string failure = sprobe::searchNames(at.index, nullptr, at.ctx, at.ei,
                                              "common", names);
    if (!failure.empty()) return failure;
    if (names != want || count != want.size())
      return std::to_string(count) + " documents, " +
             std::to_string(names.size()) + " found";
    return "";
  }

  TempDir dir{"api_index_take", fastTempParent()};
  std::string base = dir / "base";
  std::string d1 = base + "/d1", d2 = base + "/d2";
  std::string templ = dir / "template.ini";
  bool made = fs::create_directories(d1) && fs::create_directories(d2);
  upfix::IndexHandle src{d1, "src"};
  sprobe::Names const three{"a", "b", "c"};
};

// A folder of the name with the caller's files in it, or a file of the
// caller in its place, is never touched: the call is refused with 101
// naming the folder, nothing changes in either directory, and the source
// index stays whole where it was. Not even a killed copy's mark under the
// name makes the caller's file the index's.
TEST_F(ApiIndexTakeName, ACallersFolderOfTheNameIsNeverTouched) {
  struct Occupant {
    char const* what;
    bool folder;       // a folder holding the caller's file, else a file
    bool killedCopy;   // beside the caller's file: a killed copy's mark
                       // and the engine entries it left in the folder
  } const occupants[] = {
      {"a folder with the caller's file", true, false},
      {"the caller's file in the folder's place", false, false},
      {"a killed copy's leftovers beside the caller's file", true, true},
  };
  std::string const thesis = std::string("chapter 1\n\0\xff", 12);
  for (Occupant const& o : occupants)
    for (Take t : kTakes) {
      SCOPED_TRACE(std::string(textOf(t)) + " onto " + o.what);
      std::string const at = place(t);
      if (o.folder) {
        fs::create_directories(at);
        ASSERT_TRUE(writeFile(at + "/thesis.txt", thesis));
      } else {
        ASSERT_TRUE(writeFile(at, thesis));
      }
      if (o.killedCopy) {
        ASSERT_TRUE(writeFile(at + ".#ad", "ITL-INDEX-ADMIN 1\ncopy\n\nend\n"));
        fs::create_directories(at + "/Fullmain/voz.KEY");
        ASSERT_TRUE(writeFile(at + "/Fullmain/voz.KEY/0000", "x"));
        ASSERT_TRUE(writeFile(at + "/voz.PSB", "y"));
      }
      std::string const context = takeRefused(t);
      if (o.folder) {
        EXPECT_NE(context.find("\"thesis.txt\""), std::string::npos)
            << context;
      }
      fs::remove_all(at);
      fs::remove(at + ".#ad");
    }
}

// What a killed operation left under the name (its mark, the engine's
// entries, whatever a half copy left inside them), and an empty folder of
// the name, give way: the call takes the name and the index there is
// whole. The folder keeps nothing of them.
TEST_F(ApiIndexTakeName, LeftoversOfAKilledOperationAndAnEmptyFolderGiveWay) {
  for (bool killed : {false, true})
    for (Take t : kTakes) {
      SCOPED_TRACE(std::string(textOf(t)) +
                   (killed ? " onto a killed copy's leftovers"
                           : " onto an empty folder"));
      std::string const at = place(t);
      fs::create_directories(at);
      if (killed) {
        ASSERT_TRUE(writeFile(at + ".#ad", "ITL-INDEX-ADMIN 1\ncopy\n\nend\n"));
        fs::create_directories(at + "/Fullmain/voz.KEY.~new");
        ASSERT_TRUE(writeFile(at + "/Fullmain/voz.KEY.~new/0000", "x"));
        ASSERT_TRUE(writeFile(at + "/voz.JNL.tmp", "y"));
        ASSERT_TRUE(writeFile(at + "/voz.STP.tmp", "z"));
        // The configuration a document-map migration prepares.
        ASSERT_TRUE(writeFile(at + ".#in", "[IndexId]\n"));
      }
      upfix::IndexHandle created(d1, "docs");
      ItlTyErrorInfoHandle ei = nullptr;
      ASSERT_EQ(take(t, created, &ei), 0) << itlErrorInfoGetContext(ei);
      EXPECT_FALSE(fs::exists(at + ".#ad"));
      EXPECT_FALSE(fs::exists(at + ".#in"));
      EXPECT_FALSE(fs::exists(at + "/Fullmain/voz.KEY.~new"));
      EXPECT_FALSE(fs::exists(at + "/voz.JNL.tmp"));
      std::string const where = fs::path(at).parent_path().string();
      std::string const name = fs::path(at).filename().string();
      if (t == Take::Create) {
        EXPECT_EQ(holds(where, name.c_str(), {}), "");
        ASSERT_EQ(upfix::addDocuments(created.index,
                                      {{"n", ItlEnDocumentFormat_Text,
                                        "common new"}}),
                  "");
        EXPECT_EQ(holds(where, name.c_str(), {"n"}), "");
        EXPECT_EQ(itlIndexDestroy(created.index), 0);
      } else {
        EXPECT_EQ(holds(where, name.c_str(), three), "");
        // Back as it was for the next way.
        if (t == Take::Rename) {
          EXPECT_EQ(itlIndexRename(src.index, "src"), 0);
        } else if (t == Take::Copy) {
          upfix::IndexHandle copy(where, name.c_str());
          EXPECT_EQ(itlIndexDestroy(copy.index), 0);
        } else {
          EXPECT_EQ(itlIndexMove(src.index, d1.c_str()), 0);
        }
      }
      EXPECT_FALSE(fs::exists(at));
      EXPECT_EQ(holds(d1, "src", three), "");
    }
}

// ---- entries named like the engine's ----------------------------------------

// The suffixes a caller gives copies and versions of a file.
char const* const kUserSuffixes[] = {".txt", ".csv", ".bak", ".orig",
                                     ".1",   "~",    ".a.b"};

// What a caller may keep in a folder of the name: a file named from each
// entry the engine makes there with each of the suffixes, a folder named
// like one of the engine's with the caller's file in it, and entries of
// the engine's names of the wrong kind. Each: a path below the folder, and
// whether it is an empty folder (else a file).
std::vector<std::pair<std::string, bool>> callersEntries() {
  std::set<std::string> tops;
  for (enginepaths::Path const& p : enginepaths::all())
    tops.insert(p.relative.substr(0, p.relative.find('/')));
  std::vector<std::pair<std::string, bool>> entries;
  for (std::string const& top : tops)
    for (char const* suffix : kUserSuffixes)
      entries.push_back({top + suffix, false});
  for (char const* folder : {"Fullmain", "#ullsupp", "Itemdel", "voz.PSB",
                             "voz.STP", "Fullmain.~new"})
    entries.push_back({std::string(folder) + "/notes", false});
  for (char const* wrong : {"voz.JNL", "voz.OWN"})
    entries.push_back({wrong, true});
  entries.push_back({"Fulldel", false});
  return entries;
}

// Places `entry` (callersEntries) below `at`.
void plant(std::string const& at, std::pair<std::string, bool> const& entry) {
  std::string const path = at + "/" + entry.first;
  fs::create_directories(entry.second ? fs::path(path)
                                      : fs::path(path).parent_path());
  if (!entry.second) {
    ASSERT_TRUE(writeFile(path, "mine: " + entry.first));
  }
}

// The folder of the name holds the caller's entries named like the
// engine's (the files of a folder "d/docs": "Fullmain.txt", "Itemmain.csv",
// "Itemdel.bak", "voz.STP.orig" were taken for the engine's and removed,
// the call returning 0), alone or beside what a killed copy left there:
// every way of taking the name refuses with 101 and changes nothing.
// Without them, what the killed copy left gives way. Rounds of random
// mixes (TEST_SEED replays one).
TEST_F(ApiIndexTakeName, EntriesNamedLikeTheEnginesAreNeverTakenForIt) {
  auto const callers = callersEntries();
  std::vector<enginepaths::Path> const engine = [] {
    auto const all = enginepaths::all();
    return std::vector<enginepaths::Path>(all.begin(), all.end());
  }();
  uint32_t const seed = testSeed();
  SCOPED_TRACE("TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 5; ++round)
    for (Take t : kTakes) {
      std::string const at = place(t);
      // Round 0: the four files; then random mixes, one in three
      // without a caller's entry.
      std::vector<std::pair<std::string, bool>> mine;
      if (round == 0) {
        for (char const* f : {"Fullmain.txt", "Itemmain.csv", "Itemdel.bak",
                              "voz.STP.orig"})
          mine.push_back({f, false});
      } else if (rng() % 3 != 0) {
        for (int i = 1 + static_cast<int>(rng() % 3); i > 0; --i)
          mine.push_back(callers[rng() % callers.size()]);
      }
      bool const killed = round > 0 && rng() % 2 == 0;
      std::string what;
      for (auto const& m : mine) what += " " + m.first;
      SCOPED_TRACE(std::string(textOf(t)) + (killed ? " after a kill" : "") +
                   " onto" + what);
      fs::create_directories(at);
      if (killed) {
        ASSERT_TRUE(writeFile(at + ".#ad", "ITL-INDEX-ADMIN 1\ncopy\n\nend\n"));
        for (int i = 0; i < 6; ++i) {
          enginepaths::Path const& p = engine[rng() % engine.size()];
          bool const clash = std::any_of(mine.begin(), mine.end(), [&](auto const& m) {
            std::string const top = m.first.substr(0, m.first.find('/'));
            return p.relative.substr(0, p.relative.find('/')) == top;
          });
          if (!clash) {
            ASSERT_TRUE(enginepaths::make(at, p));
          }
        }
      }
      for (auto const& m : mine) plant(at, m);
      if (!mine.empty()) {
        takeRefused(t);
        fs::remove_all(at);
        fs::remove(at + ".#ad");
        continue;
      }
      upfix::IndexHandle created(d1, "docs");
      ItlTyErrorInfoHandle ei = nullptr;
      ASSERT_EQ(take(t, created, &ei), 0) << itlErrorInfoGetContext(ei);
      EXPECT_FALSE(fs::exists(at + ".#ad"));
      std::string const where = fs::path(at).parent_path().string();
      std::string const name = fs::path(at).filename().string();
      EXPECT_EQ(holds(where, name.c_str(), t == Take::Create ? sprobe::Names{}
                                                               : three),
                "");
      // Back as it was for the next round.
      switch (t) {
        case Take::Create: EXPECT_EQ(itlIndexDestroy(created.index), 0); break;
        case Take::Rename: EXPECT_EQ(itlIndexRename(src.index, "src"), 0); break;
        case Take::Copy: {
          upfix::IndexHandle copy(where, name.c_str());
          EXPECT_EQ(itlIndexDestroy(copy.index), 0);
          break;
        }
        case Take::Move: EXPECT_EQ(itlIndexMove(src.index, d1.c_str()), 0); break;
      }
      EXPECT_FALSE(fs::exists(at));
    }
}

// A folder of the name holding another index (named "Fullmain", as the
// engine names a folder of its own, with two documents) and a file of the
// caller: every way of taking the name refuses, and the other index keeps
// its documents.
TEST_F(ApiIndexTakeName, AnotherIndexInTheFolderOfTheNameIsNeverTouched) {
  for (Take t : kTakes) {
    SCOPED_TRACE(textOf(t));
    std::string const at = place(t);
    fs::create_directories(at);
    {
      upfix::IndexHandle inner(at, "Fullmain");
      ASSERT_EQ(itlIndexCreate(inner.index, templ.c_str()), 0);
      ASSERT_EQ(upfix::addDocuments(inner.index,
                                    {{"x", ItlEnDocumentFormat_Text, "common x"},
                                     {"y", ItlEnDocumentFormat_Text, "common y"}}),
                "");
    }
    // Its working files went elsewhere: only its own files are there.
    fs::remove_all(at + "/TMP_Fullmain");
    ASSERT_TRUE(writeFile(at + "/Fullmain.txt", "mine"));
    takeRefused(t);
    EXPECT_EQ(holds(at, "Fullmain", {"x", "y"}), "");
    fs::remove_all(at);
  }
}

// Destroy and clear beside the caller's entries named like the index's
// files (in the index directory, in the working folder) and beside an
// index named like an engine folder: none of them is removed or changed.
TEST_F(ApiIndexTakeName, DestroyAndClearTakeNothingBesideTheIndex) {
  {
    upfix::IndexHandle beside(d1, "Itemmain");
    ASSERT_EQ(itlIndexCreate(beside.index, templ.c_str()), 0);
    ASSERT_EQ(upfix::addDocuments(beside.index,
                                  {{"x", ItlEnDocumentFormat_Text, "common x"}}),
              "");
  }
  upfix::IndexHandle two(d1, "two");
  ASSERT_EQ(itlIndexCreate(two.index, templ.c_str()), 0);
  ASSERT_EQ(upfix::addDocuments(two.index,
                                {{"n", ItlEnDocumentFormat_Text, "common n"}}),
            "");
  std::vector<std::string> files;
  for (std::string name : {"src", "two"}) {
    std::string const root = d1 + "/" + name;
    for (char const* suffix : kUserSuffixes) {
      files.push_back(root + suffix);
      files.push_back(root + ".ini" + suffix);
      files.push_back(root + ".did" + suffix);
    }
    files.push_back(root + ".~new");
    files.push_back(d1 + "/TMP_" + name + "/notes");
  }
  for (std::string const& f : files) {
    fs::create_directories(fs::path(f).parent_path());
    ASSERT_TRUE(writeFile(f, "mine: " + f));
  }
  auto callers = [&] {
    std::map<std::string, std::string> all;
    for (auto const& [entry, bytes] : snapshot(base))
      if (entry.rfind("d1/Itemmain", 0) == 0 ||
          std::find(files.begin(), files.end(), base + "/" + entry) != files.end())
        all[entry] = bytes;
    return all;
  };
  auto const before = callers();
  ASSERT_GT(before.size(), files.size());
  ASSERT_EQ(itlIndexClear(src.index), 0) << src.context();
  EXPECT_EQ(callers(), before);
  ASSERT_EQ(itlIndexDestroy(two.index), 0) << two.context();
  EXPECT_FALSE(itlIndexIsExistent(two.index));
  EXPECT_EQ(callers(), before);
  ASSERT_EQ(itlIndexDestroy(src.index), 0) << src.context();
  EXPECT_EQ(callers(), before);
  EXPECT_EQ(holds(d1, "Itemmain", {"x"}), "");
}

// ---- what stands inside the index's own folder -------------------------------

// The kinds of entry a caller may leave in the index's folder.
enum class Kind { File, Folder, Link, Fifo, Socket };
constexpr Kind kKinds[] = {Kind::File, Kind::Folder, Kind::Link, Kind::Fifo};

// How a refusal names an entry of the kind `k` at one of the index's
// names.
std::string refusedKindOf(Kind k) {
  static char const* const kNamed[] = {"a file", "a folder", "a symbolic link",
                                       "a FIFO", "a socket"};
  return kNamed[static_cast<int>(k)];
}

// The context a refusal of the entry `entry` of the kind `k` at one of
// the index's file names ends with.
std::string refusalOf(std::string const& entry, Kind k, bool taking) {
  return "the folder holds \"" + entry + "\", which is not the index's (" +
         refusedKindOf(k) + ", which the index never makes at that name)" +
         (taking ? "; nothing was changed: move it out of the folder, or "
                   "give the index another name or directory"
                 : "; nothing was changed: move it out of the folder, then "
                   "call again");
}

char const* textOf(Kind k) {
  switch (k) {
    case Kind::File: return "a file";
    case Kind::Folder: return "a folder with a file";
    case Kind::Link: return "a symbolic link to a file";
    case Kind::Fifo: return "a FIFO";
    case Kind::Socket: return "a socket";
  }
  return "?";
}

// Puts a caller's entry of `kind` at `path` (its link to `target`).
void plantKind(std::string const& path, Kind kind, std::string const& target) {
  fs::create_directories(fs::path(path).parent_path());
  switch (kind) {
    case Kind::File: ASSERT_TRUE(writeFile(path, "mine")); break;
    case Kind::Folder:
      fs::create_directories(path);
      ASSERT_TRUE(writeFile(path + "/keep.txt", "mine"));
      break;
    case Kind::Link: fs::create_symlink(target, path); break;
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Kind::Socket:
      ASSERT_EQ(mknod(path.c_str(), S_IFSOCK | 0600, 0), 0);
      break;
  }
}

// What the index directory holds but the index's working folder and its
// writer lock (which an update makes and takes away): every entry, files
// with their bytes, links with their targets, FIFOs and sockets as such.
std::map<std::string, std::string> held(std::string const& dir) {
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(dir);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string const rel = it->path().lexically_relative(dir).string();
    if (rel.rfind("TMP_", 0) == 0 || rel == "src.lck") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) all[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_fifo()) all[rel] = "<fifo>";
    else if (it->is_socket()) all[rel] = "<socket>";
    else if (it->is_directory()) all[rel + "/"] = "";
    else all[rel] = readFile(it->path().string());
  }
  return all;
}

// A caller's entry inside the index's engine folder d1/src, of every kind,
// at every depth (beside the engine's entries, in its halves, in a half
// the next commit sets aside, in its deleted lists, in a partitioned file,
// in the work a killed cycle left), and entries of the engine's very names
// of another kind (a folder "voz.JNL.pnd" holding a file, a link
// "voz.JNL", a FIFO "voz.STP.tmp"): every operation that would remove it,
// or move it with the index, refuses with 101 naming it and changes
// nothing, and the index stays whole. Destroy and clear took such entries
// (an nftw below "voz.JNL.pnd", a link taken for the mark), or left a half
// emptied around them, after which every search failed with 103 for good;
// a rename took "Fullmain.txt" along to the new name; the next update
// removed what stood in a half it had set aside.
TEST_F(ApiIndexTakeName, EntriesInTheIndexsFolderStopItsRemovals) {
  // A second part to merge: the next update replaces "Fullsupp", a merge
  // "Fullmain" and "Fullsupp".
  ASSERT_EQ(upfix::addDocuments(src.index,
                                {{"d", ItlEnDocumentFormat_Text, "common delta"}}),
            "");
  sprobe::Names const four{"a", "b", "c", "d"};
  std::string const root = d1 + "/src";
  ASSERT_TRUE(fs::is_directory(root + "/Fullsupp"));
  std::string const target = dir / "theirs.txt";
  ASSERT_TRUE(writeFile(target, "theirs"));
  enum Op { Destroy, Clear, Rename, Move, Update, Merge };
  char const* const opText[] = {"destroy", "clear",  "rename",
                                "move",    "update", "merge"};
  auto run = [&](Op op) -> std::string {
    int rc = 0;
    switch (op) {
      case Destroy: rc = itlIndexDestroy(src.index); break;
      case Clear: rc = itlIndexClear(src.index); break;
      case Rename: rc = itlIndexRename(src.index, "notes"); break;
      case Move: rc = itlIndexMove(src.index, d2.c_str()); break;
      case Update:
        return upfix::addDocuments(
            src.index, {{"e", ItlEnDocumentFormat_Text, "common epsilon"}});
      case Merge: {
        ItlTyIndexMergeHandle merge = nullptr;
        rc = itlHandleNewIndexMerge(src.index, &merge);
        if (rc < 8) rc = itlIndexMergeProcess(merge);
        if (rc < 8) rc = itlIndexMergeCommit(merge);
        std::string const failure = upfix::describe(src.ei, "merge", rc);
        if (merge != nullptr) {
          if (rc >= 8) itlIndexMergeRollback(merge);
          itlHandleDeleteIndexMerge(&merge);
        }
        return rc == 0 ? "" : failure;
      }
    }
    return rc == 0 ? "" : upfix::describe(src.ei, opText[op], rc);
  };
  std::vector<Op> const all = {Destroy, Clear, Rename, Move};
  struct Row {
    char const* path;  // below the engine folder
    std::vector<Op> refuse;  // besides destroy, clear, rename and move
    bool engineName;         // the engine's own name: no plain file there
    bool read = false;       // every reader reads it: refused by name
  } const rows[] = {
      {"Fullmain.txt", {}, false},
      {"Itemmain/notes", {Merge}, false},
      {"Fullsupp/notes", {Update, Merge}, false},
      {"Fullmain/voz.KEY/notes", {Merge}, false},
      {"Fulldel/notes", {}, false},
      {"%ullsupp/keep", {Update, Merge}, false},
      {"#ullmain/keep", {Update, Merge}, false},
      {"voz.JNL.pnd", {}, true},
      {"voz.JNL", {Update, Merge}, true, true},
      {"Fullmain/voz.PSC.tmp", {Merge}, true},
  };
  for (Row const& r : rows)
    for (Kind k : kKinds) {
      if (r.engineName && k == Kind::File) continue;
      std::vector<Op> ops = all;
      ops.insert(ops.end(), r.refuse.begin(), r.refuse.end());
      for (Op op : ops) {
        SCOPED_TRACE(std::string(opText[op]) + " beside " + textOf(k) + " at " +
                     r.path);
        std::string const at = root + "/" + r.path;
        // The folders the entry needs that the engine has not made.
        std::vector<fs::path> made;
        for (fs::path p = fs::path(at).parent_path(); !fs::exists(p);
             p = p.parent_path())
          made.push_back(p);
        plantKind(at, k, target);
        auto const before = held(d1);
        auto const elsewhere = held(d2);
        std::string const failure = run(op);
        EXPECT_NE(failure.find("rc=8 reason=101 "), std::string::npos) << failure;
        EXPECT_NE(failure.find("the folder holds \"" + std::string(r.path) +
                               "\", which is not the index's; nothing was "
                               "changed: move it out of the folder, then call "
                               "again"),
                  std::string::npos)
            << failure;
        EXPECT_EQ(held(d1), before);
        EXPECT_EQ(held(d2), elsewhere);
        EXPECT_EQ(readFile(target), "theirs");
        // Searches go on beside what the index never reads; a reader of
        // the engine's mark refuses an entry of its name and another kind
        // (a FIFO it waited for without end), naming it.
        if (!r.engineName) {
          EXPECT_EQ(holds(d1, "src", four), "");
        } else if (r.read) {
          std::string const seen = holds(d1, "src", four);
          EXPECT_NE(seen.find("reason=101 "), std::string::npos) << seen;
          EXPECT_NE(seen.find("\"" + std::string(r.path) + "\""),
                    std::string::npos)
              << seen;
        }
        fs::remove_all(at);
        for (fs::path const& p : made) fs::remove(p);
        EXPECT_EQ(holds(d1, "src", four), "");
      }
    }
  // With nothing of another's left, each goes through.
  EXPECT_EQ(run(Update), "");
  EXPECT_EQ(run(Merge), "");
  EXPECT_EQ(run(Clear), "");
  EXPECT_EQ(holds(d1, "src", {}), "");
  EXPECT_EQ(run(Destroy), "");
  EXPECT_FALSE(fs::exists(root));
}

// ---- entries at the names of the index's own files ---------------------------

// What a call does beside an entry at a name of the index's own files
// ("<name><suffix>", itl_index_files.h): on the index d1/src (every
// administration, an update whose start recovers the commit's work files,
// a fresh handle's first load, the writers of the configuration and of the
// models at a handle that loaded the index before), or taking the name the
// entry stands under (a create of d1/docs, a rename to d1/notes, a copy or
// move into d2).
enum class AtFile {
  Destroy, Clear, Rename, Copy, Move, Update, Count, WriteConfiguration,
  AddModel, Create, RenameOnto, CopyOnto, MoveOnto
};
constexpr AtFile kAtFiles[] = {
    AtFile::Destroy,   AtFile::Clear,      AtFile::Rename,
    AtFile::Copy,      AtFile::Move,       AtFile::Update,
    AtFile::Count,     AtFile::WriteConfiguration, AtFile::AddModel,
    AtFile::Create,    AtFile::RenameOnto, AtFile::CopyOnto,
    AtFile::MoveOnto};

char const* textOf(AtFile a) {
  switch (a) {
    case AtFile::Destroy: return "destroy";
    case AtFile::Clear: return "clear";
    case AtFile::Rename: return "rename";
    case AtFile::Copy: return "copy";
    case AtFile::Move: return "move";
    case AtFile::Update: return "update";
    case AtFile::Count: return "a fresh handle's count";
    case AtFile::WriteConfiguration: return "configuration write";
    case AtFile::AddModel: return "model add";
    case AtFile::Create: return "create onto it";
    case AtFile::RenameOnto: return "rename onto it";
    case AtFile::CopyOnto: return "copy onto it";
    case AtFile::MoveOnto: return "move onto it";
  }
  return "?";
}

// The entries of `after` that are not in `before` as they were, and those
// gone, by name ("" when none).
std::string changed(std::map<std::string, std::string> const& before,
                    std::map<std::string, std::string> const& after) {
  std::string names;
  for (auto const& [entry, bytes] : after) {
    auto const was = before.find(entry);
    if (was == before.end()) names += " new " + entry;
    else if (was->second != bytes) names += " changed " + entry;
  }
  for (auto const& [entry, bytes] : before)
    if (after.count(entry) == 0) names += " gone " + entry;
  return names;
}

// Every file name of the index: its live files, then its work files.
std::vector<std::string> indexFileSuffixes() {
  return {ITL_INDEX_FILE_SUFFIXES};
}

// An entry at a name of the index's files that is not a regular file (a
// symbolic link to a file outside, a FIFO, a socket, a folder holding a
// file) is never the index's: the index writes regular files there. A
// destroy unlinked such a link, a rename took it along, a copy followed
// it (and waited for good on a FIFO), a create that took the name
// removed it as a killed operation's leftover, an update's start took a
// link at a prepared name for the commit's work and renamed it over the
// live file. Each call refuses with 101 naming the entry and saying what
// to do, nothing changes (the link's target neither), nothing waits; once
// the entry is gone the index is whole. Every suffix of the list with
// every call, the kind turning with both.
TEST_F(ApiIndexTakeName, EntriesAtTheIndexsFileNamesStopEveryCall) {
  std::string const outside = dir / "outside";
  fs::create_directories(outside);
  std::string const theirs = outside + "/theirs.txt";
  ASSERT_TRUE(writeFile(theirs, "theirs"));
  constexpr Kind kForeign[] = {Kind::Link, Kind::Fifo, Kind::Socket,
                               Kind::Folder};
  std::vector<std::string> const suffixes = indexFileSuffixes();
  std::string const templateFile = templ;
  // Every third case, from a start the seed gives (3 is prime to the 4
  // kinds and the 13 calls: each call still meets each kind, and each name
  // several calls; runs together take every case); TAKE_NAME_CASES=all
  // every case.
  char const* const every = std::getenv("TAKE_NAME_CASES");
  size_t const stride =
      every != nullptr && std::string(every) == "all" ? 1 : 3;
  size_t const start = testSeed() % stride;
  size_t turn = 0;
  for (std::string const& suffix : suffixes)
    for (AtFile a : kAtFiles) {
      Kind const kind = kForeign[turn % 4];
      if (turn++ % stride != start) continue;
      bool const taking = a >= AtFile::Create;
      std::string const name = a == AtFile::Create       ? "docs"
                               : a == AtFile::RenameOnto ? "notes"
                                                         : "src";
      std::string const where =
          a == AtFile::CopyOnto || a == AtFile::MoveOnto ? d2 : d1;
      std::string const entry = name + suffix;
      std::string const at = where + "/" + entry;
      SCOPED_TRACE(std::string(textOf(a)) + " beside " + textOf(kind) +
                   " at " + at);
      // The index's own file of that name waits outside meanwhile; a link
      // points to it (else to the caller's file).
      std::string const kept = outside + "/" + entry;
      bool const stashed = fs::exists(at);
      if (stashed) fs::rename(at, kept);
      std::string const target = stashed ? kept : theirs;
      std::string const targetBytes = readFile(target);
      plantKind(at, kind, target);
      auto const before = held(d1);
      auto const elsewhere = held(d2);
      std::string const want = refusalOf(entry, kind, taking);
      pid_t const pid = tichild::spawn([&]() -> std::string {
        alarm(20);  // a call that waits on the FIFO fails the case
        // The writers of the configuration and the models through the
        // handle that loaded the index before; every other call through a
        // fresh one.
        std::optional<upfix::IndexHandle> fresh;
        if (a != AtFile::WriteConfiguration && a != AtFile::AddModel)
          fresh.emplace(d1, a == AtFile::Create ? "docs" : "src");
        upfix::IndexHandle& h = fresh ? *fresh : src;
        if (h.index == nullptr) return "no handle: " + h.context();
        ItlTyIndexHandle const index = h.index;
        int rc = 0;
        std::string failure;
        switch (a) {
          case AtFile::Destroy: rc = itlIndexDestroy(index); break;
          case AtFile::Clear: rc = itlIndexClear(index); break;
          case AtFile::Rename:
          case AtFile::RenameOnto: rc = itlIndexRename(index, "notes"); break;
          case AtFile::Copy:
          case AtFile::CopyOnto: rc = itlIndexCopy(index, d2.c_str()); break;
          case AtFile::Move:
          case AtFile::MoveOnto: rc = itlIndexMove(index, d2.c_str()); break;
          case AtFile::Update:
            failure = upfix::addDocuments(
                index, {{"e", ItlEnDocumentFormat_Text, "common epsilon"}});
            break;
          case AtFile::Count: {
            uint64_t count = 0;
            rc = itlIndexObtainNumberOfDocuments(index, &count);
            break;
          }
          case AtFile::WriteConfiguration:
            rc = itlConfigFileWriteAsR3File(index);
            break;
          case AtFile::AddModel:
            rc = itlIndexAddDocumentModel(index, "m", "<GPPModel/>", 11);
            break;
          case AtFile::Create:
            rc = itlIndexCreate(index, templateFile.c_str());
            break;
        }
        if (a != AtFile::Update) failure = upfix::describe(h.ei, "", rc);
        if (failure.find("rc=8 reason=101 ") == std::string::npos ||
            failure.find("Directory: " + where + "/\n") == std::string::npos ||
            failure.find(want) == std::string::npos)
          return "not refused by the entry: " + failure;
        return "";
      });
      EXPECT_EQ(tichild::exitCodeOf(pid), 0);
      EXPECT_EQ(changed(before, held(d1)), "");
      EXPECT_EQ(changed(elsewhere, held(d2)), "");
      EXPECT_EQ(readFile(target), targetBytes);
      fs::remove_all(at);
      if (stashed) fs::rename(kept, at);
      EXPECT_EQ(holds(d1, "src", three), "");
      if (HasFailure()) return;
    }
}

// An entry at the writer lock's name that is not a regular file (a link,
// also one whose target does not exist, a FIFO, a socket, a folder): every
// writer of the name (an update, a destroy; a create, a copy taking it) is
// refused with 101 naming it, the entry and the link's target stay (the
// target is never made), and a reader goes on. The lock followed a link,
// made or locked its target, and its release unlinked the caller's link
// or FIFO.
TEST_F(ApiIndexTakeName, AnEntryAtTheWriterLocksNameIsNeverTheLock) {
  std::string const outside = dir / "outside";
  fs::create_directories(outside);
  std::string const theirs = outside + "/theirs.txt";
  ASSERT_TRUE(writeFile(theirs, "theirs"));
  std::string const nowhere = outside + "/nowhere";
  struct Writer {
    char const* what;
    char const* entry;  // in d1, or in d2 for the copy
    std::function<int(upfix::IndexHandle&)> call;
  } const writers[] = {
      {"update", "src.lck",
       [](upfix::IndexHandle& h) {
         return upfix::addDocuments(
                    h.index, {{"e", ItlEnDocumentFormat_Text, "common e"}})
                        .empty()
                    ? 0
                    : 8;
       }},
      {"destroy", "src.lck",
       [](upfix::IndexHandle& h) { return itlIndexDestroy(h.index); }},
      {"create", "docs.lck",
       [&](upfix::IndexHandle& h) {
         return itlIndexCreate(h.index, templ.c_str());
       }},
      {"copy", "src.lck",
       [&](upfix::IndexHandle& h) {
         return itlIndexCopy(h.index, d2.c_str());
       }},
  };
  for (Writer const& w : writers)
    for (Kind kind : {Kind::Link, Kind::Fifo, Kind::Socket, Kind::Folder})
      for (bool dangling : {false, true}) {
        if (dangling && kind != Kind::Link) continue;
        SCOPED_TRACE(std::string(w.what) + " beside " + textOf(kind) +
                     (dangling ? " to nothing" : "") + " at " + w.entry);
        bool const copy = std::string(w.what) == "copy";
        std::string const where = copy ? d2 : d1;
        std::string const at = where + "/" + w.entry;
        plantKind(at, kind, dangling ? nowhere : theirs);
        pid_t const pid = tichild::spawn([&]() -> std::string {
          alarm(20);
          upfix::IndexHandle h(
              d1, std::string(w.what) == "create" ? "docs" : "src");
          int const rc = w.call(h);
          std::string const failure = upfix::describe(h.ei, w.what, rc);
          if (failure.find("rc=8 reason=101 ") == std::string::npos ||
              failure.find("Directory: " + where + "/\n") ==
                  std::string::npos ||
              failure.find("the folder holds \"" + std::string(w.entry) +
                           "\", which is not the index's") ==
                  std::string::npos)
            return "not refused by the entry: " + failure;
          return "";
        });
        EXPECT_EQ(tichild::exitCodeOf(pid), 0);
        struct stat st;
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_EQ(readFile(theirs), "theirs");
        EXPECT_FALSE(fs::exists(nowhere));
        EXPECT_EQ(holds(d1, "src", three), "");
        fs::remove_all(at);
        EXPECT_FALSE(fs::exists(d2 + "/src.ini"));
        EXPECT_FALSE(fs::exists(d1 + "/docs.ini"));
      }
}

// A killed operation's mark (or a commit's) stands beside a caller's entry
// at a name of the index's files: the recovery that would finish it (at a
// fresh handle, or at a kept handle's next look) refuses with 101 naming
// the entry before it acts, and nothing changes; once the entry is gone
// the next handle finishes the operation. A destroy's and a clear's
// recovery took the caller's link for the index's file, a rename's moved
// it along, a move's copy wrote its source's destroy mark into a FIFO at
// the mark's work name and waited for good, the commit's and the name
// map's recoveries renamed a link at a prepared name over the live file.
TEST_F(ApiIndexTakeName, RecoveriesNeverTakeACallersEntryForTheIndexsWork) {
  std::string const outside = dir / "outside";
  fs::create_directories(outside);
  std::string const theirs = outside + "/theirs.txt";
  ASSERT_TRUE(writeFile(theirs, "theirs"));
  std::string const admin = "ITL-INDEX-ADMIN 1\n";
  auto commitMark = [](char const* from, char const* to) {
    std::vector<uint8_t> const bytes = ItlClIndexCommit::encodeMark(
        {{ItlClIndexCommit::STEP_RENAME, from, to}});
    return std::string(bytes.begin(), bytes.end());
  };
  // Each case: the index "ix" with three documents in a fresh folder A,
  // an empty folder B.
  struct Case {
    char const* what;
    // What the killed operation left (and had done) in A and B.
    std::function<void(std::string const&, std::string const&)> left;
    bool inB;           // the entry stands in B, else in A
    char const* entry;  // the caller's entry
    Kind kind;
    char const* asker;  // the handle whose recovery meets it: "A/ix",
                        // "A/iy", "B/ix", or "kept" (A/ix made before)
    // The end state once the entry is gone: "" or what is wrong.
    std::function<std::string(std::string const&, std::string const&)> done;
    // Else the recovery goes on beside the entry, which stays (the end
    // state is judged with it there).
    bool refused = true;
  };
  sprobe::Names const four{"a", "b", "c", "d"};
  auto gone = [](std::string const& at) -> std::string {
    for (auto const& [entry, bytes] : snapshot(at))
      if (entry.rfind("ix", 0) == 0) return "left: " + entry;
    return "";
  };
  // A commit killed after its mark, which renames the prepared field map
  // over the live one (a rename whose source is gone is done).
  auto killedCommit = [&](std::string const& a, std::string const&) {
    ASSERT_TRUE(writeFile(a + "/ix.cmt", commitMark(".#tf", ".tf")));
  };
  auto committedWhole = [&](std::string const& a,
                            std::string const&) -> std::string {
    std::string const there = holds(a, "ix", three);
    return !there.empty() || !fs::exists(a + "/ix.cmt") ? there
                                                         : "the mark stays";
  };
  // A move of A/ix into B killed once its copy was whole: committed (the
  // copy's mark "moved" with the move's token) or not (its mark "copy").
  auto killedMove = [&](std::string const& a, std::string const& b,
                        bool committed) {
    upfix::IndexHandle h(a, "ix");
    ASSERT_EQ(itlIndexCopy(h.index, b.c_str()), 0) << h.context();
    std::string const token(32, 'c');
    ASSERT_TRUE(writeFile(a + "/ix.#ad", admin + "move\n" +
                                             fs::canonical(b).string() +
                                             "/\n" + token + "\nend\n"));
    ASSERT_TRUE(writeFile(b + "/ix.#ad",
                          committed ? admin + "moved\n" +
                                          fs::canonical(a).string() + "/\n" +
                                          token + "\nend\n"
                                    : admin + "copy\n\nend\n"));
  };
  // A committed move finished: nothing of the index left in A, the index
  // whole in B.
  auto movedWhole = [&](std::string const& a,
                        std::string const& b) -> std::string {
    {
      upfix::IndexHandle source(a, "ix");
      if (itlIndexIsExistent(source.index)) return "the source is there";
    }
    std::string const there = holds(b, "ix", three);
    return there.empty() ? gone(a) : there;
  };
  std::vector<Case> const cases = {
      {"a killed destroy",
       [&](std::string const& a, std::string const&) {
         ASSERT_TRUE(writeFile(a + "/ix.#ad", admin + "destroy\n\nend\n"));
       },
       false, "ix.tf", Kind::Link, "A/ix",
       [&](std::string const& a, std::string const&) {
         upfix::IndexHandle h(a, "ix");
         return itlIndexIsExistent(h.index) ? "still there" : gone(a);
       }},
      {"a killed clear",
       [&](std::string const& a, std::string const&) {
         ASSERT_TRUE(writeFile(a + "/ix.#ad", admin + "clear\n\nend\n"));
       },
       false, "ix.did", Kind::Fifo, "A/ix",
       [&](std::string const& a, std::string const&) {
         return holds(a, "ix", {});
       }},
      {"a killed rename, its configuration moved",
       [&](std::string const& a, std::string const&) {
         fs::rename(a + "/ix.ini", a + "/iy.ini");
         ASSERT_TRUE(writeFile(a + "/iy.#ad", admin + "rename\nix\nend\n"));
       },
       false, "ix.dii", Kind::Socket, "A/iy",
       [&](std::string const& a, std::string const&) {
         std::string const there = holds(a, "iy", three);
         return there.empty() ? gone(a) : there;
       }},
      {"a killed move whose copy is the index, at its source",
       [&](std::string const& a, std::string const& b) {
         killedMove(a, b, true);
       },
       false, "ix.mox", Kind::Folder, "A/ix", movedWhole},
      {"a killed move whose copy is the index, at its copy",
       [&](std::string const& a, std::string const& b) {
         killedMove(a, b, true);
       },
       false, "ix.#ad~", Kind::Fifo, "B/ix", movedWhole},
      {"a move killed before its commit, at its source (the copy's "
       "leftovers go, the caller's entry among them stays)",
       [&](std::string const& a, std::string const& b) {
         killedMove(a, b, false);
       },
       true, "ix.tf", Kind::Link, "A/ix",
       [&](std::string const& a, std::string const& b) {
         std::string const there = holds(a, "ix", three);
         if (!there.empty()) return there;
         auto const left = held(b);
         return left.size() == 1 && left.count("ix.tf") == 1
                    ? std::string()
                    : "the copy left" + changed({}, left);
       },
       false},
      {"a killed commit", killedCommit, false, "ix.#tf", Kind::Link, "A/ix",
       committedWhole},
      {"a killed commit, at a handle that loaded the index before",
       killedCommit, false, "ix.#tf", Kind::Link, "kept", committedWhole},
      {"a killed name-map commit, at a handle that read the maps before "
       "another's commit",
       [&](std::string const& a, std::string const&) {
         upfix::IndexHandle other(a, "ix");
         ASSERT_EQ(upfix::addDocuments(other.index,
                                       {{"d", ItlEnDocumentFormat_Text,
                                         "common delta"}}),
                   "");
         ASSERT_TRUE(writeFile(a + "/ix.#dm",
                               "ITL-DOCMAP-COMMIT 1\nrename .#id .did\nend\n"));
       },
       false, "ix.#id", Kind::Link, "kept",
       [&](std::string const& a, std::string const&) {
         std::string const there = holds(a, "ix", four);
         return !there.empty() || !fs::exists(a + "/ix.#dm") ? there
                                                              : "the mark stays";
       }},
  };
  int n = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " beside " + textOf(c.kind) + " " +
                 c.entry);
    std::string const a = base + "/k" + std::to_string(n) + "a";
    std::string const b = base + "/k" + std::to_string(n++) + "b";
    fs::create_directories(a);
    fs::create_directories(b);
    upfix::IndexHandle kept(a, "ix");
    ASSERT_EQ(itlIndexCreate(kept.index, templ.c_str()), 0);
    ASSERT_EQ(upfix::addDocuments(kept.index,
                                  {{"a", ItlEnDocumentFormat_Text, "common alpha"},
                                   {"b", ItlEnDocumentFormat_Text, "common beta"},
                                   {"c", ItlEnDocumentFormat_Text, "common gamma"}}),
              "");
    ASSERT_EQ(holds(a, "ix", three, &kept), "");
    c.left(a, b);
    std::string const where = c.inB ? b : a;
    std::string const at = where + "/" + c.entry;
    std::string const kept_ = outside + "/k" + std::to_string(n);
    bool const stashed = fs::exists(at);
    if (stashed) fs::rename(at, kept_);
    std::string const target = stashed ? kept_ : theirs;
    std::string const targetBytes = readFile(target);
    plantKind(at, c.kind, target);
    auto const beforeA = held(a), beforeB = held(b);
    pid_t const pid = tichild::spawn([&]() -> std::string {
      alarm(20);
      std::string const asker = c.asker;
      std::optional<upfix::IndexHandle> fresh;
      if (asker != "kept")
        fresh.emplace(asker[0] == 'A' ? a : b, asker.substr(2).c_str());
      upfix::IndexHandle& h = fresh ? *fresh : kept;
      std::string failure = upfix::describe(h.ei, "itlHandleNewIndex", 8);
      if (h.index != nullptr) {
        uint64_t count = 0;
        int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
        failure = upfix::describe(h.ei, "count", rc);
        if (!c.refused) return rc == 0 ? "" : failure;
      }
      if (failure.find("rc=8 reason=101 ") == std::string::npos ||
          failure.find("Directory: " + where + "/\n") == std::string::npos ||
          failure.find(refusalOf(c.entry, c.kind, false)) ==
              std::string::npos)
        return "not refused by the entry: " + failure;
      return "";
    });
    EXPECT_EQ(tichild::exitCodeOf(pid), 0);
    EXPECT_EQ(readFile(target), targetBytes);
    if (!c.refused) {
      EXPECT_EQ(c.done(a, b), "");
      continue;
    }
    EXPECT_EQ(changed(beforeA, held(a)), "");
    EXPECT_EQ(changed(beforeB, held(b)), "");
    fs::remove_all(at);
    if (stashed) fs::rename(kept_, at);
    {
      // The operation is finished by the next handle (the kept one for
      // what it met).
      uint64_t count = 0;
      if (std::string(c.asker) == "kept")
        itlIndexObtainNumberOfDocuments(kept.index, &count);
    }
    EXPECT_EQ(c.done(a, b), "");
  }
}

// ---- a working folder that indexes of one name share ------------------------

// The indexes "docs" of d1 and d2 work in one folder s/TMP_docs. A destroy
// of d1's while d2's transaction was processed removed that folder whole,
// and d2's commit failed (8, reason 18, "File name: .../d2/docs.#tf").
// A destroy takes only its own index's work (here a cycle a kill left),
// and the folder only once it is empty.
TEST_F(ApiIndexTakeName, ADestroyLeavesTheWorkOfAnotherIndexOfTheName) {
  std::string const shared = base + "/s", work = shared + "/TMP_docs";
  fs::create_directories(shared);
  upfix::IndexHandle one(d1, "docs"), two(d2, "docs");
  for (upfix::IndexHandle* h : {&one, &two}) {
    ASSERT_EQ(itlIndexSetWorkingDirectory(h->index, shared.c_str()), 0);
    ASSERT_EQ(itlIndexCreate(h->index, templ.c_str()), 0);
  }
  ASSERT_EQ(upfix::addDocuments(one.index,
                                {{"a", ItlEnDocumentFormat_Text, "common a"}}),
            "");
  std::string const killed = work + "/docs.kkkkkk";
  fs::create_directories(killed);
  ASSERT_TRUE(writeFile(killed + "/docs.K00", "work"));
  itlCycleFolderMarkOwner(killed, d1, "docs");
  std::string const failure = upfix::addDocuments(
      two.index, {{"b", ItlEnDocumentFormat_Text, "common b"}}, "en_US", {},
      [&] {
        EXPECT_EQ(itlIndexDestroy(one.index), 0) << one.context();
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_TRUE(fs::is_directory(work));
      });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(holds(d2, "docs", {"b"}), "");
  EXPECT_FALSE(itlIndexIsExistent(one.index));
  ASSERT_EQ(itlIndexDestroy(two.index), 0) << two.context();
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::exists(shared));
}

// ---- a move whose source cannot be removed after its commit -----------------

// Refuses the `nth` file operation `op` on a path that ends with `suffix`.
struct RefuseOne {
  std::string op, suffix;
  int nth = 0, seen = 0;
};

RefuseOne& refusal() {
  static RefuseOne r;
  return r;
}

int refuseOne(char const* op, char const* path) {
  RefuseOne& r = refusal();
  std::string const p = path != nullptr ? path : "";
  bool const match = r.op == op && p.size() >= r.suffix.size() &&
                     p.compare(p.size() - r.suffix.size(), r.suffix.size(),
                               r.suffix) == 0;
  return match && ++r.seen == r.nth ? 1 : 0;
}

// The move is done: 4 (reason 23) naming what its source kept, never 8,
// also when a warning threshold of 1 would turn a warning into a failure
// (it answered 8, reason 38). The handle names the index in its new place,
// where it is whole; the next handle of the source removes what is left
// there.
TEST_F(ApiIndexTakeName, AMoveWhoseSourceCannotBeRemovedIsDone) {
  struct Case {
    char const* what;
    char const* op;
    char const* suffix;
    int nth;
    char const* named;  // in the warning's context
  } const cases[] = {
      // The source's destroy mark (its first write is the move's own mark).
      {"the source's destroy mark cannot be written", "write", "/d1/src.#ad~",
       2, "/d1/src.#ad"},
      {"a file of the source cannot be removed", "unlink", "/d1/src.ini", 1,
       "/d1/src.ini"},
      {"the source's mark cannot be removed", "unlink", "/d1/src.#ad", 1,
       "/d1/src.#ad"},
  };
  for (uint32_t threshold : {0u, 1u}) {
    for (Case const& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", warning threshold " +
                   std::to_string(threshold));
      ASSERT_EQ(itlErrorInfoSetWarningThreshold(src.ei, threshold), 0);
      refusal() = RefuseOne{c.op, c.suffix, c.nth, 0};
      itlSetFileOpTestHook(refuseOne);
      int const rc = itlIndexMove(src.index, d2.c_str());
      itlSetFileOpTestHook(nullptr);
      EXPECT_EQ(refusal().seen, c.nth);
      EXPECT_EQ(rc, 4);
      EXPECT_EQ(itlErrorInfoGetReasonCode(src.ei), 23);
      std::string const context = itlErrorInfoGetContext(src.ei);
      EXPECT_NE(context.find(c.named), std::string::npos) << context;
      EXPECT_NE(context.find("Directory: " + d1 + "/\n"), std::string::npos)
          << context;
      ASSERT_EQ(itlErrorInfoSetWarningThreshold(src.ei, 0), 0);
      EXPECT_EQ(std::string(itlIndexGetDirectory(src.index)), d2 + "/");
      EXPECT_EQ(holds(d2, "src", three, &src), "");
      {
        // The next handle of the source finds no index and removes the rest.
        upfix::IndexHandle left(d1, "src");
        EXPECT_FALSE(itlIndexIsExistent(left.index));
      }
      for (auto const& [entry, bytes] : snapshot(d1))
        EXPECT_TRUE(entry.rfind("src", 0) != 0) << entry;
      EXPECT_FALSE(fs::exists(d2 + "/src.#ad"));
      EXPECT_EQ(holds(d2, "src", three), "");
      // Back for the next case.
      ASSERT_EQ(itlIndexMove(src.index, d1.c_str()), 0) << src.context();
      EXPECT_EQ(holds(d1, "src", three), "");
    }
  }
}

}  // namespace
