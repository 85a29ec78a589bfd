#include "host/pipeline/FrameConversion.h"

#include <algorithm>
#include <cstddef>

namespace qvx::host {

namespace {
// GPU pictures round in float, as the GPU hosts always have: the channel clamped to 0..1 (NaN to
// 0), times 255, rounded half away from zero. The rounding is spelled out in float and integer
// steps the compiler can run four or eight channels at a time; trunc(x) and x - trunc(x) are
// exact for 0 <= x <= 255, so this is lroundf to the bit.
inline uint8_t UnitToByte(float value) {
  const float scaled = std::min(std::max(0.0f, value), 1.0f) * 255.0f;  // max(0, NaN) is 0
  const int whole = static_cast<int>(scaled);
  return static_cast<uint8_t>(whole + static_cast<int>(scaled - static_cast<float>(whole) >= 0.5f));
}
}  // namespace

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
