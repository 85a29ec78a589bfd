/*
 * Implements the handle suite: each handle points at a host-owned block whose first field is the
 * data pointer, so dereferencing the handle gives the data, while a mutex-guarded set of live
 * handles lets every call check its handle before use. Lock and unlock keep a count per block, and
 * unknown handles and unlocks without a lock are counted and answered with nothing. The suite
 * functions route to the active host's handle table, where planned faults can fail creation and
 * locking.
 */
#include "host/ae/HandleSuite.h"

#include <cstdlib>
#include <new>

#include "host/ae/HostState.h"

namespace qvx::host {

struct HostHandles::Block {
  void* data;  // first member: a handle points here
  size_t size;
  int locks;
};

HostHandles::~HostHandles() {
  // Handles never disposed are freed along with the table.
  for (PF_Handle handle : live_) {
    Block* block = reinterpret_cast<Block*>(handle);
    std::free(block->data);
    delete block;
  }
}

PF_Handle HostHandles::New(size_t size) {
  // Zero-filled; a zero size still allocates one byte while the block records 0.
  void* data = std::calloc(size ? size : 1, 1);
  if (!data) return nullptr;
  Block* block = new Block{data, size, 0};
  PF_Handle handle = reinterpret_cast<PF_Handle>(block);
  std::lock_guard lock(mutex_);
  live_.insert(handle);
  return handle;
}

HostHandles::Block* HostHandles::Find(PF_Handle handle) const {
  // Callers hold mutex_; a handle not in the live set is never dereferenced.
  return live_.count(handle) != 0 ? reinterpret_cast<Block*>(handle) : nullptr;
}

size_t HostHandles::LiveCount() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

bool HostHandles::IsLive(PF_Handle handle) const {
  std::lock_guard lock(mutex_);
  return live_.count(handle) != 0;
}

int HostHandles::Misuses() const {
  std::lock_guard lock(mutex_);
  return misuses_;
}

int HostHandles::UnbalancedUnlocks() const {
  std::lock_guard lock(mutex_);
  return unbalancedUnlocks_;
}

void* HostHandles::Lock(PF_Handle handle) {
  std::lock_guard lock(mutex_);
  Block* block = Find(handle);
  if (!block) {
    ++misuses_;
    return nullptr;
  }
  ++block->locks;
  return block->data;
}

void HostHandles::Unlock(PF_Handle handle) {
  std::lock_guard lock(mutex_);
  Block* block = Find(handle);
  if (!block) {
    ++misuses_;
    return;
  }
  // Unlocking an unlocked block is counted apart from bad handles and leaves the count at zero.
  if (block->locks == 0) {
    ++unbalancedUnlocks_;
    return;
  }
  --block->locks;
}

void HostHandles::Dispose(PF_Handle handle) {
  std::lock_guard lock(mutex_);
  Block* block = Find(handle);
  if (!block) {
    // A null handle is ignored without counting as a misuse.
    if (handle) ++misuses_;
    return;
  }
  // Disposal ignores the lock count, so a handle that is still locked is freed too.
  live_.erase(handle);
  std::free(block->data);
  delete block;
}

size_t HostHandles::Size(PF_Handle handle) const {
  std::lock_guard lock(mutex_);
  const Block* block = Find(handle);
  return block ? block->size : 0;
}

int HostHandles::LockCount(PF_Handle handle) const {
  std::lock_guard lock(mutex_);
  const Block* block = Find(handle);
  // -1 tells an unknown handle apart from an unlocked one.
  return block ? block->locks : -1;
}

namespace {
PF_Handle NewHandle(A_u_long size) {
  HostState& host = ActiveHost();
  const auto fault = host.faults.OnCall(HostCall::NewHandle, static_cast<long>(size));
  // Any fault, whatever its code, makes creation return null; the fault's subject is the requested
  // size.
  if (fault) return nullptr;
  return host.handles.New(size);
}
void* LockHandle(PF_Handle handle) {
  HostState& host = ActiveHost();
  const auto fault = host.faults.OnCall(HostCall::LockHandle);
  if (fault) return nullptr;
  return host.handles.Lock(handle);
}
void UnlockHandle(PF_Handle handle) { ActiveHost().handles.Unlock(handle); }
void DisposeHandle(PF_Handle handle) { ActiveHost().handles.Dispose(handle); }
A_u_long HandleSize(PF_Handle handle) {
  return static_cast<A_u_long>(ActiveHost().handles.Size(handle));
}
// Resizing is always refused and the handle is left untouched.
PF_Err ResizeHandle(A_u_long, PF_Handle*) { return PF_Err_BAD_CALLBACK_PARAM; }

const PF_HandleSuite1 kHandleSuite{NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize,
                                   ResizeHandle};
}  // namespace

const PF_HandleSuite1& HandleSuite() { return kHandleSuite; }

}  // namespace qvx::host
