// The GPU devices a host offers (index = device_index) with the GPU data the effect returned at
// set-up, and the GPU worlds it made on them: 32-bit float BGRA in device memory, rows padded
// beyond the width as real hosts pad them.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <cstdint>
#include <vector>

#include "host/gpu/GpuDevice.h"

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

// The device memory of disposed worlds can be kept as spares for later worlds of the same size, so
// that a render does not allocate (and touch for the first time) its per-frame buffers again for
// every frame. Work queued before a disposal may still use the memory, so a spare is handed out
// only once a wait for the device's queue that began after its disposal has ended (Recycle).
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

  // Spares kept at most (the oldest goes first); 0, the default, releases disposed memory at once.
  void KeepSpares(size_t count);
  // Taken before waiting for `device`'s queue; once that wait is over, Recycle(device, mark) lets
  // the memory disposed before the mark be reused.
  uint64_t DisposalMark() const;
  void Recycle(const GpuDevice& device, uint64_t mark);

 private:
  struct Spare {
    GpuDevice* device;
    void* memory;
    size_t bytes;
    uint64_t disposal;
    bool idle;  // no queued work can still use it
  };
  void* TakeSpare(const GpuDevice& device, size_t bytes);
  void ReleaseOverflow(std::vector<Spare>& gone);

  mutable std::mutex mutex_;
  std::map<const PF_EffectWorld*, std::unique_ptr<GpuWorld>> worlds_;
  size_t spareLimit_ = 0;
  uint64_t disposals_ = 0;
  std::vector<Spare> spares_;  // oldest first
};

}  // namespace qvx::host
