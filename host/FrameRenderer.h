// One way of rendering frames through the effect. The software renderer sends PF_Cmd_RENDER;
// smart render and the GPU devices are further renderers behind the same interface.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "host/EffectHost.h"
#include "host/FrameClip.h"

namespace qvx::host {

enum class GpuChoice { Software, OpenCL, Metal, Cuda };

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // Renders frame `index` of `clip` into `result`; returns the effect's error code.
  virtual PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result) = 0;
  virtual std::string DeviceName() const = 0;
  // Time spent inside the effect's render commands so far.
  virtual std::chrono::steady_clock::duration EffectTime() const = 0;
};

std::unique_ptr<FrameRenderer> MakeSoftwareRenderer(EffectHost& host, PixelDepth depth);

}  // namespace qvx::host
