// Device memory of disposed buffers kept as spares for later buffers of the same size, so that a
// render does not allocate (and touch for the first time) its per-frame buffers again for every
// frame. Work queued before a disposal may still use the memory, so a spare is handed out only
// once a wait for the device's queue that began after its disposal has ended (Recycle).
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/gpu/GpuDevice.h"

namespace qvx::host {

// Spare device buffers kept per render thread: its output and intermediate buffers and the frame
// that leaves the window, reused by the next output frame.
constexpr size_t kSpareGpuBuffersPerThread = 4;

class SpareDeviceMemory {
 public:
  SpareDeviceMemory() = default;
  ~SpareDeviceMemory();  // releases every spare
  SpareDeviceMemory(const SpareDeviceMemory&) = delete;
  SpareDeviceMemory& operator=(const SpareDeviceMemory&) = delete;

  // Spares kept at most (the oldest goes first); 0, the default, releases given memory at once.
  void KeepAtMost(size_t count);
  // A spare of exactly `bytes` on `device` that no queued work can use any more; null when none.
  void* Take(const GpuDevice& device, size_t bytes);
  // Memory no longer in use by the host: kept as a spare, or released.
  void Give(GpuDevice& device, void* memory, size_t bytes);
  // Taken before waiting for `device`'s queue; once that wait is over, Recycle(device, mark) lets
  // the memory given before the mark be taken again.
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
  // Called with the lock held; the memory is released after it is let go.
  void TakeOverflow(std::vector<Spare>& gone);

  mutable std::mutex mutex_;
  size_t limit_ = 0;
  uint64_t disposals_ = 0;
  std::vector<Spare> spares_;  // oldest first
};

}  // namespace qvx::host
