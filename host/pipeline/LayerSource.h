// The input layer as a smart-render host serves it: the clip's frames, possibly smaller than the
// composition and placed at an origin in it, at the render's downsampling. Frames are read ahead
// on reading threads of its own when asked, and decoded frames are kept until the render lets
// them go, since every output frame checks out a window of the frames before it.
#pragma once
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "host/pipeline/FrameClip.h"

namespace qvx::host {

// Where the layer sits in the composition and at which resolution the host renders.
struct LayerPlacement {
  int originX = 0;  // the layer's top-left corner in the composition, at full resolution
  int originY = 0;
  int compWidth = 0;  // 0: the clip's own size
  int compHeight = 0;
  int downsample = 1;  // render at 1/downsample in both directions
};

// A rectangle in pixels: left and top inside, right and bottom just outside.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class LayerSource {
 public:
  static constexpr int kReadingThreads = 2;

  LayerSource(const FrameClip& clip, LayerPlacement placement);
  ~LayerSource();
  LayerSource(const LayerSource&) = delete;
  LayerSource& operator=(const LayerSource&) = delete;

  const FrameClip& Clip() const { return clip_; }
  int CompWidth() const { return compWidth_; }  // full resolution
  int CompHeight() const { return compHeight_; }
  int DownsampleFactor() const { return placement_.downsample; }  // at least 1
  // The composition and the layer at the render's resolution.
  PixelRect OutputRect() const;
  PixelRect LayerRect() const;

  // The clip frame shown at `time` (in units of 1/timeScale s), or none outside the clip.
  std::optional<int> FrameAt(int32_t time, uint32_t timeScale) const;
  // Starts reading frame `index` (of the clip) on a reading thread, unless it is kept, being read
  // or was handed over by TakeFrame.
  void Prefetch(int index);
  // Frame `index` at the render's resolution, kept until DropBelow lets it go. Waits for it when
  // it is being read; reads it here when its reading has not started (or it was handed over).
  // Throws FrameError.
  std::shared_ptr<const RgbaImage> Frame(int index);
  // The same, not kept: for a caller that keeps what it makes of the frame.
  std::shared_ptr<const RgbaImage> TakeFrame(int index);
  // Lets the frames below `index` go, and forgets which were handed over.
  void DropBelow(int index);
  size_t KeptCount() const;

 private:
  using Picture = std::shared_ptr<const RgbaImage>;
  // One frame's reading, done once by whichever thread claims it first.
  struct Reading {
    std::atomic<bool> claimed{false};
    std::promise<Picture> promise;
    std::shared_future<Picture> result = promise.get_future().share();
  };

  static int Scaled(int value, int downsample);  // rounded up, as hosts size downsampled layers
  std::shared_ptr<Reading> FindOrAdd(int index);
  Picture Await(int index, bool keep);
  void Read(int index, Reading& reading) const;

  const FrameClip& clip_;
  LayerPlacement placement_;
  int compWidth_;
  int compHeight_;
  mutable std::mutex mutex_;
  std::map<int, std::shared_ptr<Reading>> frames_;  // null: handed over
  struct Readers;
  std::unique_ptr<Readers> readers_;  // started on the first Prefetch
};

// The box-filtered picture at 1/factor of its size (sizes rounded up).
RgbaImage Downsampled(const RgbaImage& image, int factor);
// The picture on a transparent canvas of width × height, its top-left corner at (left, top); what
// falls outside the canvas is cut.
RgbaImage Placed(RgbaImage picture, int width, int height, int left, int top);

}  // namespace qvx::host
