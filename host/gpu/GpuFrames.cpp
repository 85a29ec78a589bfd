#include "host/gpu/GpuFrames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qvx::host {

namespace {
uint8_t ToByte(float value) {
  const float clamped = std::clamp(value, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

size_t FloatsPerRow(const PF_EffectWorld& world) { return static_cast<size_t>(world.rowbytes) / sizeof(float); }
}  // namespace

void UploadImage(const GpuWorld& gpu, const RgbaImage& image) {
  static const std::array<float, 256> kUnit = [] {
    std::array<float, 256> unit{};
    for (size_t value = 0; value < unit.size(); ++value) unit[value] = static_cast<float>(value) / 255.0f;
    return unit;
  }();
  const PF_EffectWorld& world = gpu.world;
  gpu.device->Fill(gpu.memory, gpu.bytes, [&](void* bytes) {
    auto* pixels = static_cast<float*>(bytes);
    for (int y = 0; y < image.height; ++y) {
      float* row = pixels + static_cast<size_t>(y) * FloatsPerRow(world);
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* rgba = image.At(x, y);
        float* bgra = row + static_cast<size_t>(x) * 4;
        bgra[0] = kUnit[rgba[2]];
        bgra[1] = kUnit[rgba[1]];
        bgra[2] = kUnit[rgba[0]];
        bgra[3] = kUnit[rgba[3]];
      }
      // The padding of each row is zero, as in a cleared world.
      std::fill(row + static_cast<size_t>(image.width) * 4, row + FloatsPerRow(world), 0.0f);
    }
    const size_t used = static_cast<size_t>(image.height) * FloatsPerRow(world);
    std::fill(pixels + used, pixels + gpu.bytes / sizeof(float), 0.0f);
  });
}

RgbaImage DownloadImage(const GpuWorld& gpu) {
  const PF_EffectWorld& world = gpu.world;
  std::vector<float> pixels(gpu.bytes / sizeof(float));
  gpu.device->Download(gpu.memory, pixels.data(), gpu.bytes);
  RgbaImage image(world.width, world.height);
  for (int y = 0; y < image.height; ++y) {
    const float* row = pixels.data() + static_cast<size_t>(y) * FloatsPerRow(world);
    for (int x = 0; x < image.width; ++x) {
      const float* bgra = row + static_cast<size_t>(x) * 4;
      uint8_t* rgba = image.At(x, y);
      rgba[0] = ToByte(bgra[2]);
      rgba[1] = ToByte(bgra[1]);
      rgba[2] = ToByte(bgra[0]);
      rgba[3] = ToByte(bgra[3]);
    }
  }
  return image;
}

}  // namespace qvx::host
