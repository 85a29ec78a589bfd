// The After Effects GPU device handlers through the effect's entry point, with a minimal host:
// a handle suite and a GPU device suite that offers this build's device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "AEFX_SuiteHelper.h"
#include "AePrGPU/AePrGPU_Types.h"
#include "FakeBasicSuite.h"
#include "MachineInfo.h"
#include "core/Quorvex.h"

#if defined(AE_OS_MAC)
#include <Metal/Metal.hpp>
#else
#include "OpenClDevice.h"
#include "OpenClObjectCounts.h"
#endif

namespace {

// Shared by the free functions below. They are plain function pointers with no context, so they
// reach the test's state through this global, which SetUp resets.
struct FakeHost {
  int handlesCreated = 0;
  int handlesDisposed = 0;
  bool failHandleAllocation = false;
  PF_GPUDeviceInfo device{};
};
FakeHost host;

// The handle points to a malloc'd block, so dereferencing it once gives the memory, as the setup
// test does. A failed allocation returns null and is not counted.
PF_Handle NewHandle(A_u_long size) {
  if (host.failHandleAllocation) return nullptr;
  ++host.handlesCreated;
  auto handle = new void*;
  *handle = std::malloc(size);
  std::memset(*handle, 0xAB, size);  // hosts hand out uninitialised memory
  return handle;
}

void DisposeHandle(PF_Handle handle) {
  ++host.handlesDisposed;
  std::free(*handle);
  delete handle;
}

// Ignores the effect reference and the device index and always copies the device that SetUp
// stored.
PF_Err GetDeviceInfo(PF_ProgPtr, A_u_long, PF_GPUDeviceInfo* info) {
  *info = host.device;
  return PF_Err_NONE;
}

void OfferSuites(FakeBasicSuite& suites) {
  // Static, so the suite tables stay valid after this function returns. Only the new and dispose
  // slots of the handle suite are filled, and only the device-info slot of the GPU suite.
  static PF_HandleSuite1 handles{NewHandle, nullptr, nullptr, DisposeHandle, nullptr, nullptr};
  static PF_GPUDeviceSuite1 gpuDevices{nullptr, GetDeviceInfo, nullptr, nullptr, nullptr, nullptr, nullptr};
  suites.Offer(kPFHandleSuite, 2, &handles);
  suites.Offer(kPFGPUDeviceSuite, 1, &gpuDevices);
}

class AeGpuHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    host = FakeHost{};
#if defined(AE_OS_MAC)
    metal_ = MTL::CreateSystemDefaultDevice();
    host.device.devicePV = metal_;
    // otherFramework_ is one this build does not serve, so setup with it must fail.
    framework_ = PF_GPU_Framework_METAL;
    otherFramework_ = PF_GPU_Framework_CUDA;
#else
    host.device.devicePV = OpenClDevice::Get().device;
    host.device.contextPV = OpenClDevice::Get().context;
    framework_ = PF_GPU_Framework_OPENCL;
    otherFramework_ = PF_GPU_Framework_METAL;
#endif
    OfferSuites(suites_);
    in_data_.pica_basicP = suites_.Basic();
  }
  void TearDown() override {
#if defined(AE_OS_MAC)
    metal_->release();
#endif
    // Every suite the effect acquired must have been released by the end of the test.
    EXPECT_EQ(suites_.outstanding(), 0);
  }

  PF_Err Setup(PF_GPU_Framework framework) {
    // Kept as members because extra only points at them while EffectMain runs.
    setupInput_ = {framework, 0};
    PF_GPUDeviceSetupExtra extra{&setupInput_, &setupOutput_};
    return EffectMain(PF_Cmd_GPU_DEVICE_SETUP, &in_data_, &out_data_, nullptr, nullptr, &extra);
  }

  PF_Err Setdown(void* gpuData, PF_GPU_Framework framework) {
    PF_GPUDeviceSetdownInput input{gpuData, framework, 0};
    PF_GPUDeviceSetdownExtra extra{&input};
    return EffectMain(PF_Cmd_GPU_DEVICE_SETDOWN, &in_data_, &out_data_, nullptr, nullptr, &extra);
  }

  FakeBasicSuite suites_;
  PF_InData in_data_{};
  PF_OutData out_data_{};
  PF_GPUDeviceSetupInput setupInput_{};
  PF_GPUDeviceSetupOutput setupOutput_{};
  PF_GPU_Framework framework_ = PF_GPU_Framework_NONE;
  PF_GPU_Framework otherFramework_ = PF_GPU_Framework_NONE;
#if defined(AE_OS_MAC)
  MTL::Device* metal_ = nullptr;
#endif
};

TEST_F(AeGpuHandlers, SetupKeepsTheKernelsInAHandleUntilSetdown) {
  // Seeding out_flags2 with 0x7 shows that setup replaces the field rather than ORing into it.
  out_data_.out_flags2 = 0x7;
  ASSERT_EQ(Setup(framework_), PF_Err_NONE);
  EXPECT_EQ(out_data_.out_flags2, 0x2000000);
  EXPECT_TRUE(out_data_.out_flags & PF_OutFlag_REFRESH_UI);
  ASSERT_NE(setupOutput_.gpu_data, nullptr);
  // gpu_data is the host handle, and dereferencing it gives the KernelList stored in its block.
  const auto* list = static_cast<const KernelList*>(*static_cast<PF_Handle>(setupOutput_.gpu_data));
  EXPECT_STREQ(list->entries[0].name, "MainKernel");
  EXPECT_NE(list->entries[0].handle, nullptr);
  EXPECT_NE(list->entries[1].handle, nullptr);
  // Setup leaves gpuDown clear and setdown sets it.
  EXPECT_FALSE(Machine::SkeletonInfo::getInstance().gpuDown);

  EXPECT_EQ(Setdown(setupOutput_.gpu_data, framework_), PF_Err_NONE);
  EXPECT_EQ(host.handlesCreated, 1);
  EXPECT_EQ(host.handlesDisposed, 1);
  EXPECT_TRUE(Machine::SkeletonInfo::getInstance().gpuDown);
}

TEST_F(AeGpuHandlers, FailedSetupDisposesTheHandleAndLeavesNoGpuData) {
  int sentinel = 0;
  setupOutput_.gpu_data = &sentinel;
  // Three requests that must fail: the framework this build lacks, none, and the raw value 4.
  for (const PF_GPU_Framework framework : {otherFramework_, PF_GPU_Framework(PF_GPU_Framework_NONE), PF_GPU_Framework(4)}) {
    out_data_.out_flags2 = 0x7;
    EXPECT_EQ(Setup(framework), PF_Err_INTERNAL_STRUCT_DAMAGED) << framework;
    // A failed setup leaves gpu_data and out_flags2 as they were. Each attempt still takes one
    // handle and gives it back, hence 3 and 3.
    EXPECT_EQ(setupOutput_.gpu_data, &sentinel);
    EXPECT_EQ(out_data_.out_flags2, 0x7);
  }
  EXPECT_EQ(host.handlesCreated, 3);
  EXPECT_EQ(host.handlesDisposed, 3);
}

TEST_F(AeGpuHandlers, SetdownWithoutGpuDataDoesNothing) {
  EXPECT_EQ(Setdown(nullptr, framework_), PF_Err_NONE);
  EXPECT_EQ(host.handlesDisposed, 0);
}

TEST_F(AeGpuHandlers, HostFailuresComeBackAsErrors) {
  host.failHandleAllocation = true;
  EXPECT_EQ(Setup(framework_), PF_Err_OUT_OF_MEMORY);
  host.failHandleAllocation = false;
  suites_.missing.insert(kPFGPUDeviceSuite);
  // Neither failing call counted a handle. So a missing suite is found before any handle is taken.
  EXPECT_EQ(Setup(framework_), A_Err_MISSING_SUITE);
  EXPECT_EQ(host.handlesCreated, 0);
  // A null extra pointer is refused.
  EXPECT_EQ(EffectMain(PF_Cmd_GPU_DEVICE_SETUP, &in_data_, &out_data_, nullptr, nullptr, nullptr),
            PF_Err_BAD_CALLBACK_PARAM);
}

#if !defined(AE_OS_MAC)
// A set-up whose build fails after the main kernel was made answers with the OpenCL status and lets
// go of that kernel and of the program before the handle goes back to the host.
TEST_F(AeGpuHandlers, SetupFailingAfterTheFirstKernelReleasesWhatItMade) {
  // Only differences are checked, because earlier tests may already have created OpenCL objects.
  const OpenClObjectCounts before = CountedOpenClObjects();
  {
    const FailingOpenClKernel failing("ResizeKernel", CL_OUT_OF_RESOURCES);
    EXPECT_EQ(Setup(framework_), CL_OUT_OF_RESOURCES);
  }
  const OpenClObjectCounts after = CountedOpenClObjects();
  // One program made and freed, and one kernel, the main one, made and freed. The resize kernel is
  // never counted.
  EXPECT_EQ(after.programsCreated - before.programsCreated, 1);
  EXPECT_EQ(after.programsReleased - before.programsReleased, 1);
  EXPECT_EQ(after.kernelsCreated - before.kernelsCreated, 1) << "the main kernel";
  EXPECT_EQ(after.kernelsReleased - before.kernelsReleased, 1);
  EXPECT_EQ(setupOutput_.gpu_data, nullptr);
  EXPECT_EQ(host.handlesCreated, 1);
  EXPECT_EQ(host.handlesDisposed, 1);
}
#endif

}  // namespace
