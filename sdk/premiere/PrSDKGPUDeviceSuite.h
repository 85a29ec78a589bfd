// Premiere GPU device framework enumeration (our stand-in; grows with the GPU filter).
#pragma once
#include <cstdint>

// A distinct type (not a plain int) so that overloads on it differ from the effect interface's code.
enum PrGPUDeviceFramework : int32_t {
  PrGPUDeviceFramework_CUDA = 0,
  PrGPUDeviceFramework_OpenCL = 1,
  PrGPUDeviceFramework_Metal = 2,
};
