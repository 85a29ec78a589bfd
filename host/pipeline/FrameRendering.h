// Rendering output frames on one or more threads and writing each as a PNG file (whole or not at
// all). Who makes a frame (a host's renderer) and who follows the render (progress, stop signals)
// are the caller's.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "host/pipeline/FrameClip.h"

namespace qvx::host {

// Frames are encoded and written as PNG files behind the render, by writer threads of their own;
// rendered frames wait for them in a queue of bounded length.
constexpr int kFrameWriters = 3;
constexpr size_t kFramesWaitingToBeWritten = 2 * kFrameWriters;

// Makes output frame `frame` into `result`: nothing, or the failure's text, its cause first, with
// the frame's number. Called from several render threads at once.
using FrameMaker = std::function<std::optional<std::string>(int frame, RgbaImage& result)>;

struct OutputFrames {
  FrameMaker make;
  FrameRange range;
  std::string folder;
  int threads = 1;
};

// Follows a render as it goes.
class RenderWatcher {
 public:
  // A frame was written or has failed; `written` frames are written so far. Calls come one at a
  // time, from the render and writer threads.
  virtual void Progress(int written) = 0;
  // The signal that asks the render to stop once the frames in hand are written, or 0; asked by
  // each render thread before each frame.
  virtual int StopSignal() = 0;

 protected:
  ~RenderWatcher() = default;
};

struct RenderOutcome {
  int frames = 0;                      // frames written
  std::optional<std::string> failure;  // the first failure, its cause first, with its frame number
  int stoppedBy = 0;                   // the signal that stopped the render, or 0
  std::chrono::steady_clock::duration wallTime{};
};

// "frame_0007.png" in `folder`.
std::string OutputPath(const std::string& folder, int frame);
// Renders `frames.range` on `frames.threads` threads until the first failure or stop signal, and
// writes every frame rendered, also after a failure or a stop (the frames in hand).
RenderOutcome RenderAndWriteFrames(const OutputFrames& frames, RenderWatcher& watcher);

}  // namespace qvx::host
