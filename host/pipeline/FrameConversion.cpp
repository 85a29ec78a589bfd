#include "host/pipeline/FrameConversion.h"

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
  return static_cast<A_u_short>((value * kMaxChannel16 + 127) / 255);
}
template <>
PF_FpShort Widen<PF_FpShort>(uint8_t value) { return static_cast<PF_FpShort>(value / 255.0); }

uint8_t Narrow(A_u_char value) { return value; }
uint8_t Narrow(A_u_short value) {
  const int clamped = std::min<int>(value, kMaxChannel16);
  return static_cast<uint8_t>((clamped * 255 + kMaxChannel16 / 2) / kMaxChannel16);
}
uint8_t Narrow(PF_FpShort value) {
  const double scaled = std::clamp(static_cast<double>(value), 0.0, 1.0) * 255.0;
  return static_cast<uint8_t>(std::lround(scaled));
}

// GPU pictures round in float, as the GPU hosts always have: the channel clamped to 0..1 (NaN to
// 0), times 255, rounded half away from zero. The rounding is spelled out in float and integer
// steps the compiler can run four or eight channels at a time; trunc(x) and x - trunc(x) are
// exact for 0 <= x <= 255, so this is lroundf to the bit.
inline uint8_t UnitToByte(float value) {
  const float scaled = std::min(std::max(0.0f, value), 1.0f) * 255.0f;  // max(0, NaN) is 0
  const int whole = static_cast<int>(scaled);
  return static_cast<uint8_t>(whole + static_cast<int>(scaled - static_cast<float>(whole) >= 0.5f));
}

template <typename Pixel>
void ImageToRows(const RgbaImage& image, PixelWorld& world) {
  using Channel = decltype(Pixel::alpha);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<Pixel*>(world.Row(y));
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* rgba = image.At(x, y);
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
  RgbaImage image(world.Layer().width, world.Layer().height);
  switch (world.Depth()) {
    case PixelDepth::Eight: RowsToImage<PF_Pixel>(world, image); break;
    case PixelDepth::Sixteen: RowsToImage<PF_Pixel16>(world, image); break;
    case PixelDepth::Float: RowsToImage<PF_PixelFloat>(world, image); break;
  }
  return image;
}

// Whole rows in plain loops without tables or calls, so that they vectorise (this file is built
// for it); each channel is computed exactly as one at a time would be.
void RgbaRowToFloatBgra(const uint8_t* rgba, float* bgra, int width) {
  const size_t channels = static_cast<size_t>(std::max(width, 0)) * 4;
  for (size_t i = 0; i < channels; i += 4) {
    bgra[i + 0] = static_cast<float>(rgba[i + 2]) / 255.0f;
    bgra[i + 1] = static_cast<float>(rgba[i + 1]) / 255.0f;
    bgra[i + 2] = static_cast<float>(rgba[i + 0]) / 255.0f;
    bgra[i + 3] = static_cast<float>(rgba[i + 3]) / 255.0f;
  }
}

void FloatBgraRowToRgba(const float* bgra, uint8_t* rgba, int width) {
  const size_t channels = static_cast<size_t>(std::max(width, 0)) * 4;
  for (size_t i = 0; i < channels; i += 4) {
    rgba[i + 0] = UnitToByte(bgra[i + 2]);
    rgba[i + 1] = UnitToByte(bgra[i + 1]);
    rgba[i + 2] = UnitToByte(bgra[i + 0]);
    rgba[i + 3] = UnitToByte(bgra[i + 3]);
  }
}

}  // namespace qvx::host
