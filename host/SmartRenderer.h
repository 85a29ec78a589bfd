// Smart rendering as After Effects does it, per output frame: PF_Cmd_SMART_PRE_RENDER (the effect
// checks out the layer at the times it needs), then PF_Cmd_SMART_RENDER_GPU with GPU worlds on
// the set-up device, or PF_Cmd_SMART_RENDER with CPU worlds; the pre-render data goes back
// through the effect's disposal function.
#pragma once
#include <atomic>
#include <optional>

#include "host/FrameRenderer.h"
#include "host/GpuFrameCache.h"
#include "host/LayerSource.h"

namespace qvx::host {

// Frames kept on the GPU device between renders: above the default window of 10 frames times a
// few threads.
constexpr size_t kKeptGpuFrames = 32;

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
  SmartRenderer(EffectHost& host, const FrameClip& clip, SmartRenderSettings settings);

  PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result, FrameFailure* failure = nullptr) override;
  std::string DeviceName() const override;
  std::chrono::steady_clock::duration EffectTime() const override;
  const SmartRenderCounts& Counts() const { return counts_; }

 private:
  EffectHost& host_;
  SmartRenderSettings settings_;
  LayerSource source_;
  std::unique_ptr<GpuFrameCache> frames_;  // GPU renders only
  SmartRenderCounts counts_;
  std::atomic<std::chrono::steady_clock::rep> effectNanoseconds_{0};
};

}  // namespace qvx::host
