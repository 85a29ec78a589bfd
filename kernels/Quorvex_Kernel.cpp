// Plain C++ form of the kernel set: what the Metal stand-in runs on CPU threads, and the tests' reference.
#include "KernelCpp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// In a namespace of its own, so that the kit's float4, mix, clamp ... stay out of the plug-in's names.
namespace QuorvexKernelCpp {
#include "Quorvex_Kernel.cu"
}  // namespace QuorvexKernelCpp

namespace {
const CppKernelEntry kCppKernels[] = {
    {"MainKernel", &QuorvexKernelCpp::MainKernel_Cpp},
    {"ResizeKernel", &QuorvexKernelCpp::ResizeKernel_Cpp},
};
}  // namespace

const CppKernelEntry* FindCppKernel(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (const CppKernelEntry& entry : kCppKernels) {
    if (std::strcmp(entry.name, name) == 0) {
      return &entry;
    }
  }
  return nullptr;
}
