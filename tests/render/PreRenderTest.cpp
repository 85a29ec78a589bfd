// Smart pre-render: the block's values, the window's checkouts and times, the origins and the
// output rectangles, through a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AePrGPU/AePrGPU_Types.h"
#include "RenderHost.h"
#include "core/Quorvex.h"
#include "core/Quorvex_Parameters.h"

// The frees made on a thread while it counts (tFrees >= 0), the first kFreesKept of them kept; plain
// thread-local values, so that counting inside free neither allocates nor frees.
constexpr int kFreesKept = 8;
// -1 means not counting. `FreedBy` sets this to 0 to start counting and back to -1 afterwards.
// Being thread-local, frees made on other threads never reach the count.
thread_local int tFrees = -1;
thread_local void* tFreed[kFreesKept];

extern "C" void __real_free(void* pointer);
// The link step routes calls to free here, and `__real_free` is the library's free. Null pointers
// are not counted. Every non-null pointer raises the count, but only the first kFreesKept are
// stored, so a ninth free is counted and not kept.
extern "C" void __wrap_free(void* pointer) {
  if (tFrees >= 0 && pointer) {
    if (tFrees < kFreesKept) tFreed[tFrees] = pointer;
    ++tFrees;
  }
  __real_free(pointer);
}

namespace {

// Disk ids of the controls. `SetSlider` and `SetAngle` map them to host indices through
// `param::getID`.
constexpr int32_t kFrames = 6, kFramesOffset = 7, kMotionAngle = 12, kMotionSize = 13, kChromaticOffset = 17;

// Runs pre-render and hands the block back to the host's disposer at the end of the test.
struct PreRenderRun {
  // `host_` is declared before `err`, so it is already bound when `PreRender` runs in the
  // initializer. Reordering the members would run `PreRender` before the reference is set.
  explicit PreRenderRun(RenderHost& host)
      : host_(host), err(PreRender(&host.in_data, &host.out_data, &host.preExtra)) {}
  // The disposer is called only when the effect handed over a block. A run that produced no block
  // never calls through the disposer pointer.
  ~PreRenderRun() {
    if (host_.preOutput.pre_render_data) host_.preOutput.delete_pre_render_data_func(host_.preOutput.pre_render_data);
  }
  // Assumes the run produced a block. Callers check `pre_render_data` first where that is in
  // question.
  const KernelData& block() const { return *static_cast<const KernelData*>(host_.preOutput.pre_render_data); }

  RenderHost& host_;
  PF_Err err;
};

std::vector<A_long> CheckoutIds(const RenderHost& host) {
  std::vector<A_long> ids;
  for (const LayerCheckoutCall& call : host.layerCheckouts) ids.push_back(call.id);
  return ids;
}

// The checkout ids 0 to count-1 that the effect is expected to use, in order.
std::vector<A_long> Sequence(A_long count) {
  std::vector<A_long> ids;
  for (A_long i = 0; i < count; ++i) ids.push_back(i);
  return ids;
}

// 10.9 truncates to 10, 80 is capped at 50, and 0 and -4 are raised to 1. Each id from 0 to 49
// gets a whole-frame result whose left is 2·id−5 and whose top is −id, so the block's origins show
// which checkout each came from. With the host's time 100 and step 1, checkout i asks for time
// 100−i.
TEST(PreRender, FrameCountGivesTheCheckoutsAndOrigins) {
  struct Case {
    double frames;
    A_long expected;
  };
  for (const Case c : {Case{3, 3}, Case{50, 50}, Case{10.9, 10}, Case{80, 50}, Case{0, 1}, Case{-4, 1}}) {
    RenderHost host;
    host.SetSlider(kFrames, c.frames);
    for (A_long id = 0; id < 50; ++id) host.SetWholeFrameResult(id, 64, 32, 2 * id - 5, -id);
    const PreRenderRun run(host);
    ASSERT_EQ(run.err, PF_Err_NONE) << c.frames;
    EXPECT_EQ(run.block().numFrames, c.expected) << c.frames;
    EXPECT_EQ(CheckoutIds(host), Sequence(c.expected)) << c.frames;
    for (A_long i = 0; i < c.expected; ++i) {
      EXPECT_EQ(host.layerCheckouts[static_cast<std::size_t>(i)].index, 0);
      EXPECT_EQ(host.layerCheckouts[static_cast<std::size_t>(i)].time, 100 - i) << c.frames;
      EXPECT_EQ(run.block().originH[i], 2 * i - 5);
      EXPECT_EQ(run.block().originV[i], -i);
    }
  }
}

// The expected times equal current_time − i·offset·time_step truncated toward zero. For example,
// 100 − 1.5 = 98.5 gives 98, and 0 − 4.5 = −4.5 gives −4, where rounding to nearest or down would
// differ. Frame 0 always uses current_time. Step and scale (25 from the host) pass through
// unchanged.
TEST(PreRender, FrameTimesFollowTheOffsetInSinglePrecision) {
  struct Case {
    A_long currentTime, timeStep;
    double offset;
    std::vector<A_long> times;  // of frames 1, 2 and 3
  };
  const Case cases[] = {
      {100, 1, 1.5, {98, 97, 95}},
      {0, 1, 1.5, {-1, -3, -4}},
      {100, 2, -1, {102, 104, 106}},
      {100, 2, 0, {100, 100, 100}},
      {3000, 1001, 2, {998, -1004, -3006}},
  };
  for (const Case& c : cases) {
    RenderHost host;
    host.in_data.current_time = c.currentTime;
    host.in_data.time_step = c.timeStep;
    host.SetSlider(kFrames, 4);
    host.SetSlider(kFramesOffset, c.offset);
    const PreRenderRun run(host);
    ASSERT_EQ(run.err, PF_Err_NONE);
    ASSERT_EQ(CheckoutIds(host), Sequence(4));
    EXPECT_EQ(host.layerCheckouts[0].time, c.currentTime);
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(host.layerCheckouts[i].time, c.times[i - 1]) << c.currentTime << " offset " << c.offset;
      EXPECT_EQ(host.layerCheckouts[i].timeStep, c.timeStep);
      EXPECT_EQ(host.layerCheckouts[i].timeScale, 25u);
    }
  }
}

// Several sliders arrive divided by 100: 1 becomes 0.01, 70 becomes 0.7 and 50 becomes 0.5. Angles
// arrive in radians, so 180° gives the single-precision π. Motion size 10 at 90° gives offsetY
// 0.1, while offsetX is 0.1 times the float cosine of float π/2, which is about −4.37e-9 rather
// than 0.
TEST(PreRender, ControlsAreScaledIntoTheBlock) {
  RenderHost host;
  host.SetSlider(19, 30);  // Trails
  host.SetSlider(20, 12);  // Displacement
  host.SetSlider(10, 20);  // Velocity Threshold
  host.SetSlider(11, 50);  // Displace Threshold
  host.SetSlider(8, 1);    // Min Velocity
  host.SetSlider(9, 70);   // Max Velocity
  host.SetSlider(16, 50);  // Chromatic
  host.SetSlider(18, 80);  // Amount
  host.SetPopup(3, 3);     // Debug Display
  host.SetPopup(23, 4);    // Preset
  host.SetCheckbox(22, false);
  host.SetAngle(kMotionAngle, 90);
  host.SetSlider(kMotionSize, 10);
  host.SetAngle(kChromaticOffset, 180);
  const PreRenderRun run(host);
  ASSERT_EQ(run.err, PF_Err_NONE);
  const KernelData& b = run.block();
  EXPECT_FALSE(b.reservedFlag);
  EXPECT_EQ(b.time, 4.0f);
  EXPECT_EQ(b.trailIntensity, 15.0f);
  EXPECT_EQ(b.displaceIntensity, 6.0f);
  EXPECT_EQ(b.threshold, static_cast<float>(20.0 / 50.0));
  EXPECT_EQ(b.lambda, 0.5f);
  EXPECT_EQ(b.minVel, static_cast<float>(1.0 / 100.0));
  EXPECT_EQ(b.maxVel, static_cast<float>(70.0 / 100.0));
  EXPECT_EQ(b.chromatic, 0.5f);
  EXPECT_EQ(b.percentEase, 4.0f);
  EXPECT_EQ(b.showDebugData, 3);
  EXPECT_EQ(b.preset, 4);
  EXPECT_FALSE(b.isPremult);
  // The single-precision cosine of the single-precision right angle is not 0.
  EXPECT_EQ(b.offsetY, 0.1f);
  EXPECT_NEAR(b.offsetX, -4.371139e-9, 1e-14);
  EXPECT_NE(b.offsetX, 0.0f);
  EXPECT_EQ(b.chromaticOffset, 3.1415927f);
  // Every control was read once, in the block's order.
  const std::vector<int32_t> diskIds = {6, 7, 19, 20, 10, 11, 8, 9, 13, 12, 16, 17, 18, 3, 23, 22};
  ASSERT_EQ(host.paramCheckouts.size(), diskIds.size());
  for (std::size_t i = 0; i < diskIds.size(); ++i) {
    EXPECT_EQ(host.paramCheckouts[i], param::getID(diskIds[i], parameters)) << i;
  }
}

// The preset flag 0x10 survives, and 0x1 and 0x2 are OR-ed in. Every layer request asks for a
// ±10000 rectangle whatever the output request's rect was. It takes field 2 and mask 0xF from the
// host's output request, and its untouched reserved value 77 shows that the rest of that request
// is copied over.
TEST(PreRender, CheckoutsAskForTheWholeLayerAndTheOutputFlagsAreAdded) {
  RenderHost host;
  host.preOutput.flags = 0x10;
  host.preInput.output_request.rect = {1, 2, 3, 4};
  host.preInput.output_request.reserved[2] = 77;
  const PreRenderRun run(host);
  ASSERT_EQ(run.err, PF_Err_NONE);
  EXPECT_EQ(host.preOutput.flags, 0x10 | 0x2 | 0x1);
  EXPECT_EQ(host.preOutput.delete_pre_render_data_func, &DisposePreRenderData);
  for (const LayerCheckoutCall& call : host.layerCheckouts) {
    EXPECT_EQ(call.request.rect.left, -10000);
    EXPECT_EQ(call.request.rect.top, -10000);
    EXPECT_EQ(call.request.rect.right, 10000);
    EXPECT_EQ(call.request.rect.bottom, 10000);
    EXPECT_EQ(call.request.preserve_rgb_of_zero_alpha, 1);
    EXPECT_EQ(call.request.field, 2);
    EXPECT_EQ(call.request.channel_mask, 0xF);
    EXPECT_EQ(call.request.reserved[2], 77);
  }
}

bool SameRect(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Only checkout 0 feeds the output. Checkout 1's oversized rectangle never shows up in the
// expected results. When the current frame has a non-empty maximum, both output rectangles become
// the layer size divided by the downsample and rounded up (1921/2 gives 961). When the maximum is
// empty, the checkout's result passes through and the maximum stays empty.
TEST(PreRender, OutputRectangles) {
  struct Case {
    const char* name;
    A_long width, height;
    A_u_long downsample;
    PF_LRect maximum, result;  // of the current frame's checkout
    PF_LRect expectedResult, expectedMaximum;
  };
  const PF_LRect none{0, 0, 0, 0};
  const Case cases[] = {
      {"full resolution", 1920, 1080, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      {"half resolution", 1920, 1080, 2, {0, 0, 960, 540}, {0, 0, 960, 540}, {0, 0, 960, 540}, {0, 0, 960, 540}},
      {"odd width rounds up", 1921, 1080, 2, {0, 0, 961, 540}, {0, 0, 961, 540}, {0, 0, 961, 540}, {0, 0, 961, 540}},
      {"height only", 1920, 1080, 1, {10, 20, 5, 5}, {3, 3, 9, 9}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      {"no maximum", 1920, 1080, 1, none, {5, 6, 50, 60}, {5, 6, 50, 60}, none},
  };
  for (const Case& c : cases) {
    RenderHost host;
    host.in_data.width = c.width;
    host.in_data.height = c.height;
    host.in_data.downsample_x = host.in_data.downsample_y = {1, c.downsample};
    PF_CheckoutResult current{};
    current.max_result_rect = c.maximum;
    current.result_rect = c.result;
    host.checkoutResults[0] = current;
    host.checkoutResults[1] = PF_CheckoutResult{{-50, -50, 5000, 5000}, {-50, -50, 5000, 5000}, {}, 0, {}, 0, 0, {}};
    const PreRenderRun run(host);
    ASSERT_EQ(run.err, PF_Err_NONE);
    EXPECT_TRUE(SameRect(host.preOutput.result_rect, c.expectedResult)) << c.name;
    EXPECT_TRUE(SameRect(host.preOutput.max_result_rect, c.expectedMaximum)) << c.name;
  }
}

// The frame count is the first read, so exactly one checkout happens and no layer is checked out.
// Even so, the block, its disposer and the flags 0x3 are handed over, so the host can free it.
TEST(PreRender, FailingFramesReadStopsEverythingButHandsTheBlockOver) {
  RenderHost host;
  host.failParamIndex = param::getID(kFrames, parameters);
  host.paramError = PF_Err_INVALID_INDEX;
  const PreRenderRun run(host);
  EXPECT_EQ(run.err, PF_Err_INVALID_INDEX);
  EXPECT_EQ(host.paramCheckouts.size(), 1u);
  EXPECT_TRUE(host.layerCheckouts.empty());
  ASSERT_NE(host.preOutput.pre_render_data, nullptr);
  EXPECT_EQ(host.preOutput.delete_pre_render_data_func, &DisposePreRenderData);
  EXPECT_EQ(host.preOutput.flags, 0x3);
  EXPECT_EQ(run.block().offsetX, 0.0f);  // unread angle and size count as 0
}

// Motion size is the ninth read in the block order (6, 7, 19, 20, 10, 11, 8, 9, 13), so nine
// checkouts happen. The frame count read before the failure already holds its default of 10.
TEST(PreRender, FailingLaterReadStopsTheReadsThatFollow) {
  RenderHost host;
  host.failParamIndex = param::getID(kMotionSize, parameters);
  const PreRenderRun run(host);
  EXPECT_EQ(run.err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(host.paramCheckouts.size(), 9u);
  EXPECT_TRUE(host.layerCheckouts.empty());
  EXPECT_EQ(run.block().numFrames, 10);
}

// What the disposer hands to the C heap's free on this thread (null calls left out): free is
// wrapped at link time for this executable (CMakeLists.txt).
std::vector<void*> FreedBy(void* block) {
  // The count may exceed kFreesKept, hence the `min`. It is reset so that frees later in the test
  // go uncounted.
  tFrees = 0;
  DisposePreRenderData(block);
  const std::vector<void*> freed(tFreed, tFreed + std::min(tFrees, kFreesKept));
  tFrees = -1;
  return freed;
}

// A null block leads to no non-null free. A real block leads to exactly one non-null free, of the
// block itself.
TEST(PreRender, DisposerFreesTheBlockOnceAndNothingForNull) {
  RenderHost host;
  ASSERT_EQ(PreRender(&host.in_data, &host.out_data, &host.preExtra), PF_Err_NONE);
  void* block = host.preOutput.pre_render_data;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(FreedBy(nullptr), std::vector<void*>{});
  EXPECT_EQ(FreedBy(block), std::vector<void*>{block});
}

// Goes through the command dispatcher instead of calling `PreRender` directly. The default frame
// count gives 10 layer checkouts. With no `PreRenderRun` here, the block is released by hand.
TEST(PreRender, DispatchedForTheSmartPreRenderCommand) {
  RenderHost host;
  EXPECT_EQ(EffectMain(PF_Cmd_SMART_PRE_RENDER, &host.in_data, &host.out_data, nullptr, nullptr, &host.preExtra),
            PF_Err_NONE);
  ASSERT_NE(host.preOutput.pre_render_data, nullptr);
  EXPECT_EQ(host.layerCheckouts.size(), 10u);
  host.preOutput.delete_pre_render_data_func(host.preOutput.pre_render_data);
}

}  // namespace
