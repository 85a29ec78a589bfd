// Smart rendering as After Effects does it, per output frame: PF_Cmd_SMART_PRE_RENDER (the effect
// checks out the layer at the times it needs), then PF_Cmd_SMART_RENDER_GPU with GPU worlds on
// the set-up device, or PF_Cmd_SMART_RENDER with CPU worlds; the pre-render data goes back
// through the effect's disposal function.
#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <set>

#include "host/FrameRenderer.h"
#include "host/GpuFrameCache.h"
#include "host/LayerSource.h"
#include "host/WindowTracker.h"

namespace qvx::host {

struct SmartRenderSettings {
  std::optional<A_u_long> gpuDevice;  // none: CPU worlds and PF_Cmd_SMART_RENDER
  PixelDepth cpuDepth = PixelDepth::Eight;
  LayerPlacement placement;
};

// How a render will call the renderer: with how many threads at once, and up to which output
// frame (frames beyond it are not read ahead).
struct RenderPlan {
  int threads = 1;
  std::optional<int> lastFrame;
};

// Spare device buffers kept per render thread: its output and intermediate worlds and the frame
// that leaves the window, reused by the next output frame.
constexpr size_t kSpareGpuBuffersPerThread = 4;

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
  size_t DecodedFramesKept() const { return source_.KeptCount(); }
  size_t DeviceFramesKept() const { return frames_ ? frames_->Count() : 0; }

 private:
  // After the pre-render of output frame `index`: lets go what no frame to come needs, and reads
  // ahead the frames of the next output frames' windows.
  void PlanFrames(int index, const std::set<int>& window);
  void DropUnneeded();
  // An output frame in flight for the scope's life.
  class FrameInFlight {
   public:
    FrameInFlight(SmartRenderer& renderer, int index);
    ~FrameInFlight();
    FrameInFlight(const FrameInFlight&) = delete;
    FrameInFlight& operator=(const FrameInFlight&) = delete;

   private:
    SmartRenderer& renderer_;
    int index_;
  };

  EffectHost& host_;
  SmartRenderSettings settings_;
  RenderPlan plan_;
  WindowTracker windows_;
  std::unique_ptr<GpuFrameCache> frames_;  // GPU renders only
  LayerSource source_;  // after frames_: its reading threads end first
  SmartRenderCounts counts_;
  std::atomic<std::chrono::steady_clock::rep> effectNanoseconds_{0};
};

}  // namespace qvx::host
