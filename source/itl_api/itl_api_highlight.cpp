// itl_api_highlight.cpp: the exported highlighter functions and the
// element reader of highlight lists.
#include "itl_api_frame.hpp"
#include "itl_api_highlight.h"
#include "itl_api_index.hpp"
#include "itl_highlight_list.hpp"
#include "itl_index_highlighter.hpp"
#include "itl_message_labels.hpp"

// Every record of this unit carries "source/itl_api/itl_api_highlight:<line>", where the line is
// the one on which the macro is used, not this one.
#define ITL_HL_POS ITL_API_POS("itl_api_highlight")

namespace {

// Turns a highlighter handle back into the object that itlHandleNewHighlighter stored in it.
ItlClIndexHighlighter* highlighterOf(ItlTyHighlighterHandle handle) {
  return reinterpret_cast<ItlClIndexHighlighter*>(handle);
}

// Argument refusals of this unit record return code 8 with action Inform and the given reason,
// then return the stored return code.
ItlEnReturnCode refuse(ItlClErrorInfo& errorInfo, char const* origin,
                       ItlEnReasonCode reason) {
  return itlApiCheckFailed(errorInfo, origin, reason);
}

}  // namespace

// Until the highlighter exists, every failure is recorded in the index's error info, not the
// highlighter's.
ItlEnReturnCode itlHandleNewHighlighter(ItlTyIndexHandle indexHandle,
                                        uint32_t truncation,
                                        uint32_t truncationMax,
                                        ItlTyHighlighterHandle* handle) {
  ItlClApiTrace trace(ITL_HL_POS);
  trace.uint32("Truncation", truncation);
  trace.uint32("TruncationMax", truncationMax);
  if (indexHandle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(indexHandle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // A null output pointer and a handle that is already set are both refused with reason 25. The
  // caller's handle is neither set to null nor overwritten here.
  if (handle == nullptr || *handle != nullptr)
    return refuse(errorInfo, ITL_HL_POS, ItlEnReasonCode_Invalid_argument);
  return itlApiGuarded(errorInfo, ITL_HL_POS, [&] {
    // itlApiMake constructs the highlighter from index, truncation and truncationMax and then runs
    // init. If either throws, the object is freed before the exception reaches itlApiGuarded, so
    // *handle stays null.
    ItlClIndexHighlighter* highlighter = itlApiMake<ItlClIndexHighlighter>(
        [](ItlClIndexHighlighter& made) { made.init(); }, index, truncation,
        truncationMax);
    *handle = reinterpret_cast<ItlTyHighlighterHandle>(highlighter);
  });
}

ItlEnReturnCode itlHandleDeleteHighlighter(ItlTyHighlighterHandle* handle) {
  ItlClApiTrace trace(ITL_HL_POS);
  // A null pointer or a null handle returns 16 and records nothing.
  if (handle == nullptr || *handle == nullptr)
    return ItlEnReturnCode_Error_Handle;
  ItlClIndexHighlighter* highlighter = highlighterOf(*handle);
  ItlClErrorInfo& errorInfo = highlighter->getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, ITL_HL_POS, [&] {
    // The caller's handle is cleared only after the destruction returns.
    itlApiDestroy(highlighter);
    *handle = nullptr;
  });
}

ItlEnReturnCode itlHighlighterAddField(ItlTyHighlighterHandle handle,
                                       char const* fieldName) {
  ItlClApiTrace trace(ITL_HL_POS);
  trace.text("cpszFieldName", fieldName);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexHighlighter& highlighter = *highlighterOf(handle);
  ItlClErrorInfo& errorInfo = highlighter.getErrorInfo();
  itlApiReset(errorInfo);
  // The context line names the missing argument. itlApiReset emptied the context above, so no
  // earlier error's lines show with it.
  if (fieldName == nullptr) {
    errorInfo.context(ITL_MSG_INVALID_INPUT_PARAMETER)
        << ": cpszFieldName == 0";
    return refuse(errorInfo, ITL_HL_POS, ItlEnReasonCode_Invalid_argument);
  }
  return itlApiGuarded(errorInfo, ITL_HL_POS,
                       [&] { highlighter.addField(fieldName); });
}

// Validates the arguments, then lets the highlighter build a list of highlights from the
// occurrences. The list is handed out only when the call ends without an error.
ItlEnReturnCode itlHighlighterProcessDocument(
    ItlTyHighlighterHandle handle, char const* document, uint32_t length,
    ItlEnDocumentFormat format, uint16_t ccsid, char const* modelName,
    ItlStOccurrence const* occurrences, uint32_t count,
    ItlTyListHandle* listHandle) {
  ItlClApiTrace trace(ITL_HL_POS);
  trace.int32("enDocumentFormat", format);
  // ccsid has no typed tracer, so its 2 bytes are dumped as a UINT16 record.
  trace.dump(CosEnTraceDataType::UINT16, "tyDocumentCCSID", &ccsid,
             sizeof ccsid);
  trace.text("cpszModelName", modelName);
  trace.address("astOccurrences", occurrences);
  trace.uint32("uOccCount", count);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexHighlighter& highlighter = *highlighterOf(handle);
  ItlClErrorInfo& errorInfo = highlighter.getErrorInfo();
  itlApiReset(errorInfo);
  if (document == nullptr)
    return refuse(errorInfo, ITL_HL_POS, ItlEnReasonCode_Invalid_argument);
  // The checks run in this order, so the first failing one decides the reason. For example, an
  // empty document in an unsupported format reports function-not-supported, not empty-document.
  if (format != ItlEnDocumentFormat_Text && format != ItlEnDocumentFormat_Xml)
    return refuse(errorInfo, ITL_HL_POS,
                  ItlEnReasonCode_Function_not_supported);
  if (ccsid != 1208)
    return refuse(errorInfo, ITL_HL_POS,
                  ItlEnReasonCode_Function_not_supported);
  if (length == 0)
    return refuse(errorInfo, ITL_HL_POS, ItlEnReasonCode_Empty_document);
  if (occurrences == nullptr || count == 0 || listHandle == nullptr ||
      *listHandle != nullptr)
    return refuse(errorInfo, ITL_HL_POS, ItlEnReasonCode_Invalid_argument);

  // processDocument sets the list through its reference. It stays null when no list was made.
  ItlClHighlightList* list = nullptr;
  ItlEnReturnCode rc = itlApiGuarded(errorInfo, ITL_HL_POS, [&] {
    highlighter.processDocument(document, length, format, ccsid, modelName,
                                occurrences, count, list);
  });
  if (list != nullptr) {
    // On any error the made list is destroyed and the caller's handle stays null. On 0 or a
    // warning it goes to *listHandle, which was null before the call.
    if (rc > ItlEnReturnCode_Warning)
      itlApiDestroy(list);  // an error hands nothing out
    else
      *listHandle = reinterpret_cast<ItlTyListHandle>(list);
  }
  return rc;
}

// Copies the element at the iterator's current position of a highlight list into the five outputs.
// The reserved argument is not read.
ItlEnReturnCode itlHighlightElementObtainData(
    ItlTyIteratorHandle handle, void* /*reserved*/, uint32_t* partType,
    uint32_t* hitStart, uint32_t* hitEnd, uint32_t* contextStart,
    uint32_t* contextEnd) {
  ItlClApiTrace trace(ITL_HL_POS);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClListABase::Iterator* iterator =
      reinterpret_cast<ItlClListABase::Iterator*>(handle);
  // The list (and its error info) may be gone.
  if (!iterator->isListValid()) return ItlEnReturnCode_Error_Handle;
  // Only after the list is known to be alive are its error info reset and used. Failures below are
  // therefore recorded in the list, not in the iterator.
  ItlClListABase const& list = iterator->getList();
  ItlClErrorInfo& errorInfo = list.getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, ITL_HL_POS, [&] {
    // An iterator that is not valid, or one over a list of another type, raises iterator-invalid.
    // This check comes before the output check, so it wins when both would fail.
    if (!iterator->isValid() ||
        !list.matchesType(ItlEnListType_HighlightList))
      ItlClException(ITL_SOURCE("source/itl_api/itl_api_highlight"),
                     ItlEnReasonCode_Iterator_invalid)
          .raise();
    if (partType == nullptr || hitStart == nullptr || hitEnd == nullptr ||
        contextStart == nullptr || contextEnd == nullptr)
      ItlClException(ITL_SOURCE("source/itl_api/itl_api_highlight"),
                     ItlEnReasonCode_Invalid_argument)
          .raise();
    // These downcasts depend on the type check above, which proved the list a highlight list.
    auto const& highlights = static_cast<ItlClHighlightList const&>(list);
    auto const* position =
        static_cast<ItlClHighlightList::Iterator const*>(iterator);
    // The iterator's index selects the element. Its part type is returned as a 32-bit number.
    ItlClHighlightElement const& element =
        highlights.getElement(position->getIndex());
    *partType = static_cast<uint32_t>(element.iv_enPartType);
    *hitStart = element.iv_uiHitStart;
    *hitEnd = element.iv_uiHitEnd;
    *contextStart = element.iv_uiContextStart;
    *contextEnd = element.iv_uiContextEnd;
  });
}
