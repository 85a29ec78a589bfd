/*
 * Keeps disposed device buffers oldest first, each stamped with a rising disposal count. Give
 * appends and trims to the limit, Take hands out only idle spares of matching device and size, and
 * Recycle marks as idle those given before a mark. Memory is released outside the lock.
 */
#include "host/gpu/SpareDeviceMemory.h"

#include <algorithm>

namespace qvx::host {

SpareDeviceMemory::~SpareDeviceMemory() {
  for (const Spare& spare : spares_) spare.device->Release(spare.memory);
}

void SpareDeviceMemory::TakeOverflow(std::vector<Spare>& gone) {
  while (spares_.size() > limit_) {
    gone.push_back(spares_.front());
    // Removes from the front, so the oldest spares are released first.
    spares_.erase(spares_.begin());
  }
}

void SpareDeviceMemory::KeepAtMost(size_t count) {
  std::vector<Spare> gone;
  {
    std::lock_guard lock(mutex_);
    limit_ = count;
    TakeOverflow(gone);
  }
  for (const Spare& spare : gone) spare.device->Release(spare.memory);
}

void* SpareDeviceMemory::Take(const GpuDevice& device, size_t bytes) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(spares_.begin(), spares_.end(), [&](const Spare& spare) {
    return spare.idle && spare.device == &device && spare.bytes == bytes;
  });
  if (found == spares_.end()) return nullptr;
  void* memory = found->memory;
  spares_.erase(found);
  return memory;
}

void SpareDeviceMemory::Give(GpuDevice& device, void* memory, size_t bytes) {
  std::vector<Spare> gone;
  {
    std::lock_guard lock(mutex_);
    if (limit_ > 0) {
      // A new spare starts busy: queued work may still use it until a Recycle covers its disposal
      // number.
      spares_.push_back({&device, memory, bytes, disposals_++, false});
      TakeOverflow(gone);
    } else {
      gone.push_back({&device, memory, bytes, 0, false});
    }
  }
  for (const Spare& spare : gone) spare.device->Release(spare.memory);
}

uint64_t SpareDeviceMemory::DisposalMark() const {
  std::lock_guard lock(mutex_);
  return disposals_;
}

void SpareDeviceMemory::Recycle(const GpuDevice& device, uint64_t mark) {
  std::lock_guard lock(mutex_);
  for (Spare& spare : spares_) {
    // For example, with mark 5, spares stamped 3 and 4 become idle, while one given during the
    // wait is stamped 5 and stays busy.
    if (spare.device == &device && spare.disposal < mark) spare.idle = true;
  }
}

}  // namespace qvx::host
