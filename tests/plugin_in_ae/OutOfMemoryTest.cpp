// Memory that cannot be had, wherever it runs out (the host's own, an OpenCL buffer, a Metal
// stand-in buffer), ends the frame with "out of memory" and its number, never a crash or another
// error's name.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

#include "AeHostTestSupport.h"
#include "host/cli/RenderProgress.h"
#include "host/premiere/PremiereRenderer.h"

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

// The address space this process maps, from the system's account of it.
rlim_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Sets the effect up on OpenCL with the host `app`, lowers this process's address-space limit to
// what it maps and a little more, and renders two 1920 × 1080 frames; says the failure on stderr and
// ends the process: 0 when the frame ended with "out of memory".
[[noreturn]] void RenderUnderAnAddressSpaceLimit(HostApp app) {
  TemporaryEnvironment env;
  EffectRig rig(QVX_WIN_PLUGIN_PATH);
  const auto clip = MakeSyntheticClip(1920, 1080, 12);
  const RenderPlan plan{1, FrameRange{10, 11}};
  EffectHost premiere(rig.Host().Plugin(), HostApp::Premiere);
  EffectHost* host = &rig.Host();
  std::unique_ptr<FrameRenderer> renderer;
  if (app == HostApp::Premiere) {
    if (premiere.GlobalSetup() || premiere.ParamsSetup()) _exit(3);
    host = &premiere;
    GpuDevice& device = *rig.State().gpuDevices.Device(rig.AddDevice(OpenDevice(DeviceKind::OpenCL)));
    renderer = MakePremiereGpuRenderer(premiere, device, false, *clip, {}, plan);
  } else {
    const SmartRenderSettings settings{rig.SetUpDevice(DeviceKind::OpenCL), PixelDepth::Eight, {}};
    renderer = std::make_unique<SmartRenderer>(rig.Host(), *clip, settings, plan);
  }
  std::ostringstream progress;
  MessageRelay relay(*host, progress);
  const rlimit limit{MappedBytes() + (rlim_t{192} << 20), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
  const FrameJob job{*renderer, *clip, FrameRange{10, 11}, env.Root().string(), 1};
  const RenderOutcome outcome = RenderFrames(job, relay, progress);
  if (!outcome.failure) _exit(5);
  std::fprintf(stderr, "failure: %s\n", outcome.failure->c_str());
  _exit(outcome.failure->rfind("out of memory", 0) == 0 ? 0 : 6);
}

// Under an address-space limit the process nearly fills, a render's buffers cannot be had: the
// frame ends with "out of memory" on either host, whichever buffer runs out first (an OpenCL
// buffer is refused when it is made, not found missing at its first use, where PoCL aborts).
// Each host renders in a process of its own.
TEST(OutOfMemoryDeathTest, BuffersBeyondAnAddressSpaceLimitEndTheFrameWithOutOfMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory cannot run under an address-space limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, not a copy of this one
  for (const HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    EXPECT_EXIT(RenderUnderAnAddressSpaceLimit(app), testing::ExitedWithCode(0), "failure: out of memory")
        << (app == HostApp::Premiere ? "Premiere Pro" : "After Effects");
  }
}

}  // namespace
}  // namespace qvx::host::test
