#include "host/premiere/PremiereRenderer.h"

#include <new>

#include "host/ae/ErrorNames.h"
#include "host/premiere/PremiereClipRender.h"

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

class FilterRenderer : public PremiereGpuRenderer {
 public:
  FilterRenderer(EffectHost& effect, GpuDevice& device, bool half, const FrameClip& clip,
                 const LayerPlacement& placement, const RenderPlan& plan)
      : device_(device),
        host_(effect.Plugin(), effect, device),
        format_(half ? premiere::kGpuHalfFormat : premiere::kGpuFloatFormat),
        pipeline_(clip, placement, plan, true),
        clip_(ClipOf(pipeline_.Source())) {
    if (const prSuiteError err = host_.Startup()) throw PremiereFilterError("GPU filter start-up failed: " + HexCode(err));
    if (const prSuiteError err = host_.CreateInstance()) {
      throw PremiereFilterError("GPU filter instance could not be created on " + device_.Name() + ": " + HexCode(err));
    }
    host_.Frames().Spares().KeepAtMost(kSpareGpuBuffersPerThread * static_cast<size_t>(pipeline_.Plan().threads));
  }
  ~FilterRenderer() override { host_.Frames().Spares().KeepAtMost(0); }
  FilterRenderer(const FilterRenderer&) = delete;
  FilterRenderer& operator=(const FilterRenderer&) = delete;

  premiere::PremiereFaults& Faults() override { return host_.Faults(); }

  PF_Err RenderFrame(const FrameClip&, int index, RgbaImage& result, FrameFailure* failure) override {
    TakeHostFailure();  // what an earlier frame on this thread left is not this frame's cause
    const FramePipeline::OutputFrame inFlight(pipeline_, index);
    const PrGPUFilterRenderParams params = premiere::RenderParamsFor(clip_, index);
    prSuiteError err = suiteError_NoError;
    const std::vector<int> window = premiere::WindowOf(clip_, index, host_.Dependencies(params, &err));
    if (err) {
      if (failure) *failure = FrameFailure{PF_Cmd_RENDER, TakeHostFailure().value_or(""), "GPU filter GetFrameDependencies"};
      return err;
    }
    pipeline_.WindowKnown(index, {window.begin(), window.end()});
    try {
      std::vector<std::shared_ptr<PPix*>> held;  // the window's frames stay for the render
      std::vector<PPixHand> frames;
      for (const int frame : window) {
        held.push_back(DeviceFrame(frame));
        frames.push_back(held.back().get());
      }
      err = premiere::RenderWithFrames(host_, params, frames, [&](PPixHand output) { result = ReadBack(output); });
    } catch (const GpuError& error) {
      NoteHostFailure(error.what());
      err = suiteError_Fail;
    } catch (const std::bad_alloc&) {
      NoteHostFailure(kHostOutOfMemory);
      err = suiteError_Fail;
    }
    if (err && failure) *failure = FrameFailure{PF_Cmd_RENDER, TakeHostFailure().value_or(""), "GPU filter Render"};
    return err;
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
