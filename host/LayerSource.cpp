/*
 * Supplies layer frames and geometry for a clip placed in a composition, scaled down by an integer
 * factor. Sizes round up and origins round toward minus infinity so partial pixels are kept. Times
 * in any time scale map to clip frames. Loaded, downsampled frames sit in a small
 * most-recently-used list under a mutex, and loading happens outside the lock.
 */
#include "host/LayerSource.h"

#include <algorithm>

namespace qvx::host {

namespace {

A_long FloorDiv(long long value, long long divisor) {
  const long long quotient = value / divisor;
  // Division that rounds toward minus infinity for a positive divisor: -5/2 gives -3, 5/2 gives 2.
  return static_cast<A_long>(quotient * divisor > value ? quotient - 1 : quotient);
}
}  // namespace

LayerSource::LayerSource(const FrameClip& clip, LayerPlacement placement)
    : clip_(clip),
      placement_(placement),
      compWidth_(placement.compWidth ? placement.compWidth : clip.Width()),
      compHeight_(placement.compHeight ? placement.compHeight : clip.Height()) {
  // Factors below 1 act as no downsampling.
  placement_.downsample = std::max(1, placement_.downsample);
}

// Rounds up, so a partial pixel is kept: 1921 at factor 2 gives 961.
A_long LayerSource::Scaled(A_long value, int downsample) { return (value + downsample - 1) / downsample; }

PF_LRect LayerSource::OutputRect() const {
  return {0, 0, Scaled(compWidth_, placement_.downsample), Scaled(compHeight_, placement_.downsample)};
}

PF_LRect LayerSource::LayerRect() const {
  const int factor = placement_.downsample;
  const A_long left = FloorDiv(placement_.originX, factor);
  const A_long top = FloorDiv(placement_.originY, factor);
  return {left, top, left + Scaled(clip_.Width(), factor), top + Scaled(clip_.Height(), factor)};
}

std::optional<int> LayerSource::FrameAt(A_long time, A_u_long timeScale) const {
  // A zero time scale cannot be divided by, so it maps to no frame.
  if (timeScale == 0) return std::nullopt;
  const FrameRate rate = clip_.Rate();
  // frame = floor(time / timeScale * rate.timeScale / rate.timeStep), in integers
  const A_long frame = FloorDiv(static_cast<long long>(time) * rate.timeScale,
                                static_cast<long long>(timeScale) * rate.timeStep);
  // Times before the clip or past its last frame give no frame.
  if (frame < 0 || frame >= clip_.FrameCount()) return std::nullopt;
  return frame;
}

std::shared_ptr<const RgbaImage> LayerSource::Frame(int index) {
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(cache_.begin(), cache_.end(), [index](const auto& entry) { return entry.first == index; });
    if (found != cache_.end()) {
      // A hit moves to the front, so the back entry is always the least recently used.
      cache_.splice(cache_.begin(), cache_, found);
      return found->second;
    }
  }
  RgbaImage picture = clip_.Frame(index);  // outside the lock: frames load in parallel
  if (placement_.downsample > 1) picture = Downsampled(picture, placement_.downsample);
  auto made = std::make_shared<const RgbaImage>(std::move(picture));
  std::lock_guard lock(mutex_);
  // Two threads missing the same frame both load it, and both copies are inserted.
  cache_.emplace_front(index, made);
  // Trims the least recently used frame once the list exceeds kKeptFrames.
  if (cache_.size() > kKeptFrames) cache_.pop_back();
  return made;
}

RgbaImage Downsampled(const RgbaImage& image, int factor) {
  // Edge blocks are partial: width 5 at factor 2 gives 3 columns, the last averaging one source
  // column.
  RgbaImage small((image.width + factor - 1) / factor, (image.height + factor - 1) / factor);
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      int sums[4] = {0, 0, 0, 0};
      int count = 0;
      for (int sy = y * factor; sy < std::min(image.height, (y + 1) * factor); ++sy) {
        for (int sx = x * factor; sx < std::min(image.width, (x + 1) * factor); ++sx, ++count) {
          for (int c = 0; c < 4; ++c) sums[c] += image.At(sx, sy)[c];
        }
      }
      // Adding half the count rounds the average to nearest instead of truncating.
      for (int c = 0; c < 4; ++c) small.At(x, y)[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
    }
  }
  return small;
}

}  // namespace qvx::host
