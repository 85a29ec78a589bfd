// The GPU frame loop with its GPU work recorded instead of run: weights, the buffers each pass
// reads and writes, resize values, worlds, and the failure rows.
#include <gtest/gtest.h>

#include "RenderHost.h"
#include "gpu/Quorvex_AeGPU.h"

namespace {

// One call to the render step as the frame loop made it. It holds the weight read from the block,
// the four buffer pointers, and copies of both parameter blocks.
struct RenderCall {
  float percent;
  void *previous, *source, *resized, *destination;
  CommonKernelParams common;
  ResizeKernelParams resize;
};
// One call to the placement step: the small frame, the canvas it is copied onto, and the resize
// parameters.
struct PlaceCall {
  void *source, *canvas;
  ResizeKernelParams resize;
};

// Globals, because FrameLoopSteps holds plain function pointers that cannot capture state. SetUp
// clears them before each test.
std::vector<RenderCall> renders;
std::vector<PlaceCall> placements;
int failAtRender = -1;  // the render call (0 = first) that fails with 512

// Records each call and checks the block size of 16. The index of the new record is size - 1. With
// failAtRender = 1, the second call returns 512 and every other call returns 0.
int RecordRender(GPUType, KernelList*, void*, void*, void*, void* previous, void* source, void* resized,
                 void* destination, KernelData* params, CommonKernelParams const& common,
                 ResizeKernelParams const& resize, int blockSize) {
  EXPECT_EQ(blockSize, 16);
  renders.push_back({params->percent, previous, source, resized, destination, common, resize});
  return static_cast<int>(renders.size()) - 1 == failAtRender ? 512 : 0;
}

// Records the call and always succeeds, so placement never stops the loop.
int RecordPlace(GPUType, KernelList*, void*, void*, void* source, void* canvas, ResizeKernelParams const& resize,
                int) {
  placements.push_back({source, canvas, resize});
  return 0;
}

// Hands the loop these recorders in place of real GPU work.
constexpr FrameLoopSteps kRecordingSteps{RecordRender, RecordPlace};
constexpr A_long kWidth = 20, kHeight = 10;

class FrameLoop : public ::testing::Test {
 protected:
  // The output and every test frame have rows of kWidth + 2. Worlds the loop creates get padding
  // 3, so their rows are kWidth + 3. Tests use these pitches to tell which buffer a pass touched.
  void SetUp() override {
    renders.clear();
    placements.clear();
    failAtRender = -1;
    host_.renderInput.what_gpu = PF_GPU_Framework_METAL;
    output_ = host_.NewGpuWorld(kWidth, kHeight, kWidth + 2);
    host_.worldPaddingPixels = 3;
  }

  // Frames are indexed from the current one: frames_[0] is rendered last, and frames_[count - 1]
  // first.
  void MakeWindow(int count) {
    block_.numFrames = count;
    frames_.clear();
    for (int i = 0; i < count; ++i) frames_.push_back(host_.NewGpuWorld(kWidth, kHeight, kWidth + 2));
  }

  PF_Err Run(int pixelFormat = PF_PixelFormat_GPU_BGRA128) {
    return SmartRenderGPUWith(kRecordingSteps, &host_.in_data, &host_.out_data, pixelFormat, frames_.data(), output_,
                              &host_.renderExtra, &block_);
  }
  // The device buffer the host keeps for a world; tests compare these pointers with the recorded
  // ones.
  void* Data(const PF_LayerDef* world) { return host_.deviceData[world]; }

  RenderHost host_;
  // Zero-initialised, so every frame has origin (0, 0) unless a test sets one.
  KernelData block_{};
  std::vector<PF_LayerDef*> frames_;
  PF_LayerDef* output_ = nullptr;
};

// Fifty frames weigh 0, 1/49, ..., 48/49 and 1 as 32-bit floats, from the oldest frame to the current.
TEST_F(FrameLoop, WeightsRunFromTheOldestFrameToTheCurrent) {
  MakeWindow(50);
  ASSERT_EQ(Run(), PF_Err_NONE);
  ASSERT_EQ(renders.size(), 50u);
  for (std::size_t pass = 0; pass < renders.size(); ++pass) {
    // The tolerance allows for the float rounding of pass / 49.
    EXPECT_NEAR(renders[pass].percent, static_cast<double>(pass) / 49.0, 1.2e-7) << "pass " << pass;
    EXPECT_EQ(renders[pass].source, Data(frames_[49 - pass])) << "pass " << pass;
    if (pass > 0) {
      EXPECT_GT(renders[pass].percent, renders[pass - 1].percent) << "pass " << pass;
    }
  }
  EXPECT_EQ(renders.front().percent, 0.0f);
  EXPECT_EQ(renders.back().percent, 1.0f);
  EXPECT_EQ(block_.percent, 1.0f);
}

TEST_F(FrameLoop, ThreeFrameWeightsAreExact) {
  MakeWindow(3);
  ASSERT_EQ(Run(), PF_Err_NONE);
  ASSERT_EQ(renders.size(), 3u);
  // 0, 1/2 and 1 are exact in float, so these weights compare with EXPECT_EQ.
  EXPECT_EQ(renders[0].percent, 0.0f);
  EXPECT_EQ(renders[1].percent, 0.5f);
  EXPECT_EQ(renders[2].percent, 1.0f);
}

// The loop ping-pongs between the output and one intermediate, arranged so the last pass writes
// the output. With 2 frames, pass 0 reads the output and writes the intermediate (pitch 23), then
// pass 1 reads the intermediate and writes the output (pitch 22).
TEST_F(FrameLoop, EachPassReadsThePreviousResultWhileWritingAnotherBuffer) {
  for (const int count : {1, 2, 3, 4, 7}) {
    renders.clear();
    MakeWindow(count);
    ASSERT_EQ(Run(), PF_Err_NONE);
    ASSERT_EQ(renders.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(renders.back().destination, Data(output_)) << count;
    for (std::size_t pass = 0; pass < renders.size(); ++pass) {
      const RenderCall& call = renders[pass];
      EXPECT_NE(call.previous, call.destination);
      EXPECT_NE(call.source, call.destination);
      if (pass > 0) {
        EXPECT_EQ(call.previous, renders[pass - 1].destination) << count << " frames, pass " << pass;
      }
      // Pitches come from the buffers themselves: the worlds made here are wider than the output.
      const bool toOutput = call.destination == Data(output_);
      EXPECT_EQ(call.common.inDstPitch, toOutput ? kWidth + 2 : kWidth + 3);
      EXPECT_EQ(call.common.inPrePitch, toOutput ? kWidth + 3 : kWidth + 2);
      EXPECT_EQ(call.common.inCurPitch, kWidth + 2);
      EXPECT_EQ(call.common.in16f, 0);
      EXPECT_EQ(call.common.inWidth, static_cast<uint32_t>(kWidth));
      EXPECT_EQ(call.common.inHeight, static_cast<uint32_t>(kHeight));
    }
    EXPECT_EQ(host_.createdWorlds.size(), 1u);  // no frame has an offset: no canvas
    EXPECT_EQ(host_.LiveCreatedWorlds(), 0);
    // Cleared so each count is checked for its own single intermediate.
    host_.createdWorlds.clear();
  }
  // Checks the first pass of the last run (7 frames), after the loop over counts.
  EXPECT_EQ(renders[0].percent, 0.0f);
}

TEST_F(FrameLoop, OneFrameWindowCopiesItsFrame) {
  // With one frame, the only pass writes the output directly, weighted 0.
  MakeWindow(1);
  ASSERT_EQ(Run(), PF_Err_NONE);
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].percent, 0.0f);
  EXPECT_EQ(renders[0].destination, Data(output_));
}

// A frame with a non-zero origin gets a canvas, the second created world. The render step resizes
// the 15 x 8 frame, offset by -3, onto that canvas itself, with no placement call. Frames at the
// origin keep offset 0.
TEST_F(FrameLoop, FrameWithAnOriginIsPlacedOnItsOwnCanvas) {
  MakeWindow(3);
  frames_[1] = host_.NewGpuWorld(15, 8, 17);
  block_.originH[1] = -3;
  ASSERT_EQ(Run(), PF_Err_NONE);
  ASSERT_EQ(host_.createdWorlds.size(), 2u);
  void* canvas = Data(host_.createdWorlds[1]);
  ASSERT_EQ(renders.size(), 3u);
  const RenderCall& placed = renders[1];
  EXPECT_EQ(placed.source, Data(frames_[1]));
  EXPECT_EQ(placed.resized, canvas);
  EXPECT_NE(placed.previous, canvas);
  EXPECT_NE(placed.destination, canvas);
  EXPECT_EQ(placed.common.inCurPitch, kWidth + 3);
  const ResizeKernelParams& r = placed.resize;
  EXPECT_EQ(r.inSrcPitch, 17);
  EXPECT_EQ(r.inDstPitch, kWidth + 3);
  EXPECT_EQ(r.in16f, 0);
  EXPECT_EQ(r.inWidth, 15u);
  EXPECT_EQ(r.inHeight, 8u);
  EXPECT_EQ(r.outWidth, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(r.outHeight, static_cast<uint32_t>(kHeight));
  EXPECT_EQ(r.inOffsetX, -3);
  EXPECT_EQ(r.inOffsetY, 0);
  EXPECT_EQ(renders[0].resize.inOffsetX, 0);
  EXPECT_EQ(renders[2].resize.inOffsetX, 0);
  EXPECT_TRUE(placements.empty());
  EXPECT_EQ(host_.LiveCreatedWorlds(), 0);
}

// A frame smaller than the output goes through a placement call onto a canvas of pitch kWidth + 3,
// and its pass reads that canvas. A larger frame needs no canvas: its pass reads it in place,
// using its own pitch of kWidth + 9.
TEST_F(FrameLoop, FramesThatDoNotMatchTheOutputAreReadInsideTheirBuffers) {
  MakeWindow(3);
  frames_[2] = host_.NewGpuWorld(kWidth - 4, kHeight, kWidth);  // narrower, at the origin
  frames_[1] = host_.NewGpuWorld(kWidth + 6, kHeight + 1, kWidth + 9);  // larger, longer rows
  ASSERT_EQ(Run(), PF_Err_NONE);
  ASSERT_EQ(host_.createdWorlds.size(), 2u);
  void* canvas = Data(host_.createdWorlds[1]);
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements[0].source, Data(frames_[2]));
  EXPECT_EQ(placements[0].canvas, canvas);
  EXPECT_EQ(placements[0].resize.inOffsetX, 0);
  EXPECT_EQ(placements[0].resize.inOffsetY, 0);
  EXPECT_EQ(placements[0].resize.inWidth, static_cast<uint32_t>(kWidth - 4));
  EXPECT_EQ(placements[0].resize.inSrcPitch, kWidth);
  EXPECT_EQ(placements[0].resize.inDstPitch, kWidth + 3);
  ASSERT_EQ(renders.size(), 3u);
  EXPECT_EQ(renders[0].source, canvas);
  EXPECT_EQ(renders[0].common.inCurPitch, kWidth + 3);
  EXPECT_EQ(renders[1].source, Data(frames_[1]));
  EXPECT_EQ(renders[1].common.inCurPitch, kWidth + 9);
}

// Even with no frames, the intermediate is created and disposed, and no pass runs.
TEST_F(FrameLoop, EmptyWindowCreatesAndDisposesTheIntermediateOnly) {
  MakeWindow(0);
  EXPECT_EQ(Run(), PF_Err_NONE);
  EXPECT_TRUE(renders.empty());
  EXPECT_EQ(host_.createdWorlds.size(), 1u);
  EXPECT_EQ(host_.LiveCreatedWorlds(), 0);
}

// A non-GPU pixel format is refused before any world is made, and nothing is logged.
TEST_F(FrameLoop, WrongPixelFormatIsRefusedBeforeAnyWorld) {
  LogCapture log;
  MakeWindow(3);
  EXPECT_EQ(Run(PF_PixelFormat_ARGB128), PF_Err_UNRECOGNIZED_PARAM_TYPE);
  EXPECT_TRUE(host_.createdWorlds.empty());
  EXPECT_TRUE(renders.empty());
  EXPECT_EQ(log.Text(), "");
}

// Both framework values fail with ARGB128 as well as the GPU format. This shows the framework
// check comes before the format check. Each failure logs one line with the source file and
// function.
TEST_F(FrameLoop, UnknownFrameworkIsAnError) {
  for (const PF_GPU_Framework framework : {0, 4}) {
    for (const int format : {int(PF_PixelFormat_GPU_BGRA128), int(PF_PixelFormat_ARGB128)}) {
      LogCapture log;
      MakeWindow(3);
      host_.renderInput.what_gpu = framework;
      EXPECT_EQ(Run(format), PF_Err_INTERNAL_STRUCT_DAMAGED);
      EXPECT_EQ(log.Count("Quorvex_AeGPU.cpp:"), 1u);
      EXPECT_EQ(log.Count(":SmartRenderGPU] :: Something wrong with GPU"), 1u);
      EXPECT_TRUE(host_.createdWorlds.empty());
      EXPECT_TRUE(renders.empty());
    }
  }
}

// Frame 0 has a vertical origin, so its canvas is made before any pass, even though frame 0 is
// rendered last. The second pass fails, the loop stops after 2 calls, both worlds are disposed,
// and 512 is returned as-is.
TEST_F(FrameLoop, FailingPassStopsTheLoopAndDisposesTheWorlds) {
  MakeWindow(5);
  block_.originV[0] = 2;
  failAtRender = 1;
  EXPECT_EQ(Run(), 512);
  EXPECT_EQ(renders.size(), 2u);
  EXPECT_EQ(host_.createdWorlds.size(), 2u);
  EXPECT_EQ(host_.LiveCreatedWorlds(), 0);
}

// When every pass succeeds, an error from disposing the worlds becomes the render's result.
TEST_F(FrameLoop, DisposalErrorIsTheResultOfAnOtherwiseGoodRender) {
  MakeWindow(3);
  host_.disposeError = PF_Err_INVALID_INDEX;
  EXPECT_EQ(Run(), PF_Err_INVALID_INDEX);
  EXPECT_EQ(renders.size(), 3u);
}

}  // namespace
