// api_shared_folder.hpp: an index in a folder that users of one group
// share, and the writers of it, for the tests of who may write it
// (api_shared_folder*_test.cpp). Two users of the group (numeric ids of no
// account, the index's owner and another member) use one index in turn, as
// root makes them: every test of these needs root and skips without it.
#ifndef TESTS_ITL_API_API_SHARED_FOLDER_HPP
#define TESTS_ITL_API_API_SHARED_FOLDER_HPP

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "itl_api.h"
#include "migration_env.hpp"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_folder_tree.hpp"
#include "ti_mount.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace shfold {

namespace fs = std::filesystem;

// Numeric ids of no account: a group, the index's owner and a member.
constexpr gid_t kGroup = 61000;
constexpr uid_t kOwner = 61001, kMember = 61002;

#define SKIP_WITHOUT_ROOT()                                          \
  if (geteuid() != 0)                                                \
  GTEST_SKIP() << "needs root to run as two users of one group"

// Becomes the user `uid` of kGroup with the umask `mask` (root stays
// root as it is, its umask set).
inline bool become(uid_t uid, mode_t mask) {
  umask(mask);
  if (uid == 0) return geteuid() == 0;
  gid_t const groups[] = {kGroup};
  return setgroups(1, groups) == 0 && setgid(kGroup) == 0 && setuid(uid) == 0;
}

// Runs `body` in a child that is the user `uid` with the umask `mask`: its
// answer, "" or the failure (or why the child did not answer).
inline std::string as(uid_t uid, mode_t mask,
                      std::function<std::string()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&]() -> std::string {
    if (!become(uid, mask)) return "!cannot become user " + std::to_string(uid);
    return "!" + body();
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
    return "child ended with status " + std::to_string(t.status);
  return t.text.substr(1);
}

// How a child of asUnread learns its umask: the "Umask:" line of its
// status file hidden (the library asks a child process of its own), or
// that and no child process to be had (the user's count of processes
// limited to what it has).
enum class UmaskUnread { Hidden, HiddenNoChild };

// as(), the status file's "Umask:" line hidden from the child
// (timount::hideUmaskLine): "skip" when that is not possible here.
inline std::string asUnread(uid_t uid, mode_t mask, UmaskUnread how,
                            std::function<std::string()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&]() -> std::string {
    if (!timount::hideUmaskLine()) return "!skip";
    if (!become(uid, mask)) return "!cannot become user " + std::to_string(uid);
    rlimit const none = {0, 0};
    if (how == UmaskUnread::HiddenNoChild && setrlimit(RLIMIT_NPROC, &none) != 0)
      return "!cannot limit the processes";
    return "!" + body();
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
    return "child ended with status " + std::to_string(t.status);
  return t.text.substr(1);
}

inline std::string rcText(ItlTyIndexHandle index, char const* what, int rc) {
  return rc == 0 ? "" : upfix::describe(upfix::errorInfoOf(index), what, rc);
}

inline upfix::Document doc(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common words of " + name);
}

// The shared folder "shared" of kGroup with the mode `mode`, holding the
// index "ix" its owner made (umask `mask`) with the documents a0 and a1 and
// the model "m" (`filled`; else just created), its working folder
// "TMP_ix", and what killed operations
// of the owner left of the names "iz" and "iw" (a prepared file of a
// commit); and
// the member's own folder "own" (0700) beside it, in a fresh folder every
// user may pass through.
struct Place {
  TempDir dir{"api_shared_folder", fastTempParent()};
  std::string folder = dir / "shared";
  std::string own = dir / "own";
  std::string templ = dir / "template.ini";
  std::string made;  // "" or why the place could not be made

  // `folderOwner`: the shared folder's owner.
  explicit Place(mode_t mode, uid_t folderOwner = 0, mode_t mask = 002,
                 bool filled = true) {
    if (!fs::create_directory(folder) || !fs::create_directory(own) ||
        !writeFile(templ,
                   "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                   "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n") ||
        chmod(templ.c_str(), 0644) != 0 ||
        chmod(dir.path().c_str(), 0755) != 0 ||
        chown(own.c_str(), kMember, kGroup) != 0 ||
        chmod(own.c_str(), 0700) != 0 ||
        chown(folder.c_str(), 0, kGroup) != 0 ||
        chmod(folder.c_str(), 02770) != 0) {
      made = "cannot make the folders";
      return;
    }
    made = as(kOwner, mask, [&] {
      upfix::IndexHandle h(folder);
      std::string failure = rcText(
          h.index, "create", itlIndexCreate(h.index, templ.c_str()));
      if (failure.empty() && filled)
        failure = upfix::addDocuments(h.index, {doc("a0"), doc("a1")});
      if (failure.empty() && filled)
        failure = rcText(
            h.index, "model",
            itlIndexAddDocumentModel(h.index, "m", "<GPPModel/>", 11));
      for (char const* left : {"/iz.#tf", "/iw.#tf"}) {
        int const fd =
            open((folder + left).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0660);
        if (fd < 0 || close(fd) != 0) failure += " cannot leave a file";
      }
      return failure;
    });
    if (made.empty() && (chown(folder.c_str(), folderOwner, kGroup) != 0 ||
                         chmod(folder.c_str(), mode) != 0))
      made = "cannot set the owner and mode";
  }
};

// Pictures of a folder's entries (ti_folder_tree.hpp).
using titree::changes;
using titree::Entry;
using titree::treeOf;

// The documents the index `name` of `folder` finds by "common", "a b ",
// or the failure; `work` the handle's working directory ("" none).
inline std::string foundIn(std::string const& folder, char const* name,
                           std::string const& work = "") {
  upfix::IndexHandle h(folder, name, work.empty() ? nullptr : work.c_str());
  sprobe::Names names;
  std::string const failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  std::string all;
  for (std::string const& n : names) all += n + " ";
  return all;
}

// The names of the documents the index `name` of `folder` finds by
// "common", as the user `uid` searches; or the failure.
inline std::string found(uid_t uid, std::string const& folder,
                         char const* name = "ix") {
  return as(uid, 002, [&] { return foundIn(folder, name); });
}

// An update of the index `name` of `folder` with `docs`, as `uid`.
inline std::string updateAs(uid_t uid, std::string const& folder,
                            std::vector<std::string> const& docs,
                            char const* name = "ix", mode_t mask = 002) {
  return as(uid, mask, [&] {
    upfix::IndexHandle h(folder, name);
    std::vector<upfix::Document> all;
    for (std::string const& d : docs) all.push_back(doc(d));
    return upfix::addDocuments(h.index, all);
  });
}

// The document-map migration of `index` to names of 64 bytes at most,
// each name kept: "" or the failure.
inline std::string migrate(ItlTyIndexHandle index) {
  return migenv::migrate(index, 64);
}

// One kind of writer of the index "ix" of a place (or of the name "iz" or
// "iw" there), run by the user the caller became.
struct Writer {
  char const* name;
  std::function<std::string(Place const&)> run;
  // The name under which the owner then finds the index in the shared
  // folder when the writer went through (null: it is gone from there).
  char const* after;
  bool onto = false;  // it takes another name than "ix"
};

inline std::vector<Writer> const& writers() {
  static std::vector<Writer> const all = {
      {"an update",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::addDocuments(h.index, {doc("b0")});
       },
       "ix"},
      {"a merge",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::mergeIndex(h);
       },
       "ix"},
      {"a model added",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "model",
                       itlIndexAddDocumentModel(h.index, "m2", "<GPPModel/>",
                                                11));
       },
       "ix"},
      {"the configuration written",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         int rc = itlIndexLoad(h.index);
         if (rc == 0) rc = itlConfigFileWriteAsR3File(h.index);
         return rcText(h.index, "configuration", rc);
       },
       "ix"},
      {"the name-map tools",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return migenv::nameMap(h.index, {"n0"}, true);
       },
       "ix"},
      {"the document-map migration",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return migrate(h.index);
       },
       "ix"},
      {"a copy onto what the owner left of a name",
       [](Place const& p) {
         // The member's own index "iz" (made once) copied there.
         upfix::IndexHandle mine(p.own, "iz");
         int rc = exists(p.own + "/iz.ini")
                      ? 0
                      : itlIndexCreate(mine.index, p.templ.c_str());
         if (rc == 0) rc = itlIndexCopy(mine.index, p.folder.c_str());
         return rcText(mine.index, "copy", rc);
       },
       "ix", true},
      {"a create onto what the owner left of a name",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder, "iw", p.own.c_str());
         return rcText(h.index, "create",
                       itlIndexCreate(h.index, p.templ.c_str()));
       },
       "ix", true},
      {"a clear",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "clear", itlIndexClear(h.index));
       },
       "ix"},
      {"a rename",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "rename", itlIndexRename(h.index, "iy"));
       },
       "iy"},
      {"a destroy",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "destroy", itlIndexDestroy(h.index));
       },
       nullptr},
      {"a move",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "move", itlIndexMove(h.index, p.own.c_str()));
       },
       nullptr},
  };
  return all;
}

}  // namespace shfold

#endif  // TESTS_ITL_API_API_SHARED_FOLDER_HPP
