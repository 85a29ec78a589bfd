// Moving pictures between PNG form (8-bit RGBA) and GPU form (float BGRA), a row at a time.
#pragma once
#include <cstdint>

namespace qvx::host {

// One row of `width` pixels between PNG order (8-bit RGBA) and GPU order (float BGRA, 0 to 1).
void RgbaRowToFloatBgra(const uint8_t* rgba, float* bgra, int width);
void FloatBgraRowToRgba(const float* bgra, uint8_t* rgba, int width);

}  // namespace qvx::host
