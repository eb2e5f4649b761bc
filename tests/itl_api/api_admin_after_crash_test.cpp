// Administration as the first call after a crash. A writer is stopped after
// its commit was decided (its mark "ix.cmt" stands) and before the commit
// was installed: a power cut during an update (every state the disk may
// hold whose mark stands, under the strict and the zero-fill model), or a
// kill of an update, a merge or a document-map migration before each file
// operation past its mark; the engine's journal whole, or cut short (a
// migration, whose commit has no engine step, its mark). Then,
// before any other call, one administration runs on the index in a fresh
// process: clear, destroy, rename, copy, move, a configuration write or a
// model add. What a reader finds afterwards (api_commit_crash.hpp's
// Observe) must be the administration's result over the decided commit:
// the clear an empty index that keeps the commit's configuration, the
// destroy nothing of the name, the rename, copy and move the new state
// under the new name or place, the configuration write and the model add
// the new state with their own work, and nothing of the commit left
// (no mark, no prepared file) that a later handle could install over it.
// Over a cut journal or mark a clear and a destroy still go (the clear
// keeping the configuration of the commit); the others may refuse plainly
// with nothing changed. Every call then answers: count, searches
// and lookups, the next update and a merge.
// A clear killed before each of its file operations over such a state
// is finished the same way by whichever administration comes first.
//
// CI runs a sample of the kill points and states (seed printed,
// TEST_SEED replays it; the sanitized build a smaller one, and no power
// cut: the recorder cannot work beside its interceptors);
// ADMIN_AFTER_CRASH=all runs every one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api_commit_crash.hpp"
#include "ti_power_cut.hpp"

namespace {

namespace fs = std::filesystem;
using accrash::Fill;
using accrash::Golden;
using accrash::Handle;
using accrash::Kind;
using accrash::Layout;
using accrash::Seen;
using accrash::Start;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // each child many times slower
#else
constexpr bool kSanitized = false;
#endif

bool All() {
  char const* text = std::getenv("ADMIN_AFTER_CRASH");
  return text != nullptr && std::strcmp(text, "all") == 0;
}

// ---- the administrations ----------------------------------------------------------

enum class Admin { Clear, Destroy, Rename, Copy, Move, Config, ModelAdd };
constexpr Admin kAdmins[] = {Admin::Clear, Admin::Destroy, Admin::Rename, Admin::Copy,
                             Admin::Move,  Admin::Config,  Admin::ModelAdd};

char const* NameOf(Admin a) {
  switch (a) {
    case Admin::Clear: return "clear";
    case Admin::Destroy: return "destroy";
    case Admin::Rename: return "rename";
    case Admin::Copy: return "copy";
    case Admin::Move: return "move";
    case Admin::Config: return "configuration write";
    case Admin::ModelAdd: return "model add";
  }
  return "?";
}

// Whether `a` keeps the index's contents (and so must refuse over a commit
// it cannot install, rather than go on with a part of it).
bool KeepsContents(Admin a) { return a != Admin::Clear && a != Admin::Destroy; }

// Runs `a` on the index "ix" of `base` through a fresh handle: its return
// code, and into *why the failure.
int RunAdmin(Admin a, std::string const& base, std::string* why, int* reason) {
  Handle h(base, "ix", base + "/ix");
  int rc = 0;
  switch (a) {
    case Admin::Clear: rc = itlIndexClear(h.index); break;
    case Admin::Destroy: rc = itlIndexDestroy(h.index); break;
    case Admin::Rename: rc = itlIndexRename(h.index, "iy"); break;
    case Admin::Copy: rc = itlIndexCopy(h.index, (base + "/target").c_str()); break;
    case Admin::Move: rc = itlIndexMove(h.index, (base + "/target").c_str()); break;
    case Admin::Config:
      rc = itlIndexLoad(h.index);
      if (rc == 0) rc = itlConfigFileWriteAsR3File(h.index);
      break;
    case Admin::ModelAdd: {
      std::string const model = accrash::AddedModel();
      rc = itlIndexAddDocumentModel(h.index, "ym", model.data(),
                                    static_cast<uint32_t>(model.size()));
      break;
    }
  }
  if (rc != 0) *why = h.failure(NameOf(a), rc);
  *reason = rc != 0 ? static_cast<int>(itlErrorInfoGetReasonCode(h.ei)) : 0;
  return rc;
}

// A merge of `name` in `directory` commits. "" or the failure.
std::string Merge(std::string const& base, char const* name, std::string const& directory) {
  Handle h(base, name, directory);
  ItlTyIndexMergeHandle merge = nullptr;
  int rc = itlHandleNewIndexMerge(h.index, &merge);
  if (rc == 0) rc = itlIndexMergeProcess(merge);
  if (rc == 0) rc = itlIndexMergeCommit(merge);
  itlHandleDeleteIndexMerge(&merge);
  return rc == 0 ? "" : h.failure("the merge", rc);
}

// Every call answers on `name` in `directory`, which holds `now`: the next
// update commits and is found with all `now` held (accrash::NextUpdate),
// then a merge commits and changes no answer. "" or the fault.
std::string EveryCallAnswers(Golden const& g, std::string const& base, char const* name,
                             std::string const& directory, Seen const& now, bool migrated) {
  std::string why;
  accrash::NextUpdate(g, base, name, directory, now, migrated, &why);
  if (!why.empty()) return why;
  Seen const updated = g.observeAt(base, name, directory, &why);
  if (!why.empty()) return "after the next update: " + why;
  if (std::string const failure = Merge(base, name, directory); !failure.empty()) return failure;
  Seen const merged = g.observeAt(base, name, directory, &why);
  if (!why.empty()) return "after the merge: " + why;
  if (merged.count != updated.count || merged.names != updated.names ||
      merged.inSubject != updated.inSubject || merged.priced != updated.priced)
    return "the merge changed the answers: " + merged.text() + "\n  before it " + updated.text();
  return "";
}

// The entries of `name` in `directory` but its writer lock (which a killed
// writer leaves for the next to take): ", "-separated.
std::string EntriesOf(std::string const& directory, char const* name) {
  std::string out;
  std::string const own = std::string(name) + ".";
  for (auto const& e : fs::directory_iterator(directory)) {
    std::string const n = e.path().filename().string();
    if (n == own + "lck") continue;
    if (n == name || n.rfind(own, 0) == 0) out += (out.empty() ? "" : ", ") + n;
  }
  return out;
}

// The line of `key` in the configuration file `ini` ("" when none).
std::string IniLine(std::string const& ini, std::string const& key) {
  std::string const text = readFile(ini);
  size_t at = text.find("\n" + key);
  if (at == std::string::npos) return "";
  size_t const end = text.find('\n', at + 1);
  return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// `s` without what the configuration write and the model add change on
// purpose: the configuration's and the model directory's bytes.
Seen WithoutMeta(Seen s) {
  s.meta.clear();
  return s;
}

// What a reader finds of the index of `g` cleared: nothing but its
// configuration and models, those of the decided commit.
Seen Cleared(Golden const& g) {
  Seen empty;
  empty.exists = true;
  empty.meta = g.after.meta;
  return empty;
}

// The result of `a` run (returning `rc`) over the index at `base`, which
// a reader would have found as `want` (of `g`: its decided commit, or that
// cleared); `cut` when the engine's journal (or the mark) was cut short.
// "" or the fault.
std::string Judge(Golden const& g, Seen const& want, Admin a, std::string const& base, int rc,
                  int reason, std::string const& failure, bool cut) {
  std::string const ix = base + "/ix", target = base + "/target";
  bool const migrated = g.kind == Kind::Migration;
  std::string why;
  if (rc != 0) {
    // Only over a journal or mark cut short, only where the contents
    // stay, and plainly: the index as it was, found damaged by every call
    // alike, and a clear makes it usable again.
    if (!cut || !KeepsContents(a)) return std::string(NameOf(a)) + ": " + failure;
    if (reason != ItlEnReasonCode_Index_corrupted && reason != ItlEnReasonCode_Io_read_error)
      return std::string(NameOf(a)) + " refused otherwise than naming the damage: " + failure;
    if (!EntriesOf(ix, "iy").empty() || fs::exists(target + "/ix.ini"))
      return "refused, yet it left " + EntriesOf(ix, "iy") + " " + EntriesOf(target, "ix");
    std::string clearing;
    int clearReason = 0;
    if (RunAdmin(Admin::Clear, base, &clearing, &clearReason) != 0)
      return "the clear after the refusal: " + clearing;
    return Judge(g, Cleared(g), Admin::Clear, base, 0, 0, "", cut);
  }
  // Nothing of the commit is left for a later handle to install over the
  // administration's work (looked at before any handle reads the index).
  for (std::string const& d : {ix, target})
    for (char const* name : {"ix", "iy"})
      if (std::string const left = accrash::Leftovers(d, name); !left.empty())
        return std::string("the ") + NameOf(a) + " left" + left;
  switch (a) {
    case Admin::Clear: {
      Seen const s = g.observe(base, &why);
      if (!why.empty()) return "after the clear: " + why;
      if (s != Cleared(g))
        return "the cleared index: " + s.text() + "\n  wanted " + Cleared(g).text();
      return EveryCallAnswers(g, base, "ix", ix, s, migrated);
    }
    case Admin::Destroy: {
      if (std::string const left = EntriesOf(ix, "ix"); !left.empty())
        return "the destroy left " + left;
      std::string const templ = g.dir / "template.ini";
      std::string const failure = accrash::MakeIndex(base, templ, readFile(templ));
      if (!failure.empty()) return "the create after the destroy: " + failure;
      Seen const s = g.observe(base, &why);
      if (!why.empty() || s.count != 0) return "the new index: " + why + s.text();
      return EveryCallAnswers(g, base, "ix", ix, s, false);
    }
    case Admin::Rename: {
      Seen const old = g.observe(base, &why);
      Seen const s = g.observeAt(base, "iy", ix, &why);
      if (!why.empty()) return "after the rename: " + why;
      if (old.exists) return "the old name still holds an index: " + old.text();
      if (s != want) return "the renamed index: " + s.text() + "\n  wanted " + want.text();
      if (std::string const left = EntriesOf(ix, "ix"); !left.empty())
        return "the rename left " + left;
      return EveryCallAnswers(g, base, "iy", ix, s, migrated);
    }
    case Admin::Copy:
    case Admin::Move: {
      Seen const source = g.observe(base, &why);
      Seen const copy = g.observeAt(base, "ix", target, &why);
      if (!why.empty()) return std::string("after the ") + NameOf(a) + ": " + why;
      if (copy != want) return "the copy: " + copy.text() + "\n  wanted " + want.text();
      if (a == Admin::Copy && source != want)
        return "the copy's source: " + source.text() + "\n  wanted " + want.text();
      if (a == Admin::Move && !EntriesOf(ix, "ix").empty())
        return "the move left " + EntriesOf(ix, "ix");
      return EveryCallAnswers(g, base, "ix", target, copy, migrated);
    }
    case Admin::Config:
    case Admin::ModelAdd: {
      Seen const s = g.observe(base, &why);
      if (!why.empty()) return std::string("after the ") + NameOf(a) + ": " + why;
      if (WithoutMeta(s) != WithoutMeta(want))
        return "the index: " + s.text() + "\n  wanted " + want.text();
      if (a == Admin::Config) {
        // The configuration of the decided commit, as the write wrote it.
        std::string const line = IniLine(ix + "/ix.ini", "MaxDocumentIDLength");
        if (line != (migrated ? "MaxDocumentIDLength\t= 32" : "MaxDocumentIDLength\t= 64"))
          return "the configuration holds \"" + line + "\"";
      } else if (readFile(ix + "/ix.mdx").find("\"ym\"") == std::string::npos) {
        return "the model added is not listed";
      }
      return EveryCallAnswers(g, base, "ix", ix, s, migrated);
    }
  }
  return "?";
}

// Runs `a` over the state at `base` in a fresh process and judges it
// (`want`: what a reader finds there before it).
std::string AdminOver(Golden const& g, Seen const& want, Admin a, std::string const& base,
                      bool cut) {
  return pcut::inChild([&] {
    std::string failure;
    int reason = 0;
    int const rc = RunAdmin(a, base, &failure, &reason);
    return Judge(g, want, a, base, rc, reason, failure, cut);
  });
}

// Cuts to half its bytes the engine's journal of the index at `base` (the
// pending one, else the installed one), or where the commit has no engine
// step (a migration's) the commit's mark: what a commit can then not be
// installed from. False when none of them is there.
bool CutShort(std::string const& base) {
  for (char const* name : {"/ix/ix/voz.JNL.pnd", "/ix/ix/voz.JNL", "/ix/ix.cmt"}) {
    std::string const path = base + name;
    if (!fs::exists(path)) continue;
    std::string const bytes = readFile(path);
    return writeFile(path, bytes.substr(0, bytes.size() / 2));
  }
  return false;
}

// ---- kills past the decision ------------------------------------------------------

// A forked child runs `body` with the kill hooks of api_commit_crash.hpp
// armed by it and dies before its file operation `k`. True when it was
// killed.
bool KillBefore(int k, std::function<void()> const& body) {
  std::fflush(stdout);
  pid_t const pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    accrash::Hook() = accrash::HookState{};
    accrash::Hook().killAt = k;
    body();
    accrash::DisarmHooks();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// `kind` from `start` on the index at `run`, killed before operation `k`.
bool KillWriterBefore(Kind kind, Start start, std::string const& run, int k) {
  return KillBefore(k, [&] { accrash::RunOp(kind, run, accrash::ArmHooks, start); });
}

// The file operations of one run as the kill hooks count them
// (api_commit_crash.hpp): "<operation> <path>" each.
std::vector<std::string> gs_counted;
int NoteOperation(char const* op, char const* path) {
  gs_counted.push_back(std::string(op) + " " + (path != nullptr ? path : ""));
  return 0;
}
void NoteBlockOperation(void*, char const* what) { NoteOperation(what, ""); }
void ArmCounting() {
  gs_counted.clear();
  itlSetFileOpTestHook(NoteOperation);
  voz_JnlSetTestHook(NoteOperation);
  vozSetCommitTestHook(NoteOperation);
  voz_BLKsetFileOpHook(NoteBlockOperation, nullptr);
}

// The operations that stand between the commit's mark and its removal in
// a run of `g`'s kind on a copy of its index: a kill before any of them
// leaves the commit decided and not installed.
std::vector<int> PastTheMark(Golden const& g) {
  std::string const probe = g.dir / "count";
  accrash::CopyTree(g.base, probe);
  std::string const failure = accrash::RunOp(g.kind, probe, ArmCounting, g.start);
  accrash::DisarmHooks();
  EXPECT_EQ(failure, "");
  auto isMark = [](std::string const& op, char const* kind) {
    return op.rfind(kind, 0) == 0 && op.size() > 4 && op.compare(op.size() - 4, 4, ".cmt") == 0;
  };
  std::vector<int> out;
  bool marked = false;
  for (size_t i = 0; i < gs_counted.size(); ++i) {
    if (marked) out.push_back(static_cast<int>(i) + 1);
    if (isMark(gs_counted[i], "rename ")) marked = true;
    if (marked && isMark(gs_counted[i], "unlink ")) break;
  }
  return out;
}

// Of `all`, every one with ADMIN_AFTER_CRASH=all, else the first, the last
// and `more` others at random.
std::vector<int> Sample(std::vector<int> const& all, size_t more, std::mt19937& rng) {
  if (All() || all.size() <= more + 2) return all;
  std::vector<int> chosen = {all.front(), all.back()};
  std::vector<int> others(all.begin() + 1, all.end() - 1);
  std::shuffle(others.begin(), others.end(), rng);
  chosen.insert(chosen.end(), others.begin(), others.begin() + static_cast<long>(more));
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// The index of `g` at `run` as its writer left it killed before operation
// `k` (the mark standing), kept at `left` too. "" or the fault.
std::string LeftByAKill(Golden const& g, int k, std::string const& run, std::string const& left) {
  // Killed where the administration runs: a configuration written then
  // names its place.
  accrash::CopyTree(g.base, run);
  if (!KillWriterBefore(g.kind, g.start, run, k))
    return "not killed before operation " + std::to_string(k);
  if (!fs::exists(run + "/ix/ix.cmt"))
    return "no mark after a kill before operation " + std::to_string(k);
  accrash::CopyTree(run, left);
  return "";
}

// One administration over one state: the kill point, the journal cut or
// whole, the administration.
struct Point {
  int k;
  bool cut;
  Admin admin;
};

// The points of a case: with ADMIN_AFTER_CRASH=all every kill point past
// the mark, the journal whole and cut, under every administration; else
// the first kill point under each of `first` (the journal whole, and for
// a clear and a rename cut too), and `random` points chosen at random.
std::vector<Point> PointsOf(std::vector<int> const& past, std::vector<Admin> first,
                            int random, std::mt19937& rng) {
  std::vector<Point> out;
  if (kSanitized) {
    // The first administration alone, and one more point at random (the
    // plain build runs the rest).
    if (first.size() > 1) first.resize(1);
    random = random > 0 ? 1 : 0;
  }
  if (All()) {
    for (int k : past)
      for (bool cut : {false, true})
        for (Admin a : kAdmins) out.push_back({k, cut, a});
    return out;
  }
  for (Admin a : first) {
    out.push_back({past.front(), false, a});
    if (a == Admin::Clear || a == Admin::Rename) out.push_back({past.front(), true, a});
  }
  for (int i = 0; i < random; ++i)
    out.push_back({past[rng() % past.size()], rng() % 4 == 0,
                   kAdmins[rng() % (sizeof kAdmins / sizeof kAdmins[0])]});
  std::stable_sort(out.begin(), out.end(),
                   [](Point const& a, Point const& b) { return a.k < b.k; });
  return out;
}

struct KillCase {
  Kind kind;
  Start start;
  std::vector<Admin> first;  // CI: under each at the first kill point
  int random;                // CI: points more at random
};

std::string NameOf(KillCase const& c) {
  std::string n = std::string(accrash::NameOf(c.kind)) + "_" + accrash::NameOf(c.start);
  for (char& ch : n)
    if (ch == '-') ch = '_';
  return n;
}

class ApiAdminAfterKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(ApiAdminAfterKill, EveryAdministrationFinishesTheDecidedCommit) {
  std::mt19937 rng(testSeed());
  KillCase const c = GetParam();
  Golden g(c.kind, c.start);
  ASSERT_EQ(g.fault, "");
  std::string const left = g.dir / "left", run = g.dir / "run";
  std::vector<int> const past = PastTheMark(g);
  ASSERT_FALSE(past.empty()) << "no operation past the mark";
  int checked = 0, killedAt = 0;
  for (Point const& p : PointsOf(past, c.first, c.random, rng)) {
    if (p.k != killedAt) {
      ASSERT_EQ(LeftByAKill(g, p.k, run, left), "");
      killedAt = p.k;
    }
    accrash::CopyTree(left, run);
    if (p.cut && !CutShort(run)) continue;
    ++checked;
    EXPECT_EQ(AdminOver(g, g.after, p.admin, run, p.cut), "")
        << NameOf(p.admin) << " after a kill before operation " << p.k << " of " << g.ops
        << (p.cut ? ", its journal (or mark) cut short" : "");
  }
  std::printf("%s: %d operations, %d past the mark, %d administrations checked\n",
              NameOf(c).c_str(), g.ops, static_cast<int>(past.size()), checked);
}

std::vector<KillCase> KillCases() {
  std::vector<Admin> const all(std::begin(kAdmins), std::end(kAdmins));
  std::vector<KillCase> out = {
      {Kind::Update, {Fill::OneHalf, Layout::Plain}, all, 2},
      {Kind::Update, {Fill::OneHalf, Layout::Blocks}, {Admin::Clear, Admin::Rename}, 1},
      {Kind::Merge, {Fill::BothHalves, Layout::Plain}, {Admin::Clear, Admin::Move}, 1},
      {Kind::Migration, {Fill::OneHalf, Layout::Plain}, {Admin::Clear, Admin::Rename}, 1}};
  if (All()) {
    out.push_back({Kind::Update, {Fill::Modelled, Layout::Plain}, {}, 0});
    out.push_back({Kind::Update, {Fill::BothHalves, Layout::Blocks}, {}, 0});
    out.push_back({Kind::Merge, {Fill::BothHalves, Layout::Blocks}, {}, 0});
    out.push_back({Kind::Migration, {Fill::OneHalf, Layout::Blocks}, {}, 0});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Writers, ApiAdminAfterKill, ::testing::ValuesIn(KillCases()),
                         [](::testing::TestParamInfo<KillCase> const& info) {
                           return NameOf(info.param);
                         });

// ---- work a killed writer left ---------------------------------------------------

// The entries of the working folder `work` that belong to the index
// `name`: its cycle folders "<name>.XXXXXX" and its tags "<name>-...".
std::string WorkOf(std::string const& work, std::string const& name) {
  std::string out;
  std::error_code ec;
  for (auto const& e : fs::directory_iterator(work, ec)) {
    std::string const n = e.path().filename().string();
    if (n.rfind(name + ".", 0) == 0 || n.rfind(name + "-", 0) == 0)
      out += (out.empty() ? "" : ", ") + n;
  }
  return out;
}

// An update killed before its mark, its cycle's folder (with its record)
// left in the index's working folder: a rename takes that work before the
// index leaves the name (the writers of the new name never take work
// recorded for the old one), and the renamed index answers as before.
TEST(ApiAdminAfterKill, ARenameTakesTheWorkAKilledWriterLeft) {
  Golden g(Kind::Update, {Fill::OneHalf, Layout::Plain});
  ASSERT_EQ(g.fault, "");
  std::string const run = g.dir / "run", work = run + "/work/TMP_ix";
  accrash::CopyTree(g.base, run);
  ASSERT_TRUE(KillWriterBefore(g.kind, g.start, run, 1));
  ASSERT_NE(WorkOf(work, "ix"), "") << "the killed update left no work";
  EXPECT_EQ(pcut::inChild([&] {
              std::string failure;
              int reason = 0;
              if (RunAdmin(Admin::Rename, run, &failure, &reason) != 0) return failure;
              if (std::string const left = WorkOf(work, "ix"); !left.empty())
                return "the rename left the work " + left;
              std::string why;
              Seen const s = g.observeAt(run, "iy", run + "/ix", &why);
              if (!why.empty()) return why;
              if (s != g.before) return "the renamed index: " + s.text();
              return EveryCallAnswers(g, run, "iy", run + "/ix", s, false);
            }),
            "");
}

// ---- a clear killed over the decided commit ---------------------------------------

// An update killed past its mark, then a clear killed before each of its
// file operations: the administration that comes next finishes the clear
// (once its mark was renamed into place) and then does its own work over
// the cleared index, or, killed before that, over the decided commit. CI kills
// the clear before its first operation, its last and 3 others (a
// sanitized build 1), each followed by one administration at random (the
// clear itself before the last); ADMIN_AFTER_CRASH=all every operation,
// under every administration.
TEST(ApiAdminAfterKilledClear, TheNextAdministrationFinishesTheClearFirst) {
  std::mt19937 rng(testSeed());
  Golden g(Kind::Update, {Fill::OneHalf, Layout::Plain});
  ASSERT_EQ(g.fault, "");
  std::string const decided = g.dir / "decided", left = g.dir / "left", run = g.dir / "run";
  std::vector<int> const past = PastTheMark(g);
  ASSERT_FALSE(past.empty());
  ASSERT_EQ(LeftByAKill(g, past.front(), run, decided), "");
  // The clear's file operations over that state.
  std::string failure;
  int reason = 0;
  ArmCounting();
  ASSERT_EQ(RunAdmin(Admin::Clear, run, &failure, &reason), 0) << failure;
  accrash::DisarmHooks();
  int const operations = static_cast<int>(gs_counted.size());
  ASSERT_GT(operations, 2);
  // The operation that renames the clear's mark into place.
  int markAt = 0;
  for (int i = 0; i < operations && markAt == 0; ++i) {
    std::string const& op = gs_counted[static_cast<size_t>(i)];
    if (op.rfind("rename ", 0) == 0 && op.size() > 7 && op.compare(op.size() - 7, 7, "/ix.#ad") == 0)
      markAt = i + 1;
  }
  ASSERT_GT(markAt, 0) << "no mark of the clear counted";
  std::vector<int> points;
  for (int j = 1; j <= operations; ++j) points.push_back(j);
  if (!All()) points = Sample(points, kSanitized ? 1 : 3, rng);
  int checked = 0, cleared = 0;
  for (int j : points) {
    accrash::CopyTree(decided, run);
    ASSERT_TRUE(KillBefore(j, [&] {
      accrash::ArmHooks();
      std::string ignored;
      int none = 0;
      RunAdmin(Admin::Clear, run, &ignored, &none);
    })) << "the clear not killed before operation " << j;
    bool const marked = j > markAt;
    cleared += marked ? 1 : 0;
    accrash::CopyTree(run, left);
    std::vector<Admin> admins(std::begin(kAdmins), std::end(kAdmins));
    if (!All())
      admins = {j == points.back() ? Admin::Clear
                                   : kAdmins[rng() % (sizeof kAdmins / sizeof kAdmins[0])]};
    for (Admin a : admins) {
      accrash::CopyTree(left, run);
      ++checked;
      EXPECT_EQ(AdminOver(g, marked ? Cleared(g) : g.after, a, run, false), "")
          << NameOf(a) << " after the clear killed before operation " << j << " of "
          << operations << (marked ? " (past its mark)" : " (before its mark)");
    }
  }
  EXPECT_GT(cleared, 0) << "no kill past the clear's mark";
  std::printf("the clear: %d operations, %d administrations checked\n", operations, checked);
}

// What the clear of the earlier releases (up to aaf9c5f) left over a
// decided commit, the issue this test stands for: the engine's folder and
// the live name maps and document-name maps gone, the commit's mark and
// its prepared name maps ".#tf", ".#an", ".#as" left. Every handle since
// installed those beside no engine (8/103 for every call). Now the first
// call of any kind finds the empty index, and the next update and merge
// commit.
TEST(ApiAdminAfterKilledClear, WhatAnEarlierClearLeftAnswersAsCleared) {
  Golden g(Kind::Update, {Fill::OneHalf, Layout::Plain});
  ASSERT_EQ(g.fault, "");
  std::string const run = g.dir / "run", decided = g.dir / "decided";
  std::vector<int> const past = PastTheMark(g);
  ASSERT_FALSE(past.empty());
  ASSERT_EQ(LeftByAKill(g, past.front(), run, decided), "");
  fs::remove_all(run + "/ix/ix");
  for (char const* suffix : {".tf", ".an", ".as", ".did", ".dii", ".ded", ".dei", ".del", ".#id",
                             ".#ii", ".#ed", ".#ei", ".#el"})
    fs::remove(run + "/ix/ix" + suffix);
  for (char const* suffix : {".cmt", ".#tf", ".#an", ".#as"})
    ASSERT_TRUE(fs::exists(run + "/ix/ix" + suffix)) << suffix;
  EXPECT_EQ(pcut::inChild([&] {
              std::string why;
              Seen const s = g.observe(run, &why);
              if (!why.empty()) return why;
              if (s != Cleared(g)) return "the index: " + s.text();
              return EveryCallAnswers(g, run, "ix", run + "/ix", s, false);
            }),
            "");
}

// ---- power cuts past the decision -------------------------------------------------

// Whether the tree holds "ix/ix.cmt" below its root: the commit decided,
// not yet installed.
bool Decided(pcut::Tree const& t) {
  bool found = false;
  pcut::walk(t, [&](std::string const& path, int) { found = found || path == "/ix/ix.cmt"; });
  return found;
}

class ApiAdminAfterPowerCut : public ::testing::TestWithParam<Start> {};

// Whether the tree holds the engine's folder "ix/ix".
bool HoldsEngineFolder(pcut::Tree const& t) {
  bool found = false;
  pcut::walk(t, [&](std::string const& path, int node) {
    found = found || (path == "/ix/ix" && t[static_cast<size_t>(node)].dir);
  });
  return found;
}

// An update recorded (from one half, and from a new index, whose first
// commit makes the engine's folder); every state a power cut may leave
// whose commit mark stands, under the strict model and (beyond its
// states) the zero-fill one, an unsynced append reaching the disk without
// its bytes, is written at the index's place, and an administration runs
// over it first. CI checks the clear over the first and the last such
// state of the strict model and one at random, and 2 other
// administrations over states at random, and one zero-fill state beyond
// them under the clear (seed printed); ADMIN_AFTER_CRASH=all every state
// under every administration. Every such state holds the engine's folder,
// under the reordering model too: the commit's recovery takes a mark
// without it for one an earlier release's clear left.
TEST_P(ApiAdminAfterPowerCut, EveryStatePastTheDecision) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  std::mt19937 rng(testSeed());
  Start const start = GetParam();
  Golden g(Kind::Update, start);
  ASSERT_EQ(g.fault, "");
  std::string const run = g.dir / "run";
  accrash::CopyTree(g.base, run);
  pcut::Recording rec;
  ASSERT_EQ(pcut::record(run, g.dir / "events",
                         [&] { return accrash::RunOp(Kind::Update, run, [] {}, start).empty(); },
                         rec),
            "");
  for (unsigned model : {pcut::kStrict, pcut::kZeroFill, pcut::kReorder}) {
    pcut::Replay r;
    ASSERT_EQ(pcut::replay(rec, model, r), "");
    std::vector<size_t> states;
    for (size_t i = 0; i < r.states.size(); ++i) {
      if (model != pcut::kStrict && r.states[i].strict) continue;
      pcut::Tree const t = r.states[i].tree();
      if (!Decided(t)) continue;
      ASSERT_TRUE(HoldsEngineFolder(t)) << "a decided state without the engine's folder ("
                                        << pcut::modelName(model) << " model) "
                                        << r.states[i].where;
      states.push_back(i);
    }
    if (model == pcut::kStrict) {
      ASSERT_FALSE(states.empty()) << "no state past the decision";
    }
    if (states.empty() || (model == pcut::kReorder && !All())) continue;
    std::vector<std::pair<size_t, Admin>> checks;
    if (All()) {
      for (size_t i : states)
        for (Admin a : kAdmins) checks.push_back({i, a});
    } else if (model == pcut::kStrict) {
      checks = {{states.front(), Admin::Clear},
                {states.back(), Admin::Clear},
                {states[rng() % states.size()], Admin::Clear}};
      for (int i = 0; i < 2; ++i)
        checks.push_back({states[rng() % states.size()],
                          kAdmins[1 + rng() % (sizeof kAdmins / sizeof kAdmins[0] - 1)]});
    } else {
      checks = {{states[rng() % states.size()], Admin::Clear}};
    }
    for (auto const& [i, a] : checks) {
      pcut::State const& st = r.states[i];
      ASSERT_TRUE(pcut::materialize(st.tree(), run));
      EXPECT_EQ(AdminOver(g, g.after, a, run, false), "")
          << NameOf(a) << " after a power cut (" << pcut::modelName(model) << " model) "
          << st.where;
    }
    std::printf("%s model: %d states past the decision, %d administrations checked\n",
                pcut::modelName(model).c_str(), static_cast<int>(states.size()),
                static_cast<int>(checks.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, ApiAdminAfterPowerCut,
                         ::testing::Values(Start{Fill::OneHalf, Layout::Plain},
                                           Start{Fill::OneHalf, Layout::Blocks},
                                           Start{Fill::Created, Layout::Plain}),
                         [](::testing::TestParamInfo<Start> const& info) {
                           std::string n;
                           for (char c : accrash::NameOf(info.param))
                             if (c != '-') n += c;
                           return n;
                         });

// ---- a handle that loaded before ----------------------------------------------------

// A service's index handle loaded the index before a document-map
// migration of another process was killed past its mark; then the
// service writes the configuration back. It must not answer 0 for a file
// the decided commit then replaces: the commit is installed first and the
// write refused (345: the file was changed by another writer), or it
// writes over the installed configuration.
TEST(ApiAdminAfterKill, AKeptHandlesConfigurationWriteComesAfterTheDecidedCommit) {
  Golden g(Kind::Migration, {Fill::OneHalf, Layout::Plain});
  ASSERT_EQ(g.fault, "");
  std::string const run = g.dir / "run";
  std::vector<int> const past = PastTheMark(g);
  ASSERT_FALSE(past.empty());
  accrash::CopyTree(g.base, run);
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::fflush(stdout);
  pid_t const service = fork();
  ASSERT_GE(service, 0);
  if (service == 0) {
    Handle h(run, "ix", run + "/ix");
    int rc = itlIndexLoad(h.index);
    char c = rc == 0 ? 'r' : 'f';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
    rc = itlConfigFileWriteAsR3File(h.index);
    int const reason = rc != 0 ? static_cast<int>(itlErrorInfoGetReasonCode(h.ei)) : 0;
    std::string const text = rc == 0 ? "0" : std::to_string(rc) + "/" + std::to_string(reason);
    if (write(ready[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'r') << "the service could not load the index";
  EXPECT_TRUE(KillWriterBefore(g.kind, g.start, run, past.front()));
  ASSERT_EQ(write(go[1], "g", 1), 1);
  char answer[32] = {};
  ssize_t const n = read(ready[0], answer, sizeof answer - 1);
  int status = 0;
  waitpid(service, &status, 0);
  ASSERT_GT(n, 0);
  std::string const rc(answer, static_cast<size_t>(n));
  EXPECT_EQ(rc, "8/345");
  // The decided migration stands, its configuration with it.
  EXPECT_EQ(pcut::inChild([&] {
              std::string why;
              Seen const s = g.observe(run, &why);
              if (!why.empty()) return why;
              if (WithoutMeta(s) != WithoutMeta(g.after)) return "the index: " + s.text();
              std::string const line = IniLine(run + "/ix/ix.ini", "MaxDocumentIDLength");
              return line == "MaxDocumentIDLength\t= 32" ? std::string()
                                                         : "the configuration holds " + line;
            }),
            "");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

}  // namespace
