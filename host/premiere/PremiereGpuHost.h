// A Premiere Pro style GPU host for one effect: after global and parameter set-up through
// EffectMain, it starts the plug-in's GPU filter, creates instances on its device (the filter builds
// its kernels there for each), asks for each output frame's dependencies, hands the frames over in
// the order the filter relies on (current first, then dependency q as frame q + 1) and renders.
// The filter lets the host call different instances at once but not one instance from two threads:
// callers on several threads each use an instance of their own (see PremiereThreadInstances.h).
#pragma once
#include <functional>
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

// The filter's entry points that are handed an instance.
enum class FilterEntry { CreateInstance, DisposeInstance, GetFrameDependencies, Precompute, Render };
// Sees every call into an instance: just after its creation, just before any other call. It runs
// on the calling thread.
using InstanceWatcher = std::function<void(FilterEntry, const PrGPUFilterInstance&)>;

class PremiereGpuHost {
 public:
  // Throws PluginLoadError when the plug-in exports no xGPUFilterEntry.
  PremiereGpuHost(const PluginLibrary& plugin, EffectHost& effect, GpuDevice& device);
  // Disposes the host's own instance when live and shuts the filter down when it was started;
  // instances the caller made must be disposed before.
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

  // An instance on the host's device: `instance` is filled as Premiere Pro fills it and holds the
  // filter's object in its private data until disposal.
  prSuiteError CreateInstance(PrGPUFilterInstance& instance);
  prSuiteError DisposeInstance(PrGPUFilterInstance& instance);
  // Queries 0, 1, ... until the filter leaves the index where it was.
  std::vector<PrGPUFilterFrameDependency> Dependencies(PrGPUFilterInstance& instance,
                                                        const PrGPUFilterRenderParams& params,
                                                        prSuiteError* result = nullptr);
  // One filter call; `output` holds the host's offer on entry (the pixel format to render in) and
  // the filter's frame afterwards, which then belongs to the caller.
  prSuiteError Render(PrGPUFilterInstance& instance, const PrGPUFilterRenderParams& params,
                      const std::vector<PPixHand>& frames, PPixHand& output);
  prSuiteError Precompute(PrGPUFilterInstance& instance, const PrGPUFilterRenderParams& params, PPixHand frame);

  // The same with the host's own instance, for a caller on one thread.
  prSuiteError CreateInstance() { return CreateInstance(instance_); }
  prSuiteError DisposeInstance() { return DisposeInstance(instance_); }
  bool HasInstance() const { return instance_.ioPrivatePluginData != nullptr; }
  std::vector<PrGPUFilterFrameDependency> Dependencies(const PrGPUFilterRenderParams& params,
                                                        prSuiteError* result = nullptr) {
    return Dependencies(instance_, params, result);
  }
  prSuiteError Render(const PrGPUFilterRenderParams& params, const std::vector<PPixHand>& frames, PPixHand& output) {
    return Render(instance_, params, frames, output);
  }
  prSuiteError Precompute(const PrGPUFilterRenderParams& params, PPixHand frame) {
    return Precompute(instance_, params, frame);
  }

  // Set while no call runs; an empty watcher stops watching.
  void WatchInstances(InstanceWatcher watcher) { watcher_ = std::move(watcher); }

  const PrGPUFilter& Filter() const { return filter_; }
  const PrGPUFilterInfo& Info() const { return info_; }
  PrGPUFilterInstance& Instance() { return instance_; }
  FrameStore& Frames() { return frames_; }
  PremiereFaults& Faults() { return faults_; }
  PremiereSession& Session() { return session_; }
  EffectHost& Effect() { return effect_; }

 private:
  void Watch(FilterEntry entry, const PrGPUFilterInstance& instance) const {
    if (watcher_) watcher_(entry, instance);
  }

  PrGPUFilterEntry entry_;
  EffectHost& effect_;
  FrameStore frames_;
  PremiereFaults faults_;
  PremiereSession session_;
  PrGPUFilter filter_{};
  PrGPUFilterInfo info_{};
  PrGPUFilterInstance instance_{};
  InstanceWatcher watcher_;
  bool started_ = false;
};

}  // namespace qvx::host::premiere
