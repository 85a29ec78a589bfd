// Memory that cannot be had, wherever it runs out (the host's own, an OpenCL buffer, a Metal
// stand-in buffer), ends the frame with "out of memory" and its number, never a crash or another
// error's name.
#include <new>
#include <sstream>

#include "AeHostTestSupport.h"
#include "host/FrameRendering.h"

namespace qvx::host::test {
namespace {

// A clip whose frames cannot be held in memory.
class UnaffordableClip : public FrameClip {
 public:
  int FrameCount() const override { return 8; }
  int Width() const override { return 32; }
  int Height() const override { return 18; }
  FrameRate Rate() const override { return {}; }
  RgbaImage Frame(int) const override { throw std::bad_alloc(); }
  std::string Describe() const override { return "unaffordable"; }
};

TEST(OutOfMemory, TheHostsOwnMemoryRunningOutIsSaidSo) {
  for (const DeviceKind kind : {DeviceKind::OpenCL, DeviceKind::Metal}) {
    TemporaryEnvironment env;
    EffectRig rig(PluginFor(kind));
    const A_u_long device = rig.SetUpDevice(kind);
    const UnaffordableClip clip;
    SmartRenderer renderer(rig.Host(), clip, SmartRenderSettings{device, PixelDepth::Eight, {}});
    std::ostringstream progress;
    MessageRelay relay(rig.Host(), progress);
    const FrameJob job{renderer, clip, FrameRange{3, 3}, env.Root().string(), 1};
    const RenderOutcome outcome = RenderFrames(job, relay, progress);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->find("out of memory"), 0u) << *outcome.failure;
    EXPECT_NE(outcome.failure->find("frame 3, PF_Cmd_SMART_RENDER_GPU failed: PF_Err_OUT_OF_MEMORY (4)"),
              std::string::npos)
        << *outcome.failure;
    EXPECT_EQ(rig.State().gpuWorlds.LiveCount(), 0u);
  }
}

// Device memory beyond what the framework can give is refused as memory, not as a fault.
TEST(OutOfMemory, DevicesSayWhenTheyHaveNoMemory) {
  for (const DeviceKind kind : {DeviceKind::OpenCL, DeviceKind::Metal}) {
    const std::unique_ptr<GpuDevice> device = OpenDevice(kind);
    try {
      device->Release(device->Allocate(size_t{1} << 52, true));
      ADD_FAILURE() << device->Name() << " gave 4 PB";
    } catch (const GpuOutOfMemory& error) {
      EXPECT_EQ(std::string(error.what()).find("out of memory on the " + FrameworkName(device->Framework()) + " device"), 0u)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace qvx::host::test
