#include "host/GpuFrameCache.h"

#include <algorithm>

#include "host/HostState.h"

namespace qvx::host {

std::shared_ptr<PF_EffectWorld> GpuFrameCache::Get(int index, const MakeWorld& make) {
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [index](const auto& entry) { return entry.first == index; });
    if (found != kept_.end()) {
      kept_.splice(kept_.begin(), kept_, found);
      return found->second;
    }
  }
  return Keep(index, make());  // made outside the lock: uploads run in parallel
}

std::shared_ptr<PF_EffectWorld> GpuFrameCache::Keep(int index, PF_EffectWorld* made) {
  HostState& host = host_;
  std::shared_ptr<PF_EffectWorld> world(made, [&host](PF_EffectWorld* gone) { host.gpuWorlds.Dispose(gone); });
  std::lock_guard lock(mutex_);
  // Another thread may have made the same frame meanwhile: keep one.
  const auto found = std::find_if(kept_.begin(), kept_.end(), [index](const auto& entry) { return entry.first == index; });
  if (found != kept_.end()) return found->second;
  kept_.emplace_front(index, world);
  if (kept_.size() > capacity_) kept_.pop_back();  // still alive where a render holds it
  return world;
}

}  // namespace qvx::host
