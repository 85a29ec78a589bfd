/*
 * Builds test images in the kernels' own pixel layout, turns preset control values into the
 * kernels' parameter block, and runs C++-dialect kernels looked up by name. PixelImage reads and
 * writes pixels through the kernels' own float4 load and store routines, so half-float images are
 * encoded exactly as the kernels encode them. The value blocks take pitches from every image but
 * the half flag from the destination only, and the runners pass inputs, destination and then the
 * parameter blocks in a fixed order.
 */
#include "KernelFixtures.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "KernelCpp.h"
#include "KernelUnderTest.h"

// A negative pitch means rows exactly width pixels long, and zero allocated rows means height
// rows; bytes start zeroed. Example: 240 × 180 float pixels take 240 × 180 × 16 = 691200 bytes.
PixelImage::PixelImage(uint32_t w, uint32_t h, bool isHalf, int rowPitch, uint32_t allocatedRows)
    : width(w), height(h), pitch(rowPitch < 0 ? int(w) : rowPitch), rows(allocatedRows ? allocatedRows : h),
      half(isHalf), bytes(size_t(pitch) * rows * PixelBytes(), 0) {}

// Bgra's b, g, r, a go to float4 x, y, z, w at index y × pitch + x; Get maps them back the same
// way.
void PixelImage::Set(uint32_t x, uint32_t y, Bgra p) {
  K::float4 value{p.b, p.g, p.r, p.a};
  K::WriteFloat4(value, reinterpret_cast<K::float4*>(bytes.data()), int(size_t(y) * size_t(pitch) + x), half);
}

Bgra PixelImage::Get(uint32_t x, uint32_t y) const {
  K::float4 v = K::ReadFloat4(reinterpret_cast<const K::float4*>(bytes.data()),
                              int(size_t(y) * size_t(pitch) + x), half);
  return Bgra{v.x, v.y, v.z, v.w};
}

void PixelImage::FillBytes(unsigned char value) { std::memset(bytes.data(), value, bytes.size()); }

std::string PresetName(Preset preset) {
  switch (preset) {
    case Preset::Default: return "Default";
    case Preset::Fine: return "Fine";
    case Preset::Intense: return "Intense";
    case Preset::Choppy: return "Choppy";
    case Preset::SlowMotion: return "SlowMotion";
  }
  return "?";
}

namespace {
// Control values as the host shows them: Min/Max Velocity, Velocity/Displace Threshold, Motion Angle
// (degrees), Motion Size, Chromatic, Chromatic Offset (degrees), Amount, Trails, Displacement.
struct PresetControls {
  double minVelocity, maxVelocity, velocityThreshold, displaceThreshold, motionAngle, motionSize;
  double chromatic, chromaticOffset, amount, trails, displacement;
};

// Only a value outside the five enumerators reaches the throw.
PresetControls ControlsOf(Preset preset) {
  switch (preset) {
    case Preset::Default: return {1, 50, 15, 100, 45, 10, 50, 0, 80, 20, 10};
    case Preset::Fine: return {1, 0, 15, 100, 45, 6, 50, 0, 80, 1.5, 10};
    case Preset::Intense: return {0, 0, 0, 100, 45, 15, 100, 0, 100, 6, 30};
    case Preset::Choppy: return {0, 0, 0, 100, 45, 7, 0, 0, 80, 100, 100};
    case Preset::SlowMotion: return {1, 35, 15, 100, 45, 10, 50, 0, 500, 500, 50};
  }
  throw std::logic_error("preset");
}
}  // namespace

// Scales host control values to kernel units. For Default: trails 20 gives trailIntensity 10,
// velocity threshold 15 gives 0.3, min and max velocity 1 and 50 give 0.01 and 0.5, amount 80
// gives percentEase 4, and the 45° angle with size 10 gives offsetX = offsetY ≈ 0.0707.
KernelData PresetParams(Preset preset, float percent) {
  const PresetControls c = ControlsOf(preset);
  const double pi = 3.141592653589793;
  KernelData p{};
  p.numFrames = 3;
  p.trailIntensity = float(c.trails / 2.0);
  p.displaceIntensity = float(c.displacement / 2.0);
  p.threshold = float(c.velocityThreshold / 50.0);
  p.lambda = float(c.displaceThreshold / 100.0);
  p.minVel = float(c.minVelocity / 100.0);
  p.maxVel = float(c.maxVelocity / 100.0);
  const double size = c.motionSize / 100.0;
  const double angle = (pi * c.motionAngle) / 180.0;
  // The angle is rounded to float before cos and sin, and the product is then taken in double;
  // another order changes the offsets' last bits.
  p.offsetX = float(double(std::cos(float(angle))) * size);
  p.offsetY = float(double(std::sin(float(angle))) * size);
  p.chromatic = float(c.chromatic / 100.0);
  p.chromaticOffset = float((pi * c.chromaticOffset) / 180.0);
  p.percentEase = float(c.amount / 20.0);
  p.percent = percent;
  // Debug view 1 by default; the tests set other views themselves.
  p.showDebugData = 1;
  return p;
}

// Aggregate order must follow CommonKernelParams' fields; only dst supplies the half flag and the
// extent.
CommonKernelParams MainValues(const PixelImage& pre, const PixelImage& cur, const PixelImage& dst) {
  return CommonKernelParams{pre.pitch, cur.pitch, dst.pitch, dst.half ? 1 : 0, dst.width, dst.height};
}

ResizeKernelParams ResizeValues(const PixelImage& src, const PixelImage& dst, int offsetX, int offsetY) {
  return ResizeKernelParams{src.pitch, dst.pitch,  dst.half ? 1 : 0, src.width, src.height,
                            dst.width, dst.height, offsetX,          offsetY};
}

// Example at 240 × 180, frame 1, shift 6: the disc is centred at (78, 93) with radius 32.4, and
// the square has 45-pixel sides from (126, 36). Frame 0 puts both 6 pixels further left and the
// disc 3 pixels higher.
PixelImage SyntheticFrame(uint32_t width, uint32_t height, int frame, int shift, bool half) {
  PixelImage image(width, height, half);
  const float discX = float(width) * 0.3f + float(frame * shift);
  const float discY = float(height) * 0.5f + float(frame * shift) * 0.5f;
  const float radius = float(height) * 0.18f;
  const int squareX = int(width) / 2 + frame * shift;
  const int squareY = int(height) / 5;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float r = 0.15f + 0.4f * float(x) / float(width);
      float g = 0.2f + 0.3f * float(y) / float(height);
      float b = 0.35f;
      const float dx = float(x) - discX;
      const float dy = float(y) - discY;
      if (dx * dx + dy * dy < radius * radius) {
        r = 0.95f, g = 0.9f, b = 0.6f;
      }
      const int sx = int(x) - squareX;
      const int sy = int(y) - squareY;
      // Drawn after the disc, so where the two overlap the square wins; sx and sy are non-negative
      // here, so /4 floors and the checks are 4 pixels wide.
      if (sx >= 0 && sx < int(height) / 4 && sy >= 0 && sy < int(height) / 4) {
        const bool check = ((sx / 4) + (sy / 4)) % 2 == 0;
        r = check ? 0.05f : 0.8f, g = check ? 0.1f : 0.7f, b = check ? 0.9f : 0.2f;
      }
      // The bottom-right quarter (x > 180 and y > 135 at 240 × 180) gets alpha 0.5, and colours
      // are stored premultiplied by alpha.
      const float a = (x > width * 3 / 4 && y > height * 3 / 4) ? 0.5f : 1.0f;
      image.Set(x, y, Bgra{b * a, g * a, r * a, a});
    }
  }
  return image;
}

PixelImage FlatFrame(uint32_t width, uint32_t height, Bgra colour, bool half) {
  PixelImage image(width, height, half);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      image.Set(x, y, colour);
    }
  }
  return image;
}

void RunCppMain(const PixelImage& pre, const PixelImage& cur, PixelImage& dst, const KernelData& params,
                const CommonKernelParams& values, uint32_t x1, uint32_t y1) {
  const CppKernelEntry* entry = FindCppKernel("MainKernel");
  if (entry == nullptr) {
    throw std::runtime_error("MainKernel missing");
  }
  // Order: previous frame, current frame, destination, parameter block, value block; const_cast is
  // needed because the slots are void*.
  void* const buffers[] = {const_cast<void*>(pre.Data()), const_cast<void*>(cur.Data()), dst.Data(),
                           const_cast<KernelData*>(&params), const_cast<CommonKernelParams*>(&values)};
  entry->run(buffers, 0, 0, x1, y1);
}

void RunCppResize(const PixelImage& src, PixelImage& dst, const ResizeKernelParams& values, uint32_t x1,
                  uint32_t y1) {
  const CppKernelEntry* entry = FindCppKernel("ResizeKernel");
  if (entry == nullptr) {
    throw std::runtime_error("ResizeKernel missing");
  }
  void* const buffers[] = {const_cast<void*>(src.Data()), dst.Data(), const_cast<ResizeKernelParams*>(&values)};
  entry->run(buffers, 0, 0, x1, y1);
}

// Compares the whole allocation, including pitch padding and extra rows, not just width × height
// pixels.
bool SameBytes(const PixelImage& a, const PixelImage& b) { return a.bytes == b.bytes; }
