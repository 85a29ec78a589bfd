/*
 * Reads clip frames for one layer, downsamples them, and maps host time and placement to frame
 * indices and pixel rectangles. Each index has a Reading whose promise is fulfilled once, either
 * by a reading thread (when Prefetch posted it) or by the caller of Frame or TakeFrame, whichever
 * claims it first. Frame keeps the entry. TakeFrame leaves a null marker so that reading ahead
 * skips that frame, and DropBelow forgets everything under an index.
 */
#include "host/pipeline/LayerSource.h"

#include <algorithm>

#include "host/pipeline/WorkerThreads.h"

namespace qvx::host {

namespace {

// Rounds toward minus infinity for a positive divisor, where plain division truncates toward zero:
// for -7 / 2 the quotient is -3, and -3 * 2 = -6 exceeds -7, so the result is -4.
int FloorDiv(long long value, long long divisor) {
  const long long quotient = value / divisor;
  return static_cast<int>(quotient * divisor > value ? quotient - 1 : quotient);
}
}  // namespace

// A comp size of 0 takes the clip's size, and a downsample below 1 becomes 1, so later divisions
// never divide by zero or a negative.
LayerSource::LayerSource(const FrameClip& clip, LayerPlacement placement)
    : clip_(clip),
      placement_(placement),
      compWidth_(placement.compWidth ? placement.compWidth : clip.Width()),
      compHeight_(placement.compHeight ? placement.compHeight : clip.Height()) {
  placement_.downsample = std::max(1, placement_.downsample);
}

// Rounds up, so a partial block still counts: 1281 at downsample 2 gives 641.
int LayerSource::Scaled(int value, int downsample) { return (value + downsample - 1) / downsample; }

PixelRect LayerSource::OutputRect() const {
  return {0, 0, Scaled(compWidth_, placement_.downsample), Scaled(compHeight_, placement_.downsample)};
}

PixelRect LayerSource::LayerRect() const {
  const int factor = placement_.downsample;
  // Floor division keeps a negative origin on the correct side: -3 at factor 2 gives -2, not -1.
  const int left = FloorDiv(placement_.originX, factor);
  const int top = FloorDiv(placement_.originY, factor);
  return {left, top, left + Scaled(clip_.Width(), factor), top + Scaled(clip_.Height(), factor)};
}

// Converts host time to seconds and then to clip frames. With time 500 at timeScale 1000 and a
// 24/1 rate, 500*24 / (1000*1) = 12. A timeScale of 0, or a frame outside the clip, gives nothing.
std::optional<int> LayerSource::FrameAt(int32_t time, uint32_t timeScale) const {
  if (timeScale == 0) return std::nullopt;
  const FrameRate rate = clip_.Rate();
  // frame = floor(time / timeScale * rate.timeScale / rate.timeStep), in integers
  const int frame = FloorDiv(static_cast<long long>(time) * rate.timeScale,
                                static_cast<long long>(timeScale) * rate.timeStep);
  if (frame < 0 || frame >= clip_.FrameCount()) return std::nullopt;
  return frame;
}

struct LayerSource::Readers {
  WorkerThreads threads{kReadingThreads};
};

LayerSource::~LayerSource() { readers_.reset(); }  // no reading thread outlives the frames

// A missing or null slot (a frame handed over earlier) gets a fresh Reading, so that frame is read
// again.
std::shared_ptr<LayerSource::Reading> LayerSource::FindOrAdd(int index) {
  std::lock_guard lock(mutex_);
  auto& reading = frames_[index];
  if (!reading) reading = std::make_shared<Reading>();
  return reading;
}

void LayerSource::Read(int index, Reading& reading) const {
  // Whichever of the reading thread and the waiting caller claims first does the read; the other
  // returns and waits on the result. A failure reaches every waiter through the promise.
  if (reading.claimed.exchange(true)) return;
  try {
    RgbaImage picture = clip_.Frame(index);
    if (placement_.downsample > 1) picture = Downsampled(picture, placement_.downsample);
    reading.promise.set_value(std::make_shared<const RgbaImage>(std::move(picture)));
  } catch (...) {
    reading.promise.set_exception(std::current_exception());
  }
}

void LayerSource::Prefetch(int index) {
  if (index < 0 || index >= clip_.FrameCount()) return;
  std::lock_guard lock(mutex_);
  if (frames_.count(index) != 0) return;  // kept, being read or handed over
  auto reading = std::make_shared<Reading>();
  frames_.emplace(index, reading);
  // The reading threads are started only at the first read ahead.
  if (!readers_) readers_ = std::make_unique<Readers>();
  readers_->threads.Post([this, index, reading] { Read(index, *reading); });
}

std::shared_ptr<const RgbaImage> LayerSource::Frame(int index) { return Await(index, true); }

std::shared_ptr<const RgbaImage> LayerSource::TakeFrame(int index) { return Await(index, false); }

LayerSource::Picture LayerSource::Await(int index, bool keep) {
  const std::shared_ptr<Reading> reading = FindOrAdd(index);
  Read(index, *reading);  // nothing when a reading thread has it already
  if (!keep) {  // the frame stays known as handed over, so that reading ahead does not read it again
    std::lock_guard lock(mutex_);
    const auto found = frames_.find(index);
    // Only if the slot still holds this Reading: a drop and re-add in between leaves the newer
    // entry alone.
    if (found != frames_.end() && found->second == reading) found->second = nullptr;
  }
  const std::shared_future<Picture> result = reading->result;  // a copy of its own for this thread
  return result.get();
}

// Null markers go too. A read in flight stays alive through the shared pointer its posted task
// holds.
void LayerSource::DropBelow(int index) {
  std::lock_guard lock(mutex_);
  frames_.erase(frames_.begin(), frames_.lower_bound(index));
}

// Counts non-null entries, which include frames still being read.
size_t LayerSource::KeptCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(frames_.begin(), frames_.end(), [](const auto& entry) { return entry.second; }));
}

// Box average: each output pixel averages the factor-by-factor block it covers, and blocks at the
// right and bottom edges are cut short. Width 5 at factor 2 gives 3 columns, the last averaging
// one column. (sum + count/2) / count rounds half up.
RgbaImage Downsampled(const RgbaImage& image, int factor) {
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
      for (int c = 0; c < 4; ++c) small.At(x, y)[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
    }
  }
  return small;
}

// Copies the picture onto a blank width-by-height canvas at left, top, clipping columns to
// from..to and skipping rows outside the canvas. A picture that already matches is returned as it
// is.
RgbaImage Placed(RgbaImage picture, int width, int height, int left, int top) {
  if (left == 0 && top == 0 && picture.width == width && picture.height == height) return picture;
  RgbaImage canvas(width, height);
  const int from = std::max(0, left);
  const int to = std::min(width, left + picture.width);
  if (from >= to) return canvas;
  for (int y = 0; y < picture.height; ++y) {
    const int row = top + y;
    if (row < 0 || row >= height) continue;
    std::copy_n(picture.At(from - left, y), static_cast<size_t>(to - from) * 4, canvas.At(from, row));
  }
  return canvas;
}

}  // namespace qvx::host
