// itl_api_docmap_migration.cpp: the exported document-map migration
// (itl_api_docmap_migration.h) over ItlClDocMapMigration, on the API frame:
// a null handle returns 16, the error info of the index's context is reset,
// argument checks record 25, and whatever the work throws is recorded
// (never thrown). The cursor functions share the frame, so that a failure
// of theirs (a damaged map) comes back as a code too.
#include "itl_api_docmap_migration.h"

#include "itl_api_frame.hpp"
#include "itl_api_index.hpp"
#include "itl_docmap_migration.hpp"
#include "itl_index.hpp"

#define ITL_MIG_POS ITL_API_POS("itl_api_docmap_migration")

namespace {

// A migration handle is the object pointer itself, made so when the handle is created.
ItlClDocMapMigration* objectOf(ItlTyNameMapMigrationHandle handle) {
  return reinterpret_cast<ItlClDocMapMigration*>(handle);
}

// One step on a handle: 16 for null, else the reset and the guarded step.
template <class Step>
ItlEnReturnCode runStep(ItlTyNameMapMigrationHandle migration,
                        char const* origin, Step&& step) {
  // A null handle gives 16 before any error info is touched, since the error info lives in the
  // object.
  if (migration == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocMapMigration& object = *objectOf(migration);
  ItlClErrorInfo& errorInfo = object.getErrorInfo();
  itlApiReset(errorInfo);
  return itlApiGuarded(errorInfo, origin, [&] { step(object); });
}

// A step with a checked pointer argument: null records 25.
template <class Step>
ItlEnReturnCode runChecked(ItlTyNameMapMigrationHandle migration,
                           bool argumentsOk, char const* origin,
                           Step&& step) {
  // `argumentsOk` is worked out by the caller before the call, but with a null handle it is never
  // looked at.
  if (migration == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClDocMapMigration& object = *objectOf(migration);
  ItlClErrorInfo& errorInfo = object.getErrorInfo();
  itlApiReset(errorInfo);
  if (!argumentsOk)
    return itlApiCheckFailed(errorInfo, origin,
                             ItlEnReasonCode_Invalid_argument);
  return itlApiGuarded(errorInfo, origin, [&] { step(object); });
}

}  // namespace

ItlEnReturnCode itlHandleNewNameMapMigrationR3(
    ItlTyIndexHandle indexHandle, uint16_t newLength, bool fixedSize,
    ItlTyNameMapMigrationHandle* migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  trace.dump(CosEnTraceDataType::UINT16, "newLength", &newLength, 2);
  trace.boolean("fixedSize", fixedSize);
  if (indexHandle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClIndex& index = *itlApiIndex(indexHandle);
  ItlClErrorInfo& errorInfo = index.getErrorInfo();
  itlApiReset(errorInfo);
  // A null place for the new handle counts as an invalid handle. Otherwise it is nulled at once,
  // so a later failure leaves no stale value.
  if (migration == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_MIG_POS,
                             ItlEnReasonCode_Invalid_handle);
  *migration = nullptr;
  // The new name length must be from 1 up to the migration's maximum; 0 or anything longer records
  // 25.
  if (newLength == 0 || newLength > ItlClDocMapMigration::MAX_NAME_LENGTH)
    return itlApiCheckFailed(errorInfo, ITL_MIG_POS,
                             ItlEnReasonCode_Invalid_argument);
  return itlApiWriting(errorInfo, ITL_MIG_POS, index, [&] {
    // The writer object lives only until the lambda ends, that is, while the migration object is
    // being made.
    ItlClIndexWriterLoad writer(index);
    ItlClDocMapMigration* made = itlApiMake<ItlClDocMapMigration>(
        ItlClNoInit(), &index, errorInfo, index.getLocation(),
        index.getConfig(), newLength, fixedSize);
    *migration = reinterpret_cast<ItlTyNameMapMigrationHandle>(made);
  });
}

ItlEnReturnCode itlHandleDeleteNameMapMigrationR3(
    ItlTyNameMapMigrationHandle* migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  if (migration == nullptr || *migration == nullptr)
    return ItlEnReturnCode_Error_Handle;
  ItlClDocMapMigration* object = objectOf(*migration);
  ItlClErrorInfo& errorInfo = object->getErrorInfo();
  itlApiReset(errorInfo);
  // The handle is nulled before destroying, so it is null whether or not destroying throws.
  return itlApiGuarded(errorInfo, ITL_MIG_POS, [&] {
    *migration = nullptr;
    itlApiDestroy(object);
  });
}

ItlEnReturnCode itlNameMapMigrationR3Prepare(
    ItlTyNameMapMigrationHandle migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runStep(migration, ITL_MIG_POS,
                 [](ItlClDocMapMigration& m) { m.prepare(); });
}

ItlEnReturnCode itlNameMapMigrationR3SetCursorToFirst(
    ItlTyNameMapMigrationHandle migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runStep(migration, ITL_MIG_POS,
                 [](ItlClDocMapMigration& m) { m.setCursorToFirst(); });
}

ItlEnReturnCode itlNameMapMigrationR3CursorIsValid(
    ItlTyNameMapMigrationHandle migration, bool* valid) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runChecked(migration, valid != nullptr, ITL_MIG_POS,
                    [&](ItlClDocMapMigration& m) { *valid = m.isCursorValid(); });
}

ItlEnReturnCode itlNameMapMigrationR3ObtainCurrentName(
    ItlTyNameMapMigrationHandle migration, char* buffer, uint16_t* length) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runChecked(migration, buffer != nullptr && length != nullptr,
                    ITL_MIG_POS, [&](ItlClDocMapMigration& m) {
                      // The buffer's size is not checked here; `length` is passed on for the
                      // migration object to read and fill in.
                      m.obtainCurrentName(buffer, *length);
                    });
}

ItlEnReturnCode itlNameMapMigrationR3SetCurrentName(
    ItlTyNameMapMigrationHandle migration, char const* name,
    uint16_t const* length) {
  ItlClApiTrace trace(ITL_MIG_POS);
  // The length is traced only when it can be read, and before any checks.
  if (migration != nullptr && length != nullptr)
    trace.dump(CosEnTraceDataType::UINT16, "length", length, 2);
  ItlClDocMapMigration* object =
      migration != nullptr ? objectOf(migration) : nullptr;
  // A name the new maps cannot hold is refused here, before anything is
  // buffered.
  bool ok = name != nullptr && length != nullptr && *length != 0 &&
            object != nullptr && *length <= object->getNewLength() &&
            (!object->getNamesHaveFixedSize() ||
             *length == object->getNewLength());
  // A null handle still gives 16 here, even though `ok` came out false because the object was
  // null.
  return runChecked(migration, ok, ITL_MIG_POS, [&](ItlClDocMapMigration& m) {
    m.setCurrentName(name, *length);
  });
}

ItlEnReturnCode itlNameMapMigrationR3SetCursorToNext(
    ItlTyNameMapMigrationHandle migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runStep(migration, ITL_MIG_POS,
                 [](ItlClDocMapMigration& m) { m.setCursorToNext(); });
}

ItlEnReturnCode itlNameMapMigrationR3Process(
    ItlTyNameMapMigrationHandle migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  // The cursor steps and process, commit and rollback share the same frame. A failure in any of
  // them, such as a damaged map, comes back as a code.
  return runStep(migration, ITL_MIG_POS,
                 [](ItlClDocMapMigration& m) { m.process(); });
}

ItlEnReturnCode itlNameMapMigrationR3Commit(
    ItlTyNameMapMigrationHandle migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runStep(migration, ITL_MIG_POS,
                 [](ItlClDocMapMigration& m) { m.commit(); });
}

ItlEnReturnCode itlNameMapMigrationR3Rollback(
    ItlTyNameMapMigrationHandle migration) {
  ItlClApiTrace trace(ITL_MIG_POS);
  return runStep(migration, ITL_MIG_POS,
                 [](ItlClDocMapMigration& m) { m.rollback(); });
}
