// Premiere GPU device framework enumeration (our stand-in; grows with the GPU filter).
#pragma once
#include <cstdint>

typedef int32_t PrGPUDeviceFramework;
enum : PrGPUDeviceFramework {
  PrGPUDeviceFramework_CUDA = 0,
  PrGPUDeviceFramework_OpenCL = 1,
  PrGPUDeviceFramework_Metal = 2,
};
