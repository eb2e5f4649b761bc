// itl_api_docid.cpp: the exported document-id functions.
#include "itl_api_docid.h"

#include <string>

#include "itl_api_docid.hpp"
#include "itl_api_frame.hpp"
#include "itl_api_index.hpp"
#include "itl_message_labels.hpp"

// The origin of the traces and errors of every document-id function below.
#define ITL_DI_POS ITL_API_POS("itl_api_docid")

namespace {

// A count with a comma between each group of three digits: "1,024".
std::string grouped(uint32_t value) {
  // Starts from the plain decimal digits, with no sign, since the value is unsigned.
  std::string digits = std::to_string(value);
  // Commas go in from the right, so positions to the left stay valid: "1100" gets one at 1 giving
  // "1,100", and "1024000" gets one at 4, then at 1, giving "1,024,000".
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Length 0 or above MaxDocumentIDLength: 12, and a context line that says
// both lengths ("Context: the name is 1,100 bytes long; at most 1,024"), so
// that a caller sees which limit the name broke.
bool nameLengthValid(ItlClErrorInfo& errorInfo, ItlClDocumentID const& id,
                     uint32_t length) {
  // Accepts lengths from 1 up to the id's maximum name length.
  if (length != 0 && length <= id.getMaxNameLength()) return true;
  // Only the context line is written here. The caller records reason 12 through itlApiCheckFailed,
  // so the line goes with that error.
  std::ostream& line = errorInfo.context(ITL_MSG_CONTEXT);
  if (length == 0)
    line << ": the name is empty";
  else
    line << ": the name is " << grouped(length) << " bytes long; at most "
         << grouped(id.getMaxNameLength());
  return false;
}

}  // namespace

ItlEnReturnCode itlHandleNewDocumentID(ItlTyIndexHandle indexHandle,
                                       ItlTyDocumentIDHandle* handle) {
  ItlClApiTrace trace(ITL_DI_POS);
  if (indexHandle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(indexHandle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // A null place for the new handle counts as an invalid handle, not an invalid argument.
  if (handle == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_handle);
  *handle = nullptr;
  // The caller's handle was nulled first, so if the guarded making fails it stays null rather than
  // keeping an old value.
  return itlApiGuarded(errorInfo, ITL_DI_POS, [&] {
    *handle = itlApiHandle(itlApiMake<ItlClDocumentID>(
        [](ItlClDocumentID& id) { id.init(); }, index));
  });
}

ItlEnReturnCode itlHandleDeleteDocumentID(ItlTyDocumentIDHandle* handle) {
  ItlClApiTrace trace(ITL_DI_POS);
  // Both a null pointer and a pointer to a null handle are refused without touching any error
  // info.
  if (handle == nullptr || *handle == nullptr)
    return ItlEnReturnCode_Error_Handle;
  ItlClDocumentID* id = itlApiDocumentID(*handle);
  // The error info is taken through the id's index before the id is destroyed, since it is still
  // needed after that.
  ItlClErrorInfo& errorInfo = id->getIndex().getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, ITL_DI_POS, [&] {
    // If destroying throws, the next line is skipped and the caller's handle keeps its value.
    itlApiDestroy(id);
    *handle = nullptr;
  });
}

ItlEnReturnCode itlDocumentIDSetName(ItlTyDocumentIDHandle handle,
                                     char const* name, uint32_t length) {
  ItlClApiTrace trace(ITL_DI_POS);
  // The name is traced before the handle check, dumping `length` bytes of it.
  if (name != nullptr)
    trace.dump(CosEnTraceDataType::CSTRING, "document name", name, length);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocumentID& id = *itlApiDocumentID(handle);
  ItlClErrorInfo& errorInfo = id.getIndex().getErrorInfo();
  itlApiReset(errorInfo);
  if (name == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_argument);
  // The length is checked before anything is stored, so a refused name leaves the id as it was.
  if (!nameLengthValid(errorInfo, id, length))
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_docid);
  return itlApiGuarded(errorInfo, ITL_DI_POS,
                       [&] { id.setName(name, length); });
}

ItlEnReturnCode itlDocumentIDSetNumber(ItlTyDocumentIDHandle handle,
                                       uint64_t number) {
  ItlClApiTrace trace(ITL_DI_POS);
  trace.dump(CosEnTraceDataType::UINT64, "document number", &number, 8);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocumentID& id = *itlApiDocumentID(handle);
  ItlClErrorInfo& errorInfo = id.getIndex().getErrorInfo();
  itlApiReset(errorInfo);
  // A number above the id's maximum is refused with the same reason as a bad name.
  if (number > ItlClDocumentID::MAX_NUMBER)
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_docid);
  return itlApiGuarded(errorInfo, ITL_DI_POS, [&] { id.setNumber(number); });
}

ItlEnReturnCode itlDocumentIDObtainName(ItlTyDocumentIDHandle handle,
                                        char const** name, uint32_t* length) {
  ItlClApiTrace trace(ITL_DI_POS);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocumentID& id = *itlApiDocumentID(handle);
  ItlClErrorInfo& errorInfo = id.getIndex().getErrorInfo();
  itlApiReset(errorInfo);
  if (name == nullptr || length == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_argument);
  // The name pointer and length are written through the caller's pointers by the id itself.
  return itlApiGuarded(errorInfo, ITL_DI_POS,
                       [&] { id.obtainName(*name, *length); });
}

ItlEnReturnCode itlDocumentIDObtainNumber(ItlTyDocumentIDHandle handle,
                                          uint64_t* number) {
  ItlClApiTrace trace(ITL_DI_POS);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocumentID& id = *itlApiDocumentID(handle);
  ItlClErrorInfo& errorInfo = id.getIndex().getErrorInfo();
  itlApiReset(errorInfo);
  if (number == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_argument);
  return itlApiGuarded(errorInfo, ITL_DI_POS,
                       [&] { *number = id.obtainNumber(); });
}

ItlEnReturnCode itlDocumentIDSetNameMapping(ItlTyDocumentIDHandle handle,
                                            bool doMap) {
  ItlClApiTrace trace(ITL_DI_POS);
  trace.boolean("do map", doMap);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  // No reset and no guard: the result is always success, and the index's error info keeps whatever
  // an earlier call left there.
  itlApiDocumentID(handle)->setNameMapping(doMap);
  return ItlEnReturnCode_Success;
}

ItlEnReturnCode itlDocumentIDRetrieveByName(ItlTyDocumentIDHandle handle,
                                            char const* name,
                                            uint32_t length) {
  ItlClApiTrace trace(ITL_DI_POS);
  if (name != nullptr)
    trace.dump(CosEnTraceDataType::CSTRING, "document name", name, length);
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocumentID& id = *itlApiDocumentID(handle);
  ItlClErrorInfo& errorInfo = id.getIndex().getErrorInfo();
  itlApiReset(errorInfo);
  if (name == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_argument);
  // The lookup name obeys the same length rule as a name being set.
  if (!nameLengthValid(errorInfo, id, length))
    return itlApiCheckFailed(errorInfo, ITL_DI_POS,
                             ItlEnReasonCode_Invalid_docid);
  return itlApiGuarded(errorInfo, ITL_DI_POS,
                       [&] { id.retrieveByName(name, length); });
}
