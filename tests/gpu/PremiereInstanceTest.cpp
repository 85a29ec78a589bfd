// The Premiere Pro filter object on OpenCL through its entry points, with a minimal host: a basic
// suite that offers the GPU device suite of this machine's OpenCL device.
#include <gtest/gtest.h>

#include "FakeBasicSuite.h"
#include "OpenClDevice.h"
#include "OpenClObjectCounts.h"
#include "PrSDKGPUDeviceSuite.h"
#include "gpu/Quorvex_PrGPU.h"

namespace {

prSuiteError GetDeviceInfo(csSDK_uint32, csSDK_uint32, PrGPUDeviceInfo* info) {
  *info = PrGPUDeviceInfo{};
  info->outDeviceFramework = PrGPUDeviceFramework_OpenCL;
  info->outDeviceHandle = OpenClDevice::Get().device;
  info->outContextHandle = OpenClDevice::Get().context;
  info->outCommandQueueHandle = OpenClDevice::Get().queue;
  return suiteError_NoError;
}

FakeBasicSuite* activeSuites = nullptr;
SPBasicSuite* BasicSuite() { return activeSuites->Basic(); }

// An instance whose kernel build fails after the main kernel was made is not kept: the object is
// destroyed, and with it the kernel it made and the program.
TEST(PremiereInstance, CreationFailingAfterTheFirstKernelReleasesWhatItMade) {
  FakeBasicSuite suites;
  activeSuites = &suites;
  static PrSDKGPUDeviceSuite gpuDevices{nullptr, GetDeviceInfo, nullptr, nullptr, nullptr};
  suites.Offer(kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion, &gpuDevices);
  PlugUtilFuncs utilities{BasicSuite};
  piSuites table{1, &utilities};
  csSDK_int32 index = 0;
  PrGPUFilter filter{};
  PrGPUFilterInfo info{};
  ASSERT_EQ(xGPUFilterEntry(PrSDKGPUFilterInterfaceVersion2, &index, 1, &table, &filter, &info), suiteError_NoError);

  const OpenClObjectCounts before = CountedOpenClObjects();
  PrGPUFilterInstance instance{&table, 0, 0, 0, nullptr};
  {
    const FailingOpenClKernel failing("ResizeKernel", CL_OUT_OF_RESOURCES);
    EXPECT_EQ(filter.CreateInstance(&instance), CL_OUT_OF_RESOURCES);
  }
  EXPECT_EQ(instance.ioPrivatePluginData, nullptr);
  const OpenClObjectCounts after = CountedOpenClObjects();
  EXPECT_EQ(after.programsCreated - before.programsCreated, 1);
  EXPECT_EQ(after.programsReleased - before.programsReleased, 1);
  EXPECT_EQ(after.kernelsCreated - before.kernelsCreated, 1) << "the main kernel";
  EXPECT_EQ(after.kernelsReleased - before.kernelsReleased, 1);

  EXPECT_EQ(xGPUFilterEntry(PrSDKGPUFilterInterfaceVersion2, &index, 0, &table, nullptr, nullptr), suiteError_NoError);
  activeSuites = nullptr;
}

}  // namespace
