// itl_api_search_handle.cpp: the exported index-search-handle functions.
#include "itl_api_frame.hpp"
#include "itl_api_index.hpp"
#include "itl_api_search_handle.h"
#include "itl_api_search_handle.hpp"

#define ITL_SH_POS ITL_API_POS("itl_api_search_handle")

ItlEnReturnCode itlHandleNewIndexSearch(ItlTyIndexHandle indexHandle,
                                        ItlTyIndexSearchHandle* handle) {
  ItlClApiTrace trace(ITL_SH_POS);
  if (indexHandle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(indexHandle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // The out pointer is checked after the reset, so its refusal is recorded on the index; it is
  // then nulled, so any later failure leaves the caller no handle.
  if (handle == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_SH_POS,
                             ItlEnReasonCode_Invalid_argument);
  *handle = nullptr;
  // The document count is taken inside the object's init step, after load, so it reflects the
  // index as loaded for this handle.
  return itlApiGuarded(errorInfo, ITL_SH_POS, [&] {
    uint64_t documents = 0;
    ItlClIndexSearch* search = itlApiMake<ItlClIndexSearch>(
        [&](ItlClIndexSearch&) {
          index.load();
          index.obtainNumberOfDocuments(documents);
        },
        index);
    // A warning that reaches the threshold fails the call: the handle is
    // then not handed out (a call that returns 8 gives no handle).
    if (documents == 0) {
      // setError can throw when the warning meets the threshold; the new object is then destroyed
      // and the error rethrown, so neither a handle nor a stray object is left.
      try {
        errorInfo.setError(ITL_SH_POS, ItlEnReasonCode_Empty_index,
                           ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
      } catch (...) {
        itlApiDestroy(search);
        throw;
      }
    }
    *handle = itlApiHandle(search);
  });
}

ItlEnReturnCode itlHandleDeleteIndexSearch(ItlTyIndexSearchHandle* handle) {
  ItlClApiTrace trace(ITL_SH_POS);
  if (handle == nullptr || *handle == nullptr)
    return ItlEnReturnCode_Error_Handle;
  ItlClIndexSearch* search = itlApiIndexSearch(*handle);
  ItlClErrorInfo& errorInfo = search->getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, ITL_SH_POS, [&] {
    // The caller's handle is cleared only when the destroy returns without throwing.
    itlApiDestroy(search);
    *handle = nullptr;
  });
}
