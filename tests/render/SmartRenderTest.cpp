// Smart render through a recording host: the frame world array, missing worlds, check-ins on every
// path, and the software path. The mac build renders nothing for an OpenCL device, so the GPU frame
// loop runs here without a device and shows which world each pass was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "AePrGPU/AePrGPU_Types.h"
#include "EffectAnswers.h"
#include "RenderHost.h"
#include "core/Quorvex.h"

namespace {

constexpr A_long kWidth = 8, kHeight = 4;

// A host holding `count` frames and an output, with a block for that window.
struct GpuRenderSetup {
  // Ids 0 to count−1 each get their own world. `pre_render_data` points at a block the host does
  // not own, so no disposer is involved. `gpu_data` points at a pointer to the list, one level of
  // indirection like a handle.
  explicit GpuRenderSetup(A_long count) {
    block.numFrames = count;
    for (A_long id = 0; id < count; ++id) host.layerWorlds[id] = host.NewGpuWorld(kWidth, kHeight, kWidth);
    host.outputWorld = host.NewGpuWorld(kWidth, kHeight, kWidth);
    host.renderInput.pre_render_data = &block;
    host.renderInput.gpu_data = &listInHandle;
  }
  // The last argument `true` selects the GPU path. The software tests below pass `false`.
  PF_Err Render() { return SmartRender(&host.in_data, &host.out_data, &host.renderExtra, true); }

  // The world each pass read its frame from, oldest pass first.
  std::vector<const PF_LayerDef*> PassFrames() const {
    // Takes the last `numFrames` world-data queries, assuming the passes make the final queries.
    // The tests expect them in reverse id order, highest id first.
    const std::size_t count = static_cast<std::size_t>(block.numFrames);
    const auto& queries = host.worldDataQueries;
    return {queries.end() - static_cast<std::ptrdiff_t>(std::min(count, queries.size())), queries.end()};
  }

  RenderHost host;
  KernelData block{};
  KernelList list{};  // no kernels: on the mac build an OpenCL device renders nothing
  void* listInHandle = &list;
};

std::vector<A_long> Sequence(A_long count) {
  std::vector<A_long> ids;
  for (A_long i = 0; i < count; ++i) ids.push_back(i);
  return ids;
}

TEST(SmartRenderGPU, EveryFrameIsCheckedOutRenderedAndCheckedInOnce) {
  // The 80-byte handle holds 8 bytes per frame for 10 frames. The pixel format is asked once, of
  // frame 0's world, and every world the effect created is disposed.
  GpuRenderSetup setup(10);
  EXPECT_EQ(setup.Render(), PF_Err_NONE);
  EXPECT_EQ(setup.host.pixelCheckouts, Sequence(10));
  EXPECT_EQ(setup.host.pixelCheckins, Sequence(10));
  EXPECT_EQ(setup.host.outputCheckouts, 1);
  ASSERT_EQ(setup.host.formats.worldQueries.size(), 1u);
  EXPECT_EQ(setup.host.formats.worldQueries[0], setup.host.layerWorlds[0]);
  EXPECT_EQ(setup.host.handleSizes, std::vector<A_u_long>{80});
  EXPECT_EQ(setup.host.liveHandles, 0);
  const auto frames = setup.PassFrames();
  ASSERT_EQ(frames.size(), 10u);
  for (A_long i = 0; i < 10; ++i) EXPECT_EQ(frames[static_cast<std::size_t>(9 - i)], setup.host.layerWorlds[i]);
  EXPECT_EQ(setup.host.LiveCreatedWorlds(), 0);
}

// A missing id takes the world of the next lower id that has one, so missing 4 and 5 both reuse 3.
// Only when the highest id is missing is the last-NULL-frame line logged, once even for two
// missing. Every id is still checked in.
TEST(SmartRenderGPU, MissingWorldsRepeatTheNewerFrame) {
  struct Case {
    std::vector<A_long> missing;
    std::vector<A_long> used;  // the id whose world each entry holds
    std::size_t lastFrameLines;
  };
  const Case cases[] = {
      {{4}, {0, 1, 2, 3, 3, 5, 6, 7, 8, 9}, 0},
      {{9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8}, 1},
      {{4, 5}, {0, 1, 2, 3, 3, 3, 6, 7, 8, 9}, 0},
      {{8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 7, 7}, 1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    GpuRenderSetup setup(10);
    for (A_long id : c.missing) setup.host.layerWorlds.erase(id);
    EXPECT_EQ(setup.Render(), PF_Err_NONE);
    const auto frames = setup.PassFrames();
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t entry = 0; entry < 10; ++entry) {
      EXPECT_EQ(frames[9 - entry], setup.host.layerWorlds[c.used[entry]]) << "entry " << entry;
    }
    EXPECT_EQ(log.Count(":SmartRender] :: Reached a last NULL frame"), c.lastFrameLines);
    EXPECT_EQ(setup.host.pixelCheckins, Sequence(10));
  }
}

// Each case's expected number is the error the render returns. Checkouts stop at the failing one:
// a failure at frame 3 makes 4, while the format query and a missing current or output world stop
// after 1. A wrong format is reported only after all 5. All 5 ids are still checked in, including
// those never checked out, and no handle or created world is left.
TEST(SmartRenderGPU, FailuresStillCheckEveryIdInOnce) {
  struct Case {
    const char* name;
    void (*arrange)(RenderHost& host);
    PF_Err expected;
    std::size_t pixelCheckouts;
  };
  const Case cases[] = {
      {"checkout of frame 3", [](RenderHost& h) { h.pixelCheckoutErrors[3] = PF_Err_OUT_OF_MEMORY; }, 4, 4},
      {"checkout of the current frame", [](RenderHost& h) { h.pixelCheckoutErrors[0] = 517; }, 517, 1},
      {"pixel-format query", [](RenderHost& h) { h.formats.worldError = PF_Err_INVALID_INDEX; }, 513, 1},
      {"pixel format", [](RenderHost& h) { h.formats.worldFormat = PF_PixelFormat_ARGB128; }, 514, 5},
      {"no world for the current frame", [](RenderHost& h) { h.layerWorlds.erase(0); }, 512, 1},
      {"no output world", [](RenderHost& h) { h.outputWorld = nullptr; }, 512, 1},
  };
  for (const Case& c : cases) {
    GpuRenderSetup setup(5);
    c.arrange(setup.host);
    EXPECT_EQ(setup.Render(), c.expected) << c.name;
    EXPECT_EQ(setup.host.pixelCheckouts.size(), c.pixelCheckouts) << c.name;
    EXPECT_EQ(setup.host.pixelCheckins, Sequence(5)) << c.name;
    EXPECT_EQ(setup.host.liveHandles, 0) << c.name;
    EXPECT_EQ(setup.host.LiveCreatedWorlds(), 0) << c.name;
  }
}

// Through the dispatcher, a missing GPU device suite fails the render, yet all 3 ids are checked
// in and the frame handle is released.
TEST(SmartRenderGPU, MissingGpuSuiteStillChecksEveryIdIn) {
  GpuRenderSetup setup(3);
  setup.host.suites.missing.insert(kPFGPUDeviceSuite);
  EXPECT_EQ(EffectMain(PF_Cmd_SMART_RENDER_GPU, &setup.host.in_data, &setup.host.out_data, nullptr, nullptr,
                       &setup.host.renderExtra),
            A_Err_MISSING_SUITE);
  EXPECT_EQ(setup.host.pixelCheckins, Sequence(3));
  EXPECT_EQ(setup.host.liveHandles, 0);
}

// Without a block the render stops before making a handle or touching any layer or the output.
TEST(SmartRenderGPU, NoPreRenderDataTouchesNothing) {
  GpuRenderSetup setup(3);
  setup.host.renderInput.pre_render_data = nullptr;
  EXPECT_EQ(setup.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(setup.host.handlesMade, 0);
  EXPECT_TRUE(setup.host.pixelCheckouts.empty());
  EXPECT_TRUE(setup.host.pixelCheckins.empty());
  EXPECT_EQ(setup.host.outputCheckouts, 0);
}

TEST(SmartRenderGPU, FrameArrayThatCannotBeMadeChecksNothingOut) {
  // `failNewHandle` fails the creation and `failLockHandle` fails the lock after creation. Both
  // end in the same error and log line, with no checkout and no handle left alive.
  for (const bool lockFails : {false, true}) {
    LogCapture log;
    GpuRenderSetup setup(3);
    (lockFails ? setup.host.failLockHandle : setup.host.failNewHandle) = true;
    EXPECT_EQ(setup.Render(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(log.Count(":SmartRender] :: Cannot initialize layer frames"), 1u);
    EXPECT_TRUE(setup.host.pixelCheckouts.empty());
    EXPECT_TRUE(setup.host.pixelCheckins.empty());
    EXPECT_EQ(setup.host.liveHandles, 0);
  }
}

// The block asks for 64 frames, but only 50 are used. The handle is 50·8 = 400 bytes, and ids 0 to
// 49 are checked out and in.
TEST(SmartRenderGPU, CountBeyondTheOriginsIsCappedAtFifty) {
  GpuRenderSetup setup(50);
  setup.block.numFrames = 64;
  EXPECT_EQ(setup.Render(), PF_Err_NONE);
  EXPECT_EQ(setup.host.handleSizes, std::vector<A_u_long>{400});
  EXPECT_EQ(setup.host.pixelCheckouts, Sequence(50));
  EXPECT_EQ(setup.host.pixelCheckins, Sequence(50));
}

// ---- Software path

struct Pixels8 {
  // Rows are tight, `w` pixels of `sizeof(PF_Pixel)` bytes each, all set to `fill`. The world
  // points into `data`, so a `Pixels8` must not be copied or moved while the world is in use.
  Pixels8(A_long w, A_long h, PF_Pixel fill) : data(static_cast<std::size_t>(w * h), fill) {
    world.data = data.data();
    world.width = w;
    world.height = h;
    world.rowbytes = w * static_cast<A_long>(sizeof(PF_Pixel));
  }
  std::vector<PF_Pixel> data;
  PF_LayerDef world{};
};

// With the 8-bit BGRA format, every output pixel gets the expected halving answer. Only frame 0 is
// checked out and in, and no frame handle is made.
TEST(SmartRenderCPU, DimsTheCurrentFrameAndChecksItIn) {
  RenderHost host;
  host.formats.worldFormat = PF_PIXEL_FORMAT_FOURCC('b', 'g', 'r', 'a');
  Pixels8 input(3, 2, answers::kHalvingInput);
  Pixels8 output(3, 2, {0, 0, 0, 0});
  host.layerWorlds[0] = &input.world;
  host.outputWorld = &output.world;
  EXPECT_EQ(SmartRender(&host.in_data, &host.out_data, &host.renderExtra, false), PF_Err_NONE);
  for (const PF_Pixel& p : output.data) {
    EXPECT_EQ(p.alpha, answers::kHalvingOutput.alpha);
    EXPECT_EQ(p.red, answers::kHalvingOutput.red);
    EXPECT_EQ(p.green, answers::kHalvingOutput.green);
    EXPECT_EQ(p.blue, answers::kHalvingOutput.blue);
  }
  EXPECT_EQ(host.pixelCheckouts, std::vector<A_long>{0});
  EXPECT_EQ(host.pixelCheckins, std::vector<A_long>{0});
  EXPECT_EQ(host.handlesMade, 0);
}

// With no input world, the software render fails, but frame 0 is still checked in. When the
// checkout of frame 0 fails, the error is returned before the output is checked out, and frame 0
// is still checked in.
TEST(SmartRenderCPU, FailuresStillCheckTheFrameIn) {
  RenderHost host;
  Pixels8 output(3, 2, {0, 0, 0, 0});
  host.outputWorld = &output.world;  // no input world: the fallback refuses
  EXPECT_EQ(EffectMain(PF_Cmd_SMART_RENDER, &host.in_data, &host.out_data, nullptr, nullptr, &host.renderExtra),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(host.pixelCheckins, std::vector<A_long>{0});

  RenderHost failing;
  failing.pixelCheckoutErrors[0] = PF_Err_OUT_OF_MEMORY;
  EXPECT_EQ(SmartRender(&failing.in_data, &failing.out_data, &failing.renderExtra, false), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(failing.outputCheckouts, 0);
  EXPECT_EQ(failing.pixelCheckins, std::vector<A_long>{0});
}

}  // namespace
