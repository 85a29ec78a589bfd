/*
 * Wraps one plug-in's xGPUFilterEntry. Construction resolves it and registers the Premiere suites,
 * Startup and Shutdown call it with the flag 1 or 0, and the filter table it fills drives
 * instances, dependency queries, precompute and render. Every filter call runs while a
 * PremiereSessionScope over the session and the effect's state is alive. Calls handed an instance
 * go to the watcher first, except creation, which is watched after. Destruction disposes the
 * host's own instance before shutting the filter down.
 */
#include "host/premiere/PremiereGpuHost.h"

namespace qvx::host::premiere {

namespace {
constexpr csSDK_uint32 kHostInterfaceVersion = PrSDKGPUFilterInterfaceVersion2;
// A filter that answers more queries than this never stops; the host gives up on it.
constexpr csSDK_int32 kMaxDependencyQueries = 1000;

PrGPUFilterEntry FindEntry(const PluginLibrary& plugin) {
  void* symbol = plugin.Symbol("xGPUFilterEntry");
  if (!symbol) throw PluginLoadError(plugin.Path() + " exports no xGPUFilterEntry");
  return reinterpret_cast<PrGPUFilterEntry>(symbol);
}

// OpenCL and Metal map across; every other framework is reported as CUDA.
PrGPUDeviceFramework PremiereFramework(PF_GPU_Framework framework) {
  switch (framework) {
    case PF_GPU_Framework_OPENCL: return PrGPUDeviceFramework_OpenCL;
    case PF_GPU_Framework_METAL: return PrGPUDeviceFramework_Metal;
    default: return PrGPUDeviceFramework_CUDA;
  }
}
}  // namespace

PrGPUDeviceInfo PremiereDeviceInfo(const GpuDevice& device) {
  const PF_GPUDeviceInfo info = device.Info();
  PrGPUDeviceInfo premiere{};
  premiere.outVersion = kPrSDKGPUDeviceSuiteVersion;
  premiere.outDeviceFramework = PremiereFramework(device.Framework());
  premiere.outPlatformHandle = info.platformPV;
  premiere.outDeviceHandle = info.devicePV;
  premiere.outContextHandle = info.contextPV;
  premiere.outCommandQueueHandle = info.command_queuePV;
  return premiere;
}

// Members are built in declaration order. The entry is resolved, and a missing one thrown, before
// frames, faults and session exist, and the session is given frames_ and faults_, which are built
// before it.
PremiereGpuHost::PremiereGpuHost(const PluginLibrary& plugin, EffectHost& effect, GpuDevice& device)
    : entry_(FindEntry(plugin)),
      effect_(effect),
      frames_(device, 0),
      session_{effect.State().parameters, frames_, faults_, PremiereDeviceInfo(device)} {
  RegisterPremiereSuites(effect.State().suites);
}

PremiereGpuHost::~PremiereGpuHost() {
  if (HasInstance()) DisposeInstance();
  if (started_) Shutdown();
}

prSuiteError PremiereGpuHost::Startup(csSDK_int32& index) {
  PremiereSessionScope scope(session_, effect_.State());
  const prSuiteError result =
      entry_(kHostInterfaceVersion, &index, 1, PremierePiSuites(), &filter_, &info_);
  // Once any start-up succeeds the filter counts as started, even if a later one fails.
  started_ = started_ || result == suiteError_NoError;
  return result;
}

prSuiteError PremiereGpuHost::Shutdown() {
  PremiereSessionScope scope(session_, effect_.State());
  csSDK_int32 index = 0;
  // Cleared before the call, so the destructor does not repeat a failing shutdown.
  started_ = false;
  return entry_(kHostInterfaceVersion, &index, 0, PremierePiSuites(), nullptr, nullptr);
}

prSuiteError PremiereGpuHost::CreateInstance(PrGPUFilterInstance& instance) {
  PremiereSessionScope scope(session_, effect_.State());
  // Every instance is of the same effect on the same device.
  instance = PrGPUFilterInstance{PremierePiSuites(), 1, 1, frames_.DeviceIndex(), nullptr};
  const prSuiteError result = filter_.CreateInstance(&instance);
  // Watched only when the filter stored its object, whatever the result, so a watcher never sees a
  // new instance without private data.
  if (instance.ioPrivatePluginData) Watch(FilterEntry::CreateInstance, instance);
  return result;
}

prSuiteError PremiereGpuHost::DisposeInstance(PrGPUFilterInstance& instance) {
  PremiereSessionScope scope(session_, effect_.State());
  Watch(FilterEntry::DisposeInstance, instance);
  return filter_.DisposeInstance(&instance);
}

std::vector<PrGPUFilterFrameDependency> PremiereGpuHost::Dependencies(PrGPUFilterInstance& instance,
                                                                      const PrGPUFilterRenderParams& params,
                                                                      prSuiteError* result) {
  PremiereSessionScope scope(session_, effect_.State());
  std::vector<PrGPUFilterFrameDependency> answers;
  prSuiteError err = suiteError_NoError;
  for (csSDK_int32 query = 0; query < kMaxDependencyQueries && !err; ++query) {
    csSDK_int32 index = query;
    PrGPUFilterFrameDependency dependency{};
    Watch(FilterEntry::GetFrameDependencies, instance);
    err = filter_.GetFrameDependencies(&instance, &params, &index, &dependency);
    // The filter marks a dependency by changing index; an unchanged index or an error ends the
    // list. Answers gathered before an error are still returned.
    if (err || index == query) break;
    answers.push_back(dependency);
  }
  if (result) *result = err;
  return answers;
}

prSuiteError PremiereGpuHost::Render(PrGPUFilterInstance& instance, const PrGPUFilterRenderParams& params,
                                     const std::vector<PPixHand>& frames, PPixHand& output) {
  PremiereSessionScope scope(session_, effect_.State());
  Watch(FilterEntry::Render, instance);
  return filter_.Render(&instance, &params, frames.data(), frames.size(), &output);
}

prSuiteError PremiereGpuHost::Precompute(PrGPUFilterInstance& instance, const PrGPUFilterRenderParams& params,
                                         PPixHand frame) {
  PremiereSessionScope scope(session_, effect_.State());
  Watch(FilterEntry::Precompute, instance);
  return filter_.Precompute(&instance, &params, 0, frame);
}

}  // namespace qvx::host::premiere
