// The host's GPU device suite and its worlds on each device, without a plug-in: what the effect
// sees when it asks for devices, makes worlds and reads their memory.
#include "AeHostTestSupport.h"
#include "host/ae/HostSuites.h"
#include "host/gpu/GpuFrames.h"

namespace qvx::host::test {
namespace {

// Runs each test on every device kind listed at instantiation.
class GpuWorldTest : public testing::TestWithParam<DeviceKind> {
 protected:
  // state_ is declared before active_, so the host state exists before the scope makes it active.
  // The scope lasts as long as the test.
  GpuWorldTest() : state_(HostApp::AfterEffects), active_(state_) {
    index_ = state_.gpuDevices.Add(OpenDevice(GetParam()));
    // The lookup can yield null, and the tests assert that before using the suite.
    suite_ = static_cast<const PF_GPUDeviceSuite1*>(state_.suites.Find(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1));
  }
  // Every world a test creates must be disposed by the end of that test.
  ~GpuWorldTest() override { EXPECT_EQ(state_.gpuWorlds.LiveCount(), 0u); }

  // Creates a world through the suite on device index 0 unless another index is given.
  PF_Err Create(A_long width, A_long height, PF_PixelFormat format, PF_EffectWorld** world, A_u_long index = 0) {
    return suite_->CreateGPUWorld(state_.EffectRef(), index, width, height, {1, 1}, 0, format, 1, world);
  }

  HostState state_;
  ActiveHostScope active_;
  A_u_long index_ = 0;
  const PF_GPUDeviceSuite1* suite_ = nullptr;
};

TEST_P(GpuWorldTest, DeviceInfoNamesTheDevicesHandles) {
  ASSERT_NE(suite_, nullptr);
  A_u_long count = 0;
  ASSERT_EQ(suite_->GetDeviceCount(state_.EffectRef(), &count), PF_Err_NONE);
  // Only one device was added, so the count is 1 and index 7 is out of range.
  EXPECT_EQ(count, 1u);
  PF_GPUDeviceInfo info{};
  ASSERT_EQ(suite_->GetDeviceInfo(state_.EffectRef(), index_, &info), PF_Err_NONE);
  EXPECT_EQ(info.device_framework, state_.gpuDevices.Device(index_)->Framework());
  EXPECT_NE(info.devicePV, nullptr);
  EXPECT_NE(info.command_queuePV, nullptr);
  // Only the OpenCL device is checked for a context handle.
  if (GetParam() == DeviceKind::OpenCL) { EXPECT_NE(info.contextPV, nullptr); }
  EXPECT_EQ(suite_->GetDeviceInfo(state_.EffectRef(), 7, &info), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_P(GpuWorldTest, WorldsArePaddedClearedAndRoundTripFrames) {
  PF_EffectWorld* world = nullptr;
  // A width of 37 is odd, so row padding shows up. 37 × 16 = 592 bytes, so rowbytes must be larger
  // than that and a multiple of 16.
  ASSERT_EQ(Create(37, 5, PF_PixelFormat_GPU_BGRA128, &world), PF_Err_NONE);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->width, 37);
  EXPECT_EQ(world->height, 5);
  EXPECT_GT(world->rowbytes, 37 * 16);
  EXPECT_EQ(world->rowbytes % 16, 0);
  size_t bytes = 0;
  ASSERT_EQ(suite_->GetGPUWorldSize(state_.EffectRef(), world, &bytes), PF_Err_NONE);
  // The world size is the full padded rows times the height, with no extra bytes.
  EXPECT_EQ(bytes, size_t(world->rowbytes) * 5);
  A_u_long deviceIndex = 99;
  ASSERT_EQ(suite_->GetGPUWorldDeviceIndex(state_.EffectRef(), world, &deviceIndex), PF_Err_NONE);
  EXPECT_EQ(deviceIndex, index_);
  void* memory = nullptr;
  ASSERT_EQ(suite_->GetGPUWorldData(state_.EffectRef(), world, &memory), PF_Err_NONE);
  EXPECT_NE(memory, nullptr);
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  ASSERT_EQ(WorldSuite().PF_GetPixelFormat(world, &format), PF_Err_NONE);
  EXPECT_EQ(format, PF_PixelFormat_GPU_BGRA128);

  const GpuWorld gpu = *state_.gpuWorlds.Find(world);
  const RgbaImage cleared = DownloadImage(gpu);
  // A new world reads back as all zero bytes.
  EXPECT_TRUE(std::all_of(cleared.pixels.begin(), cleared.pixels.end(), [](uint8_t v) { return v == 0; }));
  RgbaImage picture(37, 5);
  // The byte pattern i*7+3 wraps mod 256, so neighbouring bytes differ and any channel swap or
  // offset would show up in the round trip.
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i * 7 + 3);
  UploadImage(gpu, picture);
  EXPECT_EQ(DownloadImage(gpu).pixels, picture.pixels);

  EXPECT_EQ(suite_->DisposeGPUWorld(state_.EffectRef(), world), PF_Err_NONE);
  // A second dispose of the same world is refused.
  EXPECT_EQ(suite_->DisposeGPUWorld(state_.EffectRef(), world), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_P(GpuWorldTest, RefusesOtherFormatsAndUnknownDevices) {
  // The pointer is preset to a non-null value, so the test can see that refusal clears it.
  PF_EffectWorld* world = reinterpret_cast<PF_EffectWorld*>(1);
  // Refused cases: a non-GPU pixel format, an unknown device index, a negative width, and an
  // injected host failure.
  EXPECT_EQ(Create(8, 8, PF_PixelFormat_ARGB128, &world), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(Create(8, 8, PF_PixelFormat_GPU_BGRA128, &world, 3), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(Create(-1, 8, PF_PixelFormat_GPU_BGRA128, &world), PF_Err_BAD_CALLBACK_PARAM);
  state_.faults.Fail(HostCall::CreateGPUWorld, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(Create(8, 8, PF_PixelFormat_GPU_BGRA128, &world), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(world, nullptr);
}

// Names the instances OpenCL and Metal.
INSTANTIATE_TEST_SUITE_P(Devices, GpuWorldTest, testing::Values(DeviceKind::OpenCL, DeviceKind::Metal),
                         [](const auto& testInfo) { return testInfo.param == DeviceKind::OpenCL ? "OpenCL" : "Metal"; });

// No CUDA device here: world creation fails with out-of-memory and the runtime's reason noted.
TEST(CudaWorld, CreationFailsWithTheRuntimesReason) {
  // Runs only when the CUDA runtime has reported why it is unavailable.
  if (!CudaUnavailableReason()) GTEST_SKIP() << "a CUDA device is present";
  HostState state(HostApp::AfterEffects);
  ActiveHostScope active(state);
  state.gpuDevices.Add(OpenCudaDevice());
  const auto* suite = static_cast<const PF_GPUDeviceSuite1*>(state.suites.Find(kPFGPUDeviceSuite, 1));
  PF_EffectWorld* world = nullptr;
  // Drops any failure noted earlier, so the reason read below comes from this call alone.
  TakeHostFailure();
  EXPECT_EQ(suite->CreateGPUWorld(state.EffectRef(), 0, 8, 8, {1, 1}, 0, PF_PixelFormat_GPU_BGRA128, 1, &world),
            PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(world, nullptr);
  const auto reason = TakeHostFailure();
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("cudaMalloc failed: "), std::string::npos) << *reason;
}

}  // namespace
}  // namespace qvx::host::test
