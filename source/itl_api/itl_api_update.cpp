// itl_api_update.cpp: the exported index-update functions.
//
// Each function checks its arguments, then runs its operation of the
// update object inside the frame. The rollback rule: when an exception
// leaves a document, removal or attribute operation, the update is marked
// rollback-required (itlApiRollbackIsDue) and reset before the error is
// recorded; process and commit mark without reset; rollback, the makers,
// the deleter and the getters never mark. Once the error is recorded, the
// update keeps it as the cause that every later 109 names (kept).
#include "itl_api_update.h"

#include "cos_ccsid.hpp"
#include "cos_language.hpp"
#include "itl_api_docid.hpp"
#include "itl_api_frame.hpp"
#include "itl_api_index.hpp"
#include "itl_message_labels.hpp"

// Origin given to every trace record, check failure and guarded call of this file.
#define ITL_UP_POS ITL_API_POS("itl_api_update")

namespace {

// Marks the update before the caught error is recorded and, with
// `withReset`, drops the current document (steps a and b).
struct ItlClUpdateRollbackStep {
  // The update whose transaction the step marks and resets; the step only refers to it, so the
  // update must outlive the guarded call the step is passed to.
  ItlClIndexUpdate& update;
  bool withReset;
  // Receives the error action of the caught error through itlApiGuarded; marking comes first, so
  // the mark stands even when reset then fails.
  void operator()(ItlClErrorInfo& errorInfo, ItlEnErrorAction caught) const {
    if (itlApiRollbackIsDue(errorInfo, caught)) update.setRollbackRequired();
    if (!withReset) return;
    try {
      update.reset();
    } catch (...) {
      // reset only forgets; a failure there leaves the caught error.
    }
  }
};

// `rc` of a guarded call on `update`, after the update kept the error that
// broke its transaction, when this call broke it.
ItlEnReturnCode kept(ItlClIndexUpdate& update, ItlEnReturnCode rc) {
  // Runs only after the guarded call has fully returned, since its result is this function's
  // argument: the recorded error and the step's mark are in place before the cause is kept. It
  // runs on success too.
  update.keepRollbackCause();
  return rc;
}

// A failed argument check with one context line "<label>: <value>".
template <class T>
ItlEnReturnCode checkFailed(ItlClErrorInfo& errorInfo, char const* origin,
                            ItlEnReasonCode reason, int message,
                            T const& value) {
  // Streams the value after the label, so a day of 0 gives the context line "<label>: 0"; the
  // context is not reset here, a caller that needs that resets it first.
  errorInfo.context(message) << ": " << value;
  return itlApiCheckFailed(errorInfo, origin, reason);
}

}  // namespace

ItlEnReturnCode itlHandleNewIndexUpdate(ItlTyIndexHandle indexHandle,
                                        ItlTyIndexUpdateHandle* handle) {
  ItlClApiTrace trace(ITL_UP_POS);
  if (indexHandle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(indexHandle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // A null out pointer is refused with reason Invalid_handle; the out pointer is nulled next, so
  // any failure of the making leaves the caller no handle.
  if (handle == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_UP_POS,
                             ItlEnReasonCode_Invalid_handle);
  *handle = nullptr;
  // Through the writers' gate, with the writer load holding the index for the whole making, the
  // update's init step included.
  return itlApiWriting(errorInfo, ITL_UP_POS, index, [&] {
    ItlClIndexWriterLoad writer(index);
    *handle = itlApiHandle(itlApiMake<ItlClIndexUpdate>(
        [](ItlClIndexUpdate& update) { update.init(); }, index));
  });
}

ItlEnReturnCode itlHandleDeleteIndexUpdate(ItlTyIndexUpdateHandle* handle) {
  ItlClApiTrace trace(ITL_UP_POS);
  if (handle == nullptr || *handle == nullptr)
    return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate* update = itlApiIndexUpdate(*handle);
  ItlClErrorInfo& errorInfo = update->getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, ITL_UP_POS, [&] {
    // The caller's handle is cleared only after the destroy returns without throwing.
    itlApiDestroy(update);
    *handle = nullptr;
  });
}

bool itlIndexUpdateIsPending(ItlTyIndexUpdateHandle handle) {
  ItlClApiTrace trace(ITL_UP_POS);
  // A null handle answers false, the same as an update with no started transaction.
  if (handle == nullptr) return false;
  return itlApiIndexUpdate(handle)->isTransactionStarted();
}

ItlEnReturnCode itlIndexUpdateDocument(ItlTyIndexUpdateHandle handle,
                                       ItlTyDocumentIDHandle idHandle,
                                       ItlEnDocumentFormat format,
                                       char const* modelName,
                                       void const* buffer, uint32_t length,
                                       ItlTyCCSID* ccsid,
                                       char const* language) {
  ItlClApiTrace trace(ITL_UP_POS);
  trace.int32("ItlEnDocumentFormat", format);
  trace.uint32("document buffer length", length);
  if (ccsid != nullptr)
    trace.dump(CosEnTraceDataType::UINT16, "ItlTyCCSID", ccsid, 2);
  trace.text("language", language);
  trace.text("model name", modelName);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate& update = *itlApiIndexUpdate(handle);
  ItlClErrorInfo& errorInfo = update.getErrorInfo();
  itlApiReset(errorInfo);
  // modelName may be null; every other pointer is required, buffer even when length is 0.
  if (idHandle == nullptr || buffer == nullptr || language == nullptr ||
      ccsid == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_UP_POS,
                             ItlEnReasonCode_Invalid_argument);
  // CCSID 0 passes unchecked; any other value must be valid for CosClCCSID.
  if (*ccsid != 0 && !CosClCCSID(*ccsid).isValid())
    return checkFailed(errorInfo, ITL_UP_POS, ItlEnReasonCode_Invalid_ccsid,
                       ITL_MSG_DOCUMENT_CCSID, *ccsid);
  CosClLanguage documentLanguage(language);
  // Both parts of the parsed language must be valid: a valid language with an invalid territory is
  // refused too.
  if (documentLanguage.getLanguage() == CosClLanguage::CosEnLanguageInvalid ||
      documentLanguage.getTerritory() == CosClLanguage::CosEnTerritoryInvalid)
    return checkFailed(errorInfo, ITL_UP_POS, ItlEnReasonCode_Invalid_language,
                       ITL_MSG_DOCUMENT_LANGUAGE, language);
  // Plain text takes no model: a model name with text format is refused, the context first reset
  // so it holds only that line.
  if (format == ItlEnDocumentFormat_Text && modelName != nullptr) {
    errorInfo.resetContext(nullptr);
    return checkFailed(errorInfo, ITL_UP_POS, ItlEnReasonCode_Invalid_argument,
                       ITL_MSG_DOCUMENT_MODEL, modelName);
  }
  ItlClDocumentID& id = *itlApiDocumentID(idHandle);
  // Every argument check above returns before this point, so a refused argument never marks the
  // update and is never kept as a rollback cause.
  return kept(update, itlApiGuarded(
      errorInfo, ITL_UP_POS,
      [&] {
        // An empty document records a warning and goes on; setError may throw when a warning meets
        // the threshold, as the search-handle maker expects, and then nothing is updated and the
        // rollback step runs.
        if (length == 0)
          errorInfo.setError(ITL_UP_POS, ItlEnReasonCode_Empty_document,
                             ItlEnReturnCode_Warning,
                             ItlEnErrorAction_Inform);
        // The caller's CCSID goes in through a local, and whatever the local holds after
        // updateDocument is written back on both the normal and the throwing path.
        uint16_t value = *ccsid;
        try {
          update.updateDocument(id, format, modelName, buffer, length, value,
                                documentLanguage);
        } catch (...) {
          *ccsid = value;
          throw;
        }
        *ccsid = value;
        // After a successful update the current document is dropped so the next call starts fresh;
        // on failure the rollback step drops it instead.
        update.reset();
      },
      ItlClUpdateRollbackStep{update, true}));
}

ItlEnReturnCode itlIndexUpdateRemoveDocument(ItlTyIndexUpdateHandle handle,
                                             ItlTyDocumentIDHandle idHandle) {
  ItlClApiTrace trace(ITL_UP_POS);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate& update = *itlApiIndexUpdate(handle);
  ItlClErrorInfo& errorInfo = update.getErrorInfo();
  itlApiReset(errorInfo);
  if (idHandle == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_UP_POS,
                             ItlEnReasonCode_Invalid_argument);
  ItlClDocumentID& id = *itlApiDocumentID(idHandle);
  return kept(update, itlApiGuarded(
      errorInfo, ITL_UP_POS,
      [&] {
        // Same shape as the document update: remove, then reset on success, or mark and reset
        // through the step on failure.
        update.removeDocument(id);
        update.reset();
      },
      ItlClUpdateRollbackStep{update, true}));
}

namespace {

// Process, commit and rollback: null handle 16, the error info reset, then
// `body` on the update guarded (with the rollback-marking step when given).
template <typename Body, typename... Step>
ItlEnReturnCode onWholeUpdate(ItlTyIndexUpdateHandle handle, Body body,
                              Step... step) {
  // Null returns 16 with nothing recorded; every later outcome passes through kept, rollback
  // included.
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate& update = *itlApiIndexUpdate(handle);
  ItlClErrorInfo& errorInfo = update.getErrorInfo();
  itlApiReset(errorInfo);
  return kept(update, itlApiGuarded(errorInfo, ITL_UP_POS,
                                    [&] { body(update); }, step...));
}

}  // namespace

ItlEnReturnCode itlIndexUpdateProcess(ItlTyIndexUpdateHandle handle) {
  ItlClApiTrace trace(ITL_UP_POS);
  // Checked here before onWholeUpdate repeats it, because the rollback step below dereferences the
  // update while the arguments are built.
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate* update = itlApiIndexUpdate(handle);
  // withReset false: a failure marks the update without calling reset.
  return onWholeUpdate(handle, [](ItlClIndexUpdate& u) { u.process(); },
                       ItlClUpdateRollbackStep{*update, false});
}

ItlEnReturnCode itlIndexUpdateCommit(ItlTyIndexUpdateHandle handle) {
  ItlClApiTrace trace(ITL_UP_POS);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate* update = itlApiIndexUpdate(handle);
  return onWholeUpdate(handle, [](ItlClIndexUpdate& u) { u.commit(); },
                       ItlClUpdateRollbackStep{*update, false});
}

ItlEnReturnCode itlIndexUpdateRollback(ItlTyIndexUpdateHandle handle) {
  ItlClApiTrace trace(ITL_UP_POS);
  // No step is passed, so a failing rollback neither marks nor resets the update; the null check
  // is left to onWholeUpdate, as nothing here needs the object.
  return onWholeUpdate(handle, [](ItlClIndexUpdate& u) { u.rollback(); });
}

ItlEnReturnCode itlIndexUpdateSetDateAttribute(ItlTyIndexUpdateHandle handle,
                                               ItlTyDocumentIDHandle idHandle,
                                               char const* name, uint16_t day,
                                               uint16_t month,
                                               uint16_t year) {
  ItlClApiTrace trace(ITL_UP_POS);
  trace.text("attribute name", name);
  trace.dump(CosEnTraceDataType::UINT16, "day", &day, 2);
  trace.dump(CosEnTraceDataType::UINT16, "month", &month, 2);
  trace.dump(CosEnTraceDataType::UINT16, "year", &year, 2);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate& update = *itlApiIndexUpdate(handle);
  ItlClErrorInfo& errorInfo = update.getErrorInfo();
  itlApiReset(errorInfo);
  if (idHandle == nullptr || name == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_UP_POS,
                             ItlEnReasonCode_Invalid_argument);
  // Only ranges are checked: day 31 with month 2 reaches setDateAttribute, and year takes any
  // value. The refused day or month goes into the context line.
  if (day < 1 || day > 31)
    return checkFailed(errorInfo, ITL_UP_POS, ItlEnReasonCode_Invalid_argument,
                       ITL_MSG_ATTRIBUTE_NUMBER_OVERFLOW, day);
  if (month < 1 || month > 12)
    return checkFailed(errorInfo, ITL_UP_POS, ItlEnReasonCode_Invalid_argument,
                       ITL_MSG_ATTRIBUTE_NUMBER_OVERFLOW, month);
  ItlClDocumentID& id = *itlApiDocumentID(idHandle);
  return kept(update, itlApiGuarded(
      errorInfo, ITL_UP_POS,
      [&] { update.setDateAttribute(id, name, day, month, year); },
      ItlClUpdateRollbackStep{update, true}));
}

ItlEnReturnCode itlIndexUpdateSetNumberAttribute(
    ItlTyIndexUpdateHandle handle, ItlTyDocumentIDHandle idHandle,
    char const* name, double value) {
  ItlClApiTrace trace(ITL_UP_POS);
  trace.text("attribute name", name);
  // The double is traced as its 8 raw bytes.
  trace.dump(CosEnTraceDataType::DOUBLE, "value", &value, 8);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate& update = *itlApiIndexUpdate(handle);
  ItlClErrorInfo& errorInfo = update.getErrorInfo();
  itlApiReset(errorInfo);
  if (idHandle == nullptr || name == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_UP_POS,
                             ItlEnReasonCode_Invalid_argument);
  ItlClDocumentID& id = *itlApiDocumentID(idHandle);
  return kept(update, itlApiGuarded(
      errorInfo, ITL_UP_POS,
      [&] { update.setNumberAttribute(id, name, value); },
      ItlClUpdateRollbackStep{update, true}));
}

ItlEnReturnCode itlIndexUpdateSetStringAttribute(
    ItlTyIndexUpdateHandle handle, ItlTyDocumentIDHandle idHandle,
    char const* name, char const* value, uint32_t length, ItlTyCCSID ccsid) {
  ItlClApiTrace trace(ITL_UP_POS);
  trace.text("attribute name", name);
  // The value is traced only when non-null, and as length bytes, before length is checked.
  if (value != nullptr)
    trace.dump(CosEnTraceDataType::CSTRING, "value", value, length);
  // The CCSID is traced as given; unlike the document update, this function does not check it
  // before the guarded call.
  trace.dump(CosEnTraceDataType::UINT16, "ItlTyCCSID", &ccsid, 2);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexUpdate& update = *itlApiIndexUpdate(handle);
  ItlClErrorInfo& errorInfo = update.getErrorInfo();
  itlApiReset(errorInfo);
  // length counts the bytes at value and may not exceed MAX_STRING_ATTRIBUTE_BYTES; length 0 is
  // accepted while value must still be non-null.
  if (idHandle == nullptr || name == nullptr || value == nullptr ||
      length > ItlClIndexUpdate::MAX_STRING_ATTRIBUTE_BYTES)
    return itlApiCheckFailed(errorInfo, ITL_UP_POS,
                             ItlEnReasonCode_Invalid_argument);
  ItlClDocumentID& id = *itlApiDocumentID(idHandle);
  return kept(update, itlApiGuarded(
      errorInfo, ITL_UP_POS,
      [&] { update.setStringAttribute(id, name, value, length, ccsid); },
      ItlClUpdateRollbackStep{update, true}));
}

double itlIndexUpdateGetTimes(ItlTyIndexUpdateHandle, ItlEnTimingUpdateType type) {
  ItlClApiTrace trace(ITL_UP_POS);
  trace.int32("ItlEnTimingUpdateType", type);
  return 0.0;
}

double itlIndexUpdateGetStatistics(ItlTyIndexUpdateHandle,
                                   ItlEnStatisticsUpdateType type) {
  ItlClApiTrace trace(ITL_UP_POS);
  trace.int32("ItlEnStatisticsUpdateType", type);
  return 0.0;
}
