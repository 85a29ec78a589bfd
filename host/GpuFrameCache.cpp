/*
 * Keeps GPU worlds per frame index. Each index is made by one caller, whoever first asks for it.
 * Other callers for that index wait on the same shared future. Each world is wrapped in a shared
 * pointer whose deleter returns it to the host's GPU world pool, so a world stays alive while a
 * render holds it even after the cache drops it.
 */
#include "host/GpuFrameCache.h"

#include "host/HostState.h"

namespace qvx::host {

std::shared_ptr<PF_EffectWorld> GpuFrameCache::Get(int index, const MakeWorld& make) {
  std::promise<std::shared_ptr<PF_EffectWorld>> making;
  Entry entry;
  bool mine = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(index);
    mine = found == kept_.end();
    if (mine) {
      // Serials start at 1 and rise with every new entry.
      entry = {making.get_future().share(), ++serial_};
      kept_.emplace(index, entry);
    } else {
      entry = found->second;
    }
  }
  // Only the thread that inserted the entry calls `make`; the rest wait in get() below.
  if (mine) {  // made outside the lock: frames upload in parallel
    try {
      HostState& host = host_;
      making.set_value(
          std::shared_ptr<PF_EffectWorld>(make(), [&host](PF_EffectWorld* gone) { host.gpuWorlds.Dispose(gone); }));
    } catch (...) {
      // Waiters on this entry get the same exception from get().
      making.set_exception(std::current_exception());
      std::lock_guard lock(mutex_);
      const auto found = kept_.find(index);
      // Erased only when the kept entry is still this attempt; one that DropBelow removed and a
      // later Get replaced is left alone.
      if (found != kept_.end() && found->second.serial == entry.serial) kept_.erase(found);  // a later render tries again
    }
  }
  // Blocks until the world is made, and rethrows the maker's exception.
  return entry.world.get();
}

bool GpuFrameCache::Holds(int index) const {
  std::lock_guard lock(mutex_);
  return kept_.count(index) != 0;
}

size_t GpuFrameCache::Count() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

void GpuFrameCache::DropBelow(int index) {
  // Declared before the lock, so the dropped entries are destroyed after it is released and world
  // disposal runs outside the mutex.
  std::map<int, Entry> gone;
  std::lock_guard lock(mutex_);
  // lower_bound finds the first key not below `index`, so only keys under it go.
  const auto end = kept_.lower_bound(index);
  gone.insert(std::make_move_iterator(kept_.begin()), std::make_move_iterator(end));
  kept_.erase(kept_.begin(), end);
}

}  // namespace qvx::host
