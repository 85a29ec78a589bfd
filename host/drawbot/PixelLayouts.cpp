/*
 * Converts plug-in pixel buffers in any of eight Drawbot layouts into straight 8-bit RGBA. A table
 * gives each layout's byte size, its channel offsets and whether its colour is premultiplied.
 * convertToRgba looks the layout up and checks the buffer's sizes. It then reads each pixel
 * through that table entry, undoing premultiplication where the entry says so.
 */
#include "PixelLayouts.h"

#include <cstddef>

namespace drawbot {
namespace {

// Where red, green, blue and alpha sit in one pixel; alpha -1 means opaque.
struct LayoutInfo {
  DRAWBOT_PixelLayout layout;
  int bytes;
  int red, green, blue, alpha;
  bool premultiplied;
};

constexpr LayoutInfo kLayouts[] = {
    {kDRAWBOT_PixelLayout_24RGB, 3, 0, 1, 2, -1, false},
    {kDRAWBOT_PixelLayout_24BGR, 3, 2, 1, 0, -1, false},
    {kDRAWBOT_PixelLayout_32RGB, 4, 0, 1, 2, -1, false},
    {kDRAWBOT_PixelLayout_32BGR, 4, 2, 1, 0, -1, false},
    {kDRAWBOT_PixelLayout_32ARGB_Straight, 4, 1, 2, 3, 0, false},
    {kDRAWBOT_PixelLayout_32ARGB_Premul, 4, 1, 2, 3, 0, true},
    {kDRAWBOT_PixelLayout_32BGRA_Straight, 4, 2, 1, 0, 3, false},
    {kDRAWBOT_PixelLayout_32BGRA_Premul, 4, 2, 1, 0, 3, true},
};

const LayoutInfo* findLayout(DRAWBOT_PixelLayout layout) {
  for (const LayoutInfo& info : kLayouts) {
    if (info.layout == layout) return &info;
  }
  return nullptr;
}

uint8_t unpremultiply(uint8_t channel, uint8_t alpha) {
  // A fully transparent pixel has no colour to recover and reads as 0. Otherwise the value is
  // rounded and clamped: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128, and channel 200
  // at alpha 100 would give 510, which becomes 255.
  if (alpha == 0) return 0;
  const int value = (channel * 255 + alpha / 2) / alpha;
  return static_cast<uint8_t>(value > 255 ? 255 : value);
}

Rgba8 readPixel(const uint8_t* pixel, const LayoutInfo& info) {
  const uint8_t alpha = info.alpha < 0 ? uint8_t{255} : pixel[info.alpha];
  Rgba8 out{pixel[info.red], pixel[info.green], pixel[info.blue], alpha};
  if (info.premultiplied) {
    out = Rgba8{unpremultiply(out.red, alpha), unpremultiply(out.green, alpha), unpremultiply(out.blue, alpha),
                alpha};
  }
  return out;
}

}  // namespace

int bytesPerPixel(DRAWBOT_PixelLayout layout) {
  const LayoutInfo* info = findLayout(layout);
  return info ? info->bytes : 0;
}

std::optional<std::vector<Rgba8>> convertToRgba(const void* data, int width, int height, int rowBytes,
                                                DRAWBOT_PixelLayout layout) {
  const LayoutInfo* info = findLayout(layout);
  // Rows may be padded, so rowBytes may exceed the bytes of a row's pixels but may not fall short
  // of them: 10 pixels of a 4-byte layout need at least 40.
  if (!info || !data || width <= 0 || height <= 0 || rowBytes < width * info->bytes) return std::nullopt;
  std::vector<Rgba8> pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int y = 0; y < height; ++y) {
    // The offset is multiplied in ptrdiff_t rather than int, and rows are stepped by rowBytes so
    // any padding at row ends is skipped.
    const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x) pixels.push_back(readPixel(row + x * info->bytes, *info));
  }
  return pixels;
}

}  // namespace drawbot
