// Allocation failures inside Expat: while an index loads its document
// models (the model directory and the default model are parsed by Expat)
// and while an XML document is indexed. Allocation n = 1, 2, ... of the
// call fails until the call runs clean; each failure must end in the
// out-of-memory error (return code 8, reason 2), also one inside the
// handler of a directory entry, or, where Expat could not make its parser,
// in reason 604 (action Inform for the model directory and a model,
// Rollback for an XML document, whose update must then be rolled back),
// with every block of the memory manager
// freed once the handles are gone (and, under the sanitizers, nothing
// leaked: an exception that crossed Expat's C frames would skip
// XML_ParserFree and the fclose of the model directory); the index must
// still load and find its document afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "../cos/memmgr_counting.hpp"
#include "itl_api.h"
#include "update_fixture.hpp"

namespace {

std::string const kXmlModel =
    "<XMLModel>"
    "<XMLFieldDefinition name='title' locator='title'/>"
    "<XMLAttributeDefinition name='n' type='NUMBER' locator='n'/>"
    "</XMLModel>";

std::string const kXmlDocument =
    "<doc><title>alpha topic</title><n>5</n><!-- note --><?pi data?></doc>";

// An index with two XML models, "xm" its default, and one XML document.
struct ModelIndex {
  upfix::ApiIndex ix;
  ModelIndex() {
    for (char const* name : {"xm", "other"})
      EXPECT_EQ(
          itlIndexAddDocumentModel(ix.index, name, kXmlModel.data(),
                                   static_cast<uint32_t>(kXmlModel.size())),
          0);
    EXPECT_EQ(itlIndexSetDefaultDocumentModel(ix.index, ItlEnDocumentFormat_Xml,
                                              "xm"),
              0);
    EXPECT_EQ(upfix::addDocuments(
                  ix.index, {upfix::Document("d1", ItlEnDocumentFormat_Xml,
                                             kXmlDocument, 1208, "xm")}),
              "");
    ix.close();
  }
};

// Fresh handles on the index for one attempt: error info, context and
// index handle are made and deleted inside the attempt, so that every
// block the attempt allocates must be freed by its end.
struct Handles {
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
  explicit Handles(upfix::ApiIndex const& ix) {
    EXPECT_EQ(itlHandleNewErrorInfo(&ei), 0);
    EXPECT_EQ(itlHandleNewContext(&ctx, ei), 0);
    EXPECT_EQ(itlHandleNewIndex(ctx, "ix", ix.dir.path().c_str(), &index), 0);
    EXPECT_EQ(itlIndexSetWorkingDirectory(index, ix.dir.path().c_str()), 0);
  }
  ~Handles() {
    itlHandleDeleteIndex(&index);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  Handles(Handles const&) = delete;
  Handles& operator=(Handles const&) = delete;
};

// Runs `attempt` on fresh handles with allocation n failing, counted from
// the moment `attempt` calls arm(), for n = 1, 2, ... until an attempt
// runs without reaching allocation n. `attempt` returns the return code
// and reason of its failing call (return code 0 when all succeeded).
// Allocation n must be the same one in every attempt: the index's files
// get a time ahead before each, so that the library checks them by their
// bytes in every attempt (a file written less than 100 ms ago is read
// again, one settled is not), and the attempts' allocations do not shift
// by the reads of the files of the index written just before.
struct Outcome {
  int rc = 0;
  int reason = 0;
  int action = 0;
  std::string origin;  // the file part of the origin
  std::string context;
  int afterwards = 0;  // the reason of a later call, when the attempt makes one
  std::string what;
};

// The failures of reason 604 of a series of attempts, by the file that
// raised them.
using NoParserFiles = std::set<std::string>;
using Attempt =
    std::function<Outcome(Handles& h, std::function<void()> const& arm)>;

NoParserFiles failEachAllocation(upfix::ApiIndex const& ix,
                                 Attempt const& attempt,
                                 int noParserAction) {
  NoParserFiles noParser;
  unsigned n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Outcome out;
    bool reached = false;
    unsigned size = 0;
    unsettleStamps(ix.dir.path());
    {
      CountingMemoryManager mm;
      {
        Handles h(ix);
        out = attempt(h, [n] {
          CountingMemoryManager::failAt =
              CountingMemoryManager::allocations + n;
        });
        reached =
            CountingMemoryManager::failAt != 0 &&
            CountingMemoryManager::allocations >= CountingMemoryManager::failAt;
        size = CountingMemoryManager::failedSize;
        CountingMemoryManager::failAt = 0;
      }
      EXPECT_EQ(CountingMemoryManager::alive, 0) << "blocks left";
    }
    if (!reached) {
      EXPECT_EQ(out.rc, 0) << out.what;
      break;
    }
    EXPECT_EQ(out.rc, 8) << out.what;
    if (out.reason == 604) {
      noParser.insert(out.origin);
      EXPECT_EQ(out.action, noParserAction) << out.what;
      EXPECT_NE(out.context.find("out of memory"), std::string::npos)
          << out.what;
      // An XML document's update must be rolled back.
      if (noParserAction == ItlEnErrorAction_Rollback) {
        EXPECT_EQ(out.afterwards, 109) << out.what;
      }
    } else if (size != 0) {
      // A failed block of 0 bytes is the memory manager's zero-size error.
      EXPECT_EQ(out.reason, 2) << out.what;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(n, 10u) << "the attempt allocates";
  return noParser;
}

// The index still loads and finds its one document.
void expectWhole(upfix::ApiIndex const& ix) {
  Handles h(ix);
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(h.index, &update), 0);
  itlHandleDeleteIndexUpdate(&update);
  uint64_t documents = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(h.index, &documents), 0);
  EXPECT_EQ(documents, 1u);
}

Outcome outcome(Handles const& h, int rc) {
  if (rc == 0) return Outcome{};
  Outcome out;
  out.rc = rc;
  out.reason = static_cast<int>(itlErrorInfoGetReasonCode(h.ei));
  out.action = static_cast<int>(itlErrorInfoGetAction(h.ei));
  char const* origin = itlErrorInfoGetOrigin(h.ei);
  char const* context = itlErrorInfoGetContext(h.ei);
  std::string where = origin ? origin : "";
  out.origin = where.substr(0, where.find(':'));
  out.context = context ? context : "";
  out.what = where + " " + out.context;
  return out;
}

TEST(ApiExpatMemory, FailedAllocationsWhileModelsLoadLeakNothing) {
  ModelIndex m;
  // A new update handle and a new merge handle both load the index; a
  // parser that cannot be made is that of the directory or of the default
  // model.
  Attempt const newUpdate = [](Handles& h, std::function<void()> const& arm) {
    ItlTyIndexUpdateHandle update = nullptr;
    arm();
    Outcome out = outcome(h, itlHandleNewIndexUpdate(h.index, &update));
    if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
    return out;
  };
  Attempt const newMerge = [](Handles& h, std::function<void()> const& arm) {
    ItlTyIndexMergeHandle merge = nullptr;
    arm();
    Outcome out = outcome(h, itlHandleNewIndexMerge(h.index, &merge));
    if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
    return out;
  };
  for (Attempt const& attempt : {newUpdate, newMerge}) {
    EXPECT_EQ(failEachAllocation(m.ix, attempt, ItlEnErrorAction_Inform),
              (NoParserFiles{"source/itl_dl/itl_documentmodel",
                             "source/itl_dl/itl_documentmodels"}));
  }
  expectWhole(m.ix);
}

TEST(ApiExpatMemory, FailedAllocationsInAnXmlDocumentLeakNothing) {
  ModelIndex m;
  NoParserFiles noParser = failEachAllocation(
      m.ix, [](Handles& h, std::function<void()> const& arm) {
    ItlTyIndexUpdateHandle update = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    EXPECT_EQ(itlHandleNewIndexUpdate(h.index, &update), 0);
    EXPECT_EQ(itlHandleNewDocumentID(h.index, &id), 0);
    EXPECT_EQ(itlDocumentIDSetName(id, "d2", 2), 0);
    ItlTyCCSID ccsid = 1208;
    arm();
    int rc = itlIndexUpdateDocument(
        update, id, ItlEnDocumentFormat_Xml, "xm", kXmlDocument.data(),
        static_cast<uint32_t>(kXmlDocument.size()), &ccsid, "en_US");
    Outcome out = outcome(h, rc < 8 ? 0 : rc);
    if (rc >= 8 && itlIndexUpdateCommit(update) >= 8)
      out.afterwards = static_cast<int>(itlErrorInfoGetReasonCode(h.ei));
    itlIndexUpdateRollback(update);
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteIndexUpdate(&update);
    return out;
  }, ItlEnErrorAction_Rollback);
  EXPECT_EQ(noParser, NoParserFiles{"source/itl_dl/itl_xmlparser"});
  expectWhole(m.ix);
}

}  // namespace
