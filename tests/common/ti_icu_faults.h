/* ti_icu_faults.h: ICU's own allocations made to fail on demand, for tests
 * of what a failure inside ICU leaves behind (C99 and C++).
 *
 *   if (ti_icuHookAllocations() != 0) ...;  // before the test uses ICU
 *   ti_icuFailing = 1;  ... the call under test ...;  ti_icuFailing = 0;
 *
 * The hooks pass every request on to malloc, realloc and free while
 * ti_icuFailing is 0 and refuse allocations while it is 1, so memory ICU
 * took before the hooks went in is freed the same way. They are
 * process-wide: a test process installs them once. Let ICU make what the
 * test needs once with the hooks open first: ICU keeps the failure of its
 * one-time set-up for good. */
#ifndef TI_ICU_FAULTS_H
#define TI_ICU_FAULTS_H

#include <stdlib.h>
#include <unicode/uclean.h>

static int ti_icuFailing = 0;

static inline void* U_CALLCONV ti_icuAllocate(void const* context,
                                              size_t size) {
  (void)context;
  return ti_icuFailing ? NULL : malloc(size);
}

static inline void* U_CALLCONV ti_icuReallocate(void const* context,
                                                void* memory, size_t size) {
  (void)context;
  return ti_icuFailing ? NULL : realloc(memory, size);
}

static inline void U_CALLCONV ti_icuFree(void const* context, void* memory) {
  (void)context;
  free(memory);
}

/* Installs the hooks; 0 on success, else ICU's status. */
static inline int ti_icuHookAllocations(void) {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(NULL, ti_icuAllocate, ti_icuReallocate, ti_icuFree,
                       &status);
  return U_FAILURE(status) ? (int)status : 0;
}

#endif /* TI_ICU_FAULTS_H */
