// itl_api_index.cpp: the exported index-handle functions.
#include "itl_api_index.h"

#include "itl_api_frame.hpp"
#include "itl_api_index.hpp"
#include "itl_message_labels.hpp"

// Errors are recorded in the context's error info, because no index exists yet. A null output
// pointer gets reason 1. Otherwise the output is set to null before name and directory are
// checked.
ItlEnReturnCode itlHandleNewIndex(ItlTyContextHandle contextHandle,
                                  char const* name, char const* directory,
                                  ItlTyIndexHandle* handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  trace.text("name", name);
  trace.text("directory", directory);
  if (contextHandle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClContext& context = *itlApiContext(contextHandle);
  ItlClErrorInfo& errorInfo = context.getErrorInfo();
  itlApiReset(errorInfo);
  if (handle == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Invalid_handle);
  *handle = nullptr;
  if (name == nullptr || directory == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Invalid_argument);
  // describeInvalidName adds context text about the name, and the failed check is recorded after
  // it. That text is the only context, because itlApiReset emptied it above.
  if (!ItlClIndex::isValidIndexName(name)) {
    ItlClIndex::describeInvalidName(errorInfo, name);
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Index_invalid_name);
  }
  // If construction or init throws, the object is freed and *handle remains null.
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"), [&] {
    *handle = itlApiHandle(itlApiMake<ItlClIndex>(
        [](ItlClIndex& index) { index.init(); }, name, directory, context));
  });
}

ItlEnReturnCode itlHandleDeleteIndex(ItlTyIndexHandle* handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  // A null pointer or a null handle returns 16 and records nothing.
  if (handle == nullptr || *handle == nullptr)
    return ItlEnReturnCode_Error_Handle;
  ItlClIndex* index = itlApiIndex(*handle);
  ItlClErrorInfo& errorInfo = index->getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"), [&] {
    // The caller's handle is cleared only after the index object is destroyed.
    itlApiDestroy(index);
    *handle = nullptr;
  });
}

// false means either that the index does not exist or that the look failed. Only the index's error
// info tells these apart, which is why it is reset first.
bool itlIndexIsExistent(ItlTyIndexHandle handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  if (handle == nullptr) return false;
  ItlClIndex* index = itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index->getErrorInfo();
  itlApiReset(errorInfo);
  // Why there is no answer (a caller's entry at the configuration's name,
  // a look that failed) is recorded as every call records it.
  bool existent = false;
  itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"),
                [&] { existent = index->isExistent(); });
  return existent;
}

// This getter and the three after it only trace. They neither reset nor record into the error
// info, and a null handle yields null.
char const* itlIndexGetKey(ItlTyIndexHandle handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  return handle == nullptr ? nullptr : itlApiIndex(handle)->getKey();
}

char const* itlIndexGetName(ItlTyIndexHandle handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  return handle == nullptr ? nullptr : itlApiIndex(handle)->getName();
}

char const* itlIndexGetDirectory(ItlTyIndexHandle handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  return handle == nullptr ? nullptr : itlApiIndex(handle)->getDirectory();
}

char const* itlIndexGetWorkingDirectory(ItlTyIndexHandle handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  return handle == nullptr ? nullptr
                           : itlApiIndex(handle)->getWorkingDirectory();
}

ItlEnReturnCode itlIndexObtainNumberOfDocuments(ItlTyIndexHandle handle,
                                                uint64_t* count) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  if (count == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Invalid_argument);
  // The count goes through a local, so *count is written only when the lookup returns normally. On
  // a thrown error it keeps the caller's old value.
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"), [&] {
    uint64_t value = 0;
    index.obtainNumberOfHeldDocuments(value);
    *count = value;
  });
}

ItlEnReturnCode itlIndexObtainMergeIsRecommended(ItlTyIndexHandle handle,
                                                 bool* recommended) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  if (recommended == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Invalid_argument);
  // As with the document count, *recommended is written only after obtainMergeIsRecommended
  // returns without throwing.
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"), [&] {
    bool value = false;
    index.obtainMergeIsRecommended(value);
    *recommended = value;
  });
}

ItlEnReturnCode itlIndexSetWorkingDirectory(ItlTyIndexHandle handle,
                                            char const* directory) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  trace.text("directory", directory);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // There is no argument check here: directory goes to setWorkingDirectory as given, null
  // included. The call passes no writer gate.
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"),
                       [&] { index.setWorkingDirectory(directory); });
}

ItlEnReturnCode itlIndexAddDocumentModel(ItlTyIndexHandle handle,
                                         char const* name,
                                         char const* definition,
                                         uint32_t length) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  trace.text("model name", name);
  trace.text("model definition", definition);
  trace.uint32("definition length", length);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // length is not checked here; it goes to addDocumentModel unchanged.
  if (name == nullptr || definition == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Invalid_argument);
  // itlApiWriting first runs the writer's process check. An index handle inherited through fork()
  // from a process holding the writer lock gets 15, and no model is written.
  return itlApiWriting(errorInfo, ITL_API_POS("itl_api_index"), index, [&] {
    index.addDocumentModel(name, definition, length);
  });
}

ItlEnReturnCode itlIndexSetDefaultDocumentModel(ItlTyIndexHandle handle,
                                                ItlEnDocumentFormat format,
                                                char const* name) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  trace.int32("format", format);
  trace.text("model name", name);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // The text format cannot take a default model and is refused with reason 25, as a null name is.
  // Every other format goes to the writer gate.
  if (name == nullptr || format == ItlEnDocumentFormat_Text)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_index"),
                             ItlEnReasonCode_Invalid_argument);
  return itlApiWriting(errorInfo, ITL_API_POS("itl_api_index"), index, [&] {
    index.setDefaultDocumentModel(format, name);
  });
}

ItlEnReturnCode itlIndexSetDisplayLog(ItlTyIndexHandle handle, bool on) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  trace.boolean("display log", on);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // The display-log switch does not write the index, so it runs through itlApiGuarded without the
  // writer gate.
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"),
                       [&] { index.setDisplayLog(on); });
}

ItlEnReturnCode itlIndexSetHighPerfMode(ItlTyIndexHandle handle, bool on) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_index"));
  trace.boolean("high performance mode", on);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(handle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // Like the display log, the high-performance switch passes no writer gate and has no argument
  // check.
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_index"),
                       [&] { index.setHighPerfMode(on); });
}
