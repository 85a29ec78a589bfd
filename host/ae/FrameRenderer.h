// One way of rendering frames through the effect: the software renderer sends PF_Cmd_RENDER, the
// smart renderer (SmartRenderer.h) the smart pre-render and smart render commands. Renderers may
// be called from several threads at once.
#pragma once
#include <memory>
#include <string>

#include "host/ae/EffectHost.h"
#include "host/pipeline/FrameClip.h"
#include "host/pipeline/LayerSource.h"

namespace qvx::host {

enum class GpuChoice { Software, OpenCL, Metal, Cuda };

// Which command of a frame failed and, when the host's own machinery failed under it, why.
struct FrameFailure {
  PF_Cmd cmd = PF_Cmd_RENDER;
  std::string hostDetail;
  // Premiere Pro's GPU filter gets no commands: the entry point that failed, in place of `cmd`.
  std::string filterCall;
  // Set when no code of the effect's is the failure (the host's own step failed, or a call answered
  // success without its result): where it happened, with `hostDetail` saying what.
  std::string hostStep = {};
};

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // Renders frame `index` of `clip` into `result`; returns the effect's error code.
  virtual PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result,
                             FrameFailure* failure = nullptr) = 0;
  virtual std::string DeviceName() const = 0;
};

// The placement's origin is not used: the frame is centred in the composition.
std::unique_ptr<FrameRenderer> MakeSoftwareRenderer(EffectHost& host, PixelDepth depth,
                                                    const LayerPlacement& placement = {});

}  // namespace qvx::host
