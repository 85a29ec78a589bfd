// Fault injection for the Premiere Pro style host's suite calls: a call fails with a chosen code or
// reports success without handing anything out. Calls are counted so tests see what was asked.
#pragma once
#include "PrSDKTypes.h"
#include "host/pipeline/CallFaults.h"

namespace qvx::host::premiere {

enum class PremiereCall {
  GetDeviceInfo,
  CreateGPUPPix,
  GetGPUPPixData,
  GetGPUPPixDeviceIndex,
  DisposePPix,
  GetBounds,
  GetRowBytes,
  GetPixelAspectRatio,
  GetPixelFormat,
  GetFieldOrder,
  GetTicksPerSecond,
  GetParam,
  Count
};

using PremiereFault = CallFault<prSuiteError>;

// The subject is the call's ordinal, or for GetParam the parameter index the plug-in asks for.
class PremiereFaults : public CallFaults<PremiereCall, prSuiteError> {
 public:
  // Clears the plan and the call counts.
  void Clear() { ClearPlanned(true); }
};

}  // namespace qvx::host::premiere
