// A Premiere Pro style GPU host for one effect instance: after global and parameter set-up through
// EffectMain, it starts the plug-in's GPU filter, creates an instance on its device (the filter
// builds its kernels there), asks for each output frame's dependencies, hands the frames over in
// the order the filter relies on (current first, then dependency q as frame q + 1) and renders.
#pragma once
#include <optional>
#include <vector>

#include "PrSDKGPUFilter.h"
#include "host/ae/EffectHost.h"
#include "host/ae/PluginLibrary.h"
#include "host/gpu/GpuDevice.h"
#include "host/premiere/PremiereSuites.h"

namespace qvx::host::premiere {

// The device as the GPU device suite describes it.
PrGPUDeviceInfo PremiereDeviceInfo(const GpuDevice& device);

class PremiereGpuHost {
 public:
  // Throws PluginLoadError when the plug-in exports no xGPUFilterEntry.
  PremiereGpuHost(const PluginLibrary& plugin, EffectHost& effect, GpuDevice& device);
  // Disposes a live instance and shuts the filter down when it was started.
  ~PremiereGpuHost();
  PremiereGpuHost(const PremiereGpuHost&) = delete;
  PremiereGpuHost& operator=(const PremiereGpuHost&) = delete;

  // xGPUFilterEntry with the start-up flag for plug-in `index`; `index` receives what it wrote back.
  prSuiteError Startup(csSDK_int32& index);
  prSuiteError Startup() {
    csSDK_int32 index = 0;
    return Startup(index);
  }
  prSuiteError Shutdown();
  prSuiteError CreateInstance();
  prSuiteError DisposeInstance();
  bool HasInstance() const { return instance_.ioPrivatePluginData != nullptr; }

  // Queries 0, 1, ... until the filter leaves the index where it was.
  std::vector<PrGPUFilterFrameDependency> Dependencies(const PrGPUFilterRenderParams& params,
                                                        prSuiteError* result = nullptr);
  // One filter call; `output` holds the host's offer on entry (the pixel format to render in) and
  // the filter's frame afterwards, which then belongs to the caller (see TakeOutput).
  prSuiteError Render(const PrGPUFilterRenderParams& params, const std::vector<PPixHand>& frames, PPixHand& output);
  prSuiteError Precompute(const PrGPUFilterRenderParams& params, PPixHand frame);

  const PrGPUFilter& Filter() const { return filter_; }
  const PrGPUFilterInfo& Info() const { return info_; }
  PrGPUFilterInstance& Instance() { return instance_; }
  FrameStore& Frames() { return frames_; }
  PremiereFaults& Faults() { return faults_; }
  PremiereSession& Session() { return session_; }
  EffectHost& Effect() { return effect_; }

 private:
  PrGPUFilterEntry entry_;
  EffectHost& effect_;
  FrameStore frames_;
  PremiereFaults faults_;
  PremiereSession session_;
  PrGPUFilter filter_{};
  PrGPUFilterInfo info_{};
  PrGPUFilterInstance instance_{};
  bool started_ = false;
};

}  // namespace qvx::host::premiere
