// What `quorvex-host render` was asked to do.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/ae/FrameRenderer.h"
#include "host/ae/PixelWorld.h"
#include "host/cli/CliCommon.h"
#include "host/pipeline/FrameClip.h"
#include "host/pipeline/LayerSource.h"

namespace qvx::host {

struct RenderOptions {
  CommonOptions common;
  std::optional<std::string> input;  // none: the built-in clip
  std::string outputFolder;
  GpuChoice gpu = GpuChoice::OpenCL;  // After Effects renders on OpenCL unless told otherwise
  std::optional<std::string> preset;
  std::vector<std::string> assignments;  // --set NAME=VALUE, in order
  std::optional<FrameRange> frames;
  std::optional<PixelDepth> depth;
  int threads = 1;  // frames rendered at once
  bool half = false;  // Premiere Pro GPU frames in half float
  LayerPlacement placement;
};

RenderOptions ReadRenderOptions(const std::vector<std::string>& args);
// The frames to render of a clip with `frameCount` frames; throws UsageError when out of it.
FrameRange ResolveFrames(const std::optional<FrameRange>& asked, int frameCount);

}  // namespace qvx::host
