// GPU device set-up and set-down through the host: the effect builds its kernels for the host's
// device and the host keeps the returned GPU data until set-down hands it back.
#include "AeHostTestSupport.h"

namespace qvx::host::test {
namespace {

// Each case pairs a framework with a build path. succeeds says whether GPU device set-up should
// accept that device.
struct SetupCase {
  const char* name;
  DeviceKind device;
  const char* plugin;
  bool succeeds;
};
// This lets googletest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.name; }

class GpuDeviceSetupTest : public testing::TestWithParam<SetupCase> {};

// A refused device must return PF_Err_INTERNAL_STRUCT_DAMAGED, store no GPU data, and hold no new
// handle or suite. An accepted device must store a live host handle, which set-down then disposes
// of and clears.
TEST_P(GpuDeviceSetupTest, KeepsGpuDataFromSetupToSetdown) {
  const SetupCase& c = GetParam();
  EffectRig rig(c.plugin);
  // The count is taken before the device is added and set up, so any handle that set-up takes
  // without giving back shows as a difference.
  const size_t handlesBefore = rig.State().handles.LiveCount();
  const A_u_long index = rig.AddDevice(OpenDevice(c.device));

  const PF_Err setup = rig.Host().GpuDeviceSetup(index);
  void* gpuData = rig.State().gpuDevices.GpuData(index);
  if (!c.succeeds) {
    EXPECT_EQ(setup, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(gpuData, nullptr);
    EXPECT_EQ(rig.State().handles.LiveCount(), handlesBefore);
    EXPECT_TRUE(rig.State().suites.Outstanding().empty());
    return;
  }
  ASSERT_EQ(setup, PF_Err_NONE);
  ASSERT_NE(gpuData, nullptr);
  // The GPU data must be a handle that the host allocated, because set-down gives it back to the
  // host to dispose of.
  EXPECT_TRUE(rig.State().handles.IsLive(static_cast<PF_Handle>(gpuData)));
  // This is an exact comparison: a successful set-up declares F32 GPU rendering and nothing else
  // in out_flags2.
  EXPECT_EQ(rig.Host().LastOutData().out_flags2, PF_OutFlag2_SUPPORTS_GPU_RENDER_F32);

  EXPECT_EQ(rig.Host().GpuDeviceSetdown(index), PF_Err_NONE);
  EXPECT_EQ(rig.State().gpuDevices.GpuData(index), nullptr);
  EXPECT_FALSE(rig.State().handles.IsLive(static_cast<PF_Handle>(gpuData)));
  EXPECT_EQ(rig.State().handles.LiveCount(), handlesBefore);
  EXPECT_EQ(rig.State().handles.Misuses(), 0);
  EXPECT_TRUE(rig.State().suites.Outstanding().empty());
}

// CUDA has nothing to build at set-up (its kernels are registered at load), so the win build
// accepts the device even here; a build without the framework refuses it.
INSTANTIATE_TEST_SUITE_P(Frameworks, GpuDeviceSetupTest,
                         testing::Values(SetupCase{"OpenClOnWin", DeviceKind::OpenCL, QVX_WIN_PLUGIN_PATH, true},
                                         SetupCase{"MetalOnMac", DeviceKind::Metal, QVX_MAC_PLUGIN_PATH, true},
                                         SetupCase{"CudaOnWin", DeviceKind::Cuda, QVX_WIN_PLUGIN_PATH, true},
                                         SetupCase{"OpenClOnMac", DeviceKind::OpenCL, QVX_MAC_PLUGIN_PATH, false},
                                         SetupCase{"MetalOnWin", DeviceKind::Metal, QVX_WIN_PLUGIN_PATH, false},
                                         SetupCase{"CudaOnMac", DeviceKind::Cuda, QVX_MAC_PLUGIN_PATH, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Two Metal devices on the mac build each get their own handle. Setting down the second device
// must not clear or free the first device's data.
TEST(GpuDeviceSetup, EachDeviceKeepsItsOwnGpuData) {
  EffectRig rig(QVX_MAC_PLUGIN_PATH);
  const A_u_long first = rig.SetUpDevice(DeviceKind::Metal);
  const A_u_long second = rig.SetUpDevice(DeviceKind::Metal);
  void* firstData = rig.State().gpuDevices.GpuData(first);
  ASSERT_NE(firstData, nullptr);
  EXPECT_NE(firstData, rig.State().gpuDevices.GpuData(second));
  EXPECT_EQ(rig.Host().GpuDeviceSetdown(second), PF_Err_NONE);
  EXPECT_EQ(rig.State().gpuDevices.GpuData(first), firstData);
  EXPECT_TRUE(rig.State().handles.IsLive(static_cast<PF_Handle>(firstData)));
}

// The device is added but never set up, so it has no GPU data. Set-down still succeeds and must
// not dispose of any handle.
TEST(GpuDeviceSetup, SetdownWithoutGpuDataDisposesNothing) {
  EffectRig rig(QVX_WIN_PLUGIN_PATH);
  const A_u_long index = rig.AddDevice(OpenDevice(DeviceKind::OpenCL));
  const size_t handlesBefore = rig.State().handles.LiveCount();
  EXPECT_EQ(rig.Host().GpuDeviceSetdown(index), PF_Err_NONE);
  EXPECT_EQ(rig.State().handles.LiveCount(), handlesBefore);
  EXPECT_EQ(rig.State().handles.Misuses(), 0);
}

}  // namespace
}  // namespace qvx::host::test
