// The host's memory handles (PF Handle Suite). A handle is a pointer to the block's data pointer,
// as in the host SDK; the host tracks every live handle so tests can check that nothing leaks.
// Render threads make and drop handles at once, so every member takes the lock.
#pragma once
#include <cstddef>
#include <mutex>
#include <set>

#include "AE_EffectSuites.h"

namespace qvx::host {

class HostHandles {
 public:
  HostHandles() = default;
  ~HostHandles();
  HostHandles(const HostHandles&) = delete;
  HostHandles& operator=(const HostHandles&) = delete;

  PF_Handle New(size_t size);
  void* Lock(PF_Handle handle);
  void Unlock(PF_Handle handle);
  void Dispose(PF_Handle handle);
  size_t Size(PF_Handle handle) const;

  size_t LiveCount() const;
  bool IsLive(PF_Handle handle) const;
  int LockCount(PF_Handle handle) const;
  // Calls with a handle this host never gave or already disposed of.
  int Misuses() const;
  // Unlocks of a handle that was not locked: harmless to this host, but counted.
  int UnbalancedUnlocks() const;

 private:
  struct Block;
  Block* Find(PF_Handle handle) const;  // with the lock held

  mutable std::mutex mutex_;
  std::set<PF_Handle> live_;
  int misuses_ = 0;
  int unbalancedUnlocks_ = 0;
};

// The suite table the plug-in receives; it serves versions 1 and 2 alike.
const PF_HandleSuite1& HandleSuite();

}  // namespace qvx::host
