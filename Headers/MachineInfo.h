// The effect's process-wide status record: what it knows of the GPU it renders on (model, framework,
// system version), the message it shows the user, and whether a GPU device is set up.
//
// How to use it (render threads, the device set-up thread and the UI thread share it):
// - The five strings are read and written only inside a `Locked` scope. A step that tests and then
//   changes strings and flags together runs inside ONE scope, so no other thread sees it half done.
//   `Machine::GetDeviceInfo` expects to be called inside such a scope and never locks itself.
// - The flags are atomic: a lone flag store or load needs no scope.
// - Never take a second `Locked` on the same thread while one is alive (the lock is not recursive).
//
//   GPURender, status step:
//     {
//       auto status = Machine::SkeletonInfo::getInstance().lock();
//       if (status->gpuName.empty()) {
//         Machine::GetDeviceInfo(status.get());
//         status->statusMessage.clear();
//         status->statusHint.clear();
//       }
//     }
//   InitializeGPU, once its kernel list passed the null test:
//     {
//       auto status = Machine::SkeletonInfo::getInstance().lock();
//       status->gpuFramework = GPUS[type];
//       status.record().gpuDown = false;
//       status.record().cpuFallbackSeen = false;
//     }
//   GPUDispose, first thing:
//     Machine::SkeletonInfo::getInstance().gpuDown = true;
//   UI, reading for a draw:
//     const Machine::SystemInfo shown = Machine::SkeletonInfo::getInstance().snapshot();
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Machine {

struct SystemInfo {
  std::string gpuName;
  std::string gpuFramework;
  std::string osVersion;
  std::string statusMessage;
  std::string statusHint;
};

class SkeletonInfo {
 public:
  class Locked;

  SkeletonInfo() : systemInfo(std::make_unique<SystemInfo>()) {}
  SkeletonInfo(const SkeletonInfo&) = delete;
  SkeletonInfo& operator=(const SkeletonInfo&) = delete;

  std::unique_ptr<SystemInfo> systemInfo;
  std::atomic<bool> gpuDown{true};            // no GPU device is set up
  std::atomic<bool> cpuFallbackSeen{false};   // a software render ran while gpuDown was set

  static SkeletonInfo& getInstance() {
    // Two threads asking first at the same moment still create exactly one record.
    static std::once_flag created;
    std::call_once(created, [] { instance = createInstance(); });
    return *instance;
  }
  static std::unique_ptr<SkeletonInfo> createInstance() { return std::make_unique<SkeletonInfo>(); }

  // Destroyed at process exit, with its SystemInfo.
  inline static std::unique_ptr<SkeletonInfo> instance;

  Locked lock();
  // A copy of the strings taken inside one scope, for readers that then work without the lock.
  SystemInfo snapshot();

 private:
  std::mutex mutex_;
};

// Exclusive access to the record's strings (and a place to change the flags within the same step).
class SkeletonInfo::Locked {
 public:
  explicit Locked(SkeletonInfo& record) : record_(record), guard_(record.mutex_) {}

  SystemInfo* operator->() const { return record_.systemInfo.get(); }
  SystemInfo& operator*() const { return *record_.systemInfo; }
  SystemInfo* get() const { return record_.systemInfo.get(); }
  SkeletonInfo& record() const { return record_; }

 private:
  SkeletonInfo& record_;
  std::unique_lock<std::mutex> guard_;
};

inline SkeletonInfo::Locked SkeletonInfo::lock() { return Locked(*this); }

inline SystemInfo SkeletonInfo::snapshot() { return *lock(); }

// Fills gpuName and osVersion of info and logs what it found (macOS: IOKit and the process
// information; Windows: Direct3D 9 and the version function). Call it inside a Locked scope.
void GetDeviceInfo(SystemInfo* info);

#if defined(AE_OS_WIN)
// The family and number of an adapter description ("NVIDIA GeForce RTX 3080 Ti" gives "RTX 3080");
// a description without a known family comes back unchanged.
std::string GetGPUModelName(const std::string& description);
#endif

}  // namespace Machine
