// One output frame of a clip through the Premiere Pro style GPU host: render parameters from the
// frame's time, the dependency queries, the frames handed over in the filter's order, the render
// and the result read back. The frame the filter makes is disposed on every way out, and so are
// the frames RenderClipFrame uploads for one render; the renderer's own are kept between renders.
#pragma once
#include <functional>
#include <vector>

#include "host/pipeline/RgbaImage.h"
#include "host/premiere/PremiereGpuHost.h"

namespace qvx::host::premiere {

// A clip as the GPU host serves it; `frame` is needed only by RenderClipFrame.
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

// The clip frames handed to the render of frame `index`, in the filter's order: the frame itself,
// then the frame of each dependency.
std::vector<int> WindowOf(const PremiereClip& clip, int index,
                          const std::vector<PrGPUFilterFrameDependency>& dependencies);

// How one filter render ended, with the two sides apart: what the filter's Render returned, and
// whether it handed the host a frame of its own.
struct FilterRender {
  prSuiteError returned = suiteError_NoError;
  bool output = false;
  bool Succeeded() const { return returned == suiteError_NoError && output; }
};

// One filter render of `instance` with `frames` (in the filter's order); when it succeeds `read` is
// handed the frame the filter made, which is disposed afterwards.
FilterRender RenderWithFrames(PremiereGpuHost& host, PrGPUFilterInstance& instance,
                              const PrGPUFilterRenderParams& params, const std::vector<PPixHand>& frames,
                              const std::function<void(PPixHand)>& read);

// Renders frame `index` with the host's own instance and frames in `format`, uploaded for this
// render alone; `result` receives the output on success. A failure of the dependency queries is
// returned as the render's.
FilterRender RenderClipFrame(PremiereGpuHost& host, const PremiereClip& clip, int index, PrPixelFormat format,
                             FloatPicture& result);

// 8-bit RGBA pictures <-> BGRA floats from 0 to 1.
FloatPicture PictureOf(const RgbaImage& image);
RgbaImage ImageOf(const FloatPicture& picture);

}  // namespace qvx::host::premiere
