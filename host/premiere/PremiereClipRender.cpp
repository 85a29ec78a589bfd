/*
 * Drives one filter render of a clip frame. The frame's time gives the render parameters, and the
 * filter's dependency answers are mapped back to clip frames. Those frames are uploaded as host
 * frames in the filter's order and handed to Render, and the filter's own output is read back.
 * HostFrames owns every handle it creates or adopts and disposes them when it leaves scope, on
 * success, failure or exception alike.
 */
#include "host/premiere/PremiereClipRender.h"

#include "host/pipeline/FrameConversion.h"

namespace qvx::host::premiere {

namespace {
// Frames the host made for one render, disposed with it.
class HostFrames {
 public:
  explicit HostFrames(FrameStore& store) : store_(store) {}
  ~HostFrames() {
    for (PPixHand hand : hands_) store_.Dispose(hand);
  }
  HostFrames(const HostFrames&) = delete;
  HostFrames& operator=(const HostFrames&) = delete;

  PPixHand Add(const FloatPicture& picture, PrPixelFormat format) {
    const PPixHand hand = store_.Create({format, picture.width, picture.height, 1, 1, prFieldsNone});
    hands_.push_back(hand);
    store_.Upload(hand, picture);
    return hand;
  }
  void Adopt(PPixHand hand) { hands_.push_back(hand); }

 private:
  FrameStore& store_;
  std::vector<PPixHand> hands_;
};

}  // namespace

// Multiplying before dividing truncates once: timeStep 1001 over timeScale 24000 gives
// kTicksPerSecond * 1001 / 24000 ticks.
PrTime TicksPerFrame(const PremiereClip& clip) { return kTicksPerSecond * clip.timeStep / clip.timeScale; }

PrGPUFilterRenderParams RenderParamsFor(const PremiereClip& clip, int index) {
  const PrTime time = TicksPerFrame(clip) * index;
  return {time, time, clip.renderWidth, clip.renderHeight, TicksPerFrame(clip)};
}

int FrameAtTime(const PremiereClip& clip, PrTime sequenceTime) {
  const PrTime perFrame = TicksPerFrame(clip);
  // Division rounds down for negative times too. With 100 ticks per frame, time 250 gives frame 2
  // and time -1 gives -1 rather than 0, which the clamp turns into frame 0.
  const PrTime index = sequenceTime >= 0 ? sequenceTime / perFrame : -((-sequenceTime + perFrame - 1) / perFrame);
  return static_cast<int>(std::clamp<PrTime>(index, 0, clip.frameCount - 1));
}

std::vector<int> WindowOf(const PremiereClip& clip, int index,
                          const std::vector<PrGPUFilterFrameDependency>& dependencies) {
  std::vector<int> window{index};
  for (const PrGPUFilterFrameDependency& dependency : dependencies) {
    window.push_back(FrameAtTime(clip, dependency.outSequenceTime));
  }
  return window;
}

FilterRender RenderWithFrames(PremiereGpuHost& host, PrGPUFilterInstance& instance,
                              const PrGPUFilterRenderParams& params, const std::vector<PPixHand>& frames,
                              const std::function<void(PPixHand)>& read) {
  // The host offers the current frame as the output: the filter renders in its pixel format.
  PPixHand output = frames.at(0);
  // Output counts only when the filter replaced the offered current frame with a non-null frame of
  // its own; handing the offer back is no output.
  FilterRender render{host.Render(instance, params, frames, output), output && output != frames[0]};
  if (!render.output) return render;
  // The filter's frame is adopted so it is disposed when this function returns, whether it was
  // read or not.
  HostFrames made(host.Frames());
  made.Adopt(output);
  // The frame is read only when Render also reported no error; a frame from a failing render is
  // still disposed.
  if (!render.returned) read(output);
  return render;
}

FilterRender RenderClipFrame(PremiereGpuHost& host, const PremiereClip& clip, int index, PrPixelFormat format,
                             FloatPicture& result) {
  const PrGPUFilterRenderParams params = RenderParamsFor(clip, index);
  prSuiteError err = suiteError_NoError;
  const std::vector<PrGPUFilterFrameDependency> dependencies = host.Dependencies(params, &err);
  if (err) return {err, false};
  HostFrames frames(host.Frames());
  std::vector<PPixHand> hands;
  // The uploaded frames stay alive until RenderClipFrame returns, after the render and the
  // read-back.
  for (const int frame : WindowOf(clip, index, dependencies)) hands.push_back(frames.Add(clip.frame(frame), format));
  return RenderWithFrames(host, host.Instance(), params, hands,
                          [&](PPixHand output) { result = host.Frames().Download(output); });
}

FloatPicture PictureOf(const RgbaImage& image) {
  FloatPicture picture(image.width, image.height);
  for (int y = 0; y < image.height; ++y) RgbaRowToFloatBgra(image.At(0, y), picture.At(0, y), image.width);
  return picture;
}

RgbaImage ImageOf(const FloatPicture& picture) {
  RgbaImage image(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) FloatBgraRowToRgba(picture.At(0, y), image.At(0, y), picture.width);
  return image;
}

}  // namespace qvx::host::premiere
