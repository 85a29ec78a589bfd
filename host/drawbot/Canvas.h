// An RGBA picture the stand-in host draws custom UI into, with straight (unpremultiplied) alpha.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace drawbot {

struct Rgba8 {
  uint8_t red, green, blue, alpha;
  bool operator==(const Rgba8&) const = default;
};
static_assert(sizeof(Rgba8) == 4, "a canvas's pixels are packed RGBA bytes");

// Colour channels as floats in 0..1, straight alpha.
struct ColourF {
  float red, green, blue, alpha;
};

class Canvas {
 public:
  Canvas(int width, int height, Rgba8 fill);

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Rgba8 pixel(int x, int y) const;

  // Source-over composition of one colour onto one pixel; `coverage` scales the colour's alpha.
  // Pixels outside the canvas are ignored, so callers may draw past its edges.
  void blend(int x, int y, const ColourF& colour, float coverage);

  // The pixels as 8-bit RGBA bytes, rows from the top with no gap.
  const uint8_t* rgba() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }

 private:
  int width_;
  int height_;
  std::vector<Rgba8> pixels_;
};

}  // namespace drawbot
