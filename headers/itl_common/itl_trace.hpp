// itl_trace.hpp: labelled data records of the index library's trace.
//
// Every record goes out under the library's component (3) at detail HIGH
// (3), with the caller's function text (its source position, which must
// outlive the call) and a label. Each helper first tests the current trace
// instance and does nothing else while the trace is off, so a call on a
// hot path costs one pointer test; callers that must build a label or a
// value first test itlTraceOn() themselves. Tracing never changes what the
// traced code does.
#ifndef ITL_TRACE_HPP
#define ITL_TRACE_HPP

#include <cstdint>
#include <cstring>

#include "cos_trace.hpp"

constexpr uint16_t ITL_TRACE_COMPONENT = 3;
constexpr CosEnTraceDetail ITL_TRACE_DETAIL = CosEnTraceDetail::HIGH;

inline bool itlTraceOn() { return gs_pclCosTraceInstance != nullptr; }

// `length` bytes of text (need not be NUL-terminated).
inline void itlTraceText(char const* function, char const* label,
                         char const* text, uint32_t length) {
  if (!itlTraceOn()) return;
  cosTraceDump(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT,
               CosEnTraceDataType::CSTRING, function, label,
               text != nullptr ? text : "", text != nullptr ? length : 0);
}

// A NUL-terminated text; null gives an empty one.
inline void itlTraceText(char const* function, char const* label,
                         char const* text) {
  if (!itlTraceOn()) return;
  if (text == nullptr) text = "";
  cosTraceDump(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT,
               CosEnTraceDataType::CSTRING, function, label, text,
               static_cast<uint32_t>(std::strlen(text)));
}

// UTF-16 text of `count` code units.
inline void itlTraceUnits(char const* function, char const* label,
                          unsigned short const* units, uint32_t count) {
  if (!itlTraceOn()) return;
  cosTraceDump(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT,
               CosEnTraceDataType::UNICODE, function, label, units, count * 2);
}

// Numbers, each in its own width (the names keep 64-bit and 32-bit values
// apart whatever the platform's integer types are).
template <typename T>
inline void itlTraceNumber(char const* function, char const* label,
                           CosEnTraceDataType type, T value) {
  if (!itlTraceOn()) return;
  cosTraceDump(ITL_TRACE_DETAIL, ITL_TRACE_COMPONENT, type, function, label,
               &value, sizeof value);
}
inline void itlTraceU16(char const* function, char const* label,
                        uint16_t value) {
  itlTraceNumber(function, label, CosEnTraceDataType::UINT16, value);
}
inline void itlTraceU32(char const* function, char const* label,
                        uint32_t value) {
  itlTraceNumber(function, label, CosEnTraceDataType::UINT32, value);
}
inline void itlTraceI32(char const* function, char const* label,
                        int32_t value) {
  itlTraceNumber(function, label, CosEnTraceDataType::INT32, value);
}
inline void itlTraceU64(char const* function, char const* label,
                        uint64_t value) {
  itlTraceNumber(function, label, CosEnTraceDataType::UINT64, value);
}
inline void itlTraceBool(char const* function, char const* label,
                         bool value) {
  itlTraceNumber(function, label, CosEnTraceDataType::BOOL,
                 static_cast<uint8_t>(value ? 1 : 0));
}

#endif  // ITL_TRACE_HPP
