// One output frame of a clip through the Premiere Pro style GPU host: render parameters from the
// frame's time, the dependency queries, the frames uploaded in the filter's order, the render and
// the result read back. Frames the host made for it are disposed on every way out.
#pragma once
#include <functional>

#include "host/RgbaImage.h"
#include "host/premiere/PremiereGpuHost.h"

namespace qvx::host::premiere {

struct PremiereClip {
  int frameCount = 0;
  int renderWidth = 0;
  int renderHeight = 0;
  int timeScale = 24;  // time units per second
  int timeStep = 1;    // time units per frame
  std::function<FloatPicture(int)> frame;  // any size; the filter centres it in the render size
};

PrTime TicksPerFrame(const PremiereClip& clip);
PrGPUFilterRenderParams RenderParamsFor(const PremiereClip& clip, int index);
// The clip frame at a sequence time; times before or after the clip give its first or last frame.
int FrameAtTime(const PremiereClip& clip, PrTime sequenceTime);

// Renders frame `index` with frames in `format`; `result` receives the output on success.
prSuiteError RenderClipFrame(PremiereGpuHost& host, const PremiereClip& clip, int index, PrPixelFormat format,
                             FloatPicture& result);

// 8-bit RGBA pictures <-> BGRA floats from 0 to 1.
FloatPicture PictureOf(const RgbaImage& image);
RgbaImage ImageOf(const FloatPicture& picture);

}  // namespace qvx::host::premiere
