#include "host/premiere/PremiereRenderer.h"

#include <new>

#include "host/ae/ErrorNames.h"
#include "host/premiere/PremiereClipRender.h"
#include "host/premiere/PremiereThreadInstances.h"

namespace qvx::host {

namespace {
using premiere::PremiereGpuHost;

// Premiere Pro plays a sequence of the composition's size (smaller at a reduced playback
// resolution, with frames to match); the frames of the clip are the layer's.
premiere::PremiereClip ClipOf(const LayerSource& source) {
  const FrameRate rate = source.Clip().Rate();
  const PixelRect render = source.OutputRect();
  return {source.Clip().FrameCount(), render.right - render.left, render.bottom - render.top, rate.timeScale,
          rate.timeStep, nullptr};
}

// The filter's own code ends the frame, reported with the entry point that returned it.
PF_Err FilterFailed(FrameFailure* failure, const char* entry, prSuiteError code) {
  if (failure) *failure = FrameFailure{PF_Cmd_RENDER, TakeHostFailure().value_or(""), entry, {}};
  return code;
}

class FilterRenderer : public PremiereGpuRenderer {
 public:
  FilterRenderer(EffectHost& effect, GpuDevice& device, bool half, const FrameClip& clip,
                 const LayerPlacement& placement, const RenderPlan& plan)
      : device_(device),
        host_(effect.Plugin(), effect, device),
        instances_(host_),
        format_(half ? premiere::kGpuHalfFormat : premiere::kGpuFloatFormat),
        pipeline_(clip, placement, plan, true),
        clip_(ClipOf(pipeline_.Source())) {
    if (const prSuiteError err = host_.Startup()) throw PremiereFilterError("GPU filter start-up failed: " + HexCode(err));
    if (const prSuiteError err = instances_.CreateFirst()) {
      throw PremiereFilterError("GPU filter instance could not be created on " + device_.Name() + ": " + HexCode(err));
    }
    host_.Frames().Spares().KeepAtMost(kSpareGpuBuffersPerThread * static_cast<size_t>(pipeline_.Plan().threads));
  }
  ~FilterRenderer() override { host_.Frames().Spares().KeepAtMost(0); }
  FilterRenderer(const FilterRenderer&) = delete;
  FilterRenderer& operator=(const FilterRenderer&) = delete;

  premiere::PremiereFaults& Faults() override { return host_.Faults(); }
  void WatchInstances(premiere::InstanceWatcher watcher) override { host_.WatchInstances(std::move(watcher)); }

  PF_Err RenderFrame(const FrameClip&, int index, RgbaImage& result, FrameFailure* failure) override {
    TakeHostFailure();  // what an earlier frame on this thread left is not this frame's cause
    const FramePipeline::OutputFrame inFlight(pipeline_, index);
    prSuiteError err = suiteError_NoError;
    PrGPUFilterInstance* instance = instances_.ForThisThread(err);
    if (!instance) return FilterFailed(failure, "GPU filter CreateInstance", err);
    const PrGPUFilterRenderParams params = premiere::RenderParamsFor(clip_, index);
    const std::vector<int> window = premiere::WindowOf(clip_, index, host_.Dependencies(*instance, params, &err));
    if (err) return FilterFailed(failure, "GPU filter GetFrameDependencies", err);
    pipeline_.WindowKnown(index, {window.begin(), window.end()});

    std::vector<std::shared_ptr<PPix*>> held;  // the window's frames stay for the render
    std::vector<PPixHand> frames;
    const bool uploaded = RunHostStep(failure, PF_Cmd_RENDER, "uploading the frames for GPU filter Render", [&] {
      for (const int frame : window) {
        held.push_back(DeviceFrame(frame));
        frames.push_back(held.back().get());
      }
    });
    if (!uploaded) return suiteError_Fail;
    bool readBack = false;
    const premiere::FilterRender render =
        premiere::RenderWithFrames(host_, *instance, params, frames, [&](PPixHand output) {
          readBack = RunHostStep(failure, PF_Cmd_RENDER, "reading back the output of GPU filter Render",
                                 [&] { result = ReadBack(output); });
        });
    if (render.returned) return FilterFailed(failure, "GPU filter Render", render.returned);
    if (!render.output) {
      const std::optional<std::string> before = TakeHostFailure();
      HostStepFailed(failure, PF_Cmd_RENDER, "GPU filter Render",
                     "the GPU filter returned success without an output frame" +
                         (before ? " after the host failed: " + *before : std::string()));
      return suiteError_Fail;
    }
    return readBack ? suiteError_NoError : suiteError_Fail;
  }

  std::string DeviceName() const override {
    return device_.Name() + (format_ == premiere::kGpuFloatFormat ? " (32-bit float frames)" : " (half float frames)");
  }

 private:
  // Clip frame `frame` on the device, uploaded once and kept while a later window needs it.
  std::shared_ptr<PPix*> DeviceFrame(int frame) {
    return pipeline_.DeviceFrames()->Get<PPix*>(frame, [&] {
      const std::shared_ptr<const RgbaImage> image = pipeline_.Source().TakeFrame(frame);
      premiere::FrameStore& store = host_.Frames();
      const std::shared_ptr<PPix*> made(store.Create({format_, image->width, image->height, 1, 1, prFieldsNone}),
                                        [&store](PPixHand gone) { store.Dispose(gone); });
      store.UploadImage(made.get(), *image);
      return made;
    });
  }

  // The filter's frame once its passes have run; the frames disposed before they ran may serve
  // again.
  RgbaImage ReadBack(PPixHand output) {
    premiere::FrameStore& store = host_.Frames();
    const uint64_t disposed = store.Spares().DisposalMark();
    device_.Finish();
    store.Spares().Recycle(device_, disposed);
    return store.DownloadImage(output);
  }

  GpuDevice& device_;
  PremiereGpuHost host_;
  premiere::ThreadInstances instances_;  // after host_: disposed before the filter shuts down
  PrPixelFormat format_;
  FramePipeline pipeline_;  // after host_: its frames go back to the host's store first
  premiere::PremiereClip clip_;
};
}  // namespace

std::unique_ptr<PremiereGpuRenderer> MakePremiereGpuRenderer(EffectHost& effect, GpuDevice& device, bool half,
                                                             const FrameClip& clip, const LayerPlacement& placement,
                                                             const RenderPlan& plan) {
  return std::make_unique<FilterRenderer>(effect, device, half, clip, placement, plan);
}

}  // namespace qvx::host
