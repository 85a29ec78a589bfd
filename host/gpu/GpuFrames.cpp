#include "host/gpu/GpuFrames.h"

#include <algorithm>

#include "host/FrameConversion.h"

namespace qvx::host {

namespace {
size_t FloatsPerRow(const PF_EffectWorld& world) { return static_cast<size_t>(world.rowbytes) / sizeof(float); }
}  // namespace

void UploadImage(const GpuWorld& gpu, const RgbaImage& image) {
  const PF_EffectWorld& world = gpu.world;
  gpu.device->Fill(gpu.memory, gpu.bytes, [&](void* bytes) {
    auto* pixels = static_cast<float*>(bytes);
    for (int y = 0; y < image.height; ++y) {
      float* row = pixels + static_cast<size_t>(y) * FloatsPerRow(world);
      RgbaRowToFloatBgra(image.At(0, y), row, image.width);
      // The padding of each row is zero, as in a cleared world.
      std::fill(row + static_cast<size_t>(image.width) * 4, row + FloatsPerRow(world), 0.0f);
    }
    const size_t used = static_cast<size_t>(image.height) * FloatsPerRow(world);
    std::fill(pixels + used, pixels + gpu.bytes / sizeof(float), 0.0f);
  });
}

RgbaImage DownloadImage(const GpuWorld& gpu) {
  const PF_EffectWorld& world = gpu.world;
  RgbaImage image(world.width, world.height);
  gpu.device->Read(gpu.memory, gpu.bytes, [&](const void* bytes) {
    const auto* pixels = static_cast<const float*>(bytes);
    for (int y = 0; y < image.height; ++y) {
      FloatBgraRowToRgba(pixels + static_cast<size_t>(y) * FloatsPerRow(world), image.At(0, y), image.width);
    }
  });
  return image;
}

}  // namespace qvx::host
