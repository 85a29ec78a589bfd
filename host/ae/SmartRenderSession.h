// The host's side of one smart render: the layer checkouts the effect made at pre-render, the
// pixels it checked out at smart render and the output world. The smart-render callbacks carry
// no host pointer, so the session of the frame being rendered is current on its thread.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "host/ae/HostState.h"
#include "host/ae/PixelWorld.h"
#include "host/ae/SmartRenderer.h"
#include "host/pipeline/GpuFrameCache.h"
#include "host/pipeline/LayerSource.h"

namespace qvx::host {

// The space the effect renders a frame in. On the GPU it is the composition: the effect places
// each frame at the origin its checkout reports. In software the effect's fallback copies its
// input into its output and knows no origin, so the layer is rendered in its own space, as After
// Effects renders a layer's effects, and the host composites the output at the layer's origin.
struct EffectSpace {
  A_long width = 0;  // in_data's, at full resolution
  A_long height = 0;
  PF_LRect bounds{};  // the output request, at the render's resolution
  PF_LRect layer{};   // where the layer lies
  PF_Point origin{};  // where the space's (0, 0) lies in the composition, at the render's resolution
};

class SmartRenderSession {
 public:
  // `frames` keeps uploaded frames between renders (GPU only; may be null).
  SmartRenderSession(HostState& host, LayerSource& source, const SmartRenderSettings& settings,
                     SmartRenderCounts& counts, GpuFrameCache* frames);
  ~SmartRenderSession();  // returns whatever the effect left checked out
  SmartRenderSession(const SmartRenderSession&) = delete;
  SmartRenderSession& operator=(const SmartRenderSession&) = delete;

  const EffectSpace& Space() const { return space_; }

  void SetOutputRect(const PF_LRect& rect) { outputRect_ = rect; }
  const PF_LRect& OutputRect() const { return outputRect_; }
  // The clip frames the effect checked out at pre-render.
  std::set<int> WindowFrames() const;
  // The output world the effect wrote into, downloaded; none when it never checked it out.
  std::optional<RgbaImage> TakeOutput();

  PF_Err CheckoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time,
                       A_u_long timeScale, PF_CheckoutResult* result);
  PF_Err CheckoutLayerPixels(A_long id, PF_EffectWorld** pixels);
  PF_Err CheckinLayerPixels(A_long id);
  PF_Err CheckoutOutput(PF_EffectWorld** output);

  HostState& Host() { return host_; }

 private:
  // A world of the host's making: on the GPU device, or in host memory.
  struct World {
    PF_EffectWorld* gpu = nullptr;              // the session's own
    std::shared_ptr<PF_EffectWorld> sharedGpu;  // a frame kept between renders
    std::unique_ptr<PixelWorld> cpu;
    PF_EffectWorld* Get() {
      if (sharedGpu) return sharedGpu.get();
      return gpu ? gpu : (cpu ? &cpu->Layer() : nullptr);
    }
  };
  struct LayerCheckout {
    std::optional<int> frame;  // none: the time lies outside the clip
    std::optional<World> pixels;
  };

  World MakeWorld(A_long width, A_long height, bool clear);
  World FrameWorld(int frame);
  void ReleaseWorld(World& world);
  void FillWorld(World& world, const RgbaImage& image);

  HostState& host_;
  LayerSource& source_;
  const SmartRenderSettings& settings_;
  SmartRenderCounts& counts_;
  GpuFrameCache* frames_;
  EffectSpace space_;
  PF_LRect outputRect_{};
  std::map<A_long, LayerCheckout> checkouts_;
  std::optional<World> output_;
};

// Makes `session` current on this thread for the scope's life.
class SmartRenderSessionScope {
 public:
  explicit SmartRenderSessionScope(SmartRenderSession& session);
  ~SmartRenderSessionScope();
  SmartRenderSessionScope(const SmartRenderSessionScope&) = delete;
  SmartRenderSessionScope& operator=(const SmartRenderSessionScope&) = delete;

 private:
  SmartRenderSession* previous_;
};

PF_PreRenderCallbacks PreRenderCallbacks();
PF_SmartRenderCallbacks SmartRenderCallbacks();

}  // namespace qvx::host
