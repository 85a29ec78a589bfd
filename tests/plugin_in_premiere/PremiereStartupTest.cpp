// xGPUFilterEntry start-up and shut-down, instance creation and Precompute.
#include <cstring>

#include "PremiereTestSupport.h"

namespace qvx::host::test {
namespace {

using premiere::PremierePiSuites;

// Test fixture whose only addition is access to the plug-in's GPU filter entry point. The Startup,
// CreateInstance, DisposeInstance and Precompute calls go through Host() instead.
class PremiereStartupTest : public PremiereGpuTest {
 protected:
  // Looks up the exported "xGPUFilterEntry" symbol in the loaded plug-in and casts it to the SDK's
  // entry-point type.
  PrGPUFilterEntry Entry() const { return reinterpret_cast<PrGPUFilterEntry>(plugin_->Symbol("xGPUFilterEntry")); }
};

// True when every one of `size` bytes equals `value`, and also true when `size` is 0. The tests
// use it with a 0xAB fill to show a struct was left untouched, and with 0 to show a field was
// cleared.
bool AllBytes(const void* data, size_t size, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

TEST_P(PremiereStartupTest, IndexZeroReportsVersionTwoAndAnEmptyMatchName) {
  ASSERT_NE(Entry(), nullptr);
  PrGPUFilter filter{};
  PrGPUFilterInfo info;
  // The 0xAB fill means a zero match name can only come from the entry point writing it.
  std::memset(&info, 0xAB, sizeof info);
  csSDK_int32 index = 0;
  // Interface version 2, start-up flag 1: the call must fill both the filter's function table and
  // its info.
  EXPECT_EQ(Entry()(2, &index, 1, PremierePiSuites(), &filter, &info), suiteError_NoError);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(info.outInterfaceVersion, 2u);
  EXPECT_TRUE(AllBytes(&info.outMatchName, sizeof info.outMatchName, 0));
  EXPECT_TRUE(filter.CreateInstance && filter.DisposeInstance && filter.GetFrameDependencies && filter.Precompute &&
              filter.Render);
  // The shut-down call, with the start-up flag 0, must succeed without a filter or info to fill.
  EXPECT_EQ(Entry()(2, &index, 0, PremierePiSuites(), nullptr, nullptr), suiteError_NoError);
}

TEST_P(PremiereStartupTest, IndexOneIsBeyondTheOnlyPlugInAndFillsNothing) {
  PrGPUFilter filter{};
  PrGPUFilterInfo info;
  std::memset(&info, 0xAB, sizeof info);
  csSDK_int32 index = 1;
  EXPECT_EQ(Entry()(2, &index, 1, PremierePiSuites(), &filter, &info), kPremiereIndexBeyondCount);
  EXPECT_EQ(index, 1);
  // Every byte still holds 0xAB, so the refused index wrote nothing into info.
  EXPECT_TRUE(AllBytes(&info, sizeof info, 0xAB));
}

TEST_P(PremiereStartupTest, InstanceBuildsKernelsAndDisposalClearsThePrivateData) {
  StartFilter();
  // StartFilter creates an instance. Exactly one kernel build is logged, and it names the
  // framework of this build.
  EXPECT_EQ(LogCount("Initialized new device: " + std::string(GetParam().mac ? "Metal" : "OpenCL")), 1u);
  EXPECT_EQ(Host().DisposeInstance(), suiteError_NoError);
  EXPECT_EQ(Host().Instance().ioPrivatePluginData, nullptr);
  EXPECT_EQ(Host().DisposeInstance(), suiteError_NoError);  // nothing left: still fine
}

TEST_P(PremiereStartupTest, FailedKernelBuildDestroysTheObject) {
  ASSERT_EQ(Host().Startup(), suiteError_NoError);
  // A framework this build cannot serve: Metal for the Windows build, OpenCL for the macOS build.
  Host().Session().device.outDeviceFramework = GetParam().mac ? PrGPUDeviceFramework_OpenCL : PrGPUDeviceFramework_Metal;
  EXPECT_EQ(Host().CreateInstance(), kPremiereFailure);
  EXPECT_FALSE(Host().HasInstance());
  // The log line shows which refusal path was taken. No instance is left behind.
  EXPECT_EQ(LogCount(GetParam().mac ? "Unsupported GPU type" : "Metal is not available"), 1u);
}

TEST_P(PremiereStartupTest, PrecomputeIsNotImplemented) {
  StartFilter();
  const premiere::PremiereClip clip = StillClip(TestPicture(8, 8), 8, 8);
  // Render parameters for frame 0 of an 8 x 8 still clip, with no output frame.
  EXPECT_EQ(Host().Precompute(premiere::RenderParamsFor(clip, 0), nullptr), kPremiereNotImplemented);
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereStartupTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
