// The basic suite: the plug-in's way to every other suite, by name and version.
#include <cstdlib>
#include <cstring>

#include "host/ae/HostState.h"
#include "host/ae/HostSuites.h"

namespace qvx::host {

namespace {
SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  HostState& host = ActiveHost();
  *suite = nullptr;
  // The call is counted before the name is checked, so it is counted even when the suite then
  // turns out missing.
  const auto fault = host.faults.OnCall(HostCall::AcquireSuite);
  // A suite marked missing wins over any planned fault.
  if (!name || host.faults.SuiteMissing(name)) return kSPSuiteNotFoundError;
  // A fault with a zero code still reports the suite as not found rather than success.
  if (fault) return fault->code ? fault->code : kSPSuiteNotFoundError;
  const void* found = host.suites.Find(name, version);
  if (!found) return kSPSuiteNotFoundError;
  // Only a successful acquire is noted, so releases can be matched against it.
  host.suites.NoteAcquired(name);
  *suite = found;
  return kSPNoError;
}

SPErr ReleaseSuite(const char* name, int32_t) {
  // Releases are noted by name alone and always succeed, whatever the version.
  if (name) ActiveHost().suites.NoteReleased(name);
  return kSPNoError;
}

// A null string never equals anything, not even another null.
A_Boolean IsEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

SPErr AllocateBlock(size_t size, void** block) {
  *block = std::malloc(size ? size : 1);
  return *block ? SPErr{kSPNoError} : SPErr{PF_Err_OUT_OF_MEMORY};
}

SPErr FreeBlock(void* block) {
  std::free(block);
  return kSPNoError;
}

SPErr ReallocateBlock(void* block, size_t size, void** newBlock) {
  void* grown = std::realloc(block, size ? size : 1);
  // On failure the old block stays with the caller and *newBlock is left as it was.
  if (!grown) return SPErr{PF_Err_OUT_OF_MEMORY};
  *newBlock = grown;
  return kSPNoError;
}

SPErr Undefined() { return kSPSuiteNotFoundError; }

SPBasicSuite gBasicSuite{AcquireSuite, ReleaseSuite, IsEqual, AllocateBlock, FreeBlock,
                         ReallocateBlock, Undefined};
}  // namespace

SPBasicSuite* BasicSuite() { return &gBasicSuite; }

}  // namespace qvx::host
