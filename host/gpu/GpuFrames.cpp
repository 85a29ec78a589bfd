#include "host/gpu/GpuFrames.h"

#include <algorithm>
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
  const PF_EffectWorld& world = gpu.world;
  std::vector<float> pixels(gpu.bytes / sizeof(float), 0.0f);
  for (int y = 0; y < image.height; ++y) {
    float* row = pixels.data() + static_cast<size_t>(y) * FloatsPerRow(world);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* rgba = image.At(x, y);
      float* bgra = row + static_cast<size_t>(x) * 4;
      bgra[0] = rgba[2] / 255.0f;
      bgra[1] = rgba[1] / 255.0f;
      bgra[2] = rgba[0] / 255.0f;
      bgra[3] = rgba[3] / 255.0f;
    }
  }
  gpu.device->Upload(gpu.memory, pixels.data(), gpu.bytes);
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
