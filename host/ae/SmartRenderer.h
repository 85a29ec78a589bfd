// Smart rendering as After Effects does it, per output frame: PF_Cmd_SMART_PRE_RENDER (the effect
// checks out the layer at the times it needs), then PF_Cmd_SMART_RENDER_GPU with GPU worlds on
// the set-up device, or PF_Cmd_SMART_RENDER with CPU worlds; the pre-render data goes back
// through the effect's disposal function.
#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <set>

#include "host/ae/FrameRenderer.h"
#include "host/pipeline/FramePipeline.h"

namespace qvx::host {

struct SmartRenderSettings {
  std::optional<A_u_long> gpuDevice;  // none: CPU worlds and PF_Cmd_SMART_RENDER
  PixelDepth cpuDepth = PixelDepth::Eight;
  LayerPlacement placement;
};

// What the effect asked of the host, over all frames so far.
struct SmartRenderCounts {
  std::atomic<long> layerCheckouts{0};
  std::atomic<long> pixelCheckouts{0};
  std::atomic<long> framesOutsideClip{0};  // pixel checkouts answered with no world
  std::atomic<long> framesLoaded{0};       // frames read and put into a world
  std::atomic<long> leftCheckedOut{0};     // pixel checkouts the effect never checked in
  std::atomic<long> preRenderDataDisposed{0};
  // Time the host spent loading, converting and uploading frames for checkouts.
  std::atomic<long long> checkoutNanoseconds{0};
};

class SmartRenderer : public FrameRenderer {
 public:
  // The GPU device, when one is named, must have been set up (EffectHost::GpuDeviceSetup).
  SmartRenderer(EffectHost& host, const FrameClip& clip, SmartRenderSettings settings, RenderPlan plan = {});
  ~SmartRenderer() override;

  PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result, FrameFailure* failure = nullptr) override;
  std::string DeviceName() const override;
  // Time spent inside the effect's smart-render commands so far (the host benchmark's figure).
  std::chrono::steady_clock::duration EffectTime() const;
  const SmartRenderCounts& Counts() const { return counts_; }
  // Frames kept between output frames: decoded, and uploaded to the device.
  size_t DecodedFramesKept() const { return pipeline_.DecodedFramesKept(); }
  size_t DeviceFramesKept() const { return pipeline_.DeviceFramesKept(); }

 private:
  EffectHost& host_;
  SmartRenderSettings settings_;
  FramePipeline pipeline_;
  SmartRenderCounts counts_;
  std::atomic<std::chrono::steady_clock::rep> effectNanoseconds_{0};
};

}  // namespace qvx::host
