// Frames into and out of GPU worlds: 8-bit RGBA pictures <-> 32-bit float BGRA rows.
#pragma once
#include "host/RgbaImage.h"
#include "host/gpu/GpuWorlds.h"

namespace qvx::host {

// `image` must have the world's size. Throw GpuError.
void UploadImage(const GpuWorld& world, const RgbaImage& image);
RgbaImage DownloadImage(const GpuWorld& world);

}  // namespace qvx::host
