#include "host/pipeline/FramePipeline.h"

#include <algorithm>

namespace qvx::host {

FramePipeline::FramePipeline(const FrameClip& clip, LayerPlacement placement, RenderPlan plan, bool onDevice)
    : plan_(plan),
      windows_(plan.frames ? std::optional<int>(plan.frames->first) : std::nullopt),
      deviceFrames_(onDevice ? std::make_unique<GpuFrameCache>() : nullptr), source_(clip, placement) {
  plan_.threads = std::max(1, plan_.threads);
}

FramePipeline::~FramePipeline() = default;

FramePipeline::OutputFrame::OutputFrame(FramePipeline& pipeline, int index) : pipeline_(pipeline), index_(index) {
  pipeline_.windows_.Begin(index_);
}

FramePipeline::OutputFrame::~OutputFrame() {
  pipeline_.windows_.End(index_);
  pipeline_.DropUnneeded();
}

void FramePipeline::DropUnneeded() {
  const std::optional<int> neededFrom = windows_.NeededFrom();
  if (!neededFrom) return;
  source_.DropBelow(*neededFrom);
  if (deviceFrames_) deviceFrames_->DropBelow(*neededFrom);
}

// The next output frames' windows are this one's moved on by a frame each; its own frames that
// are neither kept nor being read are read in parallel too.
void FramePipeline::WindowKnown(int index, const std::set<int>& window) {
  windows_.Known(index, window.empty() ? std::nullopt : std::optional<int>(*window.begin()));
  DropUnneeded();
  const int ahead = plan_.threads + 1;
  for (int step = 0; step <= ahead; ++step) {
    if (plan_.frames && index + step > plan_.frames->last) break;
    for (const int frame : window) {
      if (!deviceFrames_ || !deviceFrames_->Holds(frame + step)) source_.Prefetch(frame + step);
    }
  }
}

}  // namespace qvx::host
