// Types shared by the GPU code of both hosts, the kernels and the effect core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "AE_Effect.h"
#include "Kernel_Data.h"
#include "PrSDKGPUDeviceSuite.h"

enum GPUType : int32_t {
  GPUType_Unknown = -1,
  GPUType_CUDA = 0,
  GPUType_OpenCL = 1,
  GPUType_Metal = 2,
};

// Indexed by GPUType 0 to 2 only; callers test for GPUType_Unknown first.
inline constexpr const char* GPUS[3] = {"CUDA", "OpenCL", "Metal"};

inline constexpr std::size_t kKernelNameSize = 128;

struct KernelEntry {
  char name[kKernelNameSize];  // NUL-terminated, at most 127 characters
  void* handle;                // compute pipeline state (Metal) or kernel object (OpenCL); null if none
};

enum KernelSlot : int { KernelSlot_Main = 0, KernelSlot_Resize = 1, KernelSlot_Count = 2 };

// Plain data: it lives in a host memory block between GPU device set-up and set-down.
struct KernelList {
  KernelEntry entries[KernelSlot_Count];
};

inline constexpr const char* kernelNames[KernelSlot_Count] = {"MainKernel", "ResizeKernel"};

// Copies a kernel name into an entry's name field, cut to 127 characters.
inline void SetKernelEntryName(KernelEntry& entry, const char* name) {
  std::size_t length = 0;
  while (name[length] != '\0' && length < kKernelNameSize - 1) {
    ++length;
  }
  std::memcpy(entry.name, name, length);
  entry.name[length] = '\0';
}

// Host mirror of the main kernel's value block.
struct CommonKernelParams {
  int32_t inPrePitch;
  int32_t inCurPitch;
  int32_t inDstPitch;
  int32_t in16f;
  uint32_t inWidth;
  uint32_t inHeight;
};

// Host mirror of the resize kernel's value block.
struct ResizeKernelParams {
  int32_t inSrcPitch;
  int32_t inDstPitch;
  int32_t in16f;
  uint32_t inWidth;
  uint32_t inHeight;
  uint32_t outWidth;
  uint32_t outHeight;
  int32_t inOffsetX;
  int32_t inOffsetY;
};

// After Effects: PF_GPU_Framework codes (0 none, 1 OpenCL, 2 Metal, 3 CUDA).
constexpr GPUType GetGPUType(int framework) {
  switch (framework) {
    case PF_GPU_Framework_OPENCL: return GPUType_OpenCL;
    case PF_GPU_Framework_METAL: return GPUType_Metal;
    case PF_GPU_Framework_CUDA: return GPUType_CUDA;
    default: return GPUType_Unknown;
  }
}

// Premiere Pro: PrGPUDeviceFramework codes (0 CUDA, 1 OpenCL, 2 Metal).
constexpr GPUType GetGPUType(PrGPUDeviceFramework framework) {
  switch (framework) {
    case PrGPUDeviceFramework_CUDA: return GPUType_CUDA;
    case PrGPUDeviceFramework_OpenCL: return GPUType_OpenCL;
    case PrGPUDeviceFramework_Metal: return GPUType_Metal;
    default: return GPUType_Unknown;
  }
}

// The block is uploaded byte for byte: its layout is a GPU buffer format.
static_assert(std::is_trivially_copyable_v<KernelData> && std::is_standard_layout_v<KernelData>);
static_assert(sizeof(bool) == 1 && sizeof(KernelData) == 472 && alignof(KernelData) == 4);
static_assert(offsetof(KernelData, reservedFlag) == 0 && offsetof(KernelData, originH) == 4);
static_assert(offsetof(KernelData, originV) == 204 && offsetof(KernelData, numFrames) == 404);
static_assert(offsetof(KernelData, trailIntensity) == 408 && offsetof(KernelData, displaceIntensity) == 412);
static_assert(offsetof(KernelData, threshold) == 416 && offsetof(KernelData, lambda) == 420);
static_assert(offsetof(KernelData, minVel) == 424 && offsetof(KernelData, maxVel) == 428);
static_assert(offsetof(KernelData, offsetX) == 432 && offsetof(KernelData, offsetY) == 436);
static_assert(offsetof(KernelData, chromatic) == 440 && offsetof(KernelData, chromaticOffset) == 444);
static_assert(offsetof(KernelData, time) == 448 && offsetof(KernelData, percentEase) == 452);
static_assert(offsetof(KernelData, percent) == 456 && offsetof(KernelData, isPremult) == 460);
static_assert(offsetof(KernelData, preset) == 464 && offsetof(KernelData, showDebugData) == 468);

static_assert(sizeof(CommonKernelParams) == 24 && offsetof(CommonKernelParams, inHeight) == 20);
static_assert(sizeof(ResizeKernelParams) == 36 && offsetof(ResizeKernelParams, inOffsetY) == 32);
static_assert(sizeof(KernelEntry) == 136 && sizeof(KernelList) == 272);
static_assert(std::is_trivial_v<KernelList>);
