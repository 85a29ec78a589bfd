/*
 * Owns the host's GPU frames. Each Record pairs a PPix with a slot pointing at it, and the handle
 * given out is the slot's address, which stays stable because records live on the heap. Creation
 * takes device memory from the spares first and disposal gives it back to them, while the
 * destructor releases what live frames still hold. Transfers stage a whole frame in host memory,
 * row stride and padding included, converting each row to or from half floats when the format is
 * not 32-bit float.
 */
#include "host/premiere/PremiereFrames.h"

#include <cstring>

#include "host/gpu/GpuFrames.h"

namespace qvx::host::premiere {

std::size_t RowBytesFor(csSDK_int32 width, int bytesPerPixel, std::size_t alignment) {
  const std::size_t tight = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
  const std::size_t step = alignment > 0 ? alignment : 1;
  // Rounds up to a multiple of the alignment: width 10 at 16 bytes per pixel with alignment 64
  // gives 160 tight bytes, padded to 192. An alignment of 0 counts as 1 and gives tight rows.
  return (tight + step - 1) / step * step;
}

namespace {

// One row of device pixels to floats and back.
void RowToDevice(const float* from, std::byte* to, int pixels, bool half) {
  const std::size_t values = static_cast<std::size_t>(pixels) * 4;
  if (half) {
    FloatsToHalves(from, to, values);
  } else {
    std::memcpy(to, from, values * sizeof(float));
  }
}

void RowFromDevice(const std::byte* from, float* to, int pixels, bool half) {
  const std::size_t values = static_cast<std::size_t>(pixels) * 4;
  if (half) {
    HalvesToFloats(from, to, values);
  } else {
    std::memcpy(to, from, values * sizeof(float));
  }
}

DeviceRows RowsOf(const PPix& pix) {
  return {pix.device, pix.memory, pix.bytes, pix.width, pix.height, static_cast<std::size_t>(pix.rowBytes),
          pix.format != kGpuFloatFormat};
}

PPix& Known(const FrameStore& store, PPixHand hand) {
  PPix* pix = store.Find(hand);
  if (!pix) throw GpuError("a transfer with a frame the host does not know");
  return *pix;
}

template <typename Picture>  // FloatPicture or RgbaImage
void RequireSize(const PPix& pix, const Picture& picture) {
  if (picture.width != pix.width || picture.height != pix.height) {
    throw GpuError("picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                   " does not fit a frame of " + std::to_string(pix.width) + " x " + std::to_string(pix.height));
  }
}
}  // namespace

// Only the float format takes 16 bytes; every other format is treated as four half floats, 8
// bytes.
int BytesPerPixelOf(PrPixelFormat format) { return format == kGpuFloatFormat ? 16 : 8; }

FrameStore::~FrameStore() {
  for (auto& [hand, record] : frames_) device_.Release(record->pix.memory);
}

PPixHand FrameStore::Create(const FrameShape& shape) {
  const int bytesPerPixel = BytesPerPixelOf(shape.format);
  const std::size_t rowBytes = RowBytesFor(shape.width, bytesPerPixel, rowAlignment_);
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(shape.height);
  auto record = std::make_unique<Record>();
  record->pix = PPix{&device_,           nullptr,
                     bytes,              shape.width,
                     shape.height,       static_cast<csSDK_int32>(rowBytes),
                     shape.format,       shape.aspectNumerator,
                     shape.aspectDenominator, shape.fieldOrder,
                     deviceIndex_};
  // Not cleared: a host hands out frames with whatever the memory held.
  const std::size_t allocated = bytes > 0 ? bytes : 1;
  // Memory of a disposed frame of the same size is reused before the device is asked. A size of
  // zero is asked as one byte here and in Dispose, so the blocks match.
  record->pix.memory = spares_.Take(device_, allocated);
  if (!record->pix.memory) record->pix.memory = device_.Allocate(allocated, false);
  record->slot = &record->pix;
  // Only the map needs the lock; the allocation above runs without it.
  const std::lock_guard<std::mutex> lock(mutex_);
  // The handle is the address of the record's slot, which points at its pix; moving the unique_ptr
  // into the map leaves that address unchanged.
  PPixHand hand = &record->slot;
  frames_.emplace(hand, std::move(record));
  return hand;
}

PPix* FrameStore::Find(PPixHand hand) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = frames_.find(hand);
  // The pointer stays valid until the frame is disposed or the store goes.
  return found == frames_.end() ? nullptr : &found->second->pix;
}

bool FrameStore::Dispose(PPixHand hand) {
  std::unique_ptr<Record> record;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = frames_.find(hand);
    if (found == frames_.end()) return false;
    record = std::move(found->second);
    frames_.erase(found);
  }
  // The memory goes to the spares rather than back to the device, outside the lock.
  spares_.Give(device_, record->pix.memory, record->pix.bytes > 0 ? record->pix.bytes : 1);
  return true;
}

std::size_t FrameStore::Live() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

void FrameStore::Upload(PPixHand hand, const FloatPicture& picture) {
  PPix* pix = &Known(*this, hand);
  RequireSize(*pix, picture);
  const bool half = pix->format != kGpuFloatFormat;
  // The staging buffer starts zero-filled, so row padding is uploaded as zeros.
  std::vector<std::byte> bytes(pix->bytes);
  for (int y = 0; y < pix->height; ++y) {
    RowToDevice(picture.At(0, y), bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pix->rowBytes),
                pix->width, half);
  }
  device_.Upload(pix->memory, bytes.data(), bytes.size());
}

FloatPicture FrameStore::Download(PPixHand hand) {
  PPix* pix = &Known(*this, hand);
  std::vector<std::byte> bytes(pix->bytes);
  device_.Download(pix->memory, bytes.data(), bytes.size());
  FloatPicture picture(pix->width, pix->height);
  const bool half = pix->format != kGpuFloatFormat;
  for (int y = 0; y < pix->height; ++y) {
    RowFromDevice(bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pix->rowBytes),
                  picture.At(0, y), pix->width, half);
  }
  return picture;
}

void FrameStore::UploadImage(PPixHand hand, const RgbaImage& image) {
  const PPix& pix = Known(*this, hand);
  RequireSize(pix, image);
  // Hands the shared helper the frame's rows, with the half flag set for every format but 32-bit
  // float.
  qvx::host::UploadImage(RowsOf(pix), image);
}

RgbaImage FrameStore::DownloadImage(PPixHand hand) { return qvx::host::DownloadImage(RowsOf(Known(*this, hand))); }

}  // namespace qvx::host::premiere
