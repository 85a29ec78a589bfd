/*
 * Converts 8-bit RGBA images to and from BGRA float rows in device memory, laid out as DeviceRows
 * describes. Uploads go through the device's Fill and downloads through its Read, so each row is
 * converted inside their callbacks, on mapped or staged bytes. Half-float rows pass through a
 * one-row float buffer on the way.
 */
#include "host/gpu/GpuFrames.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/pipeline/FrameConversion.h"

namespace qvx::host {

DeviceRows RowsOf(const GpuWorld& gpu) {
  const PF_EffectWorld& world = gpu.world;
  // A GpuWorld always holds 32-bit floats, so half is false; the row stride comes from the world's
  // rowbytes.
  return {gpu.device, gpu.memory, gpu.bytes, world.width, world.height, static_cast<size_t>(world.rowbytes), false};
}

void FloatsToHalves(const float* from, std::byte* to, size_t values) {
  for (size_t i = 0; i < values; ++i) {
    const auto value = static_cast<_Float16>(from[i]);
    std::memcpy(to + i * sizeof value, &value, sizeof value);
  }
}

void HalvesToFloats(const std::byte* from, float* to, size_t values) {
  for (size_t i = 0; i < values; ++i) {
    _Float16 value;
    std::memcpy(&value, from + i * sizeof value, sizeof value);
    to[i] = static_cast<float>(value);
  }
}

void UploadImage(const DeviceRows& rows, const RgbaImage& image) {
  const size_t values = static_cast<size_t>(image.width) * 4;
  // Bytes of pixels in a row; for example, width 100 in floats is 100*4*4 = 1600, and the rest up
  // to rowBytes is padding.
  const size_t used = static_cast<size_t>(image.width) * 4 * (rows.half ? 2 : sizeof(float));
  std::vector<float> floats(rows.half ? values : 0);
  rows.device->Fill(rows.memory, rows.bytes, [&](void* bytes) {
    auto* base = static_cast<std::byte*>(bytes);
    for (int y = 0; y < image.height; ++y) {
      std::byte* row = base + static_cast<size_t>(y) * rows.rowBytes;
      if (rows.half) {
        RgbaRowToFloatBgra(image.At(0, y), floats.data(), image.width);
        FloatsToHalves(floats.data(), row, values);
      } else {
        RgbaRowToFloatBgra(image.At(0, y), reinterpret_cast<float*>(row), image.width);
      }
      std::fill(row + used, row + rows.rowBytes, std::byte{0});  // the padding of each row
    }
    const size_t filled = static_cast<size_t>(image.height) * rows.rowBytes;
    // Zeroes whatever lies past the last row; min keeps the fill in bounds when the buffer is
    // smaller than height rows, such as the 16 bytes of a world without pixels.
    std::fill(base + std::min(filled, rows.bytes), base + rows.bytes, std::byte{0});
  });
}

RgbaImage DownloadImage(const DeviceRows& rows) {
  RgbaImage image(rows.width, rows.height);
  const size_t values = static_cast<size_t>(rows.width) * 4;
  std::vector<float> floats(rows.half ? values : 0);
  rows.device->Read(rows.memory, rows.bytes, [&](const void* bytes) {
    const auto* base = static_cast<const std::byte*>(bytes);
    for (int y = 0; y < image.height; ++y) {
      const std::byte* row = base + static_cast<size_t>(y) * rows.rowBytes;
      if (rows.half) {
        HalvesToFloats(row, floats.data(), values);
        FloatBgraRowToRgba(floats.data(), image.At(0, y), image.width);
      } else {
        FloatBgraRowToRgba(reinterpret_cast<const float*>(row), image.At(0, y), image.width);
      }
    }
  });
  return image;
}

}  // namespace qvx::host
