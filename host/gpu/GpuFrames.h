// Frames into and out of device memory: 8-bit RGBA pictures <-> BGRA rows of 32-bit floats (After
// Effects' GPU worlds, Premiere Pro's float frames) or 16-bit floats (Premiere Pro's half frames).
#pragma once
#include <cstddef>

#include "host/gpu/GpuWorlds.h"
#include "host/pipeline/RgbaImage.h"

namespace qvx::host {

// Device memory holding a picture's rows `rowBytes` apart from its start.
struct DeviceRows {
  GpuDevice* device = nullptr;
  void* memory = nullptr;
  size_t bytes = 0;  // all of the memory
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;
  bool half = false;  // 16-bit floats
};

DeviceRows RowsOf(const GpuWorld& world);

// `image` must have the rows' size; what lies beyond the picture's pixels is zeroed, as in cleared
// memory. Throw GpuError.
void UploadImage(const DeviceRows& rows, const RgbaImage& image);
RgbaImage DownloadImage(const DeviceRows& rows);
inline void UploadImage(const GpuWorld& world, const RgbaImage& image) { UploadImage(RowsOf(world), image); }
inline RgbaImage DownloadImage(const GpuWorld& world) { return DownloadImage(RowsOf(world)); }

// One row of `values` floats to 16-bit floats (2 bytes each, at any alignment) and back.
void FloatsToHalves(const float* from, std::byte* to, size_t values);
void HalvesToFloats(const std::byte* from, float* to, size_t values);

}  // namespace qvx::host
