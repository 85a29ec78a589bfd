// Fault injection: tests tell the host to fail any call the plug-in makes with a chosen code, to
// hand out no world, or to lack a suite. The host also counts every call, so tests can see what
// the plug-in asked for. Render threads call in at once, so every member takes the plan's lock.
#pragma once
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AE_Effect.h"

namespace qvx::host {

enum class HostCall {
  AcquireSuite,
  NewHandle,
  LockHandle,
  CheckoutParam,
  CheckinParam,
  AddParam,
  RegisterUi,
  RegisterWithAegp,
  GetNewEffectForEffect,
  DisposeEffect,
  WorldGetPixelFormat,
  NewWorld,
  PremiereGetPixelFormat,
  AddSupportedPixelFormat,
  ClearSupportedPixelFormats,
  GetDeviceInfo,
  CreateGPUWorld,
  GetGPUWorldData,
  DisposeGPUWorld,
  CheckoutLayer,
  CheckoutLayerPixels,
  CheckinLayerPixels,
  CheckoutOutput,
  Count
};

const char* HostCallName(HostCall call);

// What the host does instead of its normal answer. `code` 0 with `noWorld` hands out no world
// (or no handle, no pointer) while reporting success.
struct Fault {
  PF_Err code = PF_Err_NONE;
  bool noWorld = false;
};

class FaultPlan {
 public:
  // The subject of a call is the parameter index for add_param (the index the parameter would
  // get) and checkout_param, the parameter's id for checkin_param; for every other call it is the
  // call's ordinal (0 for the first call of that kind). No subject means every call.
  void Fail(HostCall call, PF_Err code, std::optional<long> subject = std::nullopt);
  void GiveNothing(HostCall call, std::optional<long> subject = std::nullopt);
  void LackSuite(std::string name);
  void Clear();

  // Called by the host on every call: counts it and returns the fault planned for it, if any.
  std::optional<Fault> OnCall(HostCall call, std::optional<long> subject = std::nullopt);
  bool SuiteMissing(const std::string& name) const;
  long Calls(HostCall call) const;

 private:
  struct Planned {
    HostCall call;
    std::optional<long> subject;
    Fault fault;
  };
  static size_t Slot(HostCall call) { return static_cast<size_t>(call); }

  mutable std::mutex mutex_;
  std::vector<Planned> planned_;
  std::set<std::string> missingSuites_;
  std::array<long, static_cast<size_t>(HostCall::Count)> calls_{};
};

}  // namespace qvx::host
