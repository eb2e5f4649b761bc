// Part of itl_api_api_index_test (tests/itl_api/extra.cmake): whatever a
// caller keeps at a name the index or its engine uses is never removed,
// moved, written or followed by any call.
//
// The class grid: a caller's entry of each kind (a symbolic link to a
// folder of the caller's files, a link to a file, a hard link to a file,
// a folder holding a file, a FIFO, a socket) at every name the index and
// the engine use that the index does not hold at that moment (beside the
// index: every file of its name, its writer lock, its working folder and
// the names another index takes; inside its engine folder: every name of
// the engine's table below every folder the index holds, at every depth,
// and a name of no one's in each of those folders), in the states an index
// is in (one half, two halves, and what a kill left of an update, a
// destroy, a clear, a rename, a copy and a move: every call then recovers
// first), under every call. After each call, made by a fresh process: the
// caller's files keep their bytes and inodes, the planted entry stays as
// it was, the answer is 0 or 8/101 naming the entry, and once the entry
// is moved away the call goes through and the index is whole. A hard link
// is a regular file at the index's name, which the index takes as its
// own whatever its count of names (a snapshot made with "cp -al" must
// never break the index): the call may read it as the index's file and
// answer as it would for any file of the index's at that name, but it
// never writes through it, so the caller's file keeps its bytes and inode. CI runs a fixed slice (one case for each mend that keeps the
// caller's entries) and a seeded sample of the rest; CALLER_ENTRIES=all
// runs the whole grid (tests/README.md).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_paths.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "itl_index_files.h"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::string const kIni =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";

// ---- what the caller plants ----------------------------------------------

// What every file of the caller's holds first.
char const kTheirs[] = "the caller's";

enum class Plant { LinkToFolder, LinkToFile, HardLink, Folder, Fifo, Socket };
constexpr Plant kPlants[] = {Plant::LinkToFolder, Plant::LinkToFile,
                             Plant::HardLink,     Plant::Folder,
                             Plant::Fifo,         Plant::Socket};

char const* textOf(Plant p) {
  switch (p) {
    case Plant::LinkToFolder: return "a link to a folder of the caller's";
    case Plant::LinkToFile: return "a link to a file of the caller's";
    case Plant::HardLink: return "a hard link to a file of the caller's";
    case Plant::Folder: return "a folder holding a file";
    case Plant::Fifo: return "a FIFO";
    case Plant::Socket: return "a socket";
  }
  return "?";
}

// One entry of a tree as lstat sees it: its inode and what it holds (a
// file's bytes, a link's target, a folder's time of change, a kind).
struct Seen {
  ino_t ino = 0;
  std::string what;
  bool operator==(Seen const& o) const { return ino == o.ino && what == o.what; }
};

Seen seenAt(std::string const& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {0, "<gone>"};
  Seen s{st.st_ino, ""};
  if (S_ISREG(st.st_mode)) s.what = "file: " + readFile(path);
  else if (S_ISLNK(st.st_mode)) s.what = "link -> " + fs::read_symlink(path).string();
  // A folder by the time of its last change too: an entry made in it and
  // removed again (work written through a link) changes it.
  else if (S_ISDIR(st.st_mode))
    s.what = "folder changed at " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
  else if (S_ISFIFO(st.st_mode)) s.what = "fifo";
  else if (S_ISSOCK(st.st_mode)) s.what = "socket";
  else s.what = "other";
  return s;
}

// `path` and every entry below it (never through a link), by path.
std::map<std::string, Seen> treeAt(std::string const& path) {
  std::map<std::string, Seen> all;
  all[path] = seenAt(path);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return all;
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    all[it->path().string()] = seenAt(it->path().string());
  return all;
}

std::string differences(std::map<std::string, Seen> const& before,
                        std::map<std::string, Seen> const& after) {
  std::string out;
  for (auto const& [path, seen] : before) {
    auto const now = after.find(path);
    if (now == after.end()) out += " gone " + path;
    else if (!(now->second == seen))
      out += " changed " + path + " (" + seen.what + " -> " + now->second.what + ")";
  }
  for (auto const& [path, seen] : after)
    if (before.count(path) == 0) out += " new " + path;
  return out;
}

// ---- the calls -----------------------------------------------------------

// Each call runs in a fresh process with fresh handles whose working
// directory is "<run>/w" (so its working folder is "<run>/w/TMP_<name>").
enum class Call {
  Count, Search, Update, Remove, Merge, Clear, Destroy, Rename, Copy, Move,
  WriteConfiguration, AddModel, IsExistent,
  // on the name "docs" of the first directory, which holds no index
  CreateDocs, IsExistentDocs, DestroyDocs
};
constexpr Call kSrcCalls[] = {
    Call::Count,   Call::Search, Call::Update, Call::Remove, Call::Merge,
    Call::Clear,   Call::Destroy, Call::Rename, Call::Copy,  Call::Move,
    Call::WriteConfiguration, Call::AddModel, Call::IsExistent};

char const* textOf(Call c) {
  switch (c) {
    case Call::Count: return "count";
    case Call::Search: return "search";
    case Call::Update: return "update";
    case Call::Remove: return "removal";
    case Call::Merge: return "merge";
    case Call::Clear: return "clear";
    case Call::Destroy: return "destroy";
    case Call::Rename: return "rename to notes";
    case Call::Copy: return "copy to d2";
    case Call::Move: return "move to d2";
    case Call::WriteConfiguration: return "configuration write";
    case Call::AddModel: return "model add";
    case Call::IsExistent: return "is-existent";
    case Call::CreateDocs: return "create of docs";
    case Call::IsExistentDocs: return "is-existent of docs";
    case Call::DestroyDocs: return "destroy of docs";
  }
  return "?";
}

// What a call answered: its return code (the first that was not 0), the
// reason and context recorded with it; -1 with `failure` for a process
// that ended otherwise (a hang ends with the alarm); kVerdict with
// `failure` for itlIndexIsExistent's answer where it returned 0 and
// found the index "src" not there, or "docs" there.
constexpr int kVerdict = -2;
struct Answer {
  int rc = 0;
  int reason = 0;
  std::string context;
  std::string failure;
  std::string text() const {
    if (!failure.empty()) return failure;
    return "rc=" + std::to_string(rc) + " reason=" + std::to_string(reason) +
           " context=" + context;
  }
};

// The calls, made in the child process on the run folder `run`.
class Caller {
 public:
  explicit Caller(std::string run) : iv_run(std::move(run)) {}

  Answer make(Call c) {
    char const* name = c >= Call::CreateDocs ? "docs" : "src";
    if (!open(name)) return iv_answer;
    switch (c) {
      case Call::Count: {
        uint64_t n = 0;
        step(itlIndexObtainNumberOfDocuments(iv_index, &n));
        break;
      }
      case Call::Search: {
        sprobe::Names names;
        std::string const failure =
            sprobe::searchNames(iv_index, nullptr, iv_ctx, iv_ei, "common", names);
        if (!failure.empty() && iv_answer.rc == 0) {
          // The search's own description: "<call> rc=<rc> reason=<reason>
          // context=<context>".
          iv_answer.rc = 8;
          size_t const r = failure.find(" reason=");
          size_t const c = failure.find(" context=");
          if (r != std::string::npos && c != std::string::npos) {
            iv_answer.rc = std::atoi(failure.c_str() + failure.find(" rc=") + 4);
            iv_answer.reason = std::atoi(failure.c_str() + r + 8);
            iv_answer.context = failure.substr(c + 9);
          } else {
            iv_answer.failure = failure;
          }
        }
        break;
      }
      case Call::Update: update({"e"}, {}); break;
      case Call::Remove: update({}, {"a"}); break;
      case Call::Merge: {
        ItlTyIndexMergeHandle merge = nullptr;
        if (step(itlHandleNewIndexMerge(iv_index, &merge)) &&
            step(itlIndexMergeProcess(merge)))
          step(itlIndexMergeCommit(merge));
        if (merge != nullptr) {
          if (iv_answer.rc >= 8) itlIndexMergeRollback(merge);
          itlHandleDeleteIndexMerge(&merge);
        }
        break;
      }
      case Call::Clear: step(itlIndexClear(iv_index)); break;
      case Call::Destroy:
      case Call::DestroyDocs: step(itlIndexDestroy(iv_index)); break;
      case Call::Rename: step(itlIndexRename(iv_index, "notes")); break;
      case Call::Copy: step(itlIndexCopy(iv_index, (iv_run + "/d2").c_str())); break;
      case Call::Move: step(itlIndexMove(iv_index, (iv_run + "/d2").c_str())); break;
      case Call::WriteConfiguration:
        step(itlConfigFileWriteAsR3File(iv_index));
        break;
      case Call::AddModel:
        step(itlIndexAddDocumentModel(iv_index, "m", "<GPPModel/>", 11));
        break;
      case Call::IsExistent:
      case Call::IsExistentDocs: {
        bool const there = itlIndexIsExistent(iv_index);
        int const rc = itlErrorInfoGetReturnCode(iv_ei);
        if (rc != 0) {
          record(rc);
        } else if (there != (c == Call::IsExistent)) {
          iv_answer.rc = kVerdict;
          iv_answer.failure = std::string("the index is ") +
                              (there ? "there" : "not there") +
                              " by itlIndexIsExistent";
        }
        break;
      }
      case Call::CreateDocs:
        step(itlIndexCreate(iv_index, (iv_run + "/template.ini").c_str()));
        break;
    }
    return iv_answer;
  }

  ~Caller() {
    if (iv_index != nullptr) itlHandleDeleteIndex(&iv_index);
    if (iv_ctx != nullptr) itlHandleDeleteContext(&iv_ctx);
    if (iv_ei != nullptr) itlHandleDeleteErrorInfo(&iv_ei);
  }

 private:
  bool open(char const* name) {
    itlHandleNewErrorInfo(&iv_ei);
    itlHandleNewContext(&iv_ctx, iv_ei);
    return step(itlHandleNewIndex(iv_ctx, name, (iv_run + "/d1").c_str(),
                                  &iv_index)) &&
           step(itlIndexSetWorkingDirectory(iv_index,
                                            (iv_run + "/w").c_str()));
  }

  void record(int rc) {
    iv_answer.rc = rc;
    iv_answer.reason = itlErrorInfoGetReasonCode(iv_ei);
    char const* context = itlErrorInfoGetContext(iv_ei);
    iv_answer.context = context != nullptr ? context : "";
  }

  // False (and the answer recorded) when `rc` is not 0: warnings count,
  // a call of the class answers 0 or refuses.
  bool step(int rc) {
    if (rc == 0 || iv_answer.rc != 0) return rc == 0;
    record(rc);
    return false;
  }

  void update(std::vector<std::string> const& added,
              std::vector<std::string> const& removed) {
    ItlTyIndexUpdateHandle update = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    bool ok = step(itlHandleNewIndexUpdate(iv_index, &update)) &&
              step(itlHandleNewDocumentID(iv_index, &id));
    for (std::string const& d : added) {
      std::string const text = "common " + d;
      ItlTyCCSID ccsid = 1208;
      ok = ok &&
           step(itlDocumentIDSetName(id, d.data(),
                                     static_cast<uint32_t>(d.size()))) &&
           step(itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                       nullptr, text.data(),
                                       static_cast<uint32_t>(text.size()),
                                       &ccsid, "en_US"));
    }
    for (std::string const& d : removed)
      ok = ok &&
           step(itlDocumentIDSetName(id, d.data(),
                                     static_cast<uint32_t>(d.size()))) &&
           step(itlIndexUpdateRemoveDocument(update, id));
    ok = ok && step(itlIndexUpdateProcess(update)) &&
         step(itlIndexUpdateCommit(update));
    if (!ok && update != nullptr) itlIndexUpdateRollback(update);
    if (id != nullptr) itlHandleDeleteDocumentID(&id);
    if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
  }

  std::string iv_run;
  ItlTyErrorInfoHandle iv_ei = nullptr;
  ItlTyContextHandle iv_ctx = nullptr;
  ItlTyIndexHandle iv_index = nullptr;
  Answer iv_answer;
};

// Runs `body` in a forked child with an alarm; its answer.
Answer inChild(std::function<Answer()> const& body) {
  tichild::Text const t = tichild::runForText([&] {
    alarm(30);  // a call that waits (on a FIFO) fails the case
    Answer const a = body();
    return std::to_string(a.rc) + "\n" + std::to_string(a.reason) + "\n" +
           a.failure + "\n" + a.context;
  });
  if (t.status == -1) return {-1, 0, "", "no pipe"};
  std::string const& in = t.text;
  int const status = t.status;
  Answer a;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    a.rc = -1;
    a.failure = WIFSIGNALED(status)
                    ? "the call's process ended by signal " +
                          std::to_string(WTERMSIG(status)) +
                          (WTERMSIG(status) == SIGALRM ? " (it hung)" : "")
                    : "the call's process failed";
    return a;
  }
  size_t const first = in.find('\n');
  size_t const second = in.find('\n', first + 1);
  size_t const third = in.find('\n', second + 1);
  if (third == std::string::npos) return {-1, 0, "", "no answer"};
  a.rc = std::atoi(in.substr(0, first).c_str());
  a.reason = std::atoi(in.substr(first + 1, second - first - 1).c_str());
  a.failure = in.substr(second + 1, third - second - 1);
  a.context = in.substr(third + 1);
  return a;
}

Answer call(std::string const& run, Call c) {
  return inChild([&] { return Caller(run).make(c); });
}

// ---- the states ----------------------------------------------------------

// The states an index is in when a call meets the caller's entry: a live
// index of one half or two, and what a kill left of an operation on the
// two-half index (each call recovers first).
enum class State { OneHalf, TwoHalves, KilledUpdate, KilledDestroy,
                   KilledClear, KilledRename, KilledCopy, KilledMove };
constexpr State kStates[] = {State::OneHalf,       State::TwoHalves,
                             State::KilledUpdate,  State::KilledDestroy,
                             State::KilledClear,   State::KilledRename,
                             State::KilledCopy,    State::KilledMove};

char const* textOf(State s) {
  switch (s) {
    case State::OneHalf: return "one half";
    case State::TwoHalves: return "two halves";
    case State::KilledUpdate: return "an update killed in its commit";
    case State::KilledDestroy: return "a destroy killed";
    case State::KilledClear: return "a clear killed";
    case State::KilledRename: return "a rename killed";
    case State::KilledCopy: return "a copy killed";
    case State::KilledMove: return "a move killed";
  }
  return "?";
}

// The operation a killed state kills.
Call killed(State s) {
  switch (s) {
    case State::KilledUpdate: return Call::Update;
    case State::KilledDestroy: return Call::Destroy;
    case State::KilledClear: return Call::Clear;
    case State::KilledRename: return Call::Rename;
    case State::KilledCopy: return Call::Copy;
    default: return Call::Move;
  }
}

// Kills the calling process at the `gs_killAt`-th operation the file
// operation hook is asked for (0: counts only), those on a path below
// `gs_passOver` (when set) not counted.
int gs_killAt = 0;
int gs_ops = 0;
std::string gs_passOver;
int killAtOperation(char const*, char const* path) {
  if (!gs_passOver.empty() && path != nullptr &&
      std::strncmp(path, gs_passOver.c_str(), gs_passOver.size()) == 0)
    return 0;
  if (++gs_ops == gs_killAt) raise(SIGKILL);
  return 0;
}

// ---- where the caller plants ---------------------------------------------

// Which calls meet an entry at a place.
enum class Scope { Src, Notes, D2, Docs, Work };

struct Place {
  std::string rel;  // below the run folder
  Scope scope;
};

// The names of the run folder's index "src" and its neighbours the calls
// touch, as places to plant at (what stands there already is the index's
// and left out): beside the index, every file of its name and its writer
// lock; inside its engine folder, every name of the engine's table below
// each folder it holds, and a name of no one's in each of those folders;
// the names a rename, a copy or move and a create take; the working folder.
std::vector<Place> placesOf(std::string const& run) {
  std::vector<Place> places;
  std::vector<std::string> suffixes = {ITL_INDEX_FILE_SUFFIXES};
  suffixes.push_back(ITL_INDEX_LOCK_SUFFIX);
  auto absent = [&](std::string const& rel) {
    return !exists(run + "/" + rel);
  };
  auto beside = [&](std::string const& dir, std::string const& name,
                    Scope scope) {
    if (absent(dir + "/" + name)) places.push_back({dir + "/" + name, scope});
    for (std::string const& s : suffixes)
      if (absent(dir + "/" + name + s)) places.push_back({dir + "/" + name + s, scope});
  };
  beside("d1", "src", Scope::Src);
  std::string const root = run + "/d1/src";
  std::set<std::string> folders;  // below the engine folder, "" itself
  if (fs::is_directory(fs::symlink_status(root))) {
    folders.insert("");
    for (auto it = fs::recursive_directory_iterator(root);
         it != fs::recursive_directory_iterator(); ++it)
      if (it->is_directory() && !it->is_symlink())
        folders.insert(it->path().lexically_relative(root).string());
    for (enginepaths::Path const& p : enginepaths::all()) {
      std::string const parent = fs::path(p.relative).parent_path().string();
      if (folders.count(parent) != 0 && absent("d1/src/" + p.relative))
        places.push_back({"d1/src/" + p.relative, Scope::Src});
    }
    for (std::string const& f : folders) {
      std::string const at = "d1/src/" + (f.empty() ? "" : f + "/");
      places.push_back({at + "notes.txt", Scope::Src});
      // A part's name in a partitioned file, one it does not have yet.
      if (exists(root + "/" + f + "/0000") && absent(at + "ffff"))
        places.push_back({at + "ffff", Scope::Src});
    }
  }
  beside("d1", "notes", Scope::Notes);
  beside("d2", "src", Scope::D2);
  beside("d1", "docs", Scope::Docs);
  // The working folder a handle made and left empty gives way to one the
  // caller keeps there (runCase removes it first).
  std::error_code ec;
  if (absent("w/TMP_src") || fs::is_empty(run + "/w/TMP_src", ec))
    places.push_back({"w/TMP_src", Scope::Work});
  return places;
}

std::vector<Call> callsOf(Scope s) {
  switch (s) {
    case Scope::Src: return {std::begin(kSrcCalls), std::end(kSrcCalls)};
    case Scope::Notes: return {Call::Rename};
    case Scope::D2: return {Call::Copy, Call::Move};
    case Scope::Docs: return {Call::CreateDocs, Call::IsExistentDocs, Call::DestroyDocs};
    case Scope::Work: return {Call::Update, Call::Destroy};
  }
  return {};
}

// One case of the grid.
struct Case {
  State state;
  std::string place;
  Plant plant;
  Call call;
};

std::string textOf(Case const& c) {
  return std::string(textOf(c.call)) + " beside " + textOf(c.plant) + " at " +
         c.place + " (" + textOf(c.state) + ")";
}

// ---- the fixture ---------------------------------------------------------

class ApiCallerEntries : public ::testing::Test {
 protected:
  // The folder of state `s`, made once (kept below tpl/): the run folder
  // as the state leaves it.
  std::string const& stateFolder(State s) {
    auto const made = iv_states.find(s);
    if (made != iv_states.end()) return made->second;
    std::string const folder = base + "/tpl/" + std::to_string(static_cast<int>(s));
    fresh();
    std::string failure = makeState(s);
    EXPECT_EQ(failure, "") << textOf(s);
    fs::create_directories(base + "/tpl");
    fs::rename(run, folder);
    return iv_states[s] = folder;
  }

  // The run folder afresh: d1 (the index's directory), d2 (a copy's or
  // move's target), w (the working directories' parent), template.ini.
  void fresh() {
    fs::remove_all(run);
    for (char const* d : {"d1", "d2", "w"}) fs::create_directories(run + "/" + d);
    writeFile(run + "/template.ini", kIni);
  }

  std::string makeState(State s) {
    auto addDocs = [&](std::vector<std::string> const& docs) {
      upfix::IndexHandle h(run + "/d1", "src", (run + "/w").c_str());
      std::vector<upfix::Document> all;
      for (std::string const& d : docs)
        all.push_back({d, ItlEnDocumentFormat_Text, "common " + d});
      return upfix::addDocuments(h.index, all);
    };
    {
      upfix::IndexHandle h(run + "/d1", "src", (run + "/w").c_str());
      if (itlIndexCreate(h.index, (run + "/template.ini").c_str()) != 0)
        return "create: " + h.context();
    }
    std::string failure = addDocs({"a", "b", "c"});
    if (s == State::OneHalf || !failure.empty()) return failure;
    failure = addDocs({"d"});
    if (s == State::TwoHalves || !failure.empty()) return failure;
    // Killed half way through its file operations: counted first, on a
    // copy of the state.
    Call const op = killed(s);
    // A destroy removes the engine's folder entry by entry first: killed
    // half way through the rest, it leaves its mark and the index's files
    // with the folder gone (the state a fixed case plants in).
    gs_passOver = op == Call::Destroy ? run + "/d1/src/" : "";
    std::string const before = base + "/before";
    fs::remove_all(before);
    fs::copy(run, before, fs::copy_options::recursive);
    int ops = 0;
    {
      int fds[2];
      if (pipe(fds) != 0) return "no pipe";
      pid_t const pid = fork();
      if (pid == 0) {
        gs_killAt = 0;
        itlSetFileOpTestHook(killAtOperation);
        Caller(run).make(op);
        itlSetFileOpTestHook(nullptr);
        ssize_t const n = write(fds[1], &gs_ops, sizeof gs_ops);
        _exit(n == sizeof gs_ops ? 0 : 1);
      }
      close(fds[1]);
      if (read(fds[0], &ops, sizeof ops) != sizeof ops) ops = 0;
      close(fds[0]);
      waitpid(pid, nullptr, 0);
    }
    if (ops < 2) return std::string(textOf(op)) + " made no operations to kill";
    fs::remove_all(run);
    fs::rename(before, run);
    pid_t const pid = fork();
    if (pid == 0) {
      gs_killAt = ops / 2 + 1;
      itlSetFileOpTestHook(killAtOperation);
      Caller(run).make(op);
      _exit(3);  // not killed
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) return std::string(textOf(op)) + " was not killed";
    return "";
  }

  // The caller's own files: a folder holding files named like the
  // engine's, and a file; what the planted entries point to or are.
  void makeTheirs() {
    fs::remove_all(theirs);
    fs::create_directories(theirs + "/folder");
    writeFile(theirs + "/folder/voz.KEY", std::string(kTheirs) + " voz.KEY");
    writeFile(theirs + "/folder/notes.txt", std::string(kTheirs) + " notes");
    writeFile(theirs + "/folder/0000", std::string(kTheirs) + " 0000");
    writeFile(theirs + "/notes.txt", std::string(kTheirs) + " file");
  }

  void plant(std::string const& path, Plant p) {
    fs::create_directories(fs::path(path).parent_path());
    switch (p) {
      case Plant::LinkToFolder: fs::create_directory_symlink(theirs + "/folder", path); break;
      case Plant::LinkToFile: fs::create_symlink(theirs + "/notes.txt", path); break;
      case Plant::HardLink: fs::create_hard_link(theirs + "/notes.txt", path); break;
      case Plant::Folder:
        fs::create_directory(path);
        writeFile(path + "/keep.txt", std::string(kTheirs) + " keep");
        break;
      case Plant::Fifo: mkfifo(path.c_str(), 0600); break;
      case Plant::Socket: mknod(path.c_str(), S_IFSOCK | 0600, 0); break;
    }
  }

  // The state's folder copied to the run folder.
  void restore(State s) {
    fs::remove_all(run);
    fs::copy(stateFolder(s), run,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  // What `c` answers in state `s` where the caller keeps nothing (made
  // once).
  Answer const& baseline(State s, Call c) {
    auto const key = std::make_pair(s, c);
    auto const known = iv_baselines.find(key);
    if (known != iv_baselines.end()) return known->second;
    restore(s);
    return iv_baselines[key] = call(run, c);
  }

  // What `c` answers where a file of one name holding the caller's bytes
  // stands at the place in place of the hard link.
  Answer withSingleName(Case const& c) {
    restore(c.state);
    std::string const at = run + "/" + c.place;
    fs::create_directories(fs::path(at).parent_path());
    if (!writeFile(at, readFile(theirs + "/notes.txt")))
      return {-1, 0, "", "no file of one name written at " + c.place};
    return call(run, c.call);
  }

  static bool same(Answer const& a, Answer const& b) {
    return a.rc == b.rc && a.reason == b.reason && a.failure == b.failure;
  }

  // "" when the case holds (see above), else what went wrong.
  std::string runCase(Case const& c) {
    restore(c.state);
    makeTheirs();
    std::string const at = run + "/" + c.place;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(at)) && fs::is_empty(at, ec))
      fs::remove(at);
    if (exists(at)) return "the state holds " + c.place + " already";
    plant(at, c.plant);
    if (!exists(at)) return "nothing planted";
    auto const theirsBefore = treeAt(theirs);
    auto const plantedBefore = treeAt(at);
    Answer const a = call(run, c.call);
    std::string failure;
    std::string const changedTheirs = differences(theirsBefore, treeAt(theirs));
    if (!changedTheirs.empty()) failure += "the caller's files:" + changedTheirs + "; ";
    // A hard link is a file at the index's name, read as the index's
    // whatever it holds: only what the caller keeps under its other name
    // counts, and that the call ended as a call does. Whether the index
    // is there is the answer a file of one name there gives (a
    // configuration file makes an index; a killed destroy, rename or move
    // is finished first and leaves none at the name), never one of its
    // own for a file of two names.
    if (c.plant == Plant::HardLink) {
      if (c.call == Call::IsExistent || c.call == Call::IsExistentDocs) {
        Answer const single = withSingleName(c);
        if (!same(a, single))
          failure += "answered " + a.text() + " where beside a file of one name " +
                     single.text();
      } else if (!a.failure.empty()) {
        failure += a.failure;
      }
      return failure;
    }
    bool const refused = refusedFor(a, at);
    {
      auto plantedAfter = treeAt(at);
      // A folder at the working folder's name is the working folder, which
      // every index of the name shares: a writer's work made and removed
      // in it changes its time; the folder itself and what the caller
      // keeps in it stay.
      if (c.plant == Plant::Folder && c.place == "w/TMP_src" &&
          plantedAfter[at].ino == plantedBefore.at(at).ino)
        plantedAfter[at] = plantedBefore.at(at);
      std::string const changed = differences(plantedBefore, plantedAfter);
      if (!changed.empty()) failure += "the planted entry:" + changed + "; ";
    }
    std::string const copied = holdingTheirs(run, at);
    if (!copied.empty()) failure += "the caller's bytes read into " + copied + "; ";
    if (!failure.empty()) return failure;
    if (refused) {
      // Moved away, the call answers as in the state without the entry
      // (which the refusal left as it was: this is that call) and the
      // index is whole.
      fs::remove_all(at);
      Answer const again = call(run, c.call);
      auto const known = iv_baselines.find(std::make_pair(c.state, c.call));
      if (known == iv_baselines.end())
        iv_baselines[std::make_pair(c.state, c.call)] = again;
      else if (!same(again, known->second))
        return "once the entry is gone: " + again.text() +
               " where without it " + known->second.text();
      return whole(c.call);
    }
    // Not refused: moved away, the index is whole, and the answer is the
    // one without the entry (made after, on the state afresh).
    if (seenAt(at).ino == plantedBefore.at(at).ino) fs::remove_all(at);
    failure = whole(c.call);
    if (!failure.empty()) return failure;
    Answer const base = baseline(c.state, c.call);
    if (!same(a, base))
      return "answered " + a.text() + " where without the entry " + base.text();
    return "";
  }

  // The first file below `run` but the planted entry at `at` (and what is
  // inside it) that holds bytes of the caller's files: what a call read
  // through a link and copied or wrote into the index's files. "" none.
  static std::string holdingTheirs(std::string const& run, std::string const& at) {
    for (auto it = fs::recursive_directory_iterator(run);
         it != fs::recursive_directory_iterator(); ++it) {
      std::string const path = it->path().string();
      if (path == at) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink() || !it->is_regular_file()) continue;
      if (readFile(path).find(kTheirs) != std::string::npos) return path;
    }
    return "";
  }

  // Whether `a` is 8/101 naming the entry at `at` (or one inside it).
  static bool refusedFor(Answer const& a, std::string const& at) {
    if (a.rc != 8 || a.reason != 101) return false;
    std::string const dirLabel = "Directory: ";
    size_t const d = a.context.find(dirLabel);
    std::string const holds = "the folder holds \"";
    size_t const h = a.context.find(holds);
    if (d == std::string::npos) return false;
    size_t const dEnd = a.context.find('\n', d);
    std::string dir = a.context.substr(d + dirLabel.size(), dEnd - d - dirLabel.size());
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    // The entry at the index's folder's own name is named as the folder.
    if (dir == at &&
        a.context.find("stands where the index keeps its folder") != std::string::npos)
      return true;
    if (h == std::string::npos) return false;
    size_t const hEnd = a.context.find("\", which is not the index's", h);
    if (hEnd == std::string::npos) return false;
    std::string const named =
        dir + "/" + a.context.substr(h + holds.size(), hEnd - h - holds.size());
    return named == at || named.rfind(at + "/", 0) == 0;
  }

  // "" when the index is whole where the call leaves it: a fresh handle
  // counts as many documents as a search finds (none where it is gone).
  std::string whole(Call c) const {
    std::string dir = run + "/d1";
    char const* name = "src";
    if (c == Call::Rename) name = "notes";
    if (c == Call::Move) dir = run + "/d2";
    if (c == Call::CreateDocs) name = "docs";
    std::string failure = holdsWhole(dir, name);
    if (failure.empty() && c == Call::Copy) failure = holdsWhole(run + "/d2", "src");
    return failure;
  }

  static std::string holdsWhole(std::string const& dir, char const* name) {
    upfix::IndexHandle h(dir, name, "");
    uint64_t count = 0;
    int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
    if (rc == 8 && itlErrorInfoGetReasonCode(h.ei) == 100) return "";  // gone
    if (rc != 0) return upfix::describe(h.ei, std::string("count of ") + name, rc);
    sprobe::Names names;
    std::string const failure =
        sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
    if (!failure.empty()) return failure;
    if (names.size() != count)
      return std::to_string(count) + " documents, " +
             std::to_string(names.size()) + " found";
    return "";
  }

  // The cases of the grid in state `s`.
  std::vector<Case> casesOf(State s) {
    std::vector<Case> all;
    std::string const folder = stateFolder(s);
    for (Place const& p : placesOf(folder))
      for (Plant plant : kPlants)
        for (Call c : callsOf(p.scope)) all.push_back({s, p.rel, plant, c});
    return all;
  }

  TempDir dir{"api_caller_entries", fastTempParent()};
  std::string base = dir.path();
  std::string run = base + "/run";
  std::string theirs = base + "/theirs";
  std::map<State, std::string> iv_states;
  std::map<std::pair<State, Call>, Answer> iv_baselines;
};

// The cases that failed before their mend, one for each (the fixed slice
// of CI's sample).
std::vector<Case> fixedCases() {
  return {
      // The engine's removal judged from the index's folder down: a link
      // named like a new half was followed, the caller's voz.KEY deleted.
      {State::TwoHalves, "d1/src/#ullsupp", Plant::LinkToFolder, Call::Update},
      // A rename of the engine's judged before it moves: the journal's
      // undo renamed the caller's link "%ullsupp" to "Fullsupp".
      {State::OneHalf, "d1/src/%ullsupp", Plant::LinkToFolder, Call::Update},
      // A copy wrote its mark through the caller's hard link at the
      // target, a model add its directory: the writers write anew.
      {State::TwoHalves, "d2/src.#ad~", Plant::HardLink, Call::Copy},
      {State::TwoHalves, "d1/src.mdx$", Plant::HardLink, Call::AddModel},
      // A half's folder of the caller's is no damaged half (was 103).
      {State::OneHalf, "d1/src/Fullsupp", Plant::Folder, Call::Update},
      // A configuration name of another kind is no index (was true).
      {State::TwoHalves, "d1/docs.ini", Plant::Folder, Call::IsExistentDocs},
      // A copy judges its source's folder (was 16).
      {State::TwoHalves, "d1/src/voz.STP", Plant::LinkToFolder, Call::Copy},
      // The working folder of another kind is the caller's (was written
      // into through the link).
      {State::TwoHalves, "w/TMP_src", Plant::LinkToFolder, Call::Update},
      // The recovery of a killed destroy judges the index's folder too: a
      // socket in its place was read as the engine's folder (17).
      {State::KilledDestroy, "d1/src", Plant::Socket, Call::IsExistent},
      // A hard link beside the index's folder or in it is the index's
      // file of that name, whose other name keeps its bytes: a rename
      // takes it along, a writer's start reads it, a merge writes a half
      // beside it, a removal finishes no commit through it, a destroy
      // takes the lock file's name.
      {State::TwoHalves, "d1/src.cmt~", Plant::HardLink, Call::Rename},
      {State::TwoHalves, "d1/src/Fullmain/voz.KEY/ffff", Plant::HardLink,
       Call::Rename},
      {State::TwoHalves, "d1/src/Itemsupp/voz.NEY", Plant::HardLink,
       Call::Merge},
      {State::OneHalf, "d1/src/voz.JNL", Plant::HardLink, Call::Remove},
      {State::OneHalf, "d1/docs.lck", Plant::HardLink, Call::DestroyDocs},
      // A socket at the mark's name, which no open reaches, is no mark
      // either (the read failed: 17).
      {State::OneHalf, "d1/src/voz.JNL", Plant::Socket, Call::Search},
      // A search opens a half only through the engine's folder: a link at
      // the name of the half the index lacks was followed and the caller's
      // files read as the half (17 "File read failed").
      {State::OneHalf, "d1/src/Fullsupp", Plant::LinkToFolder, Call::Search},
      // The recovery of a killed destroy passes over a file at the working
      // folder's name (23 when it tried to remove it as the folder) ...
      {State::KilledDestroy, "w/TMP_src", Plant::HardLink, Call::Update},
      // ... and a writer uses a folder there as its working folder, what
      // the caller keeps in it staying.
      {State::OneHalf, "w/TMP_src", Plant::Folder, Call::Update},
  };
}

// Caller's entries of every kind at every name the index and the engine
// use, in every state, under every call: nothing of the caller's changes,
// the answer is 0 or 101 naming the entry, and the index is whole. CI: the
// fixed slice and a seeded sample of the live states and one killed state
// (TEST_SEED replays it; CALLER_ENTRIES=n takes n cases of every state,
// CALLER_ENTRIES=all the whole grid, CALLER_ENTRIES_ONLY=<text> the cases
// whose description holds the text).
TEST_F(ApiCallerEntries, NothingOfTheCallersIsEverTouched) {
  std::vector<Case> cases = fixedCases();
  char const* const wanted = std::getenv("CALLER_ENTRIES");
  char const* const only = std::getenv("CALLER_ENTRIES_ONLY");
  bool const whole = only != nullptr || wanted != nullptr;
  uint32_t const seed = testSeed();
  std::mt19937 rng(seed);
#if defined(__SANITIZE_ADDRESS__)
  // Every other case of the fixed slice, which half turning with the seed.
  std::vector<Case> half;
  for (size_t i = seed % 2; i < cases.size(); i += 2) half.push_back(cases[i]);
  cases.swap(half);
#endif
  // CI's sample draws from the live states and one killed state, turning
  // with the seed (each state costs a kill or two to make).
  std::vector<State> states = {State::OneHalf, State::TwoHalves};
  std::vector<State> killed(std::begin(kStates) + 2, std::end(kStates));
  std::shuffle(killed.begin(), killed.end(), rng);
  states.insert(states.end(), killed.begin(),
                killed.begin() + (whole ? killed.size() : 1));
  std::vector<Case> all;
  for (State s : states) {
    std::vector<Case> const of = casesOf(s);
    all.insert(all.end(), of.begin(), of.end());
  }
  std::printf("%zu cases in the states drawn from\n", all.size());
  if (only != nullptr) {
    // The cases whose text holds it (a failure's line replays it).
    cases.clear();
    for (Case const& c : all)
      if (textOf(c).find(only) != std::string::npos) cases.push_back(c);
  } else if (wanted != nullptr && std::string(wanted) == "all") {
    cases.insert(cases.end(), all.begin(), all.end());
  } else {
#if defined(__SANITIZE_ADDRESS__)
    size_t sample = 1;
#else
    size_t sample = 8;
#endif
    if (wanted != nullptr) sample = std::strtoul(wanted, nullptr, 10);
    for (size_t i = 0; i < sample && !all.empty(); ++i)
      cases.push_back(all[rng() % all.size()]);
  }
  std::printf("%zu cases run\n", cases.size());
  size_t failed = 0;
  for (Case const& c : cases) {
    std::string const failure = runCase(c);
    EXPECT_EQ(failure, "") << textOf(c);
    if (!failure.empty() && ++failed >= 20) break;
  }
}

// A caller's entry where the index has nothing yet is answered as such,
// never as damage or as an index: a caller's folder at the name of a half
// the index does not have (empty: it gives way; holding a file: 101 naming
// it, where every update and merge failed with 103 "Index data are
// invalid"), an entry of another kind at the configuration's name where
// no index is (itlIndexIsExistent answered true; now false with 101 in
// the error info, as a count answers), a link in the source's folder of a
// copy (16 "File open failed" where a move refused with 101).
TEST_F(ApiCallerEntries, RefusalsNameTheCallersEntryNeverDamageOrAnIndex) {
  for (char const* half : {"Itemsupp", "Fullsupp"})
    for (bool empty : {true, false})
      for (Call c : {Call::Update, Call::Merge}) {
        if (empty && c == Call::Merge) continue;
        SCOPED_TRACE(std::string(textOf(c)) + " beside " +
                     (empty ? "an empty folder " : "a folder with a file ") + half);
        restore(State::OneHalf);
        std::string const at = run + "/d1/src/" + half;
        fs::create_directory(at);
        if (!empty) {
          ASSERT_TRUE(writeFile(at + "/notes.txt", "mine"));
        }
        Answer const a = call(run, c);
        if (empty) {
          EXPECT_EQ(a.rc, 0) << a.text();
          EXPECT_EQ(whole(c), "");
        } else {
          EXPECT_TRUE(refusedFor(a, at + "/notes.txt")) << a.text();
          EXPECT_EQ(readFile(at + "/notes.txt"), "mine");
        }
      }
  for (Plant p : {Plant::Folder, Plant::LinkToFile, Plant::Fifo, Plant::Socket})
    for (Call c : {Call::IsExistentDocs, Call::DestroyDocs}) {
      if (c == Call::DestroyDocs && p != Plant::Fifo) continue;
      SCOPED_TRACE(std::string(textOf(c)) + " beside " + textOf(p) + " at docs.ini");
      restore(State::TwoHalves);
      makeTheirs();
      std::string const at = run + "/d1/docs.ini";
      plant(at, p);
      Answer const a = call(run, c);
      EXPECT_TRUE(refusedFor(a, at)) << a.text();
    }
  restore(State::TwoHalves);
  makeTheirs();
  plant(run + "/d1/src/voz.STP", Plant::LinkToFolder);
  for (Call c : {Call::Copy, Call::Move}) {
    SCOPED_TRACE(textOf(c));
    Answer const a = call(run, c);
    EXPECT_TRUE(refusedFor(a, run + "/d1/src/voz.STP")) << a.text();
    EXPECT_FALSE(exists(run + "/d2/src"));
  }
}

// The test hook of a child that kills itself before the file operation
// on a path ending in `gs_killAt` (with `gs_killAfterIt`, before the one
// after it).
std::string gs_killPath;
bool gs_killAfterIt = false;
bool gs_killNext = false;
int killAtPath(char const*, char const* path) {
  if (gs_killNext) raise(SIGKILL);
  std::string const p = path != nullptr ? path : "";
  bool const seen =
      p.size() >= gs_killPath.size() &&
      p.compare(p.size() - gs_killPath.size(), gs_killPath.size(), gs_killPath) == 0;
  if (seen && !gs_killAfterIt) raise(SIGKILL);
  gs_killNext = seen;
  return 0;
}

// What a killed administration leaves at a name is taken by the next
// destroy of that name, which returns 0 (it answered 100 and left them, a
// create took them): a copy killed once its mark stood in the target
// (the target's engine folder and mark), a rename or a move killed while
// it held the new name's or the target's writer lock (the lock's file).
TEST_F(ApiCallerEntries, ADestroyTakesWhatAKilledAdministrationLeft) {
  struct Kill {
    Call call;
    char const* path;  // the path of the operation the kill is at
    bool after;        // or after
    char const* dir;   // where the leftovers are
    char const* name;
  } const kills[] = {
      // The copy's engine folder and mark in the target.
      {Call::Copy, "/d2/src.#ad", true, "d2", "src"},
      // The target's writer lock, before anything else there.
      {Call::Move, "/d1/src.#ad", true, "d2", "src"},
      // The new name's writer lock, before its mark.
      {Call::Rename, "/d1/notes.#ad~", false, "d1", "notes"},
  };
  for (Kill const& k : kills) {
    SCOPED_TRACE(std::string(textOf(k.call)) + " killed " +
                 (k.after ? "after " : "at ") + k.path);
    restore(State::TwoHalves);
    pid_t const pid = fork();
    if (pid == 0) {
      gs_killPath = k.path;
      gs_killAfterIt = k.after;
      itlSetFileOpTestHook(killAtPath);
      Caller(run).make(k.call);
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "not killed";
    std::string const dir = run + "/" + k.dir;
    auto leftovers = [&] {
      std::string names;
      for (auto const& e : fs::directory_iterator(dir)) {
        std::string const name = e.path().filename().string();
        if (name == k.name || name.rfind(std::string(k.name) + ".", 0) == 0)
          names += " " + name;
      }
      return names;
    };
    ASSERT_NE(leftovers(), "");
    upfix::IndexHandle h(dir, k.name, "");
    EXPECT_FALSE(itlIndexIsExistent(h.index));
    EXPECT_EQ(itlIndexDestroy(h.index), 0) << h.context();
    EXPECT_EQ(leftovers(), "");
    // Nothing of the name there any more: no index to destroy.
    EXPECT_EQ(itlIndexDestroy(h.index), 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), 100);
    EXPECT_EQ(holdsWhole(run + "/d1", "src"), "");
  }
}

}  // namespace
