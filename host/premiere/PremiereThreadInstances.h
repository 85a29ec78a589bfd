// One filter instance per render thread. The filter keeps per-instance state and takes no lock: the
// host may call different instances at once, never one instance from two threads. A thread's
// instance is made on its first frame (each builds its kernels for the device) and kept for the
// rest of the render.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "host/premiere/PremiereGpuHost.h"

namespace qvx::host::premiere {

class ThreadInstances {
 public:
  explicit ThreadInstances(PremiereGpuHost& host) : host_(host) {}
  // Disposes every instance; no thread may be using one.
  ~ThreadInstances();
  ThreadInstances(const ThreadInstances&) = delete;
  ThreadInstances& operator=(const ThreadInstances&) = delete;

  // Makes the instance the first thread to render takes, so that a filter that cannot work on the
  // device says so before any frame.
  prSuiteError CreateFirst();
  // The calling thread's instance, made on its first call; null, with `err` the filter's code,
  // when the filter could not make it.
  PrGPUFilterInstance* ForThisThread(prSuiteError& err);

 private:
  prSuiteError Create(std::unique_ptr<PrGPUFilterInstance>& made);

  PremiereGpuHost& host_;
  std::mutex mutex_;
  std::unique_ptr<PrGPUFilterInstance> first_;  // made, not yet taken
  std::map<std::thread::id, std::unique_ptr<PrGPUFilterInstance>> byThread_;
};

}  // namespace qvx::host::premiere
