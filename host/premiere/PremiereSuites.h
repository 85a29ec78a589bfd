// The suites of the Premiere Pro style GPU host. Suite functions carry no host pointer, so the
// session a filter call runs in is active on that thread while the host calls into the filter.
#pragma once
#include "PrSDKGPUDeviceSuite.h"
#include "PrSDKPiSuites.h"
#include "PrSDKVideoSegmentSuite.h"
#include "host/ae/HostState.h"
#include "host/premiere/PremiereFaults.h"
#include "host/premiere/PremiereFrames.h"

namespace qvx::host::premiere {

inline constexpr PrTime kTicksPerSecond = 254016000000;

struct PremiereSession {
  ParameterStore& parameters;
  FrameStore& frames;
  PremiereFaults& faults;
  PrGPUDeviceInfo device{};
  PrTime ticksPerSecond = kTicksPerSecond;
  PrParamType angleType = kPrParamType_Float32;  // how angle values travel (degrees)
};

// Makes `session` (and `host` for the basic suite) the one this thread's suite calls reach.
class PremiereSessionScope {
 public:
  PremiereSessionScope(PremiereSession& session, HostState& host);
  ~PremiereSessionScope();
  PremiereSessionScope(const PremiereSessionScope&) = delete;
  PremiereSessionScope& operator=(const PremiereSessionScope&) = delete;

 private:
  ActiveHostScope host_;
  PremiereSession* previous_;
};

// Adds the GPU device, PPix, PPix 2, time, video segment suites and the ones Quorvex only
// acquires (memory manager, GPU image processing, transition) to a host's table.
void RegisterPremiereSuites(SuiteTable& suites);
// The suite table handed to the filter's entry points.
piSuitesPtr PremierePiSuites();

}  // namespace qvx::host::premiere
