// quorvex-host render --host premiere on a GPU: frames through the plug-in's GPU filter.
#pragma once
#include <memory>
#include <stdexcept>

#include "host/ae/FrameRenderer.h"
#include "host/ae/PluginLibrary.h"
#include "host/gpu/GpuDevice.h"
#include "host/pipeline/FramePipeline.h"
#include "host/premiere/PremiereFaults.h"
#include "host/premiere/PremiereGpuHost.h"

namespace qvx::host {

// The filter could not be started or instantiated on the device; the text says why.
class PremiereFilterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Frames through the GPU filter, each render thread with a filter instance of its own. A failure
// names the filter's entry point and its code when the filter returned one; when the host failed
// (uploading, reading back) or the filter answered success without a frame, it says that instead.
class PremiereGpuRenderer : public FrameRenderer {
 public:
  // The fault plan of the suite calls the filter makes.
  virtual premiere::PremiereFaults& Faults() = 0;
  // Set before the render starts.
  virtual void WatchInstances(premiere::InstanceWatcher watcher) = 0;
};

// After global and parameter set-up of `effect`, on `device`, for frames of `clip` (both outlive
// the renderer). `half` renders in 16-bit float frames. The render size is the composition's at
// the placement's downsampling, the frames the clip's at that downsampling; the filter centres
// them (the placement's origin is not used). Throws PremiereFilterError when the filter fails to
// start.
std::unique_ptr<PremiereGpuRenderer> MakePremiereGpuRenderer(EffectHost& effect, GpuDevice& device, bool half,
                                                             const FrameClip& clip, const LayerPlacement& placement,
                                                             const RenderPlan& plan);

}  // namespace qvx::host
