// Destroy, clear and rename of an index whose files are damaged: the
// engine's commit journal "voz.JNL" and every file the three read (the
// pending journal, the key files of both sub-indexes, the configuration,
// the commit lock, the index's commit and administration marks), each
// cut short, a byte flipped, emptied, replaced by a folder, or made
// unreadable. Afterwards the name stays usable through the API, where a
// journal damaged this way once left a mark that refused every later
// handle (8/103): a destroy needs nothing of the contents and removes the
// index (a folder in a file's place is the caller's and refuses it, 101,
// nothing changed); a clear empties it; a rename goes, or refuses before
// its mark with nothing changed (over the journal always). Then a new
// handle opens; after a destroy a create works; otherwise it counts or
// answers a plain error, and a destroy and a create reclaim the name.
// A destroy or clear mark that a killed administration left over a
// damaged journal is finished by the next handle, and a destroy over a
// damaged journal killed before each of its file operations leaves a
// name a new handle takes.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "build/voz_journal.hpp"
#include "files/voz_status.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "ti_child_process.hpp"
#include "ti_name_kills.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// ---- the index and its damage ----------------------------------------------

char const kTemplate[] =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n[IndexV4]\nBlockMode = OFF\n";

// An index handle of `name` in `dir` (its working directory `dir` too).
struct Handle : upfix::IndexHandle {
  Handle(std::string const& dir, char const* name) : upfix::IndexHandle(dir, name) {}
  // "rc/reason: context" of a failed call, "" of one that passed (warnings
  // included).
  std::string failure(int rc) const {
    return rc < 8 ? "" : std::to_string(rc) + "/" + std::to_string(reason()) + ": " + context();
  }
  int reason() const { return itlErrorInfoGetReasonCode(ei); }
};

// The folder of an index "ix" holding two documents, made once; each case
// works on a copy.
std::string const& madeIndex() {
  static TempDir dir{"api_damaged_admin_made", fastTempParent()};
  static std::string const made = [] {
    writeFile(dir / "template.ini", kTemplate);
    Handle h(dir.path(), "ix");
    EXPECT_EQ(itlIndexCreate(h.index, (dir / "template.ini").c_str()), 0);
    EXPECT_EQ(upfix::addDocuments(h.index,
                                  {{"d1", ItlEnDocumentFormat_Text, "alpha beta"},
                                   {"d2", ItlEnDocumentFormat_Text, "gamma alpha"}}),
              "");
    return dir.path();
  }();
  return made;
}

// A mark of the engine's journal naming one step (the main half of the
// text sub-index replaced) whose new half is not there: what a commit
// leaves that a kill stopped once every step was done. Read whole, it is
// finished as nothing to do.
std::string journalMark(std::string const& dir) {
  _FCTLHEAD any;
  GTRSTATUS status{};
  EXPECT_EQ(voz_SetFctlForRead(&any, "ix", dir.c_str(), 0, 0, "KPLQ", "Full", &status), 0);
  VOZJOURNAL journal;
  EXPECT_EQ(voz_JnlBegin(&journal, &any, &status), 0);
  EXPECT_EQ(voz_JnlAdd(&journal, VOZ_JNL_REPLACE, VOZ_JNL_MAIN, "Full", &status), 0);
  std::string mark(voz_JnlMarkSize(journal.count), '\0');
  voz_JnlEncodeMark(&journal, reinterpret_cast<uint8_t*>(&mark[0]));
  return mark;
}

char const kJournal[] = "ix/voz.JNL";

// The damaged files: the engine's journal and pending journal (planted as
// whole marks first), the key files of both sub-indexes (partitioned:
// their first part), the configuration, the commit lock, and a commit
// mark and an administration mark planted as the index's own files
// holding what no writer wrote.
// Unreadable applies to the files read for their bytes: the commit lock
// is opened to be locked, and a lock file that may not be opened refuses
// every call (16 naming it and the errno), as it must; an administration
// mark that cannot be read is no missing mark either (the operation it
// records is not known), and every handle refuses the same way.
struct Target {
  char const* file;
  std::string (*planted)(std::string const& dir);  // null: the index's own
  bool read = true;  // unreadable applies
};
Target const kTargets[] = {
    {kJournal, journalMark},
    {"ix/voz.JNL.pnd", journalMark},
    {"ix/Fullmain/voz.KEY/0000", nullptr},
    {"ix/Itemmain/voz.MEY/0000", nullptr},
    {"ix.ini", nullptr},
    {"ix.cml", nullptr, false},
    {"ix.cmt", [](std::string const&) { return std::string("ITL-COMMIT ?\nend\n"); }},
    {"ix.#ad", [](std::string const&) { return std::string("ITL-INDEX-ADMIN 1\ndes"); },
     false},
};

enum class Damage { CutShort, ByteFlipped, Emptied, Folder, Unreadable };
Damage const kDamages[] = {Damage::CutShort, Damage::ByteFlipped, Damage::Emptied,
                           Damage::Folder, Damage::Unreadable};

char const* textOf(Damage d) {
  switch (d) {
    case Damage::CutShort: return "cut short";
    case Damage::ByteFlipped: return "a byte flipped";
    case Damage::Emptied: return "emptied";
    case Damage::Folder: return "replaced by a folder";
    case Damage::Unreadable: return "unreadable";
  }
  return "?";
}

// Damages `path`; false when the damage does not apply (the bytes of an
// empty file).
bool damage(fs::path const& path, Damage d) {
  std::string bytes = readFile(path.string());
  switch (d) {
    case Damage::CutShort:
      if (bytes.size() < 2) return false;
      bytes.resize(bytes.size() / 2);
      return writeFile(path.string(), bytes);
    case Damage::ByteFlipped:
      if (bytes.empty()) return false;
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
      return writeFile(path.string(), bytes);
    case Damage::Emptied:
      if (bytes.empty()) return false;
      return writeFile(path.string(), "");
    case Damage::Folder:
      fs::remove(path);
      fs::create_directory(path);
      return writeFile((path / "kept").string(), "the caller's");
    case Damage::Unreadable: return chmod(path.c_str(), 0) == 0;
  }
  return false;
}

// Every entry below `root` (the writer lock's aside, which its holder
// makes and removes) with its kind and bytes.
std::map<std::string, std::string> snapshot(std::string const& root) {
  std::map<std::string, std::string> all;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    std::string const name = e.path().lexically_relative(root).string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lck") == 0) continue;
    if (e.is_directory()) {
      all[name] = "<folder>";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      all[name].assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  return all;
}

// Drops the capabilities that let root read what it may not (where the
// tests run as root): a file of mode 0 is then unreadable for this process.
bool withoutOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[0].effective &= ~(1u << bit);
  return syscall(SYS_capset, &header, data) == 0;
}

enum class Op { Destroy, Clear, Rename };
Op const kOps[] = {Op::Destroy, Op::Clear, Op::Rename};

char const* textOf(Op op) {
  switch (op) {
    case Op::Destroy: return "destroy";
    case Op::Clear: return "clear";
    case Op::Rename: return "rename";
  }
  return "?";
}

int run(Handle& h, Op op) {
  switch (op) {
    case Op::Destroy: return itlIndexDestroy(h.index);
    case Op::Clear: return itlIndexClear(h.index);
    case Op::Rename: return itlIndexRename(h.index, "iy");
  }
  return -1;
}

// The count of the index `name` in `dir` through a new handle: "<n>", or
// the failure; a handle that cannot be made is a failure of its own.
std::string countOf(std::string const& dir, char const* name) {
  Handle h(dir, name);
  if (h.made >= 8) return "no handle: " + h.failure(h.made);
  uint64_t n = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &n);
  return rc >= 8 ? h.failure(rc) : std::to_string(n);
}

// Whether the name `name` in `dir` takes a new index: a destroy of what is
// there (nothing: 100), a create, its count. "" or the fault.
std::string reclaimed(std::string const& dir, char const* name) {
  Handle h(dir, name);
  if (h.made >= 8) return "no handle: " + h.failure(h.made);
  int rc = itlIndexDestroy(h.index);
  if (rc >= 8 && h.reason() != 100) return "the destroy that reclaims: " + h.failure(rc);
  rc = itlIndexCreate(h.index, (dir + "/template.ini").c_str());
  if (rc >= 8) return "the create that reclaims: " + h.failure(rc);
  uint64_t n = 1;
  rc = itlIndexObtainNumberOfDocuments(h.index, &n);
  if (rc >= 8 || n != 0) return "the new index counts " + h.failure(rc) + std::to_string(n);
  return "";
}

// What is left of the index "ix" in `dir` (its folder, its files), as
// "entry, entry".
std::string leftOfIx(std::string const& dir) {
  std::string left;
  for (auto const& e : fs::directory_iterator(dir)) {
    std::string const name = e.path().filename().string();
    if (name == "ix" || name.rfind("ix.", 0) == 0) left += (left.empty() ? "" : ", ") + name;
  }
  return left;
}

// The administration marks written (their temporary names: every mark is
// written under one, then renamed), seen by the file-operation hook.
int gs_marksWritten = 0;
int noteMark(char const* operation, char const* path) {
  std::string const p = path != nullptr ? path : "";
  if (std::string(operation) == "write" && p.size() > 5 &&
      p.compare(p.size() - 5, 5, ".#ad~") == 0)
    ++gs_marksWritten;
  return 0;
}

// One case in the folder `dir` (a copy of the made index, damaged): ""
// or what went wrong.
std::string runCase(std::string const& dir, Target const& t, Damage d, Op op) {
  bool const folder = d == Damage::Folder;
  auto const before = snapshot(dir);
  std::string answer;
  int rc = 0;
  {
    Handle h(dir, "ix");
    if (h.made >= 8) return "no handle of the damaged index: " + h.failure(h.made);
    gs_marksWritten = 0;
    itlSetFileOpTestHook(noteMark);
    rc = run(h, op);
    itlSetFileOpTestHook(nullptr);
    answer = h.failure(rc);
    // A folder in a file's place is the caller's: refused, 101.
    if (folder != (rc >= 8 && h.reason() == 101))
      return std::string("the ") + textOf(op) + " answered " +
             (rc >= 8 ? answer : std::to_string(rc));
  }
  bool const refused = rc >= 8;
  if (refused) {
    // Refused before its mark: nothing written, nothing changed.
    if (op != Op::Rename && !folder) return std::string("refused: ") + answer;
    if (gs_marksWritten != 0) return "refused (" + answer + ") after its mark";
    if (snapshot(dir) != before) return "refused (" + answer + "), yet the files changed";
  } else if (op == Op::Rename && std::string(t.file) == kJournal) {
    return "a rename went on over the journal " + std::string(textOf(d));
  }
  // The name stays usable: a new handle of the name the index has.
  char const* const name = op == Op::Rename && !refused ? "iy" : "ix";
  std::string const count = countOf(dir, name);
  if (count.rfind("no handle", 0) == 0) return count;
  if (op == Op::Destroy && !refused) {
    if (!leftOfIx(dir).empty()) return "the destroy left " + leftOfIx(dir);
  } else if (op == Op::Clear && !refused && count != "0" && count.rfind("8/", 0) != 0) {
    return "the cleared index counts " + count;
  } else if (refused && count != "2" && count.rfind("8/", 0) != 0) {
    return "after the refusal the index counts " + count;
  }
  for (std::string const mark : {"ix.#ad", "iy.#ad"})
    if (fs::exists(dir + "/" + mark) && before.count(mark) == 0)
      return "a mark " + mark + " is left";
  // The caller's folder in the way goes before the name is taken again.
  if (folder) fs::remove_all(dir + "/" + t.file);
  return reclaimed(dir, name);
}

TEST(ApiDamagedAdmin, TheNameStaysUsableAfterEveryOperation) {
  std::string const& made = madeIndex();
  int cases = 0;
  for (Target const& t : kTargets) {
    for (Damage d : kDamages) {
      for (Op op : kOps) {
        std::string const what = std::string(textOf(op)) + " with " + t.file + " " + textOf(d);
        TempDir scratch{"api_damaged_admin", fastTempParent()};
        std::string const dir = scratch.path();
        fs::copy(made, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::path const path = fs::path(dir) / t.file;
        if (t.planted != nullptr) {
          ASSERT_TRUE(writeFile(path.string(), t.planted(dir))) << what;
        }
        ASSERT_TRUE(fs::exists(path)) << what;
        if ((d == Damage::Unreadable && !t.read) || !damage(path, d)) continue;
        ++cases;
        if (d != Damage::Unreadable) {
          EXPECT_EQ(runCase(dir, t, d, op), "") << what;
          continue;
        }
        // Run where the file is unreadable (without root's override).
        tichild::Text const out = tichild::runForText([&] {
          if (!withoutOverride()) return std::string("no capabilities dropped");
          return runCase(dir, t, d, op);
        });
        EXPECT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0) << what;
        EXPECT_EQ(out.text, "") << what;
      }
    }
  }
  std::printf("%d cases\n", cases);
}

// A copy of the made index in `dir` whose journal is cut short.
void damagedJournal(std::string const& dir) {
  fs::copy(madeIndex(), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string const mark = journalMark(dir);
  ASSERT_TRUE(writeFile(dir + "/" + kJournal, mark.substr(0, mark.size() / 2)));
}

// A destroy or clear mark that a killed administration left over a
// damaged journal (as one killed before this release left it, or one
// whose journal was damaged after its mark): the next handle finishes it
// without reading the index (it refused every handle with 8/103).
TEST(ApiDamagedAdmin, AKilledDestroyOrClearOverADamagedJournalIsFinished) {
  for (char const* kind : {"destroy", "clear"}) {
    TempDir scratch{"api_damaged_admin", fastTempParent()};
    std::string const dir = scratch.path();
    ASSERT_NO_FATAL_FAILURE(damagedJournal(dir));
    ASSERT_TRUE(writeFile(dir + "/ix.#ad",
                          std::string("ITL-INDEX-ADMIN 1\n") + kind + "\n\nend\n"));
    std::string const count = countOf(dir, "ix");
    bool const destroyed = std::string(kind) == "destroy";
    if (destroyed) {
      EXPECT_EQ(count.rfind("8/100:", 0), 0u) << count;
      EXPECT_EQ(leftOfIx(dir), "");
    } else {
      EXPECT_EQ(count, "0");
      EXPECT_FALSE(fs::exists(dir + "/ix.#ad"));
    }
    EXPECT_EQ(reclaimed(dir, "ix"), "") << kind;
  }
}

// A destroy of an index whose journal is damaged, killed before each of
// its file operations that make, rename or remove a name (ti_name_kills):
// a new handle then finds the index as it was (whole: its two documents)
// or none, never a name it refuses, and the name takes a new index.
TEST(ApiDamagedAdmin, ADestroyKilledAtEachStepLeavesTheNameUsable) {
  auto destroyIn = [](std::string const& dir, int killAt) {
    tikill::arm(dir + "/", killAt, -1);
    Handle h(dir, "ix");
    int const rc = h.made >= 8 ? h.made : itlIndexDestroy(h.index);
    int const ops = tikill::disarm();
    _exit(rc != 0 ? 255 : std::min(ops, 254));
  };
  int total = 0;
  {
    TempDir scratch{"api_damaged_admin", fastTempParent()};
    ASSERT_NO_FATAL_FAILURE(damagedJournal(scratch.path()));
    pid_t const pid = fork();
    if (pid == 0) destroyIn(scratch.path(), 0);
    total = tichild::exitCodeOf(pid);
    ASSERT_GT(total, 5);
    ASSERT_LT(total, 254);
    EXPECT_EQ(leftOfIx(scratch.path()), "");
  }
  int whole = 0, gone = 0;
  for (int k = 1; k <= total; ++k) {
    std::string const what = "killed before operation " + std::to_string(k);
    TempDir scratch{"api_damaged_admin", fastTempParent()};
    std::string const dir = scratch.path();
    ASSERT_NO_FATAL_FAILURE(damagedJournal(dir));
    pid_t const pid = fork();
    if (pid == 0) destroyIn(dir, k);
    EXPECT_EQ(tichild::exitCodeOf(pid), 100 + SIGKILL) << what;
    std::string const count = countOf(dir, "ix");
    if (count == "2") {
      ++whole;
    } else {
      EXPECT_EQ(count.rfind("8/100:", 0), 0u) << what << ": " << count;
      ++gone;
    }
    EXPECT_EQ(reclaimed(dir, "ix"), "") << what;
  }
  std::printf("%d operations: %d kills left the index whole, %d none\n", total, whole, gone);
  EXPECT_GT(whole, 0);
  EXPECT_GT(gone, 0);
}

}  // namespace
