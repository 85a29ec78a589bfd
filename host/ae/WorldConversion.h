// Moving pictures between PNG form (8-bit RGBA) and host worlds (ARGB at 8, 16 or 32 bits).
#pragma once
#include "host/ae/PixelWorld.h"
#include "host/pipeline/RgbaImage.h"

namespace qvx::host {

// The hosts' 16-bit channels run from 0 to 32768.
constexpr int kMaxChannel16 = 32768;

// `world` must have the picture's size.
void CopyImageToWorld(const RgbaImage& image, PixelWorld& world);
RgbaImage CopyWorldToImage(const PixelWorld& world);

}  // namespace qvx::host
