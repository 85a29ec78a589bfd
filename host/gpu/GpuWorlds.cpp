/*
 * Keeps the host's device table and its GPU worlds, each behind its own mutex. A world takes a
 * spare of the same size when SpareDeviceMemory has one, else fresh memory. The address of its
 * PF_EffectWorld is the map key that the effect later hands back. Dispose gives the memory to the
 * spares instead of releasing it.
 */
#include "host/gpu/GpuWorlds.h"

#include <algorithm>

namespace qvx::host {

A_long GpuRowBytes(A_long width) {
  // For example, width 100 rounds to 112, plus 16 is 128 pixels, times 16 bytes gives 2048; width
  // 0 still gets 256.
  const A_long pitch = (width + 15) / 16 * 16 + 16;
  return pitch * static_cast<A_long>(kGpuPixelBytes);
}

A_u_long GpuDeviceTable::Add(std::unique_ptr<GpuDevice> device) {
  std::lock_guard lock(mutex_);
  slots_.push_back({std::move(device), nullptr});
  return static_cast<A_u_long>(slots_.size() - 1);
}

size_t GpuDeviceTable::Count() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

GpuDevice* GpuDeviceTable::Device(A_u_long index) const {
  std::lock_guard lock(mutex_);
  return index < slots_.size() ? slots_[index].device.get() : nullptr;
}

void GpuDeviceTable::SetGpuData(A_u_long index, void* gpuData) {
  std::lock_guard lock(mutex_);
  if (index < slots_.size()) slots_[index].gpuData = gpuData;
}

void* GpuDeviceTable::GpuData(A_u_long index) const {
  std::lock_guard lock(mutex_);
  return index < slots_.size() ? slots_[index].gpuData : nullptr;
}

GpuWorlds::~GpuWorlds() {
  // Memory of worlds still alive is released directly, not offered to the spares.
  for (auto& [key, world] : worlds_) world->device->Release(world->memory);
}

PF_EffectWorld* GpuWorlds::Create(GpuDevice& device, A_u_long deviceIndex, A_long width, A_long height,
                                  PF_RationalScale pixelAspect, bool clear) {
  auto made = std::make_unique<GpuWorld>();
  const A_long rowbytes = GpuRowBytes(width);
  // Device memory is never empty, even for a world without pixels.
  made->bytes = std::max<size_t>(static_cast<size_t>(rowbytes) * static_cast<size_t>(height), kGpuPixelBytes);
  made->memory = spares_.Take(device, made->bytes);
  // A spare may still hold an earlier frame, so it is cleared here; if that fails, it is released
  // rather than kept, and the error passes on.
  if (made->memory && clear) {
    try {
      device.Clear(made->memory, made->bytes);
    } catch (...) {
      device.Release(made->memory);
      throw;
    }
  }
  // Fresh memory is cleared by Allocate itself when asked.
  if (!made->memory) made->memory = device.Allocate(made->bytes, clear);
  made->device = &device;
  made->deviceIndex = deviceIndex;
  PF_EffectWorld& world = made->world;
  world.world_flags = PF_WorldFlag_WRITEABLE | PF_WorldFlag_DEEP;
  world.rowbytes = rowbytes;
  world.width = width;
  world.height = height;
  world.extent_hint = {0, 0, width, height};
  world.pix_aspect_ratio = pixelAspect;
  // The key points into the GpuWorld held on the heap, so it stays valid as the map changes; the
  // lock is taken only for the insert.
  PF_EffectWorld* key = &made->world;
  std::lock_guard lock(mutex_);
  worlds_[key] = std::move(made);
  return key;
}

bool GpuWorlds::Dispose(const PF_EffectWorld* world) {
  std::unique_ptr<GpuWorld> gone;
  {
    std::lock_guard lock(mutex_);
    const auto found = worlds_.find(world);
    if (found == worlds_.end()) return false;
    gone = std::move(found->second);
    worlds_.erase(found);
  }
  spares_.Give(*gone->device, gone->memory, gone->bytes);
  return true;
}

bool GpuWorlds::Contains(const PF_EffectWorld* world) const {
  std::lock_guard lock(mutex_);
  return worlds_.count(world) != 0;
}

std::optional<GpuWorld> GpuWorlds::Find(const PF_EffectWorld* world) const {
  std::lock_guard lock(mutex_);
  const auto found = worlds_.find(world);
  if (found == worlds_.end()) return std::nullopt;
  return *found->second;
}

size_t GpuWorlds::LiveCount() const {
  std::lock_guard lock(mutex_);
  return worlds_.size();
}

}  // namespace qvx::host
