#include "host/premiere/PremiereThreadInstances.h"

namespace qvx::host::premiere {

ThreadInstances::~ThreadInstances() {
  if (first_) host_.DisposeInstance(*first_);
  for (auto& [thread, instance] : byThread_) host_.DisposeInstance(*instance);
}

prSuiteError ThreadInstances::Create(std::unique_ptr<PrGPUFilterInstance>& made) {
  made = std::make_unique<PrGPUFilterInstance>();
  const prSuiteError err = host_.CreateInstance(*made);
  if (err) {
    // A code the filter counts as success (not negative) leaves its object with the host.
    if (made->ioPrivatePluginData) host_.DisposeInstance(*made);
    made.reset();
  }
  return err;
}

prSuiteError ThreadInstances::CreateFirst() {
  std::unique_ptr<PrGPUFilterInstance> made;
  const prSuiteError err = Create(made);
  const std::lock_guard lock(mutex_);
  first_ = std::move(made);
  return err;
}

PrGPUFilterInstance* ThreadInstances::ForThisThread(prSuiteError& err) {
  err = suiteError_NoError;
  const std::thread::id thread = std::this_thread::get_id();
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = byThread_.find(thread); found != byThread_.end()) return found->second.get();
    if (first_) return (byThread_[thread] = std::move(first_)).get();
  }
  // Outside the lock: other threads go on rendering while this one builds its kernels.
  std::unique_ptr<PrGPUFilterInstance> made;
  if ((err = Create(made))) return nullptr;
  const std::lock_guard lock(mutex_);
  return (byThread_[thread] = std::move(made)).get();
}

}  // namespace qvx::host::premiere
