// Helpers of the tests of a dictionary in a folder that users of one group
// share (lock_refusal_test, shared_folder_test): two users of the group,
// numeric ids of no account (the dictionary's owner and another member),
// as root makes them in forked children; the exported lookup; every entry
// of a folder, to show that a refused call changed nothing.
#ifndef TESTS_ITL_CNET_CNET_SHARED_FOLDER_HPP
#define TESTS_ITL_CNET_CNET_SHARED_FOLDER_HPP

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "itl_api.h"
#include "itl_thesaurus.h"
#include "ti_child_process.hpp"
#include "ti_folder_tree.hpp"
#include "ti_test_util.hpp"
#include "voz_cnet.h"

namespace cshared {

// Numeric ids of no account: a group, the dictionary's owner and a member.
constexpr gid_t kGroup = 61000;
constexpr uid_t kOwner = 61001, kMember = 61002;

// Runs `body` in a child that is the user `uid` of kGroup with the umask
// `mask`: its text, or why the child did not answer.
inline std::string as(uid_t uid, mode_t mask, const std::function<std::string()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const tichild::Text t = tichild::runForText([&]() -> std::string {
        umask(mask);
        const gid_t groups[] = {kGroup};
        if (setgroups(1, groups) != 0 || setgid(kGroup) != 0 || setuid(uid) != 0)
            return "!cannot become user " + std::to_string(uid);
        return "!" + body();
    });
    if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
        return "child ended with status " + std::to_string(t.status);
    return t.text.substr(1);
}

// "<retcode> <message>" of a failure, "" for success.
inline std::string answer(const CNETSTATUS& st) {
    char text[VOZ_CNET_MESSAGE_MAX];
    vozCNETgetMessage(8, &st, text);
    return st.retcode == 0 ? "" : std::to_string(st.retcode) + " " + text;
}

// A synonym lookup of "car" in the dictionary "th" of `dir` through the
// exported lookup functions: the last synonym found ("AUTO"), or
// "<rc>/<reason>: <context>".
inline std::string itlLookup(const std::string& dir) {
    ItlTyErrorInfoHandle ei = nullptr;
    ItlTyContextHandle ctx = nullptr;
    ItlTyThesaurusLookupHandle th = nullptr;
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    ItlTyListHandle list = nullptr;
    ItlEnReturnCode rc = itlHandleNewThesaurusLookup(dir.c_str(), "th", 1252, 10, &th, ctx);
    if (rc == ItlEnReturnCode_Success) {
        itlThesaurusLookupSetRelationTypes(th, ITL_THES_SYNONYM);
        rc = itlThesaurusLookupPerform(th, &list, "car", 3);
    }
    std::string out;
    if (rc != ItlEnReturnCode_Success) {
        out = std::to_string(rc) + "/" + std::to_string(itlErrorInfoGetReasonCode(ei)) + ": " +
              itlErrorInfoGetContext(ei);
    } else {
        ItlTyIteratorHandle it = nullptr;
        itlHandleNewIterator(list, &it);
        for (bool ok = itlListIteratorIsValid(it); ok; ok = itlListIteratorSetToNext(it, 1)) {
            char term[ITL_THES_TERM_MAX];
            uint32_t len = 0;
            itlThesaurusEntryObtainData(it, term, &len, nullptr, nullptr, nullptr, nullptr);
            out = std::string(term, len);
        }
        itlHandleDeleteIterator(&it);
    }
    if (list != nullptr) itlHandleDeleteList(&list);
    itlHandleDeleteThesaurusLookup(&th);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
    return out;
}

// Pictures of a folder's entries (ti_folder_tree.hpp).
using titree::changes;
using titree::Entry;
using titree::treeOf;

}  // namespace cshared

#endif  // TESTS_ITL_CNET_CNET_SHARED_FOLDER_HPP
