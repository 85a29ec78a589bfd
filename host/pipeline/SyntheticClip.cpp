// The built-in clip: a gradient with a circle, a square and a bar that move from frame to frame,
// so that a render shows motion without any input files.
#include <algorithm>
#include <cmath>

#include "host/pipeline/FrameClip.h"

namespace qvx::host {

namespace {
constexpr double kPi = 3.14159265358979323846;

struct Shapes {
  double circleX, circleY, radius;
  double squareX, squareY, half;
  double barCos, barSin, barCenterX, barCenterY, barLength, barWidth;
};

// Takes `t` in the clip's time units. The circle swings between 0.2 and 0.8 of the width with a
// period of 3. The square bounces between 0.3 and 0.7 of the height with a period of 1. The bar
// turns through a full circle over 4.
Shapes ShapesAt(int width, int height, double t) {
  const double w = width;
  const double h = height;
  return {w * (0.2 + 0.6 * (0.5 + 0.5 * std::sin(2 * kPi * t / 3.0))), h * 0.35, h * 0.12,
          w * 0.7, h * (0.3 + 0.4 * std::abs(std::sin(kPi * t))), h * 0.09,
          std::cos(kPi * t / 2.0), std::sin(kPi * t / 2.0), w * 0.3, h * 0.72, w * 0.18, h * 0.03};
}

// Turns the point into the bar's own axes; barLength and barWidth are half the bar's length and
// half its width.
bool InBar(const Shapes& s, double x, double y) {
  const double dx = x - s.barCenterX;
  const double dy = y - s.barCenterY;
  const double along = dx * s.barCos + dy * s.barSin;
  const double across = -dx * s.barSin + dy * s.barCos;
  return std::abs(along) <= s.barLength && std::abs(across) <= s.barWidth;
}

void Put(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b) {
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
  pixel[3] = 255;
}

class SyntheticClip : public FrameClip {
 public:
  SyntheticClip(int width, int height, int count, FrameRate rate)
      : width_(width), height_(height), count_(count), rate_(rate) {}
  int FrameCount() const override { return count_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  FrameRate Rate() const override { return rate_; }
  std::string Describe() const override { return "built-in clip of moving shapes"; }

  RgbaImage Frame(int index) const override {
    RgbaImage image(width_, height_);
    const Shapes s = ShapesAt(width_, height_, index / rate_.PerSecond());
    for (int y = 0; y < height_; ++y) {
      // The background shades from 20 at the top to 120 at the bottom; with a height of 1081, row
      // 540 gets 70. max() keeps a one-row clip from dividing by zero.
      const auto shade = static_cast<uint8_t>(20 + 100 * y / std::max(1, height_ - 1));
      for (int x = 0; x < width_; ++x) {
        uint8_t* pixel = image.At(x, y);
        Put(pixel, 16, shade, static_cast<uint8_t>(140 - shade / 2));
        const double cx = x - s.circleX;
        const double cy = y - s.circleY;
        // The shapes are drawn in order, so the bar covers the square and the square covers the
        // circle where they overlap.
        if (cx * cx + cy * cy <= s.radius * s.radius) Put(pixel, 250, 200, 40);
        if (std::abs(x - s.squareX) <= s.half && std::abs(y - s.squareY) <= s.half) Put(pixel, 220, 40, 90);
        if (InBar(s, x, y)) Put(pixel, 240, 240, 240);
      }
    }
    return image;
  }

 private:
  int width_, height_, count_;
  FrameRate rate_;
};
}  // namespace

std::unique_ptr<FrameClip> MakeSyntheticClip(int width, int height, int frameCount, FrameRate rate) {
  return std::make_unique<SyntheticClip>(width, height, frameCount, rate);
}

}  // namespace qvx::host
