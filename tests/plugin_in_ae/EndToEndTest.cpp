// The built-in clip through the whole After Effects path: OpenCL on PoCL and the Metal stand-in
// agree, threaded rendering gives the same frames, and the trails of earlier frames show.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AeHostTestSupport.h"
#include "host/cli/RenderProgress.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

std::vector<RgbaImage> RenderOn(DeviceKind kind, const FrameClip& clip, const std::vector<int>& frames) {
  EffectRig rig(PluginFor(kind));
  const A_u_long device = rig.SetUpDevice(kind);
  SmartRenderer renderer(rig.Host(), clip, SmartRenderSettings{device, PixelDepth::Eight, {}});
  return RenderEach(renderer, clip, frames);
}

// The kernels agree within a few ulps, except where relaxed maths moves a lookup across a texel
// boundary (up to 3% of the pixels of one pass); after 8-bit rounding, the same bound holds.
TEST(EndToEnd, OpenClAndMetalAgree) {
  const auto clip = MakeSyntheticClip(kWidth, kHeight, 24);
  const std::vector<int> frames = {6, 11};
  const std::vector<RgbaImage> opencl = RenderOn(DeviceKind::OpenCL, *clip, frames);
  const std::vector<RgbaImage> metal = RenderOn(DeviceKind::Metal, *clip, frames);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_LE(DifferingFraction(opencl[i], metal[i], 1), 0.03) << "frame " << frames[i];
    EXPECT_LE(DifferingFraction(opencl[i], metal[i], 64), 0.01) << "frame " << frames[i];
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The render command's pipeline (frames read ahead, kept on the device and their buffers reused
// between output frames, written behind the render) writes, on one thread or several, the very
// files that rendering each frame with a renderer of its own and writing it in turn writes.
TEST(EndToEnd, PipelinedRendersWriteWhatPlainRendersWrite) {
  TemporaryEnvironment env;
  EffectRig rig(QVX_WIN_PLUGIN_PATH);
  const A_u_long device = rig.SetUpDevice(DeviceKind::OpenCL);
  const auto clip = MakeSyntheticClip(kWidth, kHeight, 24);
  const FrameRange range{4, 11};
  const fs::path plain = env.Root() / "plain";
  fs::create_directories(plain);
  for (int frame = range.first; frame <= range.last; ++frame) {
    SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{device, PixelDepth::Eight, {}});
    RgbaImage result;
    ASSERT_EQ(renderer.RenderFrame(*clip, frame, result), PF_Err_NONE) << "frame " << frame;
    WritePng(OutputPath(plain.string(), frame), result);
  }
  for (int threads : {1, 4}) {
    SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{device, PixelDepth::Eight, {}},
                           RenderPlan{threads, range});
    std::ostringstream progress;
    MessageRelay relay(rig.Host(), progress);
    const FrameJob job{renderer, *clip, range, (env.Root() / std::to_string(threads)).string(), threads};
    fs::create_directories(job.outputFolder);
    const RenderOutcome outcome = RenderFrames(job, relay, progress);
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_EQ(outcome.frames, 8);
    for (int frame = range.first; frame <= range.last; ++frame) {
      const std::string expected = ReadBytes(OutputPath(plain.string(), frame));
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(ReadBytes(OutputPath(job.outputFolder, frame)), expected) << threads << " threads, frame " << frame;
    }
  }
}

// With several threads the report names the earliest frame that failed, whichever thread saw it;
// the cause comes first.
TEST(EndToEnd, AFailureIsReportedWithItsCauseCommandAndFrame) {
  TemporaryEnvironment env;
  EffectRig rig(QVX_MAC_PLUGIN_PATH);
  const A_u_long device = rig.SetUpDevice(DeviceKind::Metal);
  const auto clip = MakeSyntheticClip(64, 36, 24);
  rig.State().faults.Fail(HostCall::CreateGPUWorld, PF_Err_OUT_OF_MEMORY);
  {
    SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{device, PixelDepth::Eight, {}});
    std::ostringstream progress;
    MessageRelay relay(rig.Host(), progress);
    const FrameJob job{renderer, *clip, FrameRange{5, 12}, env.Root().string(), 3};
    const RenderOutcome outcome = RenderFrames(job, relay, progress);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(*outcome.failure, "out of memory (frame 5, PF_Cmd_SMART_RENDER_GPU failed: PF_Err_OUT_OF_MEMORY (4))");
  }
  EXPECT_EQ(rig.State().gpuWorlds.LiveCount(), 0u);
}

// The host's own read-back of a frame the effect rendered well fails (the device is lost, memory
// runs out): the report leads with that cause and says where, and names no command of the
// effect's as failing, since the effect returned no error.
TEST(EndToEnd, AHostReadBackFailureIsReportedAsTheHostsCause) {
  const struct {
    const char* label;
    bool outOfMemory;
    const char* cause;
  } cases[] = {{"GPU error", false, "device lost while reading back (test)"}, {"out of memory", true, "out of memory"}};
  for (const DeviceKind kind : {DeviceKind::OpenCL, DeviceKind::Metal}) {
    for (const auto& c : cases) {
      TemporaryEnvironment env;
      const std::unique_ptr<GpuDevice> real = OpenDevice(kind);
      EffectRig rig(PluginFor(kind));
      auto device = std::make_unique<TransferFaultDevice>(*real);
      device->beforeDownload = [&c] {
        if (c.outOfMemory) throw std::bad_alloc();
        throw GpuError(c.cause);
      };
      const A_u_long index = rig.AddDevice(std::move(device));
      ASSERT_EQ(rig.Host().GpuDeviceSetup(index), PF_Err_NONE);
      const auto clip = MakeSyntheticClip(32, 16, 6);
      SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{index, PixelDepth::Eight, {}});
      std::ostringstream progress;
      MessageRelay relay(rig.Host(), progress);
      const RenderOutcome outcome = RenderFrames({renderer, *clip, FrameRange{2, 2}, env.Root().string(), 1}, relay, progress);
      ASSERT_TRUE(outcome.failure) << c.label;
      EXPECT_EQ(outcome.failure->rfind(c.cause, 0), 0u) << c.label << ": " << *outcome.failure;
      EXPECT_NE(outcome.failure->find("frame 2"), std::string::npos) << c.label << ": " << *outcome.failure;
      EXPECT_EQ(outcome.failure->find("PF_Cmd_SMART_RENDER_GPU failed"), std::string::npos)
          << c.label << ": " << *outcome.failure;
    }
  }
}

// Pixels where the window of frames (the current one and the 9 before it) ever differs from the
// current frame, grown by `margin`: there the effect may drag the picture along.
std::vector<bool> MovingPixels(const FrameClip& clip, int frame, int margin) {
  const RgbaImage current = clip.Frame(frame);
  std::vector<bool> changed(size_t(kWidth) * kHeight, false);
  for (int earlier = frame - 9; earlier < frame; ++earlier) {
    const RgbaImage other = clip.Frame(earlier);
    for (size_t i = 0; i < changed.size(); ++i) changed[i] = changed[i] || std::memcmp(&current.pixels[i * 4], &other.pixels[i * 4], 4) != 0;
  }
  std::vector<bool> grown(changed.size(), false);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!changed[size_t(y) * kWidth + x]) continue;
      for (int dy = -margin; dy <= margin; ++dy) {
        for (int dx = -margin; dx <= margin; ++dx) {
          const int gx = x + dx, gy = y + dy;
          if (gx >= 0 && gx < kWidth && gy >= 0 && gy < kHeight) grown[size_t(gy) * kWidth + gx] = true;
        }
      }
    }
  }
  return grown;
}

TEST(EndToEnd, TrailsShowWhereShapesMovedAndNowhereElse) {
  const auto clip = MakeSyntheticClip(kWidth, kHeight, 24);
  const int frame = 14;
  const RgbaImage out = RenderOn(DeviceKind::OpenCL, *clip, {frame})[0];
  const RgbaImage plain = clip->Frame(frame);
  const std::vector<bool> moving = MovingPixels(*clip, frame, 0);
  const std::vector<bool> nearMotion = MovingPixels(*clip, frame, 12);
  long still = 0, stillChanged = 0, moved = 0, movedChanged = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      const int difference = MaxChannelDifference(out.At(x, y), plain.At(x, y));
      if (!nearMotion[i]) {
        ++still;
        stillChanged += difference > 1;
      } else if (moving[i]) {
        ++moved;
        movedChanged += difference > 16;
      }
    }
  }
  ASSERT_GT(still, 0);
  ASSERT_GT(moved, 0);
  EXPECT_EQ(stillChanged, 0) << "of " << still << " pixels far from any motion";
  EXPECT_GT(double(movedChanged) / double(moved), 0.05) << movedChanged << " of " << moved << " moved pixels";
}

}  // namespace
}  // namespace qvx::host::test
