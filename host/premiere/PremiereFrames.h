// The Premiere Pro style host's GPU frames: device memory of one GpuDevice with the frame record a
// PPixHand points at. Frames are BGRA, 32-bit float (0x41444340) or half float (any other format).
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "PrSDKTypes.h"
#include "host/gpu/GpuDevice.h"
#include "host/gpu/SpareDeviceMemory.h"
#include "host/pipeline/RgbaImage.h"

// The host's frame record; plug-ins only ever see handles to it.
struct PPix {
  qvx::host::GpuDevice* device;
  void* memory;
  std::size_t bytes;
  csSDK_int32 width;
  csSDK_int32 height;
  csSDK_int32 rowBytes;
  PrPixelFormat format;
  csSDK_uint32 aspectNumerator;
  csSDK_uint32 aspectDenominator;
  prFieldType fieldOrder;
  csSDK_uint32 deviceIndex;
};

namespace qvx::host::premiere {

inline constexpr PrPixelFormat kGpuFloatFormat = 0x41444340;  // 32-bit float BGRA
inline constexpr PrPixelFormat kGpuHalfFormat = 0x41444341;   // 16-bit float BGRA

int BytesPerPixelOf(PrPixelFormat format);

// Rows of the host's frames start this many bytes apart at least (unless a test asks otherwise).
inline constexpr std::size_t kRowAlignment = 64;
std::size_t RowBytesFor(csSDK_int32 width, int bytesPerPixel, std::size_t alignment = kRowAlignment);

// BGRA floats with rows of exactly `width` pixels: how tests and the renderer hand pixels over.
struct FloatPicture {
  int width = 0;
  int height = 0;
  std::vector<float> bgra;

  FloatPicture() = default;
  FloatPicture(int w, int h) : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4, 0.0f) {}
  float* At(int x, int y) { return bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  const float* At(int x, int y) const { return bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

struct FrameShape {
  PrPixelFormat format = kGpuFloatFormat;
  csSDK_int32 width = 0;
  csSDK_int32 height = 0;
  csSDK_uint32 aspectNumerator = 1;
  csSDK_uint32 aspectDenominator = 1;
  prFieldType fieldOrder = prFieldsNone;
};

class FrameStore {
 public:
  FrameStore(GpuDevice& device, csSDK_uint32 deviceIndex) : device_(device), deviceIndex_(deviceIndex) {}
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // Rows are padded to this many bytes (at least one pixel); tests set a pixel to get tight rows.
  void SetRowAlignment(std::size_t bytes) { rowAlignment_ = bytes; }

  // Throws GpuError when the device has no memory for it.
  PPixHand Create(const FrameShape& shape);
  PPix* Find(PPixHand hand) const;  // null for a handle this store did not make or has disposed
  bool Dispose(PPixHand hand);
  std::size_t Live() const;
  csSDK_uint32 DeviceIndex() const { return deviceIndex_; }
  // Memory of disposed frames, kept for later frames of the same size when the render asks.
  SpareDeviceMemory& Spares() { return spares_; }

  // The picture must have the frame's size. Throw GpuError.
  void Upload(PPixHand hand, const FloatPicture& picture);
  FloatPicture Download(PPixHand hand);
  void UploadImage(PPixHand hand, const RgbaImage& image);
  RgbaImage DownloadImage(PPixHand hand);

 private:
  struct Record {
    PPix pix;
    PPix* slot;  // what the handle points at
  };

  GpuDevice& device_;
  csSDK_uint32 deviceIndex_;
  std::size_t rowAlignment_ = kRowAlignment;
  mutable std::mutex mutex_;
  std::map<PPixHand, std::unique_ptr<Record>> frames_;
  SpareDeviceMemory spares_;
};

}  // namespace qvx::host::premiere
