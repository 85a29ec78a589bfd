// The smart-render protocol per output frame, on each GPU framework that runs here and in
// software: layers placed in a larger composition, downsampling, times outside the clip, the
// disposal of the pre-render data, and errors named with their command.
#include "AeHostTestSupport.h"
#include "EffectAnswers.h"
#include "host/pipeline/LayerSource.h"

namespace qvx::host::test {
namespace {

RgbaImage Picture(int width, int height) {
  RgbaImage picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = picture.At(x, y);
      p[0] = static_cast<uint8_t>(40 + 4 * x);
      p[1] = static_cast<uint8_t>(30 + 5 * y);
      p[2] = static_cast<uint8_t>((x * y) % 200);
      p[3] = 255;
    }
  }
  return picture;
}

// `clip` with `picture` in place of frame `replaced`.
std::unique_ptr<FrameClip> FrameInPlaceOf(const FrameClip& clip, int replaced, RgbaImage picture) {
  class Substituted : public FrameClip {
   public:
    Substituted(const FrameClip& clip, int replaced, RgbaImage picture)
        : clip_(clip), replaced_(replaced), picture_(std::move(picture)) {}
    int FrameCount() const override { return clip_.FrameCount(); }
    int Width() const override { return clip_.Width(); }
    int Height() const override { return clip_.Height(); }
    FrameRate Rate() const override { return clip_.Rate(); }
    RgbaImage Frame(int index) const override { return index == replaced_ ? picture_ : clip_.Frame(index); }
    std::string Describe() const override { return clip_.Describe() + ", one frame replaced"; }

   private:
    const FrameClip& clip_;
    int replaced_;
    RgbaImage picture_;
  };
  return std::make_unique<Substituted>(clip, replaced, std::move(picture));
}

// Frames of noise, each its own, each dimmer than the one before: every frame's texture is brighter
// than the frames after it, so the effect carries it into their results.
std::unique_ptr<FrameClip> FadingNoiseClip(int width, int height, int frameCount) {
  std::vector<RgbaImage> frames;
  uint32_t state = 2024;
  for (int frame = 0; frame < frameCount; ++frame) {
    RgbaImage picture(width, height);
    const int brightest = 255 * (frameCount - frame) / frameCount;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      picture.pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>((state >> 24) * brightest / 255);
    }
    frames.push_back(std::move(picture));
  }
  class Frames : public FrameClip {
   public:
    explicit Frames(std::vector<RgbaImage> frames) : frames_(std::move(frames)) {}
    int FrameCount() const override { return static_cast<int>(frames_.size()); }
    int Width() const override { return frames_[0].width; }
    int Height() const override { return frames_[0].height; }
    FrameRate Rate() const override { return {}; }
    RgbaImage Frame(int index) const override { return frames_[static_cast<size_t>(index)]; }
    std::string Describe() const override { return "fading noise"; }

   private:
    std::vector<RgbaImage> frames_;
  };
  return std::make_unique<Frames>(std::move(frames));
}

class GpuSmartRenderTest : public testing::TestWithParam<DeviceKind> {
 protected:
  GpuSmartRenderTest() : rig_(PluginFor(GetParam())), device_(rig_.SetUpDevice(GetParam())) {}
  ~GpuSmartRenderTest() override {
    EXPECT_EQ(rig_.State().gpuWorlds.LiveCount(), 0u);
    EXPECT_TRUE(rig_.State().suites.Outstanding().empty());
  }
  SmartRenderSettings OnDevice(LayerPlacement placement = {}) const { return {device_, PixelDepth::Eight, placement}; }

  EffectRig rig_;
  A_u_long device_;
};

// A still layer has no motion: the effect shows it unchanged where it lies and nothing elsewhere.
TEST_P(GpuSmartRenderTest, PlacesASmallerLayerAtItsOrigin) {
  const RgbaImage picture = Picture(48, 32);
  const auto clip = MakeStillClip(picture, 24);
  SmartRenderer renderer(rig_.Host(), *clip, OnDevice({20, 12, 96, 64, 1}));
  const RgbaImage out = RenderEach(renderer, *clip, {12})[0];
  ASSERT_EQ(out.width, 96);
  ASSERT_EQ(out.height, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const bool inside = x >= 20 && x < 68 && y >= 12 && y < 44;
      if (inside) {
        ASSERT_LE(MaxChannelDifference(out.At(x, y), picture.At(x - 20, y - 12)), 1) << x << "," << y;
      } else {
        ASSERT_EQ(out.At(x, y)[3], 0) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(renderer.Counts().preRenderDataDisposed.load(), 1);
  EXPECT_EQ(renderer.Counts().leftCheckedOut.load(), 0);
}

TEST_P(GpuSmartRenderTest, RendersDownsampledFrames) {
  const RgbaImage picture = Picture(64, 40);
  const auto clip = MakeStillClip(picture, 24);
  SmartRenderer renderer(rig_.Host(), *clip, OnDevice({0, 0, 0, 0, 2}));
  const RgbaImage out = RenderEach(renderer, *clip, {5})[0];
  EXPECT_LE(DifferingFraction(out, Downsampled(picture, 2), 1), 0.0);
}

// At the clip's first frame every earlier time lies outside the clip: the host gives no world
// and the effect repeats the newer frame, so the still result is the frame itself.
TEST_P(GpuSmartRenderTest, TimesBeforeTheClipGiveNoWorld) {
  const auto clip = MakeSyntheticClip(64, 36, 12);
  SmartRenderer renderer(rig_.Host(), *clip, OnDevice());
  const RgbaImage out = RenderEach(renderer, *clip, {0})[0];
  EXPECT_EQ(renderer.Counts().layerCheckouts.load(), 10);  // "Frames" 10
  EXPECT_EQ(renderer.Counts().framesOutsideClip.load(), 9);
  EXPECT_LE(DifferingFraction(out, clip->Frame(0), 1), 0.0);
}

// Consecutive output frames share all but one frame of their window: each is uploaded once, and
// the kept frames go back to the device with the renderer.
TEST_P(GpuSmartRenderTest, KeepsUploadedFramesBetweenRenders) {
  const auto clip = MakeSyntheticClip(64, 36, 16);
  {
    SmartRenderer renderer(rig_.Host(), *clip, OnDevice());
    RenderEach(renderer, *clip, {12, 13, 14});
    EXPECT_EQ(renderer.Counts().framesLoaded.load(), 12);  // frames 3 to 14
    EXPECT_GT(rig_.State().gpuWorlds.LiveCount(), 0u);
  }
  EXPECT_EQ(rig_.State().gpuWorlds.LiveCount(), 0u);
}

// The device keeps the frames of the window ("Frames" of them, the current one and those before
// it) and lets go of the frames no later output frame needs: the next output frame uploads only
// its own frame.
TEST_P(GpuSmartRenderTest, KeepsTheWindowOnTheDeviceAndNothingOlder) {
  const auto clip = MakeSyntheticClip(32, 18, 70);
  for (const int window : {3, 10, 50}) {
    rig_.SetControl("Frames=" + std::to_string(window));
    SmartRenderer renderer(rig_.Host(), *clip, OnDevice());
    RenderEach(renderer, *clip, {60, 61, 62});
    EXPECT_EQ(renderer.DeviceFramesKept(), static_cast<size_t>(window)) << window;
    EXPECT_EQ(rig_.State().gpuWorlds.LiveCount(), static_cast<size_t>(window)) << window;
    const long loaded = renderer.Counts().framesLoaded.load();
    RenderEach(renderer, *clip, {63});
    EXPECT_EQ(renderer.Counts().framesLoaded.load(), loaded + 1) << window;
    EXPECT_EQ(renderer.DeviceFramesKept(), static_cast<size_t>(window)) << window;
  }
}

TEST_P(GpuSmartRenderTest, FailuresNameTheirCommandAndReturnEverything) {
  const auto clip = MakeSyntheticClip(64, 36, 12);
  SmartRenderer renderer(rig_.Host(), *clip, OnDevice());
  RgbaImage out;
  FrameFailure failure;
  rig_.State().faults.Fail(HostCall::CheckoutLayerPixels, PF_Err_OUT_OF_MEMORY, 3);
  EXPECT_EQ(renderer.RenderFrame(*clip, 8, out, &failure), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(failure.cmd, PF_Cmd_SMART_RENDER_GPU);
  rig_.State().faults.Clear();
  rig_.State().faults.Fail(HostCall::CheckoutLayer, PF_Err_BAD_CALLBACK_PARAM, 2);
  EXPECT_EQ(renderer.RenderFrame(*clip, 8, out, &failure), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(failure.cmd, PF_Cmd_SMART_PRE_RENDER);
  EXPECT_EQ(renderer.Counts().preRenderDataDisposed.load(), 2);
  EXPECT_EQ(renderer.Counts().leftCheckedOut.load(), 0);
}

// The frame array's handle comes through the suite handler: a missing handle suite is its thrown
// 516, and the user is shown nothing.
TEST_P(GpuSmartRenderTest, MissingHandleSuiteEndsTheRenderWithTheSuiteHandlersCode) {
  const auto clip = MakeSyntheticClip(32, 18, 12);
  SmartRenderer renderer(rig_.Host(), *clip, OnDevice());
  rig_.State().faults.LackSuite("PF Handle Suite");
  RgbaImage out;
  FrameFailure failure;
  EXPECT_EQ(renderer.RenderFrame(*clip, 8, out, &failure), 516);
  rig_.State().faults.Clear();
  EXPECT_EQ(failure.cmd, PF_Cmd_SMART_RENDER_GPU);
  const PF_OutData answer = rig_.Host().LastOutData();
  EXPECT_STREQ(answer.return_msg, "");
  EXPECT_EQ(answer.out_flags & answers::kDisplayErrorMessageFlag, 0);
  EXPECT_EQ(renderer.Counts().pixelCheckouts.load(), 0);
  EXPECT_EQ(renderer.Counts().preRenderDataDisposed.load(), 1);
}

// Frame 9 with "Frames" 10: checkout id 4 is the frame at time 5. The host gives no world for it,
// and the effect draws the next newer frame (time 6) in its place: the output is that of the clip
// with frame 5 a copy of frame 6. Every frame of this clip shows in the output, so it differs in
// most pixels when frame 5 is drawn itself, or the older frame 4, or nothing.
TEST_P(GpuSmartRenderTest, AMissingWorldRepeatsTheNewerFrame) {
  const auto clip = FadingNoiseClip(64, 36, 12);
  const auto render = [&](const FrameClip& source) {
    SmartRenderer renderer(rig_.Host(), source, OnDevice());
    return RenderEach(renderer, source, {9})[0];
  };
  RgbaImage missing;
  {
    SmartRenderer renderer(rig_.Host(), *clip, OnDevice());
    rig_.State().faults.GiveNothing(HostCall::CheckoutLayerPixels, 4);
    missing = RenderEach(renderer, *clip, {9})[0];
    rig_.State().faults.Clear();
    ASSERT_EQ(renderer.Counts().framesOutsideClip.load(), 1);
  }
  const RgbaImage blank(clip->Width(), clip->Height());
  EXPECT_EQ(DifferingFraction(missing, render(*FrameInPlaceOf(*clip, 5, clip->Frame(6))), 0), 0.0);
  const struct {
    const char* name;
    RgbaImage drawn;
  } wrong[] = {{"frame 5 itself", clip->Frame(5)}, {"the older frame 4", clip->Frame(4)}, {"nothing", blank}};
  for (const auto& [name, drawn] : wrong) {
    EXPECT_GT(DifferingFraction(missing, render(*FrameInPlaceOf(*clip, 5, drawn)), 0), 0.25) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, GpuSmartRenderTest, testing::Values(DeviceKind::OpenCL, DeviceKind::Metal),
                         [](const auto& testInfo) { return testInfo.param == DeviceKind::OpenCL ? "OpenCL" : "Metal"; });

// Without a GPU device the host sends PF_Cmd_SMART_RENDER with CPU worlds: the effect's CPU
// fallback halves the colour channels of the current frame.
TEST(SoftwareSmartRender, HalvesTheCurrentFrame) {
  EffectRig rig(QVX_WIN_PLUGIN_PATH);
  const auto clip = MakeSyntheticClip(40, 24, 6);
  SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{std::nullopt, PixelDepth::Eight, {}});
  const RgbaImage out = RenderEach(renderer, *clip, {3})[0];
  const RgbaImage in = clip->Frame(3);
  ASSERT_EQ(out.width, in.width);
  for (size_t i = 0; i < in.pixels.size(); ++i) {
    const uint8_t expected = i % 4 == 3 ? in.pixels[i] : static_cast<uint8_t>(in.pixels[i] / 2);
    ASSERT_EQ(out.pixels[i], expected) << i;
  }
  EXPECT_EQ(renderer.Counts().preRenderDataDisposed.load(), 1);
}

// The smallest rectangle holding every pixel that is not transparent.
PF_LRect Footprint(const RgbaImage& image) {
  PF_LRect box{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y)[3] == 0) continue;
      box = {std::min<A_long>(box.left, x), std::min<A_long>(box.top, y), std::max<A_long>(box.right, x + 1),
             std::max<A_long>(box.bottom, y + 1)};
    }
  }
  return box;
}

// In software the effect's fallback knows no origin: the host renders the layer in its own space
// and composites it where it lies, so the built-in clip (opaque everywhere) covers the rectangle
// it covers on the GPU, at any origin and downsampling. On the GPU the effect's displacement may
// leave a few pixels of the layer transparent; in software every pixel of it stays opaque.
TEST(SoftwareSmartRender, PlacesTheLayerWhereTheGpuPathDoes) {
  EffectRig software(QVX_WIN_PLUGIN_PATH);
  EffectRig gpu(QVX_WIN_PLUGIN_PATH);
  const A_u_long device = gpu.SetUpDevice(DeviceKind::OpenCL);
  const auto clip = MakeSyntheticClip(64, 36, 6);
  const struct {
    LayerPlacement placement;
    PF_LRect expected;  // the layer in the written frame
  } cases[] = {
      {{40, 30, 300, 200, 1}, {40, 30, 104, 66}},
      {{41, 31, 300, 200, 2}, {20, 15, 52, 33}},
      {{-10, 50, 100, 80, 1}, {0, 50, 54, 80}},
  };
  for (const auto& c : cases) {
    SmartRenderer onCpu(software.Host(), *clip, SmartRenderSettings{std::nullopt, PixelDepth::Eight, c.placement});
    SmartRenderer onGpu(gpu.Host(), *clip, SmartRenderSettings{device, PixelDepth::Eight, c.placement});
    const RgbaImage fromCpu = RenderEach(onCpu, *clip, {3})[0];
    const RgbaImage fromGpu = RenderEach(onGpu, *clip, {3})[0];
    const std::string where = "origin " + std::to_string(c.placement.originX) + "," +
                              std::to_string(c.placement.originY) + " downsample " +
                              std::to_string(c.placement.downsample);
    ASSERT_EQ(fromCpu.width, fromGpu.width) << where;
    ASSERT_EQ(fromCpu.height, fromGpu.height) << where;
    for (const RgbaImage* image : {&fromCpu, &fromGpu}) {
      const PF_LRect box = Footprint(*image);
      EXPECT_EQ(box.left, c.expected.left) << where;
      EXPECT_EQ(box.top, c.expected.top) << where;
      EXPECT_EQ(box.right, c.expected.right) << where;
      EXPECT_EQ(box.bottom, c.expected.bottom) << where;
    }
    for (int y = c.expected.top; y < c.expected.bottom; ++y) {
      for (int x = c.expected.left; x < c.expected.right; ++x) {
        ASSERT_EQ(fromCpu.At(x, y)[3], 255) << where << " at " << x << "," << y;
      }
    }
  }
}

// In software every checkout decodes from the frames the host keeps: it keeps the last window's
// ("Frames" of them) and lets go of every older frame, however long the render.
TEST(SoftwareSmartRender, KeepsTheWindowsDecodedFramesAndNothingOlder) {
  EffectRig rig(QVX_WIN_PLUGIN_PATH);
  const auto clip = MakeSyntheticClip(32, 18, 40);
  for (const int window : {3, 10}) {
    rig.SetControl("Frames=" + std::to_string(window));
    SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{std::nullopt, PixelDepth::Eight, {}},
                           RenderPlan{1, FrameRange{10, 30}});
    std::vector<int> frames;
    for (int frame = 10; frame <= 30; ++frame) frames.push_back(frame);
    RenderEach(renderer, *clip, frames);
    EXPECT_EQ(renderer.DecodedFramesKept(), static_cast<size_t>(window)) << window;
  }
}

// CUDA: the win build sets the device up, but no world can be made here; the frame fails
// cleanly, with the runtime's reason.
TEST(CudaSmartRender, FailsCleanlyWithTheRuntimesReason) {
  if (!CudaUnavailableReason()) GTEST_SKIP() << "a CUDA device is present";
  EffectRig rig(QVX_WIN_PLUGIN_PATH);
  const A_u_long device = rig.SetUpDevice(DeviceKind::Cuda);
  const auto clip = MakeSyntheticClip(32, 18, 6);
  SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{device, PixelDepth::Eight, {}});
  RgbaImage out;
  FrameFailure failure;
  EXPECT_NE(renderer.RenderFrame(*clip, 2, out, &failure), PF_Err_NONE);
  EXPECT_EQ(failure.cmd, PF_Cmd_SMART_RENDER_GPU);
  EXPECT_NE(failure.hostDetail.find("cudaMalloc failed"), std::string::npos) << failure.hostDetail;
  EXPECT_EQ(rig.State().gpuWorlds.LiveCount(), 0u);
  EXPECT_EQ(renderer.Counts().leftCheckedOut.load(), 0);
}

}  // namespace
}  // namespace qvx::host::test
