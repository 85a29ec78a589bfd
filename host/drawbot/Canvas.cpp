/*
 * Holds a picture as a row-major vector of packed RGBA bytes, reads pixels with a guard for points
 * outside it, and composites straight-alpha float colours onto single pixels with source-over,
 * converting bytes to 0..1 floats and back.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace drawbot {
namespace {

float toUnit(uint8_t value) { return static_cast<float>(value) / 255.0f; }

uint8_t toByte(float value) {
  // Rounds to nearest after clamping, so 0.5 gives 127.5 and then 128.
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Canvas::Canvas(int width, int height, Rgba8 fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

Rgba8 Canvas::pixel(int x, int y) const {
  if (!contains(x, y)) return Rgba8{0, 0, 0, 0};
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Canvas::blend(int x, int y, const ColourF& colour, float coverage) {
  if (!contains(x, y)) return;
  const float sourceAlpha = std::clamp(colour.alpha * coverage, 0.0f, 1.0f);
  // Returning here keeps outAlpha above zero for the division in mix.
  if (sourceAlpha <= 0.0f) return;
  Rgba8& target = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  const float targetAlpha = toUnit(target.alpha);
  // Example: red at alpha 0.5 over opaque blue gives outAlpha 1, red 0.5 and blue 0.5, both stored
  // as 128.
  const float outAlpha = sourceAlpha + targetAlpha * (1.0f - sourceAlpha);
  auto mix = [&](float source, uint8_t destination) {
    return (source * sourceAlpha + toUnit(destination) * targetAlpha * (1.0f - sourceAlpha)) / outAlpha;
  };
  target = Rgba8{toByte(mix(colour.red, target.red)), toByte(mix(colour.green, target.green)),
                 toByte(mix(colour.blue, target.blue)), toByte(outAlpha)};
}

}  // namespace drawbot
