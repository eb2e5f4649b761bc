// itl_query.cpp: ItlClAlQuery: operands into the condition, ranking, scope
// and the search.
//
// process(result), in order, under the index's shared commit lock (which
// reads the configuration again when another process changed it; a query
// whose operands were finalised with other settings is refused, 345):
//   1. the result hears the start (type, form, limit, rank entries; it lets
//      go of its previous engine result, which its lists keep);
//   2. the condition is compiled; the query is processed from then on;
//   3. without ranking a result limit L becomes the processing threshold
//      -L (documents) when none is set or a larger one is, for this search
//      only: the condition's threshold is restored afterwards, so raising
//      the limit later delivers more;
//   4. the engine's search; the result takes over the engine result handle
//      whatever the outcome, then an engine failure is raised (the empty
//      answer on an index that never held a document is none);
//   5. the result hears the end; retrieval status bit 1 records warning
//      380, else bit 2 warning 381.
#include "itl_query.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "calls/voz_gtrsearch.hpp"
#include "cos_memmgr.hpp"
#include "cos_trace.hpp"
#include "files/voz_status.hpp"
#include "itl_context.hpp"
#include "itl_docname_mapping.hpp"
#include "itl_error.hpp"
#include "itl_index.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_config.hpp"
#include "itl_index_normalizer.hpp"
#include "itl_kernel_interface.hpp"
#include "itl_message_labels.hpp"
#include "itl_normalization.hpp"
#include "itl_query_result.hpp"
#include "itl_search_attribute.hpp"
#include "itl_search_handle.hpp"
#include "itl_search_string.hpp"
#include "itl_search_term.hpp"
#include "itl_voz_interface.hpp"

namespace {

#define kQueryOrigin "source/itl_search/itl_qc_query"
constexpr uint8_t kSortAscendingFlag = 0x80;

// The per-term counts of a search that found no index to search: each of
// the condition's `operands` is in no document, as a search that reached
// the index would count them.
void countNoDocumentsByTerm(GTRSEARCH_RES& record, int32_t operands) {
  if (record.term_docnum == nullptr) return;
  int32_t const count = std::min(operands, record.term_docnum_max);
  if (count <= 0) return;
  std::memset(record.term_docnum, 0,
              static_cast<size_t>(count) * sizeof *record.term_docnum);
  record.term_docnum_count = count;
}

}  // namespace

uint8_t ItlClAlQuery::rankFormulaCode(int32_t formula) {
  static uint8_t const codes[8] = {1, 1, 16, 32, 48, 17, 33, 49};
  return formula >= 0 && formula < 8 ? codes[formula] : 1;
}

ItlClAlQuery::ItlClAlQuery(ItlClIndexSearch& search)
    : iv_pclSearch(&search),
      iv_clCondition(search.getIndex().getConfig().getMaskResolutionLimit()),
      iv_pvSearchHandle(nullptr),
      iv_bDoRank(false),
      iv_bProcessed(false),
      iv_clCCSID(),
      iv_clLanguage(static_cast<char const*>(nullptr)),
      iv_pclNormalizer(nullptr) {
  std::memset(&iv_stStatus, 0, sizeof iv_stStatus);
  std::memset(&iv_stRank, 0, sizeof iv_stRank);
  // The operands resolve field and attribute names: those of the last
  // commit, also on a long-lived index handle. The same shared lock reads
  // the configuration again when another process created the index again
  // or wrote it: the operands are finalised with the settings as they now
  // are.
  ItlClIndexCommit::refreshNameMaps(search.getIndex());
  ItlClIndexConfig const& config = search.getIndex().getConfig();
  iv_clCondition.setMaskResolutionLimit(config.getMaskResolutionLimit());
  iv_stOperandSettings = OperandSettings::of(config);
}

ItlClAlQuery::OperandSettings ItlClAlQuery::OperandSettings::of(
    ItlClIndexConfig const& config) {
  OperandSettings s;
  s.respectCase = config.getRespectCase();
  s.umlautNormalization = config.getUmlautNormalization();
  s.accentRemoval = config.getAccentRemoval();
  s.unicodeNormalization = static_cast<int32_t>(config.getUnicodeNormalization());
  s.reading = config.getCharacterReading();
  return s;
}

void ItlClAlQuery::resetToDefault() {
  iv_clCondition.clear();
  // A kept query takes the settings its index object read last (a search,
  // count or lookup reads them again after another process's change).
  ItlClIndexConfig const& config = iv_pclSearch->getIndex().getConfig();
  iv_clCondition.setMaskResolutionLimit(config.getMaskResolutionLimit());
  OperandSettings const now = OperandSettings::of(config);
  if (now == iv_stOperandSettings) return;
  if (iv_pclNormalizer != nullptr) {
    ItlClNormalization* normalizer =
        itlCreateNormalizer(config, iv_clCCSID, iv_clLanguage, iv_pclNormalizer);
    if (normalizer == nullptr)
      ItlClNormalization::destroyNormalizer(iv_pclNormalizer);
    iv_pclNormalizer = normalizer;
  }
  iv_stOperandSettings = now;
}

void ItlClAlQuery::checkOperandSettings() {
  ItlClIndexConfig const& config = iv_pclSearch->getIndex().getConfig();
  iv_clCondition.setMaskResolutionLimit(config.getMaskResolutionLimit());
  if (OperandSettings::of(config) == iv_stOperandSettings) return;
  // Words cut and folded for other settings would find the wrong
  // documents: refused, the caller builds the query again.
  ItlClException e(ITL_SOURCE(kQueryOrigin),
                   ItlEnReasonCode_Version_conflict_detected);
  e.context(ITL_MSG_CONTEXT)
      << ": the index's configuration changed since this query's terms "
         "were added (the index was created again or its configuration "
         "written); build the query again";
  e.raise();
}

ItlClAlQuery::~ItlClAlQuery() {
  if (iv_pvSearchHandle != nullptr) {
    GTRSTATUS status;
    GTRsearchIndex_Release(&iv_pvSearchHandle, &status);
  }
  CosClMemoryManager::free(iv_stRank.pRankFuncInfo);
  iv_stRank.pRankFuncInfo = nullptr;
  if (iv_pclNormalizer != nullptr)
    ItlClNormalization::destroyNormalizer(iv_pclNormalizer);
}

ItlClErrorInfo& ItlClAlQuery::getErrorInfo() const {
  return iv_pclSearch->getErrorInfo();
}

ItlEnReasonCode ItlClAlQuery::setCCSIDAndLanguage(uint16_t ccsid,
                                                  char const* language) {
  CosClCCSID newCCSID = iv_clCCSID;
  CosClLanguage newLanguage = iv_clLanguage;
  ItlEnReasonCode reason =
      itlSetCCSIDAndLanguage(newCCSID, newLanguage, ccsid, language);
  if (reason != 0) return reason;
  // The normaliser for the new values comes first: when it cannot be made
  // (the Thai word breaker, memory) the query keeps all it had, for the
  // factory gives the current one up only once a new one exists. A
  // Unicode mode that no normaliser serves gives none (terms are then
  // refused with 10).
  ItlClNormalization* normalizer =
      itlCreateNormalizer(iv_pclSearch->getIndex().getConfig(), newCCSID,
                          newLanguage, iv_pclNormalizer);
  if (normalizer == nullptr)
    ItlClNormalization::destroyNormalizer(iv_pclNormalizer);
  iv_pclNormalizer = normalizer;
  iv_clCCSID = newCCSID;
  iv_clLanguage = newLanguage;
  iv_stOperandSettings =
      OperandSettings::of(iv_pclSearch->getIndex().getConfig());
  return reason;
}

void ItlClAlQuery::addSearchTerm(ItlClAlSearchTerm& term) {
  if (iv_pclNormalizer == nullptr)
    itlRaise(ITL_SOURCE(kQueryOrigin), ItlEnReasonCode_Invalid_ccsid);
  RTRVWORD const& word =
      term.finalize(iv_clCCSID, iv_clLanguage, *iv_pclNormalizer,
                    *iv_pclSearch);
  iv_clCondition.addTermOperand(word);
}

void ItlClAlQuery::addStringAttribute(ItlClAlStringAttribute& attribute) {
  SEARCHITEM item =
      attribute.finalize(iv_clCCSID, iv_clLanguage, *iv_pclSearch);
  iv_clCondition.addAttributeOperand(item);
}

void ItlClAlQuery::addNumericAttributeCondition(
    ItlClAlNumericAttributeCondition& condition) {
  SEARCHITEM item =
      condition.finalize(iv_clCCSID, iv_clLanguage, *iv_pclSearch);
  iv_clCondition.addAttributeOperand(item);
}

void ItlClAlQuery::addBooleanOperator(ItlEnOperator op,
                                      ItlEnOperatorMode mode) {
  iv_clCondition.addOperator(op, mode);
}

void ItlClAlQuery::addProximityOperator(uint16_t distance,
                                        ItlEnOperatorMode mode) {
  iv_clCondition.addProximityOperator(distance, mode);
}

void ItlClAlQuery::doRank(bool on, int32_t formula) {
  ItlClContext& context = iv_pclSearch->getContext();
  // The ranking-callback record is the one thing that can fail (memory):
  // it is made before anything changes, so a failure leaves the query as
  // it was.
  if (on && context.getRankingCallback() != nullptr &&
      iv_stRank.pRankFuncInfo == nullptr) {
    void* memory = CosClMemoryManager::allocate(sizeof(GTRRANKFUNCINFO));
    std::memset(memory, 0, sizeof(GTRRANKFUNCINFO));
    iv_stRank.pRankFuncInfo = static_cast<GTRRANKFUNCINFO*>(memory);
  }
  iv_bDoRank = on;
  if (!on) return;
  iv_stRank.weight_option = rankFormulaCode(formula);
  if (context.getRankingCallback() == nullptr) {
    CosClMemoryManager::free(iv_stRank.pRankFuncInfo);
    iv_stRank.pRankFuncInfo = nullptr;
    return;
  }
  GTRRANKFUNCINFO& info = *iv_stRank.pRankFuncInfo;
  // The caller's callback takes an unsigned document number, the engine's
  // a signed one: the engine calls rankThrough, which calls the callback
  // registered when doRank ran.
  iv_pfuRanking = context.getRankingCallback();
  iv_pvRankingUser = context.getRankingUserData();
  info.rank_function = &ItlClAlQuery::rankThrough;
  info.user_data = this;
  info.flags = context.getRankingSortOrder() == ItlEnSortOrder_Ascending
                   ? kSortAscendingFlag
                   : 0;
}

uint32_t ItlClAlQuery::rankThrough(int32_t document, void* query) {
  auto* self = static_cast<ItlClAlQuery*>(query);
  return self->iv_pfuRanking(static_cast<uint32_t>(document),
                             self->iv_pvRankingUser);
}

void ItlClAlQuery::setScope(ItlClQueryResult* result) {
  if (result == nullptr || !result->isSearchEnded())
    itlRaise(ITL_SOURCE(kQueryOrigin),
             ItlEnReasonCode_Invalid_search_scope_specified);
  iv_clCondition.setScope(&result->getRecord());
}

void ItlClAlQuery::releaseSearchHandle() {
  if (iv_pvSearchHandle == nullptr) return;
  GTRSTATUS status;
  GTRsearchIndex_Release(&iv_pvSearchHandle, &status);
  iv_pvSearchHandle = nullptr;
  iv_uiLooksChecked = 0;
  ItlClVozInterface::handleVozError(
      ITL_SOURCE("./headers/itl_search/itl_qc_query"), status);
}

void ItlClAlQuery::setNewIndex(ItlClIndexSearch& search) {
  if (&search == iv_pclSearch) return;
  // The engine's handle holds the old index's files open.
  releaseSearchHandle();
  iv_pclSearch = &search;
  // The operands stay as the caller finalised them: they are the query's
  // words, taken to the other index as they are.
  iv_stOperandSettings = OperandSettings::of(search.getIndex().getConfig());
}

bool ItlClAlQuery::acceptIndexWithoutDocuments() {
  if (iv_stStatus.retcode != VOZ_RC_NO_INDEX) return false;
  ItlClIndex& index = iv_pclSearch->getIndex();
  if (!index.isExistent()) return false;
  // Files that a damage took away look the same to the engine: the check
  // tells them apart (also by the maps' numbers).
  index.getKernelInterface().checkIndexFiles();
  uint8_t const processed = iv_stStatus.processed_index;
  std::memset(&iv_stStatus, 0, sizeof iv_stStatus);
  iv_stStatus.processed_index = processed;
  return true;
}

void ItlClAlQuery::finalizeCondition() {
  iv_clCondition.finalize(&iv_pclSearch->getContext());
  iv_bProcessed = true;
}

void ItlClAlQuery::process(ItlClQueryResult& result) {
  CosClTrace trace(CosEnTraceDetail::HIGH, 3, kQueryOrigin);
  RTRVRANK* rank = iv_bDoRank ? &iv_stRank : nullptr;
  ItlClIndex& index = iv_pclSearch->getIndex();
  int32_t threshold = 0;
  std::exception_ptr damaged;
  {
    // Never halfway through a commit's install (see itl_index_commit.hpp).
    // Taken first: when another process created the index again or wrote
    // its configuration, the lock reads it again, and operands finalised
    // with other settings are refused before anything is searched.
    ItlClIndexCommitLock lock(index, false);
    checkOperandSettings();
    result.notifySearchStart(index, rank);
    finalizeCondition();

    threshold = iv_clCondition.getProcessingThreshold();
    uint64_t limit = result.getLimit();
    if (rank == nullptr && limit != 0) {
      if (threshold == 0 ||
          (threshold < 0 && static_cast<uint64_t>(-static_cast<int64_t>(
                                threshold)) > limit))
        iv_clCondition.setProcessingThreshold(-static_cast<int32_t>(limit));
    } else if (rank != nullptr && gs_pclCosTraceInstance != nullptr) {
      trace.dump(CosEnTraceDataType::INT32, "limit for ranked result: ",
                 &iv_stRank.rankcount, 4);
      trace.dump(CosEnTraceDataType::UINT8, "rank formula: ",
                 &iv_stRank.weight_option, 1);
      trace.dump(CosEnTraceDataType::UINT8, "strictness of operation: ",
                 &iv_stRank.howto_operate, 1);
      trace.dump(CosEnTraceDataType::POINTER, "user function pointer:",
                 &iv_stRank.pRankFuncInfo, sizeof iv_stRank.pRankFuncInfo);
    }

    std::memset(&iv_stStatus, 0, sizeof iv_stStatus);
    // The names of the hits come from the maps of the same commit as the
    // engine's answer: opened again here when a commit replaced them.
    ItlClIndexCommit::refreshDocumentNames(index.getDocumentNameMapping(),
                                           lock);
    ItlClIndexLocation const& location = index.getLocation();
    // The words are read in the reading the index is read in, whatever
    // its key files record (a file without a record takes it). A large
    // answer spills into a folder that is there: a search makes none
    // (ItlClIndex::getSearchWorkingDirectory).
    GTRSEARCH_COND condition = iv_clCondition.getCondition();
    condition.reading = index.getCharacterReading();
    GTRsearchIndex(&iv_pvSearchHandle, index.getName(),
                   location.getEngineIndexDirectory().c_str(),
                   index.getSearchWorkingDirectory().c_str(), condition,
                   rank, nullptr, nullptr, &result.getRecord(), &iv_stStatus);
    // The engine read the text index; the sets it did not need (the
    // items, the removals the index recorded) are looked at whenever its
    // handle looked at the files afresh, so a kept handle on an unchanged
    // index pays nothing for it.
    // A failure is raised once the result holds the engine's answer, as
    // an engine failure is.
    uint32_t const looks = vozSearchHandleLooks(iv_pvSearchHandle);
    if (iv_stStatus.retcode == 0 && looks != iv_uiLooksChecked) {
      try {
        index.getKernelInterface().checkEngineSets();
        iv_uiLooksChecked = looks;
      } catch (...) {
        damaged = std::current_exception();
      }
    } else if (iv_stStatus.retcode == VOZ_RC_OPEN &&
               iv_stStatus.system_errno == ENOENT) {
      // A file of the index that the engine opened is gone: a part that a
      // commit left and that is lost is told as such (103 naming it);
      // else the open's failure stands.
      try {
        index.getKernelInterface().checkIndexFiles();
      } catch (...) {
        damaged = std::current_exception();
      }
    }
  }
  iv_clCondition.setProcessingThreshold(threshold);
  result.adoptEngineResult();
  if (damaged) std::rethrow_exception(damaged);
  if (acceptIndexWithoutDocuments())
    countNoDocumentsByTerm(result.getRecord(),
                           iv_clCondition.getCondition().mix_num);
  ItlClVozInterface::handleVozError(ITL_SOURCE(kQueryOrigin), iv_stStatus);

  result.notifySearchEnd(&iv_stStatus,
                         rank != nullptr && rank->pRankFuncInfo != nullptr);
  ItlClErrorInfo& errorInfo = getErrorInfo();
  // The status is a set of bits: 1 the search stopped at its threshold,
  // 2 it met stop words. Both at once give 380, since the list is cut
  // short; testing for equality gave no warning at all. Neither warning
  // has a context: an older text left in the error info is not theirs.
  if ((iv_stStatus.retrieve_status & 0x03) != 0)
    errorInfo.resetContext(nullptr);
  if ((iv_stStatus.retrieve_status & 0x01) != 0)
    errorInfo.setError(kQueryOrigin, ItlEnReasonCode_Search_threshold_met,
                       ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
  else if ((iv_stStatus.retrieve_status & 0x02) != 0)
    errorInfo.setError(kQueryOrigin,
                       ItlEnReasonCode_Query_contains_stop_words,
                       ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
}
