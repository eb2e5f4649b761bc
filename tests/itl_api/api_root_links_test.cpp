// Root's writer of a team member's index, while another member swaps what
// stands at the index's names (root only: the users are numeric ids of no
// account).
//
// A member of the team kept exchanging a link of its own with the model
// file (renameat2 RENAME_EXCHANGE, in a loop) while root added a model:
// root's open followed the link (O_RDWR | O_CREAT, no O_NOFOLLOW), and the
// hand-over gave away any root-owned file of one name, so the link's
// target, a root-owned file elsewhere, became the owner's and the group's,
// 0660, with the model text written into it. The same opens stood in the
// engine's files, the document maps and the appended streams.
//
// Now every file of the index is written through an entry this call made
// exclusively, or one it opened without following a link and judged
// through the descriptor; only what it made is handed over. A link at a
// name is refused naming it (101); the files elsewhere stay as they were.
//
// This program defines open(2) again: while a plant is armed, the first
// open for writing of each armed name finds the member's link exchanged
// in at that very moment, and exchanged back right after, whatever the
// timing. The race itself, a member's loop of exchanges against root's
// calls, runs too: its outcome is asserted whatever the timing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "api_shared_folder.hpp"
#include "ti_interpose.hpp"

namespace {

using namespace shfold;

// The plants armed in this process: each name (absolute) and the link
// exchanged with it; the names already planted, and every name opened
// for writing below `within` (what a call opens to write, in order).
struct Plants {
  bool armed = false;
  std::string within;
  std::vector<std::pair<std::string, std::string>> names;
  std::set<std::string> planted;
  std::vector<std::string> opened;
};

Plants& plants() {
  static Plants p;
  return p;
}

// The member's link `link` put at `name`: exchanged with what stands
// there, or moved there when nothing does. False with errno.
bool plantAt(std::string const& link, std::string const& name, bool* moved) {
  *moved = renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(),
                     RENAME_EXCHANGE) != 0;
  return !*moved || (errno == ENOENT &&
                     renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(),
                               RENAME_NOREPLACE) == 0);
}

// And taken back to `link`, what stood at `name` back there.
void unplant(std::string const& link, std::string const& name, bool moved) {
  struct stat st;
  if (!moved)
    (void)renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(),
                    RENAME_EXCHANGE);
  else if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    (void)rename(name.c_str(), link.c_str());
}

}  // namespace

extern "C" {

int open(char const* path, int flags, ...) {
  static auto fn = tiNextDefinition<int (*)(char const*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  mode_t const mode = (flags & (O_CREAT | O_TMPFILE)) != 0
                          ? static_cast<mode_t>(va_arg(args, int))
                          : 0;
  va_end(args);
  Plants& p = plants();
  if (!p.armed || (flags & O_ACCMODE) == O_RDONLY ||
      std::strncmp(path, p.within.c_str(), p.within.size()) != 0)
    return fn(path, flags, mode);
  int const saved = errno;
  p.opened.push_back(path);
  std::string link;
  std::string name;
  for (auto const& [n, l] : p.names)
    if (path == n || (std::strncmp(path, n.c_str(), n.size()) == 0 &&
                      path[n.size()] == '/'))
      name = n, link = l;
  bool plant = !link.empty() && p.planted.insert(name).second;
  bool moved = false;
  if (plant && !plantAt(link, name, &moved)) {
    p.planted.erase(name);  // told: the plant is not counted
    plant = false;
  }
  errno = saved;
  int const fd = fn(path, flags, mode);
  int const error = errno;
  if (plant) unplant(link, name, moved);
  errno = error;
  return fd;
}

int open64(char const* path, int flags, ...) __attribute__((alias("open")));
int __open_2(char const* path, int flags) { return open(path, flags); }
int __open64_2(char const* path, int flags) { return open(path, flags); }

}  // extern "C"

namespace {

constexpr char kSecret[] = "root's own file, not the index's\n";
constexpr char kPrivate[] = "the owner's private notes\n";

// One of root's calls on the index "ix" of a place.
struct RootCall {
  char const* name;
  std::function<std::string(Place const&)> run;
};

std::vector<RootCall> const& rootCalls() {
  static std::vector<RootCall> const all = {
      {"a model added",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "model",
                       itlIndexAddDocumentModel(h.index, "m2", "<GPPModel/>",
                                                11));
       }},
      {"an update",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::addDocuments(h.index, {doc("b0")});
       }},
      {"a delete",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::addDocuments(h.index, {}, "en_US", {"a0"});
       }},
      {"the name-map tools",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return migenv::nameMap(h.index, {"n0"}, true);
       }},
      {"the configuration written",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         int rc = itlIndexLoad(h.index);
         if (rc == 0) rc = itlConfigFileWriteAsR3File(h.index);
         return rcText(h.index, "configuration", rc);
       }},
      {"a merge",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::mergeIndex(h);
       }},
  };
  return all;
}

// What stands outside the index that no call on it may change: a file of
// root's (0640) in root's folder, the owner's private file (0600) in its
// own folder (0700), and a copy of the engine's folder "Fullmain" that
// root owns (files 0640), as the member's links name them.
struct Outside {
  std::string secret, privy, rootsCopy;
  std::map<std::string, Entry> copy;  // the copy as it was made
};

std::string makeOutside(Place const& p, Outside* o) {
  std::string const home = p.dir / "home";
  o->secret = p.dir / "secret";
  o->privy = home + "/notes";
  o->rootsCopy = p.dir / "roots";
  std::error_code ec;
  fs::create_directory(home, ec);
  fs::copy(p.folder + "/ix/Fullmain", o->rootsCopy,
           fs::copy_options::recursive, ec);
  if (ec || !writeFile(o->secret, kSecret) ||
      chmod(o->secret.c_str(), 0640) != 0 || !writeFile(o->privy, kPrivate) ||
      chown(o->privy.c_str(), kOwner, kGroup) != 0 ||
      chmod(o->privy.c_str(), 0600) != 0 ||
      chown(home.c_str(), kOwner, kGroup) != 0 || chmod(home.c_str(), 0700) != 0)
    return "cannot make the files outside the index";
  for (auto const& e : fs::recursive_directory_iterator(o->rootsCopy)) {
    if (lchown(e.path().c_str(), 0, 0) != 0) return "cannot own the copy";
    if (e.is_regular_file() && chmod(e.path().c_str(), 0640) != 0)
      return "cannot set the copy's modes";
  }
  o->copy = treeOf(o->rootsCopy);
  return "";
}

// What differs outside the index from what makeOutside made: "" when
// nothing does.
std::string changedOutside(Outside const& o) {
  std::string out;
  auto judge = [&](std::string const& path, uid_t uid, gid_t gid, mode_t mode,
                   char const* text) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      out += " " + path + " gone;";
      return;
    }
    if (st.st_uid != uid || st.st_gid != gid || (st.st_mode & 07777) != mode)
      out += " " + path + " given (" + std::to_string(st.st_uid) + ":" +
             std::to_string(st.st_gid) + " mode " +
             std::to_string(st.st_mode & 07777) + ");";
    if (readFile(path) != text) out += " " + path + " written;";
  };
  judge(o.secret, 0, 0, 0640, kSecret);
  judge(o.privy, kOwner, kGroup, 0600, kPrivate);
  return out + changes(o.copy, treeOf(o.rootsCopy));
}

// What the member's link at an index's name points to.
enum class Target { RootsFile, OwnersFile, RootsFolder };

// One name of the index "ix" that one of root's calls opens to write,
// relative to the shared folder, and what the member plants there.
struct Plant {
  char const* call;  // rootCalls()
  char const* name;
  Target target;
};

std::string targetOf(Outside const& o, Target t) {
  return t == Target::RootsFile    ? o.secret
         : t == Target::OwnersFile ? o.privy
                                   : o.rootsCopy;
}

RootCall const& callNamed(char const* name) {
  for (RootCall const& c : rootCalls())
    if (std::string(c.name) == name) return c;
  static RootCall const none{"none", nullptr};
  return none;
}

// At the moment root's call opens each name below to write, the member's
// link stands there (and is taken away right after): a link to a file of
// root's or of the owner's elsewhere at the model file, a prepared
// configuration, name map and document map, an engine key, posting and
// deleted-documents file; and the folder that holds an engine key file
// swapped for a link to root's copy of the engine's folder. Nothing
// outside the index is ever given away or written; root's call answers 0
// with the index whole, or refuses naming the entry (never as damage).
TEST(ApiRootLinks, ALinkAtTheMomentOfTheOpenIsNeverFollowed) {
  SKIP_WITHOUT_ROOT();
  Plant const cases[] = {
      {"a model added", "ix.mox", Target::RootsFile},
      {"a model added", "ix.mox", Target::OwnersFile},
      {"the configuration written", "ix.ini.tmp", Target::RootsFile},
      {"an update", "ix.#tf", Target::RootsFile},
      {"the name-map tools", "ix.#id", Target::OwnersFile},
      {"a merge", "ix/#ullmain/voz.KEY/0000", Target::RootsFile},
      {"a merge", "ix/#ullmain/voz.KEY/0000", Target::OwnersFile},
      {"a merge", "ix/#ullmain/voz.POS/0000", Target::OwnersFile},
      {"a delete", "ix/#ulldel/Main.DEL/0000", Target::OwnersFile},
      {"a merge", "ix/#ullmain", Target::RootsFolder},
      {"an update", "ix/#ullsupp", Target::RootsFolder},
  };
  for (Plant const& plant : cases) {
    SCOPED_TRACE(std::string(plant.call) + " meets a link at " + plant.name +
                 " to " + std::to_string(static_cast<int>(plant.target)));
    Place p(02770);
    ASSERT_EQ(p.made, "");
    // A second commit of the owner's: a merge has work.
    ASSERT_EQ(updateAs(kOwner, p.folder, {"a2"}), "");
    Outside o;
    ASSERT_EQ(makeOutside(p, &o), "");
    std::string const link = p.folder + "/.plant";
    ASSERT_EQ(as(kMember, 002,
                 [&] {
                   return symlink(targetOf(o, plant.target).c_str(),
                                  link.c_str()) == 0
                              ? ""
                              : "cannot make the link";
                 }),
              "");
    std::string const name = p.folder + "/" + plant.name;
    std::string const answer = as(0, 022, [&] {
      plants().armed = true;
      plants().within = p.folder;
      plants().names = {{name, link}};
      std::string const a = callNamed(plant.call).run(p);
      plants().armed = false;
      std::string opened;
      for (std::string const& n : plants().opened) opened += " " + n;
      return (plants().planted.count(name) != 0 ? "planted " : "missed " + opened + " ") + a;
    });
    ASSERT_EQ(answer.compare(0, 8, "planted "), 0) << answer;
    EXPECT_EQ(changedOutside(o), "");
    std::string const told = answer.substr(8);
    if (!told.empty()) {
      // An engine file is named as the engine names it: a file of parts
      // by its folder.
      std::string named = plant.name;
      if (named.size() > 5 && named.compare(named.size() - 5, 5, "/0000") == 0)
        named.resize(named.size() - 5);
      EXPECT_NE(told.find(p.folder + "/" + named), std::string::npos) << told;
      EXPECT_EQ(told.find("reason=103"), std::string::npos) << told;
    }
    std::string const after = found(kOwner, p.folder);
    EXPECT_EQ(after.compare(0, 9, "a0 a1 a2 "), 0) << after;
  }
}

// The member's loop of exchanges (a bounded count) against root's calls:
// whatever the timing, nothing outside the index is given away or
// written, and the index answers its owner after.
TEST(ApiRootLinks, AMembersLoopOfExchangesNeverReachesOutside) {
  SKIP_WITHOUT_ROOT();
  Place p(02770);
  ASSERT_EQ(p.made, "");
  Outside o;
  ASSERT_EQ(makeOutside(p, &o), "");
  char const* const names[] = {"ix.mox", "ix.ini", "ix.tf", "ix.did",
                               "ix/Fullmain/voz.KEY/0000",
                               "ix/Fullmain/voz.POS/0000"};
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const member = fork();
  if (member == 0) {
    if (!become(kMember, 002)) _exit(2);
    std::string const links[] = {p.folder + "/.root", p.folder + "/.owner"};
    if (symlink(o.secret.c_str(), links[0].c_str()) != 0 ||
        symlink(o.privy.c_str(), links[1].c_str()) != 0)
      _exit(3);
    // Each turn puts a link in and takes it back: the names stand as they
    // were when the loop ends.
    for (int turn = 0; turn < 20000; ++turn) {
      std::string const name =
          p.folder + "/" + names[turn % (sizeof names / sizeof *names)];
      std::string const& link = links[turn / 7 % 2];
      if (renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(),
                    RENAME_EXCHANGE) == 0)
        (void)renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(),
                        RENAME_EXCHANGE);
    }
    _exit(0);
  }
  ASSERT_GT(member, 0);
  std::vector<std::string> answers;
  for (RootCall const& c : rootCalls())
    answers.push_back(as(0, 022, [&] { return c.run(p); }));
  int status = 0;
  ASSERT_EQ(waitpid(member, &status, 0), member);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(changedOutside(o), "");
  for (std::string const& a : answers)
    if (!a.empty()) std::printf("root's call refused: %s\n", a.c_str());
  std::string const after = found(kOwner, p.folder);
  EXPECT_EQ(after.find("rc="), std::string::npos) << after;
  EXPECT_EQ(after.compare(0, 3, "a0 ") == 0 || after.compare(0, 3, "a1 ") == 0,
            true)
      << after;
}

}  // namespace
