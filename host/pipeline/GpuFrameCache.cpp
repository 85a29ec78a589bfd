/*
 * Keeps one shared future per clip frame index: the first caller for an index makes the frame
 * outside the lock, later callers wait on the same future, and a failed entry is removed.
 * DropBelow forgets lower indices while holders keep their pointers.
 */
#include "host/pipeline/GpuFrameCache.h"

namespace qvx::host {

GpuFrameCache::Kept GpuFrameCache::GetAny(int index, const std::function<Kept()>& make) {
  std::promise<Kept> making;
  Entry entry;
  bool mine = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(index);
    mine = found == kept_.end();
    if (mine) {
      // A new serial per entry lets the failure path below tell this entry from one added after a
      // drop.
      entry = {making.get_future().share(), ++serial_};
      kept_.emplace(index, entry);
    } else {
      entry = found->second;
    }
  }
  if (mine) {  // made outside the lock: frames upload in parallel
    try {
      making.set_value(make());
    } catch (...) {
      making.set_exception(std::current_exception());
      std::lock_guard lock(mutex_);
      const auto found = kept_.find(index);
      // Removing the entry only when its serial matches leaves alone a newer entry for the same
      // index. Waiters on the failed future still get the exception from get().
      if (found != kept_.end() && found->second.serial == entry.serial) kept_.erase(found);  // a later render tries again
    }
  }
  return entry.frame.get();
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
  // gone is declared before the lock, so the dropped frames are destroyed, and their disposal
  // runs, after the lock is released.
  std::map<int, Entry> gone;
  std::lock_guard lock(mutex_);
  const auto end = kept_.lower_bound(index);
  gone.insert(std::make_move_iterator(kept_.begin()), std::make_move_iterator(end));
  kept_.erase(kept_.begin(), end);
}

}  // namespace qvx::host
