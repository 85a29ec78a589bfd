// What the filter does when the host lets it down: a failing parameter read, no output or
// intermediate frame, an earlier failed host call, a render size beyond 16 bits; and what the host
// makes of a filter that returns success without a frame.
#include "PremiereTestSupport.h"
#include "host/cli/RenderProgress.h"
#include "host/premiere/PremiereRenderer.h"

namespace qvx::host::test {
namespace {

using premiere::FloatPicture;
using premiere::PremiereCall;

class PremiereFailureTest : public PremiereGpuTest {
 protected:
  void SetUp() override {
    PremiereGpuTest::SetUp();
    StartFilter();
    SetControl("Frames", 3);
  }

  // Renders frame 4 of `clip` and returns what the filter itself returned; a success hands over a
  // frame; frames the host made are gone after.
  prSuiteError RenderResult(const premiere::PremiereClip& clip, FloatPicture* result = nullptr) {
    FloatPicture picture;
    const premiere::FilterRender render = premiere::RenderClipFrame(Host(), clip, 4, premiere::kGpuFloatFormat, picture);
    EXPECT_TRUE(render.output || render.returned) << "success without an output frame";
    EXPECT_EQ(Host().Frames().Live(), 0u);
    if (result) *result = picture;
    return render.returned;
  }
};

// The read yields 0 and the render goes on: the same picture as with the control at 0.
TEST_P(PremiereFailureTest, FailingParameterReadLogsAndReadsAsZero) {
  const premiere::PremiereClip clip = MovingClip(32, 16);
  const long trails = static_cast<long>(IndexOf(Effect(), "Trails")) - 1;  // the host's list has no input layer
  Host().Faults().Fail(PremiereCall::GetParam, 0x1234, trails);
  FloatPicture withFault;
  EXPECT_EQ(RenderResult(clip, &withFault), suiteError_NoError);
  EXPECT_EQ(LogCount("GetParam] :: 4660"), 1u);

  Host().Faults().Clear();
  SetControl("Trails", 0);
  FloatPicture atZero;
  EXPECT_EQ(RenderResult(clip, &atZero), suiteError_NoError);
  EXPECT_EQ(MaxDifference(withFault, atZero), 0.0f);
  SetControl("Trails", 60);
  FloatPicture otherwise;
  EXPECT_EQ(RenderResult(clip, &otherwise), suiteError_NoError);
  EXPECT_GT(MaxDifference(withFault, otherwise), 0.0f);  // the control matters for this clip
}

struct FrameFault {
  const char* label;
  PremiereCall call;
  prSuiteError code;  // 0: success with no frame
  long ordinal;
  const char* logged;
};

TEST_P(PremiereFailureTest, MissingFramesEndTheRenderWithTheFailureCode) {
  const premiere::PremiereClip clip = StillClip(TestPicture(40, 20), 48, 24);
  const FrameFault faults[] = {
      {"no output frame", PremiereCall::CreateGPUPPix, 0, 0, "Destination buffer is not available."},
      {"output refused", PremiereCall::CreateGPUPPix, suiteError_OutOfMemory, 0, "Destination buffer is not available."},
      {"no intermediate", PremiereCall::CreateGPUPPix, 0, 1, "Cannot allocate Intermediate buffer"},
      {"no canvas", PremiereCall::CreateGPUPPix, 0, 2, "Cannot allocate Intermediate buffer"},
      {"field order failed", PremiereCall::GetFieldOrder, 0x77, 0, "Cannot allocate Intermediate buffer"},
      {"ticks failed", PremiereCall::GetTicksPerSecond, 0x77, 0, "Cannot allocate Intermediate buffer"},
  };
  for (const FrameFault& fault : faults) {
    Host().Faults().Clear();
    if (fault.code) {
      Host().Faults().Fail(fault.call, fault.code, fault.ordinal);
    } else {
      Host().Faults().GiveNothing(fault.call, fault.ordinal);
    }
    const size_t before = LogCount(fault.logged);
    EXPECT_EQ(RenderResult(clip), kPremiereFailure) << fault.label;
    EXPECT_EQ(LogCount(fault.logged), before + 1) << fault.label;
  }
}

// The intermediate frame exists before the output's memory or any frame's memory or bounds is
// asked for: a failure of those queries reaches the host as the host's own code.
TEST_P(PremiereFailureTest, FailingMemoryOrBoundsQueryIsReturned) {
  for (const PremiereCall call : {PremiereCall::GetGPUPPixData, PremiereCall::GetBounds}) {
    Host().Faults().Clear();
    Host().Faults().Fail(call, 0x55);
    EXPECT_EQ(RenderResult(MovingClip(32, 16)), 0x55);
    EXPECT_EQ(Host().Faults().Calls(PremiereCall::CreateGPUPPix), 2);  // the output, then the intermediate
  }
  EXPECT_EQ(LogCount("Cannot allocate Intermediate buffer"), 0u);
}

// Sizes reach the kernels as 16-bit values: larger ones are refused before any frame is made.
TEST_P(PremiereFailureTest, RenderSizeBeyondSixteenBitsIsRefused) {
  for (const int width : {32768, 65536 + 32, 0}) {
    premiere::PremiereClip clip = StillClip(TestPicture(32, 16), width, 16);
    const long created = Host().Faults().Calls(PremiereCall::CreateGPUPPix);
    EXPECT_EQ(RenderResult(clip), kPremiereFailure) << width;
    EXPECT_EQ(Host().Faults().Calls(PremiereCall::CreateGPUPPix), created) << width;
  }
  EXPECT_EQ(LogCount("pixels per side"), 3u);
}

// Render sizes are taken as 16-bit signed values: a side of 32767 renders (a still clip as its own
// frame), one of 32768 is negative as such a value, the output frame cannot be made and the render
// fails with the filter's code, handing over no frame.
TEST_P(PremiereFailureTest, ASideOf32767RendersAndOneOf32768IsRefused) {
  const struct {
    int frameWidth, frameHeight, renderWidth, renderHeight;
    bool renders;
  } cases[] = {
      {32767, 1, 32767, 1, true},
      {1, 32767, 1, 32767, true},
      {32767, 1, 32768, 1, false},
      {1, 32767, 1, 32768, false},
  };
  for (const auto& c : cases) {
    const FloatPicture picture = TestPicture(c.frameWidth, c.frameHeight);
    FloatPicture result;
    const premiere::FilterRender render = premiere::RenderClipFrame(
        Host(), StillClip(picture, c.renderWidth, c.renderHeight), 4, premiere::kGpuFloatFormat, result);
    const std::string size = std::to_string(c.renderWidth) + " x " + std::to_string(c.renderHeight);
    EXPECT_EQ(Host().Frames().Live(), 0u) << size;
    if (c.renders) {
      EXPECT_TRUE(render.Succeeded()) << size << ": " << render.returned;
      EXPECT_LT(MaxDifference(picture, result), 1e-6f) << size;
    } else {
      EXPECT_EQ(render.returned, kPremiereFailure) << size;
      EXPECT_FALSE(render.output) << size;
    }
  }
}

// The kit does not check its suite acquisitions: a suite the host lacks must not crash a render.
TEST_P(PremiereFailureTest, MissingSuitesFailTheRenderOrReadZeros) {
  const premiere::PremiereClip clip = MovingClip(32, 16);
  ASSERT_EQ(Host().DisposeInstance(), suiteError_NoError);
  Effect().State().faults.LackSuite(kPrSDKVideoSegmentSuite);
  ASSERT_EQ(Host().CreateInstance(), suiteError_NoError);
  EXPECT_EQ(RenderResult(clip), suiteError_NoError);
  EXPECT_EQ(LogCount("GetParam] :: -2147483648"), 2u + 14u);  // the frame requests, then the render

  ASSERT_EQ(Host().DisposeInstance(), suiteError_NoError);
  Effect().State().faults.LackSuite("Premiere Time Suite");
  ASSERT_EQ(Host().CreateInstance(), suiteError_NoError);
  EXPECT_EQ(RenderResult(clip), kPremiereFailure);
  EXPECT_EQ(LogCount("Cannot allocate Intermediate buffer"), 1u);
}

// A render's report names what failed as Premiere Pro saw it: the filter's render entry point and
// its code in hex when the filter returned one, not an After Effects command and a negative number.
TEST_P(PremiereFailureTest, AFailedFrameIsReportedAsTheFiltersRenderWithItsCode) {
  const auto clip = MakeSyntheticClip(32, 16, 6);
  const FrameRange range{2, 2};
  const std::unique_ptr<PremiereGpuRenderer> renderer =
      MakePremiereGpuRenderer(Effect(), *device_, false, *clip, {}, RenderPlan{1, range});
  renderer->Faults().GiveNothing(PremiereCall::CreateGPUPPix);
  const std::optional<std::string> failure = RenderThroughPipeline(*renderer, *clip, range, 1);
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "GPU filter Render failed: 0x80000000 at frame 2");
  EXPECT_EQ(LogCount("Destination buffer is not available."), 1u);
}

// When the host's own transfer fails, before the filter's render or after it succeeded, no code of
// the filter's is named: the report leads with the host's cause.
TEST_P(PremiereFailureTest, AHostTransferFailureIsReportedAsTheHostsCause) {
  const auto clip = MakeSyntheticClip(32, 16, 6);
  const FrameRange range{2, 2};
  const struct {
    const char* label;
    bool upload;  // else the read-back of the filter's frame
    bool outOfMemory;
    const char* cause;
  } cases[] = {
      {"upload, GPU error", true, false, "device lost while uploading (test)"},
      {"upload, out of memory", true, true, "out of memory"},
      {"read-back, GPU error", false, false, "device lost while reading back (test)"},
      {"read-back, out of memory", false, true, "out of memory"},
  };
  for (const auto& c : cases) {
    TransferFaultDevice device(*device_);
    const std::function<void()> fail = [&c] {
      if (c.outOfMemory) throw std::bad_alloc();
      throw GpuError(c.cause);
    };
    (c.upload ? device.beforeUpload : device.beforeDownload) = fail;
    const size_t destinations = LogCount("Destination buffer is not available.");
    const std::unique_ptr<PremiereGpuRenderer> renderer =
        MakePremiereGpuRenderer(Effect(), device, false, *clip, {}, RenderPlan{1, range});
    long renders = 0;
    renderer->WatchInstances([&renders](premiere::FilterEntry entry, const PrGPUFilterInstance&) {
      renders += entry == premiere::FilterEntry::Render ? 1 : 0;
    });
    const std::optional<std::string> failure = RenderThroughPipeline(*renderer, *clip, range, 1);
    ASSERT_TRUE(failure) << c.label;
    EXPECT_EQ(failure->rfind(c.cause, 0), 0u) << c.label << ": " << *failure;
    EXPECT_NE(failure->find("frame 2"), std::string::npos) << c.label << ": " << *failure;
    EXPECT_EQ(failure->find("0x"), std::string::npos) << c.label << ": " << *failure;
    EXPECT_EQ(renders, c.upload ? 0 : 1) << c.label;
    EXPECT_EQ(LogCount("Destination buffer is not available."), destinations) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereFailureTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

// A GPU filter built for the tests (not the effect) whose Render returns 0 and hands over no frame
// of its own: the output place still holds the host's offer, or nothing. The render tells the two
// facts apart (the filter's code is 0; there is no frame) and the host disposes only the frames it
// made.
using FilterWithoutOutputTest = PremiereGpuTest;

TEST_P(FilterWithoutOutputTest, SuccessWithoutAFrameIsReportedAsBoth) {
  StartFilter();
  FloatPicture result;
  const premiere::FilterRender render =
      premiere::RenderClipFrame(Host(), StillClip(TestPicture(8, 4), 8, 4), 2, premiere::kGpuFloatFormat, result);
  EXPECT_EQ(render.returned, 0);
  EXPECT_FALSE(render.output);
  EXPECT_EQ(Host().Frames().Live(), 0u);
}

const PremiereCase kFiltersWithoutOutput[] = {
    {"offer_kept", QVX_FILTER_KEEPS_OFFER_PATH, false, GpuChoice::OpenCL},
    {"output_cleared", QVX_FILTER_CLEARS_OUTPUT_PATH, false, GpuChoice::Metal},
};
INSTANTIATE_TEST_SUITE_P(Filters, FilterWithoutOutputTest, testing::ValuesIn(kFiltersWithoutOutput), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
