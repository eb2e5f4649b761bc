// itl_model_trace.hpp: trace records of the model loaders and parsers
// (private): the document layer's names for the index library's trace
// helpers (itl_trace.hpp). Each costs one null test while the trace is off.
#ifndef ITL_MODEL_TRACE_HPP
#define ITL_MODEL_TRACE_HPP

#include <cstdint>

#include "itl_trace.hpp"

// The index library's trace component and detail.
constexpr uint16_t ITL_DL_TRACE_COMPONENT = ITL_TRACE_COMPONENT;
constexpr CosEnTraceDetail ITL_DL_TRACE_DETAIL = ITL_TRACE_DETAIL;

inline bool itlModelTraceOn() { return itlTraceOn(); }

// A text record "label" under `function` (null text: an empty one).
inline void itlModelTraceText(char const* function, char const* label,
                              char const* text) {
  itlTraceText(function, label, text);
}

inline void itlModelTraceUInt(char const* function, char const* label,
                              uint32_t value) {
  itlTraceU32(function, label, value);
}

// UTF-16 text of `units` code units.
inline void itlModelTraceUnits(char const* function, char const* label,
                               unsigned short const* units, uint32_t count) {
  itlTraceUnits(function, label, units, count);
}

#endif  // ITL_MODEL_TRACE_HPP
