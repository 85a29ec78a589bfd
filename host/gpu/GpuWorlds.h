// The GPU devices a host offers (index = device_index) with the GPU data the effect returned at
// set-up, and the GPU worlds it made on them: 32-bit float BGRA in device memory, rows padded
// beyond the width as real hosts pad them.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/gpu/GpuDevice.h"
#include "host/gpu/SpareDeviceMemory.h"

namespace qvx::host {

constexpr size_t kGpuPixelBytes = 16;  // PF_PixelFormat_GPU_BGRA128

// Row bytes of a GPU world: the width rounded up to 16 pixels plus 16 more, so never tight.
A_long GpuRowBytes(A_long width);

class GpuDeviceTable {
 public:
  A_u_long Add(std::unique_ptr<GpuDevice> device);  // returns its device index
  size_t Count() const;
  // Null for an index the host does not offer.
  GpuDevice* Device(A_u_long index) const;
  void SetGpuData(A_u_long index, void* gpuData);
  void* GpuData(A_u_long index) const;

 private:
  struct Slot {
    std::unique_ptr<GpuDevice> device;
    void* gpuData = nullptr;  // what PF_Cmd_GPU_DEVICE_SETUP returned, until set-down
  };
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
};

struct GpuWorld {
  PF_EffectWorld world{};  // what the effect holds a pointer to
  A_u_long deviceIndex = 0;
  GpuDevice* device = nullptr;
  void* memory = nullptr;
  size_t bytes = 0;
};

// The device memory of disposed worlds can be kept as spares (SpareDeviceMemory) for later worlds
// of the same size.
class GpuWorlds {
 public:
  GpuWorlds() = default;
  ~GpuWorlds();
  GpuWorlds(const GpuWorlds&) = delete;
  GpuWorlds& operator=(const GpuWorlds&) = delete;

  // Throws GpuError when the device cannot allocate.
  PF_EffectWorld* Create(GpuDevice& device, A_u_long deviceIndex, A_long width, A_long height,
                         PF_RationalScale pixelAspect, bool clear);
  bool Dispose(const PF_EffectWorld* world);  // false for a world this host did not make
  bool Contains(const PF_EffectWorld* world) const;
  // A copy of the record; none for a world this host did not make.
  std::optional<GpuWorld> Find(const PF_EffectWorld* world) const;
  size_t LiveCount() const;

  SpareDeviceMemory& Spares() { return spares_; }

 private:
  mutable std::mutex mutex_;
  std::map<const PF_EffectWorld*, std::unique_ptr<GpuWorld>> worlds_;
  SpareDeviceMemory spares_;
};

}  // namespace qvx::host
