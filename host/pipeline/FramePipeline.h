// The input clip of one render, as both hosts read it: each frame decoded once (read ahead on
// reading threads) and, on a GPU, uploaded once and kept on the device while an output frame still
// to come needs it. The pipeline knows only which clip frames each output frame reads, not which
// host asks or what its device frames are.
#pragma once
#include <memory>
#include <optional>
#include <set>

#include "host/pipeline/GpuFrameCache.h"
#include "host/pipeline/LayerSource.h"
#include "host/pipeline/WindowTracker.h"

namespace qvx::host {

// How a render will ask for output frames: with how many threads at once, and which ones, first
// to last (frames beyond the last are not read ahead).
struct RenderPlan {
  int threads = 1;
  std::optional<FrameRange> frames;
};

class FramePipeline {
 public:
  // `onDevice`: frames are kept on a GPU device (DeviceFrames); else only decoded ones are kept.
  FramePipeline(const FrameClip& clip, LayerPlacement placement, RenderPlan plan, bool onDevice);
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  LayerSource& Source() { return source_; }
  const LayerSource& Source() const { return source_; }
  GpuFrameCache* DeviceFrames() { return deviceFrames_.get(); }  // null unless on a device
  const RenderPlan& Plan() const { return plan_; }

  // Output frame `index` in flight for the scope's life: nothing is let go before its window is
  // known, and what it alone needed goes when it ends.
  class OutputFrame {
   public:
    OutputFrame(FramePipeline& pipeline, int index);
    ~OutputFrame();
    OutputFrame(const OutputFrame&) = delete;
    OutputFrame& operator=(const OutputFrame&) = delete;

   private:
    FramePipeline& pipeline_;
    int index_;
  };

  // The clip frames output frame `index` reads: lets go of what no output frame to come needs and
  // reads ahead the frames of the next output frames' windows.
  void WindowKnown(int index, const std::set<int>& window);

  size_t DecodedFramesKept() const { return source_.KeptCount(); }
  size_t DeviceFramesKept() const { return deviceFrames_ ? deviceFrames_->Count() : 0; }

 private:
  void DropUnneeded();

  RenderPlan plan_;
  WindowTracker windows_;
  std::unique_ptr<GpuFrameCache> deviceFrames_;
  LayerSource source_;  // after deviceFrames_: its reading threads end first
};

}  // namespace qvx::host
