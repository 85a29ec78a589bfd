/*
 * Converts between 8-bit RGBA images and ARGB worlds at 8, 16 or float bits. The world's depth
 * picks the pixel type, and templated loops move each channel through Widen or Narrow.
 */
#include "host/ae/WorldConversion.h"

#include <algorithm>
#include <cmath>

namespace qvx::host {

namespace {
// One channel from 8 bits into a world's channel type, and back with rounding.
template <typename Channel>
Channel Widen(uint8_t value);
template <>
A_u_char Widen<A_u_char>(uint8_t value) { return value; }
template <>
A_u_short Widen<A_u_short>(uint8_t value) {
  // Scales 0–255 to 0–32768, rounding to nearest. For example, 255 gives 32768 and 128 gives
  // 16448.
  return static_cast<A_u_short>((value * kMaxChannel16 + 127) / 255);
}
template <>
PF_FpShort Widen<PF_FpShort>(uint8_t value) { return static_cast<PF_FpShort>(value / 255.0); }

uint8_t Narrow(A_u_char value) { return value; }
uint8_t Narrow(A_u_short value) {
  const int clamped = std::min<int>(value, kMaxChannel16);
  // Values above 32768 are clamped first. For example, 16448 gives (16448×255+16384)/32768 = 128,
  // so 8-bit values come back unchanged.
  return static_cast<uint8_t>((clamped * 255 + kMaxChannel16 / 2) / kMaxChannel16);
}
uint8_t Narrow(PF_FpShort value) {
  // Float channels are clamped to [0,1] and then rounded, so out-of-range values become 0 or 255.
  const double scaled = std::clamp(static_cast<double>(value), 0.0, 1.0) * 255.0;
  return static_cast<uint8_t>(std::lround(scaled));
}

template <typename Pixel>
void ImageToRows(const RgbaImage& image, PixelWorld& world) {
  using Channel = decltype(Pixel::alpha);
  // The loops run over the image's size and rows come from world.Row(y), so the world must be at
  // least that size; the row stride is the world's concern.
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<Pixel*>(world.Row(y));
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* rgba = image.At(x, y);
      // Reorders RGBA into the pixel's alpha, red, green, blue fields.
      row[x] = Pixel{Widen<Channel>(rgba[3]), Widen<Channel>(rgba[0]), Widen<Channel>(rgba[1]),
                     Widen<Channel>(rgba[2])};
    }
  }
}

template <typename Pixel>
void RowsToImage(const PixelWorld& world, RgbaImage& image) {
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const Pixel*>(world.Row(y));
    for (int x = 0; x < image.width; ++x) {
      uint8_t* rgba = image.At(x, y);
      rgba[0] = Narrow(row[x].red);
      rgba[1] = Narrow(row[x].green);
      rgba[2] = Narrow(row[x].blue);
      rgba[3] = Narrow(row[x].alpha);
    }
  }
}
}  // namespace

void CopyImageToWorld(const RgbaImage& image, PixelWorld& world) {
  switch (world.Depth()) {
    case PixelDepth::Eight: return ImageToRows<PF_Pixel>(image, world);
    case PixelDepth::Sixteen: return ImageToRows<PF_Pixel16>(image, world);
    case PixelDepth::Float: return ImageToRows<PF_PixelFloat>(image, world);
  }
}

RgbaImage CopyWorldToImage(const PixelWorld& world) {
  // The image takes the world's size, so the RowsToImage loops cover the whole world.
  RgbaImage image(world.Layer().width, world.Layer().height);
  switch (world.Depth()) {
    case PixelDepth::Eight: RowsToImage<PF_Pixel>(world, image); break;
    case PixelDepth::Sixteen: RowsToImage<PF_Pixel16>(world, image); break;
    case PixelDepth::Float: RowsToImage<PF_PixelFloat>(world, image); break;
  }
  return image;
}

}  // namespace qvx::host
