// The input layer as a smart-render host serves it: the clip's frames, possibly smaller than the
// composition and placed at an origin in it, at the render's downsampling. Decoded frames are
// kept for a while, since every output frame checks out a window of the frames before it.
#pragma once
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "AE_Effect.h"
#include "host/FrameClip.h"

namespace qvx::host {

// Where the layer sits in the composition and at which resolution the host renders.
struct LayerPlacement {
  A_long originX = 0;  // the layer's top-left corner in the composition, at full resolution
  A_long originY = 0;
  A_long compWidth = 0;  // 0: the clip's own size
  A_long compHeight = 0;
  int downsample = 1;  // render at 1/downsample in both directions
};

class LayerSource {
 public:
  static constexpr size_t kKeptFrames = 64;  // decoded; more than the widest window the effect asks for

  LayerSource(const FrameClip& clip, LayerPlacement placement);

  const FrameClip& Clip() const { return clip_; }
  A_long CompWidth() const { return compWidth_; }  // full resolution
  A_long CompHeight() const { return compHeight_; }
  PF_RationalScale Downsample() const { return {1, static_cast<A_u_long>(placement_.downsample)}; }
  // The composition and the layer at the render's resolution.
  PF_LRect OutputRect() const;
  PF_LRect LayerRect() const;

  // The clip frame shown at `time` (in units of 1/timeScale s), or none outside the clip.
  std::optional<int> FrameAt(A_long time, A_u_long timeScale) const;
  // Frame `index` at the render's resolution. Throws FrameError.
  std::shared_ptr<const RgbaImage> Frame(int index);

 private:
  static A_long Scaled(A_long value, int downsample);  // rounded up, as hosts size downsampled layers

  const FrameClip& clip_;
  LayerPlacement placement_;
  A_long compWidth_;
  A_long compHeight_;
  std::mutex mutex_;
  std::list<std::pair<int, std::shared_ptr<const RgbaImage>>> cache_;  // most recent first
};

// The box-filtered picture at 1/factor of its size (sizes rounded up).
RgbaImage Downsampled(const RgbaImage& image, int factor);

}  // namespace qvx::host
