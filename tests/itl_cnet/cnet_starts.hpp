// The starting states of a thesaurus compile for the crash and power-cut
// tests: what dictionary "th" is when B is compiled over it, made in a
// folder (and a second one) under a root, with the answers and files a
// reader must find there.
#ifndef TESTS_ITL_CNET_CNET_STARTS_HPP
#define TESTS_ITL_CNET_CNET_STARTS_HPP

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calls/voz_gtrcreate.hpp"
#include "cnet_compile.hpp"
#include "cnet_dict_util.hpp"
#include "cnet_expand_util.hpp"

namespace cstart {

inline char const* const kDefA = ":WORDS:SYNONYM\ncar\nauto :50\n:WORDS\nbus\n.HIGHER_THAN vehicle\n";
inline char const* const kDefB =
    ":WORDS:SYNONYM\ncar\nmotorcar\n:WORDS:RELATED\nbus\ncoach\ntram\n"
    ":WORDS\nvehicle\n.LOWER_THAN car\n";
inline char const* const kDefC = ":WORDS:SYNONYM\ncar\nautomobile\n:WORDS:RELATED\ncoach\nbus\n";

// Answers of fixed lookups in dictionary "th" of `dirspec`, as one text
// ("543" when there is no dictionary).
inline std::string answers(std::string const& dirspec) {
  std::string all;
  cdict::Lookup lk;
  // "car" and "bus" reach every relation of A, B and C; "auto" is A's
  // alone.
  for (char const* t : {"car", "bus", "auto"}) {
    std::vector<cdict::Found> got;
    CNETSTATUS st = lk.run(dirspec, "th", t, &got);
    if (st.retcode == 543) return "543";
    all += std::string(t) + "=" + std::to_string(st.retcode) + ":";
    for (auto& f : got) all += ::testing::PrintToString(f) + ",";
    all += ";";
  }
  return all;
}

// A dictionary as a reader finds it; `absent`: none ("543", no live file).
struct Dictionary {
  std::string files = "<missing>|<missing>|<missing>|<missing>|", answers = "543";
  bool absent = true;
};

// Dictionary "th" compiled from `definition` in a folder of its own (once
// a process).
inline Dictionary reference(char const* definition) {
  static std::map<std::string, Dictionary> made;
  auto const it = made.find(definition);
  if (it != made.end()) return it->second;
  TempDir d{"cnet_start_ref", fastTempParent()};
  EXPECT_EQ(cdict::compile(d.path(), "th", definition).retcode, 0u);
  Dictionary const dict{cdict::liveFiles(d.path(), "th"), answers(d.path()), false};
  return made[definition] = dict;
}

// What B is compiled over.
enum class Start {
  None,                 // an empty folder
  Set,                  // dictionary A
  TwoFolders,           // A with its value files in a second folder
  KilledOverSet,        // A, and a compile of C killed inside its commit
  KilledNew,            // the same into an empty folder
  KilledOverTwoFolders, // the same over A in two folders
  KilledBeforeItsMark,  // A, and a compile of C killed before its mark
  KilledAtStep          // A, and a compile of C killed before its file
                        // operation Place::step (compileSteps)
};

// Every start; `all` false: those whose paths the others do not run
// (no dictionary, over two folders, a killed commit's recovery in one
// folder and in two).
inline std::vector<Start> starts(bool all) {
  if (all)
    return {Start::None,      Start::Set,
            Start::TwoFolders, Start::KilledOverSet,
            Start::KilledNew, Start::KilledOverTwoFolders,
            Start::KilledBeforeItsMark};
  return {Start::None, Start::Set, Start::TwoFolders, Start::KilledNew,
          Start::KilledOverTwoFolders};
}

inline bool overTwoFolders(Start s) {
  return s == Start::TwoFolders || s == Start::KilledOverTwoFolders;
}
inline bool killed(Start s) {
  return s == Start::KilledOverSet || s == Start::KilledNew || s == Start::KilledOverTwoFolders ||
         s == Start::KilledBeforeItsMark || s == Start::KilledAtStep;
}
inline bool withA(Start s) { return s != Start::None && s != Start::KilledNew; }

inline char const* nameOf(Start s) {
  switch (s) {
    case Start::None: return "None";
    case Start::Set: return "Set";
    case Start::TwoFolders: return "TwoFolders";
    case Start::KilledOverSet: return "KilledOverSet";
    case Start::KilledNew: return "KilledNew";
    case Start::KilledOverTwoFolders: return "KilledOverTwoFolders";
    case Start::KilledBeforeItsMark: return "KilledBeforeItsMark";
    case Start::KilledAtStep: return "KilledAtStep";
  }
  return "?";
}

// The killed compile dies just before its third rename: its mark is on
// the disk, set 0 holds two files of the new set and the rest of the old
// one (over two folders, one of them renamed across).
inline int g_renames = 0;
inline int killBeforeTheThirdRename(char const* operation, char const*) {
  if (std::strcmp(operation, "rename") == 0 && ++g_renames == 3) kill(getpid(), SIGKILL);
  return 0;
}

// The killed compile dies just before it writes its mark: set 1 and the
// word index are made, nothing of the live dictionary changed.
inline int killBeforeTheMark(char const* operation, char const* path) {
  std::string const p = path;
  if (std::strcmp(operation, "write") == 0 && p.size() > 4 &&
      p.compare(p.size() - 4, 4, ".lkc") == 0)
    kill(getpid(), SIGKILL);
  return 0;
}

// The steps of a compile: the operations the thesaurus file hook and the
// engine's commit hook are asked for (its own files, the word index's
// build folder and its commit), counted from 0. The compile runs its
// temporary store with runs of three records, so that the store's
// flushes and merges are steps too. With `log`, each step's operation and
// path, a line each; `killAt` >= 0 kills the compile before that step.
inline long g_stepKillAt = -1;
inline long g_steps = 0;
inline std::string* g_stepLog = nullptr;
inline int countStep(char const* operation, char const* path) {
  if (g_steps++ == g_stepKillAt) kill(getpid(), SIGKILL);
  if (g_stepLog != nullptr) *g_stepLog += std::string(operation) + " " + path + "\n";
  return 0;
}
inline void countSteps(long killAt, std::string* log) {
  g_stepKillAt = killAt;
  g_steps = 0;
  g_stepLog = log;
  CnetCompileSettings const smallRuns{false, 3, 0, 0};
  cnetSetCompileSettings(&smallRuns);
  cnetSetTestHooks(&countStep, nullptr);
  vozSetCommitTestHook(&countStep);
}

// A starting state under `root`: the dictionary's folder "dict" (and
// "second"), the definition files beside them; `step` the operation a
// compile of KilledAtStep is killed before.
struct Place {
  explicit Place(std::string const& scratch, Start s, long killedAt = -1)
      : start(s),
        step(killedAt),
        two(overTwoFolders(s)),
        root(scratch + "/root"),
        dir(root + "/dict"),
        second(root + "/second"),
        spec(two ? dir + "\t" + second : dir),
        defA(scratch + "/a.def"),
        defB(scratch + "/b.def"),
        defC(scratch + "/c.def") {}
  Start start;
  long step;
  bool two;
  std::string root, dir, second, spec, defA, defB, defC;

  // The live files as the library takes them.
  std::string liveFiles() const { return cdict::liveFiles(dir, "th", nullptr, two ? second : ""); }
  CNETSTATUS compileB() const { return cdict::compileFile(spec, "th", defB); }
};

// Makes the starting state; the dictionary a reader finds there into
// *old (A, C or none). Fatal failures end the caller's test.
inline void make(Place const& p, Dictionary* old) {
  std::filesystem::create_directories(p.dir);
  if (p.two) std::filesystem::create_directories(p.second);
  ASSERT_TRUE(writeFile(p.defA, kDefA) && writeFile(p.defB, kDefB) && writeFile(p.defC, kDefC));
  *old = Dictionary{};
  if (withA(p.start)) {
    *old = reference(kDefA);
    ASSERT_EQ(cdict::compileFile(p.spec, "th", p.defA).retcode, 0u);
    // The value files move to the second folder, where the library
    // takes them from.
    if (p.two)
      for (char const* ext : {".wdv", ".grv"})
        std::filesystem::rename(p.dir + "/th" + ext, p.second + "/th" + ext);
    ASSERT_EQ(answers(p.spec), old->answers);
  }
  if (!killed(p.start)) return;
  bool const beforeTheMark = p.start == Start::KilledBeforeItsMark;
  bool const atStep = p.start == Start::KilledAtStep;
  if (!beforeTheMark && !atStep) *old = reference(kDefC);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (atStep)
      countSteps(p.step, nullptr);
    else
      cnetSetTestHooks(beforeTheMark ? &killBeforeTheMark : &killBeforeTheThirdRename, nullptr);
    cdict::compileFile(p.spec, "th", p.defC);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  if (atStep) {
    // C once its mark is on the disk (a reader finishes its commit), or
    // once its commit ended; A before.
    Dictionary const c = reference(kDefC);
    if (exists(p.dir + "/th.lkc") || p.liveFiles() == c.files) *old = c;
    return;
  }
  ASSERT_EQ(exists(p.dir + "/th.lkc"), !beforeTheMark);
  ASSERT_TRUE(exists(p.dir + "/th.g1f"));
}

// The steps of a compile of C over A (countSteps), one line each: made
// once a process, in a folder of its own.
inline std::string const& compileSteps() {
  static std::string const log = [] {
    TempDir d{"cnet_start_steps", fastTempParent()};
    Place const p(d.path(), Start::Set);
    Dictionary a;
    make(p, &a);
    std::string const file = d.path() + "/steps";
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t const pid = fork();
    if (pid == 0) {
      std::string steps;
      countSteps(-1, &steps);
      CNETSTATUS const st = cdict::compileFile(p.spec, "th", p.defC);
      _exit(st.retcode == 0 && writeFile(file, steps) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return readFile(file);
  }();
  return log;
}

// The step of compileSteps() before which a compile is killed to leave
// what `what` names; -1 when there is none:
//   "owner"     its word index's build folder made and locked, not yet
//               marked as the dictionary's;
//   "built"     its word index built, its set 1 written, nothing of the
//               live dictionary changed (the write of its mark);
//   "exchange"  inside its word index's commit, its mark on the disk.
inline long compileStep(char const* what) {
  std::istringstream lines(compileSteps());
  std::string line;
  for (long k = 0; std::getline(lines, line); ++k) {
    bool const found =
        std::strcmp(what, "built") == 0
            ? line.rfind("write ", 0) == 0 && line.size() > 4 &&
                  line.compare(line.size() - 4, 4, ".lkc") == 0
            : line.rfind(std::string(what) + " ", 0) == 0;
    if (found) return k;
  }
  return -1;
}

// What is left in the dictionary's folders of `p` of dictionary "th"
// besides its lock files ".lk1" and ".lk2", as "entry, entry" ("" none):
// what a clear must leave. A folder that cannot be listed is named.
inline std::string leftOfTheDictionary(Place const& p) {
  std::string left;
  for (std::string const& folder : {p.dir, p.second}) {
    std::error_code ec;
    std::filesystem::directory_iterator const listing(folder, ec);
    if (ec && (folder == p.dir || p.two)) return "no listing of " + folder;
    for (auto const& e : listing) {
      std::string const entry = e.path().filename().string();
      if (entry.rfind("th", 0) == 0 && entry != "th.lk1" && entry != "th.lk2")
        left += (left.empty() ? "" : ", ") + entry;
    }
  }
  return left;
}

// The readers beside the lookup, on dictionary "th" of `p`: their
// retcodes, and (when 0) 1 for a verify that found nothing to read, a dump
// that wrote no output, an expansion that added no word.
inline uint32_t verify(Place const& p) {
  CNETEXEC quiet{};
  CNETSTATUS st{};
  vozCNETverify(p.spec.c_str(), "th", &quiet, nullptr, nullptr, &st);
  return st.retcode;
}
inline uint32_t dump(Place const& p) {
  std::string const out = p.root + "/out.def";
  std::remove(out.c_str());
  CNETDEFINE d{};
  d.kind = CNET_DEFINE_KIND_FILE;
  d.fileName = out.c_str();
  CNETEXEC quiet{};
  CNETSTATUS st{};
  vozCNETdump(p.spec.c_str(), "th", nullptr, &d, &quiet, nullptr, &st);
  if (st.retcode == 0 && !exists(out)) return 1u;
  return st.retcode;
}
inline uint32_t expand(Place const& p) {
  cexpand::Cond cond({"car"}, "W");
  cond.c.codepage = 8;
  CNETPATH path = cexpand::synonyms();
  CNETEXPAND options = cexpand::options();
  GTRSEARCH_COND out;
  std::memset(&out, 0, sizeof out);
  void* h = nullptr;
  CNETSTATUS st{};
  vozCNETexpandSearchCond(&h, p.spec.c_str(), "th", &cond.c, &path, &options, nullptr, &out,
                          &st);
  uint32_t rc = st.retcode;
  if (rc == 0 && out.struct_num < 2) rc = 1;
  vozCNETexpandSearchCond_Release(&h, &st);
  return rc;
}

// The fault of a dictionary found at `p` that is to be absent, or "":
// every reader (lookup, expansion, verify, dump) answers 543, no commit
// mark is there, and a compile of B without replacing (and, once
// `restore` put the state back when it is given, one with replacing)
// makes B whole over whatever was left.
inline std::string absentForEveryCall(Place const& p, Dictionary const& b,
                                      std::function<void()> const& restore) {
  if (answers(p.spec) != "543") return "a lookup finds a dictionary: " + answers(p.spec);
  std::pair<char const*, uint32_t> const readers[] = {
      {"an expansion", expand(p)}, {"a verify", verify(p)}, {"a dump", dump(p)}};
  for (auto const& [who, rc] : readers)
    if (rc != 543) return std::string(who) + " answers " + std::to_string(rc);
  if (exists(p.dir + "/th.lkc")) return "a commit mark";
  for (uint16_t const flags : {uint16_t{0}, uint16_t{CNET_EXEC_REPLACE}}) {
    std::string const how = flags == 0 ? "without" : "with";
    if (flags != 0) {
      if (!restore) break;
      restore();
    }
    CNETSTATUS const st = cdict::compileFile(p.spec, "th", p.defB, 8, flags);
    if (st.retcode != 0)
      return "a compile " + how + " replacing failed: " + std::to_string(st.retcode) + " " +
             st.fname1;
    if (answers(p.spec) != b.answers || p.liveFiles() != b.files)
      return "a compile " + how + " replacing is not B whole";
  }
  return "";
}

// The fault of the dictionary found at `p` once something was cut short
// where `old` was (B the new one), or "": a reader finds `old` or B whole
// (with `mustBeB` only B), the files of what it finds, no commit mark
// after it, its lock files (none over two folders), and the next compile
// of B is whole.
inline std::string judge(Place const& p, Dictionary const& old, Dictionary const& b,
                         bool mustBeB) {
  std::string const found = answers(p.spec);
  bool const isOld = found == old.answers, isB = found == b.answers;
  if (!isOld && !isB) return "neither the old dictionary nor B: " + found;
  if (mustBeB && !isB) return "the compile returned, yet the old dictionary answers";
  if (exists(p.dir + "/th.lkc")) return "a lookup left the commit mark";
  Dictionary const& d = isB ? b : old;
  if (p.liveFiles() != d.files)
    return std::string("the files are not those of ") + (isB ? "B" : "the old dictionary");
  for (char const* lock : {"th.lk1", "th.lk2", "th.lk3"}) {
    // A dictionary over two folders is never locked.
    if (p.two && exists(p.dir + "/" + lock)) return std::string("a lock file ") + lock;
    if (!p.two && !d.absent && !exists(p.dir + "/" + lock)) return std::string("no ") + lock;
  }
  CNETSTATUS const st = p.compileB();
  if (st.retcode != 0)
    return "the next compile failed: " + std::to_string(st.retcode) + " " + st.fname1;
  if (answers(p.spec) != b.answers) return "the next compile answers otherwise";
  if (p.liveFiles() != b.files) return "the next compile's files are not those of B";
  return "";
}

// The fault of the dictionary found at `p` once a clear of `old` was cut
// short, or "": `old` whole, which a compile without replacing leaves
// (544), or no dictionary for every call (absentForEveryCall); with
// `mustBeAbsent` (the clear returned) only none, nothing of it left but
// its lock files ".lk1" and ".lk2".
inline std::string judgeCleared(Place const& p, Dictionary const& old, Dictionary const& b,
                                bool mustBeAbsent, std::function<void()> const& restore) {
  if (mustBeAbsent) {
    std::string const left = leftOfTheDictionary(p);
    if (!left.empty()) return "the clear returned, yet " + left + " is left";
  }
  std::string const found = answers(p.spec);
  if (found == "543") return absentForEveryCall(p, b, restore);
  if (mustBeAbsent) return "the clear returned, yet a dictionary answers: " + found;
  if (found != old.answers) return "neither the old dictionary nor none: " + found;
  CNETSTATUS const st = cdict::compileFile(p.spec, "th", p.defB, 8, 0);
  if (st.retcode != 544)
    return "a compile without replacing over the old dictionary answers " +
           std::to_string(st.retcode);
  return judge(p, old, b, false);
}

}  // namespace cstart

#endif  // TESTS_ITL_CNET_CNET_STARTS_HPP
