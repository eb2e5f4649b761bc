// The process's trace instance, its default back end and the exported
// plain functions. The current-instance pointer is set only while tracing
// is active and enabled; the instance itself lives until deleteInstance()
// or process exit (a static object's destructor deletes it, which flushes
// the ring buffer into the trace file).
//
// Nesting levels are counted per thread: each thread keeps its own level
// and the serial number of the instance it counts for, so that threads
// tracing at once do not move each other's levels, and a new instance
// starts every thread at 0 as an instance's level always started.

#include <atomic>
#include <new>

#include "cos_memmgr.hpp"
#include "cos_trace.hpp"

CosClTraceInstance* gs_pclCosTraceInstance = nullptr;
CosClTraceInstance* CosClTraceInstance::cv_pclSingletonInstance = nullptr;

namespace {

// Deletes the instance at process exit.
class CosClTraceAutomaticInstanceDestructor {
 public:
  ~CosClTraceAutomaticInstanceDestructor() { CosClTraceInstance::deleteInstance(); }
};
CosClTraceAutomaticInstanceDestructor gs_clTraceAutomaticDestructor;

// Serial numbers of the instances, from 1.
std::atomic<uint32_t> gs_uInstanceSerial{0};

// The calling thread's nesting level and the serial of its instance.
struct ThreadNesting {
  uint32_t serial;
  int32_t level;
};
thread_local ThreadNesting tl_stNesting = {0, 0};

}  // namespace

CosClTraceInstance* CosClTraceInstance::create(char const* key,
                                               char const* instanceName,
                                               bool controller) {
  if (cv_pclSingletonInstance != nullptr) return cv_pclSingletonInstance;
  void* p = CosClMemoryManager::allocate((unsigned)sizeof(CosClTraceInstance));
  try {
    cv_pclSingletonInstance =
        new (p) CosClTraceInstance(key, instanceName, controller);
  } catch (...) {
    CosClMemoryManager::free(p);
    throw;
  }
  return cv_pclSingletonInstance;
}

CosClTraceInstance* CosClTraceInstance::createInstance(
    char const* key, char const* instanceName) {
  return create(key, instanceName, false);
}

CosClTraceInstance* CosClTraceInstance::createControllerInstance(
    char const* key, char const* instanceName) {
  return create(key, instanceName, true);
}

void CosClTraceInstance::deleteInstance() {
  CosClTraceInstance* instance = cv_pclSingletonInstance;
  if (instance == nullptr) return;
  cv_pclSingletonInstance = nullptr;
  instance->~CosClTraceInstance();
  CosClMemoryManager::free(instance);
}

CosClTraceInstance::CosClTraceInstance(char const* key,
                                       char const* instanceName,
                                       bool controller)
    : iv_pclEnvironment(nullptr), iv_pfuDump(&dumpImp), iv_pvContext(this),
      iv_uSerial(++gs_uInstanceSerial) {
  void* p =
      CosClMemoryManager::allocate((unsigned)sizeof(CosClTraceEnvironment));
  try {
    iv_pclEnvironment = new (p) CosClTraceEnvironment(key, instanceName,
                                                      controller);
  } catch (...) {
    CosClMemoryManager::free(p);
    throw;
  }
  enable();
}

CosClTraceInstance::~CosClTraceInstance() {
  disable();
  iv_pclEnvironment->~CosClTraceEnvironment();
  CosClMemoryManager::free(iv_pclEnvironment);
}

bool CosClTraceInstance::enable() {
  if (iv_pclEnvironment->isActive()) gs_pclCosTraceInstance = this;
  return iv_pclEnvironment->isActive();
}

void CosClTraceInstance::disable() {
  flush();
  if (gs_pclCosTraceInstance == this) gs_pclCosTraceInstance = nullptr;
}

void CosClTraceInstance::flush() {
  if (iv_pclEnvironment->isActive()) iv_pclEnvironment->flush();
}

void CosClTraceInstance::registerUserCallback(CosPfuTraceDump function,
                                              void* context) {
  iv_pfuDump = function;
  iv_pvContext = context;
}

void CosClTraceInstance::dumpImp(void* context, CosEnTraceDetail detail,
                                 uint16_t componentId, CosEnTraceDataType type,
                                 char const* functionText,
                                 char const* messageText, void const* data,
                                 uint32_t length) {
  CosClTraceInstance* self = static_cast<CosClTraceInstance*>(context);
  CosClTraceEnvironment& env = *self->iv_pclEnvironment;
  if (!env.getSettings().filter().passes((uint32_t)detail,
                                         (uint8_t)componentId))
    return;
  CosClTraceEntry entry(env, detail, componentId, type, functionText,
                        messageText, data, length);
  env.add(entry);
}

void CosClTraceInstance::dumpFunction(CosEnTraceDetail detail,
                                      uint16_t componentId,
                                      CosEnTraceDataType type,
                                      char const* functionText) {
  ThreadNesting& nesting = tl_stNesting;
  if (nesting.serial != iv_uSerial) nesting = {iv_uSerial, 0};
  if (type == CosEnTraceDataType::FUNCTION_ENTRY) ++nesting.level;
  else --nesting.level;
  if (detail == CosEnTraceDetail::LOW) detail = CosEnTraceDetail::OFF;
  int32_t level = nesting.level;
  iv_pfuDump(iv_pvContext, detail, componentId, type, functionText, "",
             &level, (uint32_t)sizeof level);
}

int32_t CosClTraceInstance::getNestingLevel() const {
  ThreadNesting const& nesting = tl_stNesting;
  return nesting.serial == iv_uSerial ? nesting.level : 0;
}

// ---------------------------------------------------------------------------
// Plain functions.

extern "C" CosClTraceInstance* CosClTraceInstance_getInstance() {
  return gs_pclCosTraceInstance;
}

void cosTraceDump(CosEnTraceDetail detail, uint16_t componentId,
                  CosEnTraceDataType type, char const* functionText,
                  char const* messageText, void const* data, uint32_t length) {
  CosClTraceInstance* instance = gs_pclCosTraceInstance;
  if (instance == nullptr) return;
  if (type == CosEnTraceDataType::FUNCTION_ENTRY ||
      type == CosEnTraceDataType::FUNCTION_EXIT)
    instance->dumpFunction(detail, componentId, type, functionText);
  else
    instance->dump(detail, componentId, type, functionText, messageText, data,
                   length);
}

void cosTraceFlush() {
  if (gs_pclCosTraceInstance != nullptr) gs_pclCosTraceInstance->flush();
}

bool cosTraceIsEnabled() { return gs_pclCosTraceInstance != nullptr; }

CosClTraceInstance* cosTraceCreateInstance(char const* key,
                                           char const* instanceName) {
  return CosClTraceInstance::createInstance(key, instanceName);
}

void cosTraceDeleteInstance() { CosClTraceInstance::deleteInstance(); }
