// The document-model store: the two files byte for byte, lazy loading,
// defaults, refusals, a damaged directory, escaped names and kills during
// an add.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dl_test_util.hpp"
#include "itl_documentmodel.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_file_util.hpp"
#include "itl_index_location.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"

namespace {

char const kHead[] = "<?xml version=\"1.0\"?> <ModelDirectory>\n";
char const kTail[] = "</ModelDirectory>\n";

// A GPP definition of exactly `size` bytes (padding blanks before the end);
// a null field gives a model without items.
std::string gppOfSize(size_t size, char const* field = "f") {
  std::string s = "<GPPModel>";
  if (field != nullptr)
    s = s + "<GPPFieldDefinition name='" + field + "' start='[x]' end='[/x]'/>";
  std::string end = "</GPPModel>";
  EXPECT_LE(s.size() + end.size(), size);
  s.append(size - s.size() - end.size(), ' ');
  return s + end;
}

std::string html(char const* field = "t") {
  return std::string("<HTMLModel><HTMLFieldDefinition name='") + field +
         "' tag='title'/></HTMLModel>";
}

class Store : public ::testing::Test {
 protected:
  Store() : dir("dms"), location("idx", dir.path().c_str()) {}

  std::string mox() const { return dir / "idx.mox"; }
  std::string mdx() const { return dir / "idx.mdx"; }

  void add(ItlClDocumentModels& s, char const* name, std::string const& text) {
    try {
      s.add(name, text.data(), static_cast<unsigned>(text.size()));
    } catch (ItlClException const& e) {
      ADD_FAILURE() << "add " << name << ": " << e.getReasonCode() << " "
                    << e.getContext() << " " << e.getSourceFile();
      throw;
    }
  }
  // A fresh store over the same files, initialised.
  std::unique_ptr<ItlClDocumentModels> reopen() {
    auto s = std::make_unique<ItlClDocumentModels>(location, info);
    s->onIndexFileInit();
    return s;
  }

  TempDir dir;
  ItlClIndexLocation location;
  ItlClErrorInfo info;
};

TEST_F(Store, CreateWritesAnEmptyModelFileAndATwoLineDirectory) {
  ItlClDocumentModels s(location, info);
  mode_t const mask = umask(022);
  s.onIndexFileCreate();
  umask(mask);
  EXPECT_EQ(readFile(mox()), "");
  EXPECT_EQ(readFile(mdx()), std::string(kHead) + kTail);
  struct stat st;
  // 0660 less the umask: nobody but the user writes them under 022.
  for (std::string const& file : {mox(), mdx()}) {
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << file;
  }
  EXPECT_FALSE(exists(dir / "idx.mdx$"));
}

// The model file and its directory are written anew: a caller's hard
// link at the model file's name (at a create) or at the directory's work
// name keeps its bytes (both were truncated and written in place, through
// the link).
TEST_F(Store, TheFilesAreWrittenAnewNeverThroughALink) {
  std::string const theirs = dir / "theirs.txt";
  ASSERT_TRUE(writeFile(theirs, "the caller's"));
  ASSERT_EQ(link(theirs.c_str(), mox().c_str()), 0);
  ItlClDocumentModels s(location, info);
  s.onIndexFileCreate();
  EXPECT_EQ(readFile(theirs), "the caller's");
  EXPECT_EQ(readFile(mox()), "");
  ASSERT_EQ(link(theirs.c_str(), (dir / "idx.mdx$").c_str()), 0);
  add(s, "m1", gppOfSize(120));
  EXPECT_EQ(readFile(theirs), "the caller's");
  EXPECT_NE(readFile(mdx()).find("m1"), std::string::npos);
}

TEST_F(Store, DirectoryOfTwoModelsWithADefault) {
  ItlClDocumentModels s(location, info);
  s.onIndexFileCreate();
  std::string m1 = gppOfSize(120);
  add(s, "m1", m1);
  add(s, "m2", html());
  s.setDefaultModel("m1", ItlEnDocumentFormat_Structured);
  EXPECT_EQ(readFile(mdx()),
            std::string(kHead) +
                "<ModelEntry name=\"m1\" type=\"GPP\" offset=\"0\" "
                "isdefault=\"1\"/>\n"
                "<ModelEntry name=\"m2\" type=\"HTML\" offset=\"120\"/>\n" +
                kTail);
  EXPECT_EQ(readFile(mox()), m1 + html());
  // A new model never becomes a default by itself.
  EXPECT_EQ(s.getDocumentModel(nullptr, ItlEnDocumentFormat_Html), nullptr);

  auto r = reopen();
  ASSERT_EQ(r->getModelCount(), 2);
  // The default is parsed on init, the other model only when asked for.
  EXPECT_TRUE(r->getModelAt(0)->isLoaded());
  EXPECT_FALSE(r->getModelAt(1)->isLoaded());
  EXPECT_EQ(r->getDocumentModel(nullptr, ItlEnDocumentFormat_Structured),
            r->getModelAt(0));
  ItlClDocumentModelABase* m2 =
      r->getDocumentModel("m2", ItlEnDocumentFormat_Html);
  EXPECT_TRUE(m2->isLoaded());
  EXPECT_EQ(m2->getItemCount(), 1);
  // TEXT asks for the XML default, of which there is none.
  EXPECT_EQ(r->getDocumentModel(nullptr, ItlEnDocumentFormat_Text), nullptr);

  r->resetDefaultModel(ItlEnDocumentFormat_Structured);
  EXPECT_EQ(readFile(mdx()).find("isdefault"), std::string::npos);
  Caught c = catchItl([&] { r->resetDefaultModel(ItlEnDocumentFormat_Text); });
  EXPECT_EQ(c.reason, 25);
  EXPECT_EQ(c.context, "Document format: 100000");
}

TEST_F(Store, LazyLoadReadsItsOwnBytes) {
  ItlClDocumentModels s(location, info);
  s.onIndexFileCreate();
  add(s, "a", gppOfSize(100, "first"));
  add(s, "b", gppOfSize(50, nullptr));
  EXPECT_EQ(readFile(mox()).size(), 150u);
  auto r = reopen();
  EXPECT_EQ(r->getModelOffset(0), 0u);
  EXPECT_EQ(r->getModelOffset(1), 100u);
  EXPECT_EQ(r->getModelFileSize(), 150u);
  // Any other range than 100..149 would not parse.
  ItlClDocumentModelABase* b =
      r->getDocumentModel("b", ItlEnDocumentFormat_Structured);
  EXPECT_TRUE(b->isLoaded());
  EXPECT_EQ(b->getItemCount(), 0);
  EXPECT_FALSE(r->getModelAt(0)->isLoaded());
  EXPECT_STREQ(r->getDocumentModel("a", ItlEnDocumentFormat_Structured)
                   ->getItem(0)
                   ->getName(),
               "first");
  EXPECT_EQ(catchItl([&] {
              r->getDocumentModel("b", ItlEnDocumentFormat_Html);
            }).reason,
            202);
}

TEST_F(Store, RefusedAddsLeaveBothFilesAsTheyWere) {
  ItlClDocumentModels s(location, info);
  s.onIndexFileCreate();
  add(s, "m", gppOfSize(80));
  add(s, "m", html());  // same name, other format
  std::string moxBefore = readFile(mox()), mdxBefore = readFile(mdx());
  struct Case {
    char const* name;
    std::string text;
    int reason;
  } const cases[] = {
      {"m", gppOfSize(90), 203},
      {"x", "no markup", 209},
      {"x", "<?xml version='1.0'?><!-- c --><Other/>", 209},
      {"x", std::string(1100, ' ') + "<GPPModel/>", 209},
      {"x", "<XMLModel><Bad/></XMLModel>", 209},
      {"x", "<GPPModel><Bad/></GPPModel>", 209},
      {"x", "<GPPModel><GPPFieldDefinition", 0},  // not well-formed: 6xx
      {"a\tb", gppOfSize(80), 200},
      {"\xC3", gppOfSize(80), 200},
      {"\xED\xA0\x80", gppOfSize(80), 200},
  };
  for (auto const& c : cases) {
    Caught got = catchItl([&] {
      s.add(c.name, c.text.data(), static_cast<unsigned>(c.text.size()));
    });
    if (c.reason == 0) {
      EXPECT_GE(got.reason, 600) << c.text;
      EXPECT_NE(got.context.find("Syntax error at (row, column): ("),
                std::string::npos);
    } else {
      EXPECT_EQ(got.reason, c.reason) << c.text;
    }
    EXPECT_EQ(readFile(mox()), moxBefore);
    EXPECT_EQ(readFile(mdx()), mdxBefore);
    EXPECT_EQ(s.getModelCount(), 2);
  }
  // A definition after an XML declaration and a comment is found.
  add(s, "d", "<?xml version='1.0'?><!-- c --><GPPModel/>");
  EXPECT_EQ(s.getModelCount(), 3);
}

TEST_F(Store, NamesAreEscapedAndSurviveAReload) {
  ItlClDocumentModels s(location, info);
  s.onIndexFileCreate();
  add(s, "a\"b&<c", html());
  add(s, "caf\xC3\xA9", html());
  EXPECT_NE(readFile(mdx()).find("name=\"a&quot;b&amp;&lt;c\""),
            std::string::npos);
  auto r = reopen();
  EXPECT_EQ(r->getDocumentModel("a\"b&<c", ItlEnDocumentFormat_Html)
                ->getItemCount(),
            1);
  EXPECT_EQ(r->getModelCount(), 2);
  EXPECT_STREQ(r->getModelAt(1)->getName(), "caf\xC3\xA9");
}

TEST_F(Store, ABadEntryIsRecordedAndTheEntriesBeforeItKept) {
  std::string body = gppOfSize(80) + html() + html("z");
  std::string last = std::to_string(80 + html().size());
  ASSERT_TRUE(writeFile(mox(), body));
  struct Case {
    std::string bad;
    bool recorded;
  } const cases[] = {
      {"<ModelEntry name=\"b\" type=\"HTML\" offset=\"-1\"/>", true},
      {"<ModelEntry name=\"b\" type=\"HTML\" offset=\"80\" isdefault=\"0\"/>",
       true},
      {"<ModelEntry name=\"b\" type=\"Q\" offset=\"80\"/>", true},
      {"<ModelEntry name=\"b\" offset=\"80\"/>", true},
      {"<ModelEntry name=\"b\" type=\"H\" offset=\"80\" x=\"1\"/>", true},
      {"<Other/>", true},
      {"<ModelEntry name=\"b\" type=\"X\" offset=\"80\"/>", false},
      {"<ModelEntry name=\"b\" type=\"Hyper\" offset=\" 80\"/>", false},
  };
  for (auto const& c : cases) {
    ASSERT_TRUE(writeFile(
        mdx(), std::string(kHead) +
                   "<ModelEntry name=\"a\" type=\"Gx\" offset=\"0\"/>\n" +
                   c.bad + "\n<ModelEntry name=\"c\" type=\"H\" offset=\"" + last +
                   "\"/>\n" +
                   kTail));
    ItlClErrorInfo fresh;
    ItlClDocumentModels s(location, fresh);
    s.onIndexFileInit();
    EXPECT_STREQ(s.getModelAt(0)->getName(), "a");
    if (c.recorded) {
      EXPECT_EQ(s.getModelCount(), 1) << c.bad;
      EXPECT_TRUE(fresh.getReasonCode() == 213 || fresh.getReasonCode() == 13)
          << c.bad << " " << fresh.getReasonCode();
      // A warning: the index loads; the directory is never rewritten from
      // the part that was read, so "c" stays listed in it.
      EXPECT_EQ(fresh.getReturnCode(), 4) << c.bad;
      std::string const listed = readFile(mdx());
      std::string const m = html("m");
      for (auto const& change : std::vector<std::function<void()>>{
               [&] { s.add("m", m.data(), static_cast<unsigned>(m.size())); },
               [&] { s.setDefaultModel("a", ItlEnDocumentFormat_Structured); },
               [&] { s.resetDefaultModel(ItlEnDocumentFormat_Html); }}) {
        EXPECT_EQ(catchItl(change).reason, 213) << c.bad;
      }
      EXPECT_EQ(readFile(mdx()), listed) << c.bad;
    } else {
      // Read leniently: type "Hyper" is HTML, " 60" is 60.
      EXPECT_EQ(s.getModelCount(), 3) << c.bad;
      EXPECT_EQ(fresh.getReasonCode(), 0);
      EXPECT_STREQ(s.getDocumentModel("c", ItlEnDocumentFormat_Html)
                       ->getItem(0)
                       ->getName(),
                   "z");
    }
  }
}

TEST_F(Store, ANotWellFormedDirectoryFailsTheLoad) {
  ASSERT_TRUE(writeFile(mox(), ""));
  ASSERT_TRUE(writeFile(mdx(), std::string(kHead) + "<ModelEntry name=\"a\"b\""));
  ItlClDocumentModels s(location, info);
  Caught c = catchItl([&] { s.onIndexFileInit(); });
  EXPECT_GE(c.reason, 600);
  EXPECT_LE(c.reason, 622);
  // No directory: an empty store. The directory is looked for at init.
  ItlClDocumentModels t(location, info);
  ASSERT_EQ(unlink(mdx().c_str()), 0);
  t.onIndexFileInit();
  EXPECT_EQ(t.getModelCount(), 0);
  // The model file missing while the directory is there: 17.
  ItlClDocumentModels u(location, info);
  ASSERT_TRUE(writeFile(mdx(), std::string(kHead) + kTail));
  ASSERT_EQ(unlink(mox().c_str()), 0);
  EXPECT_EQ(catchItl([&] { u.onIndexFileInit(); }).reason, 17);
}

// A read of a file of the store that fails is an error naming errno (17),
// never an empty or a malformed directory: each file a folder (which opens
// and is no file, errno 21) or a FIFO (opened without waiting and refused,
// errno 22; a plain open or read waited for a writer for good), at the
// init and at a kept store's refresh, in a child with an alarm.
TEST_F(Store, AFileThatCannotBeReadIsAnErrorNamingErrno) {
  struct Case {
    bool directory;  // the directory, else the model file
    bool fifo;       // a FIFO, else a folder
    bool kept;       // at a kept store's refresh, else at the init
  };
  std::vector<Case> cases;
  for (bool directory : {true, false})
    for (bool fifo : {false, true})
      for (bool kept : {false, true}) cases.push_back({directory, fifo, kept});
  for (Case const& c : cases) {
    std::string const broken = c.directory ? mdx() : mox();
    SCOPED_TRACE(broken + (c.fifo ? " a FIFO" : " a folder") +
                 (c.kept ? " at a refresh" : " at the init"));
    std::error_code ec;
    std::filesystem::remove_all(mdx(), ec);
    std::filesystem::remove_all(mox(), ec);
    {
      ItlClDocumentModels s(location, info);
      s.onIndexFileCreate();
      add(s, "m", html());
    }
    pid_t const pid = tichild::spawn([&]() -> std::string {
      alarm(5);
      std::unique_ptr<ItlClDocumentModels> kept;
      if (c.kept) kept = reopen();
      if (unlink(broken.c_str()) != 0 ||
          (c.fifo ? mkfifo(broken.c_str(), 0600) : mkdir(broken.c_str(), 0700)) != 0)
        return "the file not replaced";
      Caught const caught = catchItl([&] {
        if (kept)
          kept->refresh();
        else
          reopen();
      });
      std::string const errno_ =
          std::string("ERRNO variable: ") + (c.fifo ? "22" : "21");
      if (caught.reason != 17 ||
          caught.context.find(broken) == std::string::npos ||
          caught.context.find(errno_) == std::string::npos)
        return "reason " + std::to_string(caught.reason) + ": " + caught.context;
      return "";
    });
    EXPECT_EQ(tichild::exitCodeOf(pid), 0)
        << "(114: it hung; 1: the failure above)";
  }
}

// A store kept while another writer made the store again: its model
// directory of the same identity (the same inode, size and modification
// time, as a directory made again within one second on a file system of
// whole seconds; here written in place with the time put back) naming
// another model; its model file made again with another definition of
// the same model at the same offset; or that alone, the directory as it
// was (a directory of the same bytes made again under the same identity).
// The kept store's refresh finds the models as a fresh store does. (It
// trusted the directory's identity, and the model file's size, and kept
// the loaded model of an entry of the same name and offset.)
TEST_F(Store, AKeptStoreFindsTheStoreAnotherWriterMadeAgain) {
  enum Change { DirectoryInPlace, MadeAgain, ModelFileAlone };
  std::string const a = gppOfSize(100, "first");
  for (Change change : {DirectoryInPlace, MadeAgain, ModelFileAlone}) {
    SCOPED_TRACE(change == DirectoryInPlace ? "the directory of the same identity"
                 : change == MadeAgain      ? "the store made again"
                                            : "the model file made again alone");
    std::error_code ec;
    std::filesystem::remove(mdx(), ec);
    std::filesystem::remove(mox(), ec);
    {
      ItlClDocumentModels s(location, info);
      s.onIndexFileCreate();
      add(s, "a", a);
    }
    // The directory's time ahead of the clock: its identity never
    // settles, so the kept store must tell another directory of that
    // identity by its bytes, however late it looks.
    ASSERT_TRUE(setTimesAhead(mdx()));
    auto kept = reopen();
    ASSERT_STREQ(kept->getDocumentModel("a", ItlEnDocumentFormat_Structured)
                     ->getItem(0)
                     ->getName(),
                 "first");
    char const* now = "a";
    if (change == DirectoryInPlace) {
      std::string text = readFile(mdx());
      size_t const at = text.find("name=\"a\"");
      ASSERT_NE(at, std::string::npos);
      text[at + 6] = 'b';
      ASSERT_TRUE(replaceKeepingIdentity(mdx(), text));
      now = "b";
    } else if (change == MadeAgain) {
      ItlClDocumentModels other(location, info);
      other.onIndexFileDestroy();
      other.onIndexFileCreate();
      add(other, "a", gppOfSize(100, "again"));
    } else {
      std::string const made = dir / "made";
      ASSERT_TRUE(writeFile(made, gppOfSize(100, "again")));
      ASSERT_EQ(rename(made.c_str(), mox().c_str()), 0);
    }
    kept->refresh();
    // The field of a model, or the reason it is not there.
    auto fieldOf = [&](char const* name) -> std::string {
      try {
        return kept->getDocumentModel(name, ItlEnDocumentFormat_Structured)
            ->getItem(0)
            ->getName();
      } catch (ItlClException const& e) {
        return "reason " + std::to_string(e.getReasonCode());
      }
    };
    EXPECT_EQ(fieldOf(now), change == DirectoryInPlace ? "first" : "again");
    if (change == DirectoryInPlace) {
      EXPECT_EQ(fieldOf("a"), "reason 202");
    }
  }
}

// A power cut before an add's fsync can leave the model file at its new
// size holding zeros where the definition was to be (ext4 data=writeback,
// XFS). The add had not returned: the model is not there, the earlier ones
// and their defaults are whole, and adding it again writes the files a
// store that never met the cut writes, byte for byte, whatever is left of
// the zeros.
TEST_F(Store, AnAddWhoseBytesDidNotReachTheDiskIsNotThere) {
  std::string const third = gppOfSize(90, "third");
  std::string moxWanted, mdxWanted;
  {
    ItlClDocumentModels s(location, info);
    s.onIndexFileCreate();
    add(s, "a", gppOfSize(80, "first"));
    add(s, "b", html("second"));
    s.setDefaultModel("a", ItlEnDocumentFormat_Structured);
    add(s, "c", third);
    moxWanted = readFile(mox());
    mdxWanted = readFile(mdx());
  }
  size_t const offset = 80 + html("second").size();
  ASSERT_EQ(moxWanted.size(), offset + third.size());
  struct Case {
    char const* what;
    size_t zeroFrom, zeroTo;  // within the third definition
    std::string again;        // added again as "c"
  } const cases[] = {
      {"all zero", 0, third.size(), third},
      {"the first half written", third.size() / 2, third.size(), third},
      {"one zero byte at the end", third.size() - 1, third.size(), third},
      {"all zero, a shorter one added", 0, third.size(), gppOfSize(85, "third")},
  };
  for (Case const& c : cases) {
    std::string cut = moxWanted;
    std::fill(cut.begin() + static_cast<long>(offset + c.zeroFrom),
              cut.begin() + static_cast<long>(offset + c.zeroTo), '\0');
    ASSERT_TRUE(writeFile(mox(), cut));
    ASSERT_TRUE(writeFile(mdx(), mdxWanted));
    auto r = reopen();
    ASSERT_EQ(r->getModelCount(), 2) << c.what;
    EXPECT_EQ(r->getModelFileSize(), offset) << c.what;
    EXPECT_EQ(catchItl([&] {
                r->getDocumentModel("c", ItlEnDocumentFormat_Structured);
              }).reason,
              202)
        << c.what;
    EXPECT_STREQ(r->getDocumentModel(nullptr, ItlEnDocumentFormat_Structured)
                     ->getItem(0)
                     ->getName(),
                 "first")
        << c.what;
    EXPECT_STREQ(r->getDocumentModel("b", ItlEnDocumentFormat_Html)->getItem(0)->getName(),
                 "second")
        << c.what;
    add(*r, "c", c.again);
    EXPECT_EQ(readFile(mdx()), mdxWanted) << c.what;
    EXPECT_EQ(readFile(mox()), moxWanted.substr(0, offset) + c.again) << c.what;
    EXPECT_STREQ(reopen()
                     ->getDocumentModel("c", ItlEnDocumentFormat_Structured)
                     ->getItem(0)
                     ->getName(),
                 "third")
        << c.what;
  }
}

TEST_F(Store, TwoDefaultsOfOneFormatTheLaterWins) {
  ASSERT_TRUE(writeFile(mox(), html("one") + html("two")));
  ASSERT_TRUE(writeFile(
      mdx(), std::string(kHead) +
                 "<ModelEntry name=\"a\" type=\"HTML\" offset=\"0\" isdefault=\"1\"/>"
                 "<ModelEntry offset=\"" + std::to_string(html("one").size()) +
                 "\" isdefault=\"1x\" type=\"HTML\" name=\"b\"/>" + kTail));
  ItlClDocumentModels s(location, info);
  s.onIndexFileInit();
  ItlClDocumentModelABase* d =
      s.getDocumentModel(nullptr, ItlEnDocumentFormat_Html);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->getName(), "b");
  EXPECT_STREQ(d->getItem(0)->getName(), "two");
}

TEST_F(Store, DestroyRename) {
  ItlClDocumentModels s(location, info);
  s.onIndexFileCreate();
  add(s, "m", html());
  s.onIndexFileRename("new");
  EXPECT_FALSE(exists(mox()));
  EXPECT_EQ(readFile(dir / "new.mox"), html());
  location.setIndexName("new");
  // The stream was closed; a lazy load of a listed model reopens it.
  auto r = reopen();
  EXPECT_EQ(r->getDocumentModel("m", ItlEnDocumentFormat_Html)->getItemCount(),
            1);
  r->onIndexFileDestroy();
  EXPECT_FALSE(exists(dir / "new.mox"));
  EXPECT_FALSE(exists(dir / "new.mdx"));
  EXPECT_EQ(r->getModelCount(), 0);
}

// The kill hook: SIGKILL before operation number g_killAt.
int g_operations = 0;
int g_killAt = 0;
int killAtOperation(char const*, char const*) {
  if (++g_operations == g_killAt) kill(getpid(), SIGKILL);
  return 0;
}
int refuseAtOperation(char const*, char const*) {
  return ++g_operations == g_killAt ? 1 : 0;
}

TEST_F(Store, AKillOrAFailureDuringAnAddSpoilsNoEarlierModel) {
  std::string third = gppOfSize(90, "third");
  for (int refuse = 0; refuse < 2; ++refuse) {
    for (int k = 1;; ++k) {
      {
        ItlClDocumentModels s(location, info);
        s.onIndexFileCreate();
        add(s, "a", gppOfSize(80, "first"));
        add(s, "b", html("second"));
        s.setDefaultModel("a", ItlEnDocumentFormat_Structured);
      }
      bool finished = false;
      if (refuse == 0) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          ItlClDocumentModels s(location, info);
          s.onIndexFileInit();
          g_operations = 0;
          g_killAt = k;
          itlSetFileOpTestHook(killAtOperation);
          try {
            add(s, "c", third);
          } catch (...) {
            _exit(3);
          }
          _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        if (finished) {
          EXPECT_EQ(WEXITSTATUS(status), 0);
        }
      } else {
        ItlClDocumentModels s(location, info);
        s.onIndexFileInit();
        g_operations = 0;
        g_killAt = k;
        itlSetFileOpTestHook(refuseAtOperation);
        Caught c = catchItl([&] {
          s.add("c", third.data(), static_cast<unsigned>(third.size()));
        });
        itlSetFileOpTestHook(nullptr);
        finished = c.reason == -1;
        if (!finished) {
          EXPECT_EQ(s.getModelCount(), 2);
          // A later add on the same store still works.
          add(s, "d", html("fourth"));
        }
      }
      std::string what = (refuse ? "refused" : "killed") +
                          std::string(" at operation ") + std::to_string(k);
      auto r = reopen();
      EXPECT_EQ(r->getDocumentModel("a", ItlEnDocumentFormat_Structured)
                    ->getItem(0)
                    ->getName(),
                std::string("first"))
          << what;
      EXPECT_EQ(r->getDocumentModel(nullptr, ItlEnDocumentFormat_Structured),
                r->getModelAt(0))
          << what;
      EXPECT_STREQ(r->getDocumentModel("b", ItlEnDocumentFormat_Html)
                       ->getItem(0)
                       ->getName(),
                   "second")
          << what;
      unsigned short n = r->getModelCount();
      if (finished) {
        ASSERT_EQ(n, 3) << what;
        EXPECT_STREQ(r->getDocumentModel("c", ItlEnDocumentFormat_Structured)
                         ->getItem(0)
                         ->getName(),
                     "third");
        EXPECT_GE(k, 5) << what;
        break;
      }
      // An unfinished add is either not listed or listed whole.
      if (refuse == 0 && n == 3) {
        EXPECT_EQ(r->getDocumentModel("c", ItlEnDocumentFormat_Structured)
                      ->getItemCount(),
                  1)
            << what;
      }
      ASSERT_LT(k, 20);
    }
  }
}

// Kills at random moments: a child adds models one after the other until
// it is killed; every model listed afterwards loads whole, and the earlier
// ones are untouched.
TEST_F(Store, AKillAtARandomMomentOfAddsSpoilsNoListedModel) {
  std::mt19937 rng(testSeed());
  for (int round = 0; round < 15; ++round) {
    {
      ItlClDocumentModels s(location, info);
      s.onIndexFileCreate();
      add(s, "a", gppOfSize(80, "first"));
      add(s, "b", html("second"));
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ItlClDocumentModels s(location, info);
      s.onIndexFileInit();
      try {
        for (int i = 0; i < 100000; ++i)
          add(s, ("c" + std::to_string(i)).c_str(), gppOfSize(90, "third"));
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    usleep(rng() % 20000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    auto r = reopen();
    std::string what = "round " + std::to_string(round);
    EXPECT_EQ(r->getDocumentModel("a", ItlEnDocumentFormat_Structured)
                  ->getItem(0)
                  ->getName(),
              std::string("first"))
        << what;
    EXPECT_STREQ(
        r->getDocumentModel("b", ItlEnDocumentFormat_Html)->getItem(0)->getName(),
        "second")
        << what;
    unsigned short n = r->getModelCount();
    ASSERT_GE(n, 2) << what;
    // The child adds c0, c1, ... in order: those listed load whole.
    for (unsigned short i = 0; i + 2 < n; ++i) {
      auto* m = r->getDocumentModel(("c" + std::to_string(i)).c_str(),
                                    ItlEnDocumentFormat_Structured);
      ASSERT_NE(m, nullptr) << what << ", model c" << i;
      EXPECT_EQ(m->getItemCount(), 1) << what << ", model c" << i;
    }
    r->onIndexFileDestroy();
  }
}

TEST_F(Store, DetectFormat) {
  ItlClDocumentModels s(location, info);
  struct Case {
    std::string text;
    int format;  // 0: refused with 209
  } const cases[] = {
      {"<GPPModel/>", 100003},
      {"<HTMx/>", 100001},
      {"<XMLish/>", 100002},
      {"<INSOModel/>", 100004},
      {"<?xml version='1.0'?>\n<!-- x --><GPPModel/>", 100003},
      {"<!DOCTYPE a><HTMLModel/>", 100001},
      {"<?x?>", 0},
      {"<GP", 0},
      {"", 0},
      {"<Model/>", 0},
      {std::string(1020, ' ') + "<GPPModel/>", 100003},
      {std::string(1022, ' ') + "<GPPModel/>", 0},
  };
  for (auto const& c : cases) {
    ExactBytes bytes(c.text);
    ItlEnDocumentFormat f = ItlEnDocumentFormat_Text;
    Caught got = catchItl([&] { s.detectFormat(bytes.data(), bytes.size(), f); });
    if (c.format == 0) {
      EXPECT_EQ(got.reason, 209) << c.text;
    } else {
      EXPECT_EQ(got.reason, -1) << c.text;
      EXPECT_EQ(f, c.format) << c.text;
    }
  }
  EXPECT_STREQ(ItlClDocumentModels::getFormatAsString(ItlEnDocumentFormat_Structured),
               "STRUCTURED");
  EXPECT_STREQ(ItlClDocumentModels::getFormatAsString(
                   static_cast<ItlEnDocumentFormat>(7)),
               "");
}

}  // namespace
