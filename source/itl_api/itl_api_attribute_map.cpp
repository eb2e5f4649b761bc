// itl_api_attribute_map.cpp: the exported date and number mapping
// functions. They read a value exactly as indexing and query compilation
// do: with the context's callback, else the library's own recogniser.
#include "cos_language.hpp"
#include "itl_api_attribute_map.h"
#include "itl_api_frame.hpp"
#include "itl_api_search_handle.hpp"
#include "itl_attribute_callbacks.h"
#include "itl_message_labels.hpp"

// Every trace and every error recorded in this file carries this origin, so a failure can be
// traced back to these mapping functions.
#define ITL_AM_POS ITL_API_POS("itl_api_attribute_map")

namespace {

// The language and territory codes of `text`, or false after recording
// reason 8 with the context line "Document language: <text>".
bool languageCodes(ItlClErrorInfo& errorInfo, char const* text,
                   char const*& language, char const*& territory) {
  // The text is parsed as a whole. Either part failing makes the whole text invalid, even when the
  // other part parsed.
  CosClLanguage parsed(text);
  if (parsed.getLanguage() == CosClLanguage::CosEnLanguageInvalid ||
      parsed.getTerritory() == CosClLanguage::CosEnTerritoryInvalid) {
    // The only context line given with the reason is the one built here, holding the text exactly
    // as the caller passed it.
    errorInfo.resetContext(nullptr);
    errorInfo.context(ITL_MSG_DOCUMENT_LANGUAGE) << ": " << text;
    errorInfo.setError(ITL_AM_POS, ItlEnReasonCode_Invalid_language,
                       ItlEnReturnCode_Error, ItlEnErrorAction_Inform);
    return false;
  }
  // The language comes back as its code and the territory as its short code, which is the pair the
  // date and number callbacks take.
  language = CosClLanguage::getLanguageCode(parsed.getLanguage());
  territory = CosClLanguage::getTerritoryCodeShort(parsed.getTerritory());
  return true;
}

// Dumps the value in the trace, one UTF-16 unit being two bytes.
void traceValue(ItlClApiTrace const& trace, ItlTyUTF16Unit const* value,
                uint32_t length) {
  // A null value is not dumped here; the exported function reports it as an invalid argument after
  // the handle check.
  if (gs_pclCosTraceInstance == nullptr || value == nullptr) return;
  // The unit count is doubled to get bytes unless doubling would wrap: a length of 5 dumps 10
  // bytes, while a length above UINT32_MAX / 2 dumps UINT32_MAX - 1 bytes.
  uint32_t bytes = length <= UINT32_MAX / 2 ? length * 2 : UINT32_MAX - 1;
  trace.dump(CosEnTraceDataType::UNICODE, "value", value, bytes);
}

}  // namespace

ItlEnReturnCode itlAttributeMapDate(ItlTyIndexSearchHandle search,
                                    ItlTyUTF16Unit const* value,
                                    uint32_t length, char const* language,
                                    uint16_t* day, uint16_t* month,
                                    uint16_t* year) {
  ItlClApiTrace trace(ITL_AM_POS);
  traceValue(trace, value, length);
  trace.text("language", language);
  // With no handle there is no error info to record into, so the code comes back alone.
  if (search == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexSearch& object = *itlApiIndexSearch(search);
  ItlClErrorInfo& errorInfo = object.getErrorInfo();
  // The reset comes before the argument checks, so the code returned describes only this call.
  itlApiReset(errorInfo);
  if (value == nullptr || language == nullptr || day == nullptr ||
      month == nullptr || year == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_AM_POS,
                             ItlEnReasonCode_Invalid_argument);
  // The guarded body records, not throws. An early return from it leaves whatever languageCodes
  // recorded as the result.
  return itlApiGuarded(errorInfo, ITL_AM_POS, [&] {
    ItlClContext& context = object.getContext();
    ItlTyDateCallback callback = context.getDateCallback();
    void* user = context.getDateUserData();
    // Without a context callback, the library's recogniser is used with null user data, since the
    // context's data belongs to a callback it does not have.
    if (callback == nullptr) {
      callback = itlAttributeDateDefaultCallback;
      user = nullptr;
    }
    char const* languageCode = nullptr;
    char const* territoryCode = nullptr;
    if (!languageCodes(errorInfo, language, languageCode, territoryCode))
      return;
    bool valid = false;
    unsigned int position = 0;
    // The callback may refuse the value outright or accept it while flagging it invalid. Position
    // is filled in but not read here.
    bool accepted = callback(value, length, languageCode, territoryCode,
                             user, day, month, year, &valid, &position);
    // A date must be both accepted and valid. Either one false records the invalid-date reason.
    if (!accepted || !valid)
      errorInfo.setError(ITL_AM_POS, ItlEnReasonCode_Invalid_date_attribute,
                         ItlEnReturnCode_Error, ItlEnErrorAction_Inform);
  });
}

ItlEnReturnCode itlAttributeCodeDate(ItlTyIndexSearchHandle search,
                                     uint16_t day, uint16_t month,
                                     uint16_t year, double* codedDate) {
  ItlClApiTrace trace(ITL_AM_POS);
  // Each part is dumped as its two bytes before the handle is checked, so even a null handle call
  // leaves a trace.
  trace.dump(CosEnTraceDataType::UINT16, "day", &day, 2);
  trace.dump(CosEnTraceDataType::UINT16, "month", &month, 2);
  trace.dump(CosEnTraceDataType::UINT16, "year", &year, 2);
  if (search == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClErrorInfo& errorInfo = itlApiIndexSearch(search)->getErrorInfo();
  itlApiReset(errorInfo);
  if (codedDate == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_AM_POS,
                             ItlEnReasonCode_Invalid_argument);
  // Unsigned 32-bit arithmetic: 65535 * 10000 + 65535 * 101 still fits.
  uint32_t code = static_cast<uint32_t>(year) * 10000u +
                  static_cast<uint32_t>(month) * 100u + day;
  *codedDate = static_cast<double>(code);
  // Nothing here records an error after the reset, so this is the code the reset left.
  return errorInfo.getReturnCode();
}

ItlEnReturnCode itlAttributeMapNumber(ItlTyIndexSearchHandle search,
                                      ItlTyUTF16Unit const* value,
                                      uint32_t length, char const* language,
                                      double* number) {
  ItlClApiTrace trace(ITL_AM_POS);
  traceValue(trace, value, length);
  trace.text("language", language);
  if (search == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndexSearch& object = *itlApiIndexSearch(search);
  ItlClErrorInfo& errorInfo = object.getErrorInfo();
  itlApiReset(errorInfo);
  if (value == nullptr || language == nullptr || number == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_AM_POS,
                             ItlEnReasonCode_Invalid_argument);
  // Same steps as the date mapping, with the number callback and its user data from the context.
  return itlApiGuarded(errorInfo, ITL_AM_POS, [&] {
    ItlClContext& context = object.getContext();
    ItlTyNumberCallback callback = context.getNumberCallback();
    void* user = context.getNumberUserData();
    if (callback == nullptr) {
      callback = itlAttributeNumberDefaultCallback;
      user = nullptr;
    }
    char const* languageCode = nullptr;
    char const* territoryCode = nullptr;
    if (!languageCodes(errorInfo, language, languageCode, territoryCode))
      return;
    bool valid = false;
    unsigned int position = 0;
    bool accepted = callback(value, length, languageCode, territoryCode,
                             user, number, &valid, &position);
    // A number must be both accepted and valid. Either one false records the invalid-number
    // reason.
    if (!accepted || !valid)
      errorInfo.setError(ITL_AM_POS,
                         ItlEnReasonCode_Invalid_number_attribute,
                         ItlEnReturnCode_Error, ItlEnErrorAction_Inform);
  });
}
