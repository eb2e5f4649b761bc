// Writers in a user namespace of their own (a rootless container) over an
// index in a folder the users of one group share (root only: the users
// are numeric ids of no account).
//
// A member running in a namespace of its own ("unshare -Ur") in a 3777
// group folder passed the writers' up-front check, which saw CAP_FOWNER;
// but the kernel honours a namespace's capability only over files whose
// owner and group the namespace maps, so the commit wrote its mark, failed
// with EPERM on its first rename over the owner's file (8/22), and every
// call of every user answered 8/22 until root opened the index: neither
// the owner nor the member may rename the other's files there.
//
// Now a capability counts only over files whose owner and group the
// process's namespace maps: such a writer is refused (3) before it
// changes anything, naming the namespace, and every user goes on; one in
// a namespace that maps them is let in and commits, as the kernel lets it.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

#include "api_shared_folder.hpp"

namespace {

using namespace shfold;

// A group of which the member is not (its primary one in the third way
// of mapping below).
constexpr gid_t kOtherGroup = 61005;

// How the member's namespace maps the ids.
struct Mapping {
  char const* name;
  gid_t gid;                  // the member's group
  std::vector<gid_t> groups;  // and its other groups
  std::string uidMap;         // "": itself alone ("unshare -Ur")
  std::string gidMap;
  char const* refusal;        // what a refusal says; null: let in
  uid_t inside = 0;           // its user inside, when it maps itself
};

// Runs `body` as kMember of `m.gid` and `m.groups` (umask 002) in a user
// namespace of its own, mapped as `m` says (written by this process as
// root, or by the member for itself as "unshare -Ur" does): its answer;
// "no user namespace" when the kernel refuses one.
std::string inNamespace(Mapping const& m,
                        std::function<std::string()> const& body) {
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return "no pipe";
  std::fflush(stdout);
  std::fflush(stderr);
  int answer[2];
  if (pipe(answer) != 0) return "no pipe";
  pid_t const pid = fork();
  if (pid == 0) {
    close(toParent[0]);
    close(toChild[1]);
    close(answer[0]);
    auto say = [&](std::string const& text) {
      (void)!write(answer[1], text.data(), text.size());
      _exit(0);
    };
    umask(002);
    if (setgroups(m.groups.size(), m.groups.data()) != 0 ||
        setgid(m.gid) != 0 || setuid(kMember) != 0 ||
        prctl(PR_SET_DUMPABLE, 1) != 0)
      say("!cannot become the member");
    if (unshare(CLONE_NEWUSER) != 0) say("no user namespace");
    if (m.uidMap.empty()) {
      if (!writeFile("/proc/self/setgroups", "deny") ||
          !writeFile("/proc/self/uid_map", std::to_string(m.inside) + " " +
                                               std::to_string(kMember) + " 1") ||
          !writeFile("/proc/self/gid_map",
                     "0 " + std::to_string(m.gid) + " 1"))
        say("!cannot map itself");
    } else {
      char c = 'u';
      if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1 ||
          c != 'm')
        say("!not mapped");
    }
    say("!" + body());
  }
  close(toParent[1]);
  close(toChild[0]);
  close(answer[1]);
  char c = 0;
  if (!m.uidMap.empty() && read(toParent[0], &c, 1) == 1) {
    std::string const proc = "/proc/" + std::to_string(pid);
    c = writeFile(proc + "/uid_map", m.uidMap) &&
                writeFile(proc + "/gid_map", m.gidMap)
            ? 'm'
            : 'x';
    (void)!write(toChild[1], &c, 1);
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(answer[0]);
  close(toParent[0]);
  close(toChild[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (text == "no user namespace") return text;
  if (text.empty() || text[0] != '!')
    return "child ended with status " + std::to_string(status) + ": " + text;
  return text.substr(1);
}

// Every writer of the member in a namespace of its own, in the group's
// folder of root with the sticky bit (3777): where the namespace leaves
// the owner's user or group unmapped (the member maps itself alone, as
// user 0 or as the user that unmapped owners show as; or it maps every
// user and only its own group), every writer is refused with 3
// naming the entry and the namespace, every entry of the folder as it
// was; the owner and the member outside go on. Where it maps every user
// and group, the kernel honours its CAP_FOWNER over the owner's files, and
// its update goes through.
TEST(ApiSharedFolderNamespace, AWriterIsLetInOnlyWhereTheKernelLetsItFinish) {
  SKIP_WITHOUT_ROOT();
  std::string const all = "0 0 4294967295";
  std::string const other = std::to_string(kOtherGroup);
  Mapping const mappings[] = {
      {"itself alone (unshare -Ur)", kGroup, {kGroup}, "", "",
       "user namespace"},
      // Inside, it is the user every unmapped owner shows as: it owns
      // none of their files all the same.
      {"itself alone, as user 65534", kGroup, {kGroup}, "", "",
       "user namespace", 65534},
      {"every user, only its own group", kOtherGroup, {kGroup}, all,
       other + " " + other + " 1", "user namespace"},
      {"every user and group", kGroup, {kGroup}, all, all, nullptr},
  };
  for (Mapping const& m : mappings) {
    SCOPED_TRACE(std::string("the member's namespace maps ") + m.name);
    Place p(03777);
    ASSERT_EQ(p.made, "");
    for (Writer const& w : writers()) {
      if (m.refusal == nullptr && std::string(w.name) != "an update") continue;
      SCOPED_TRACE(w.name);
      auto const before = treeOf(p.folder);
      std::string const answer = inNamespace(m, [&] { return w.run(p); });
      if (answer == "no user namespace")
        GTEST_SKIP() << "the kernel refuses a user namespace here";
      if (m.refusal == nullptr) {
        EXPECT_EQ(answer, "");
        EXPECT_EQ(found(kOwner, p.folder), "a0 a1 b0 ");
        continue;
      }
      EXPECT_NE(answer.find(" rc=8 reason=3 "), std::string::npos) << answer;
      EXPECT_NE(answer.find("sticky bit"), std::string::npos) << answer;
      EXPECT_NE(answer.find(m.refusal), std::string::npos) << answer;
      EXPECT_EQ(changes(before, treeOf(p.folder)), "");
    }
    if (m.refusal == nullptr) continue;
    EXPECT_EQ(found(kMember, p.folder), "a0 a1 ");
    EXPECT_EQ(updateAs(kOwner, p.folder, {"a2"}), "");
    EXPECT_EQ(found(kMember, p.folder), "a0 a1 a2 ");
  }
}

}  // namespace
