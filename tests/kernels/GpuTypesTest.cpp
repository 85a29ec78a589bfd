/*
 * Checks the GPU type tables. The After Effects and Premiere framework codes each map to a GPU
 * type, and codes outside their known range give Unknown. The name arrays are indexed by GPU type
 * and kernel slot, and a kernel entry keeps at most 127 characters of its name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AePrGPU/AePrGPU_Types.h"

// Only 1 to 3 name a framework here; zero, 4, negatives and large codes must all give Unknown.
TEST(GpuTypes, AfterEffectsFrameworkCodes) {
  const struct { int code; GPUType type; } cases[] = {
      {0, GPUType_Unknown}, {1, GPUType_OpenCL}, {2, GPUType_Metal}, {3, GPUType_CUDA},
      {4, GPUType_Unknown}, {-1, GPUType_Unknown}, {1000, GPUType_Unknown}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetGPUType(c.code), c.type) << c.code;
  }
}

// Premiere numbers its frameworks differently: 0 is CUDA, and 3 is already Unknown.
TEST(GpuTypes, PremiereFrameworkCodes) {
  const struct { int code; GPUType type; } cases[] = {
      {0, GPUType_CUDA}, {1, GPUType_OpenCL}, {2, GPUType_Metal}, {3, GPUType_Unknown}, {7, GPUType_Unknown}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetGPUType(static_cast<PrGPUDeviceFramework>(c.code)), c.type) << c.code;
  }
}

TEST(GpuTypes, NamesInSlotOrder) {
  EXPECT_STREQ(GPUS[GPUType_CUDA], "CUDA");
  EXPECT_STREQ(GPUS[GPUType_OpenCL], "OpenCL");
  EXPECT_STREQ(GPUS[GPUType_Metal], "Metal");
  EXPECT_STREQ(kernelNames[KernelSlot_Main], "MainKernel");
  EXPECT_STREQ(kernelNames[KernelSlot_Resize], "ResizeKernel");
}

TEST(GpuTypes, KernelNameFieldHoldsAtMost127Characters) {
  KernelEntry entry;
  // With every byte set to 'x', the name reads as a proper string only if SetKernelEntryName
  // writes its own terminator.
  std::memset(&entry, 'x', sizeof entry);
  const std::string exact(127, 'a');
  SetKernelEntryName(entry, exact.c_str());
  EXPECT_EQ(std::string(entry.name), exact);
  // 131 characters go in; only the first 127 b's should remain.
  const std::string longer = std::string(127, 'b') + "cdef";
  SetKernelEntryName(entry, longer.c_str());
  EXPECT_EQ(std::string(entry.name), std::string(127, 'b'));
  // A shorter name after a full one must leave no trailing b's.
  SetKernelEntryName(entry, kernelNames[KernelSlot_Resize]);
  EXPECT_STREQ(entry.name, "ResizeKernel");
}
