// Fault injection for the After Effects style host: any call the plug-in makes can fail or hand out
// nothing, and a suite can be missing.
#pragma once
#include <set>
#include <string>

#include "AE_Effect.h"
#include "host/pipeline/CallFaults.h"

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

using Fault = CallFault<PF_Err>;

// The subject of a call is the parameter index for add_param (the index the parameter would get)
// and checkout_param, the parameter's id for checkin_param, the size asked for host_new_handle, the
// checkout id for checkout_layer, checkout_layer_pixels and checkin_layer_pixels; for every other
// call its ordinal.
class FaultPlan : public CallFaults<HostCall, PF_Err> {
 public:
  void LackSuite(std::string name);
  void Clear();
  bool SuiteMissing(const std::string& name) const;

 private:
  std::set<std::string> missingSuites_;
};

}  // namespace qvx::host
