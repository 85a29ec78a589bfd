// Kernel-support kit, C++ dialect: the kernels compiled as plain C++ and found by name.
// run() executes every thread position (x, y) with x0 <= x < x1 and y0 <= y < y1; buffers[i] is what
// Metal binds at buffer index i (value blocks included, as their bytes). The kernel's own bounds test
// still applies, so a rectangle larger than the image is safe.
#pragma once
#include <cstdint>

struct CppKernelEntry {
  const char* name;
  void (*run)(void* const* buffers, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
};

// The entry of that name, or null.
const CppKernelEntry* FindCppKernel(const char* name);
