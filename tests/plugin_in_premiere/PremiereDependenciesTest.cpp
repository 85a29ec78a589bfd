// The frame requests: one per call, "Frames" − 1 of them, "Frames offset" whole frames apart.
#include "PremiereTestSupport.h"

namespace qvx::host::test {
namespace {

class PremiereDependenciesTest : public PremiereGpuTest {};

// Each case gives the "Frames" and "Frames offset" control values with the expected answer per
// query.
struct DependencyCase {
  double frames;
  double offset;
  std::vector<int> framesBack;  // per answered query: how many frames before the current one
};

TEST_P(PremiereDependenciesTest, TruncatedFramesAndOffsetGiveTheRequests) {
  StartFilter();
  // Both values are truncated toward zero. Frames 3.9 gives 3, so 2 requests; offset 2.7 gives 2,
  // and -1.5 gives -1. An offset of 0.5 gives 0, so every request is for the current frame. Frames
  // 1 gives no requests.
  const std::vector<DependencyCase> cases = {
      {10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {10, 2.7, {2, 4, 6, 8, 10, 12, 14, 16, 18}},
      {10, -1.5, {-1, -2, -3, -4, -5, -6, -7, -8, -9}},
      {10, 0.5, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3.9, 1, {1, 2}},
      {1, 1, {}},
  };
  const premiere::PremiereClip clip = StillClip(TestPicture(8, 8), 8, 8, 100);
  // The render is at frame 40, so the furthest request, 18 frames back, is not before frame 0.
  const PrGPUFilterRenderParams params = premiere::RenderParamsFor(clip, 40);
  for (const DependencyCase& c : cases) {
    SetControl("Frames", c.frames);
    SetControl("Frames offset", c.offset);
    // The error starts at -1, so the test proves that Dependencies wrote it.
    prSuiteError err = -1;
    const auto answers = Host().Dependencies(params, &err);
    EXPECT_EQ(err, suiteError_NoError);
    std::vector<int> framesBack;
    for (const PrGPUFilterFrameDependency& answer : answers) {
      EXPECT_EQ(answer.outDependencyType, 1);
      // Each request must lie a whole number of frames from the current time. A negative count
      // means a frame ahead.
      EXPECT_EQ((params.inSequenceTime - answer.outSequenceTime) % params.inRenderTicksPerFrame, 0);
      framesBack.push_back(static_cast<int>((params.inSequenceTime - answer.outSequenceTime) /
                                            params.inRenderTicksPerFrame));
    }
    EXPECT_EQ(framesBack, c.framesBack) << "Frames " << c.frames << ", offset " << c.offset;
  }
  EXPECT_EQ(LogCount("Frame numbers are wrong!"), 0u);
}

TEST_P(PremiereDependenciesTest, QueryPastTheLastRequestIsLeftUnanswered) {
  StartFilter();
  SetControl("Frames", 10);
  SetControl("Frames offset", 1);
  const premiere::PremiereClip clip = StillClip(TestPicture(8, 8), 8, 8);
  const PrGPUFilterRenderParams params = premiere::RenderParamsFor(clip, 5);
  PrGPUFilterInstance& instance = Host().Instance();
  premiere::PremiereSessionScope scope(Host().Session(), Effect().State());
  // Nine requests use indices 0 to 8. Queries at 9, 10 and -1 must leave both the index and the
  // preset time 1234 untouched.
  for (const csSDK_int32 query : {9, 10, -1}) {
    csSDK_int32 index = query;
    PrGPUFilterFrameDependency dependency{PrGPUDependency_InputFrame, 1234};
    EXPECT_EQ(Host().Filter().GetFrameDependencies(&instance, &params, &index, &dependency), suiteError_NoError);
    EXPECT_EQ(index, query);
    EXPECT_EQ(dependency.outSequenceTime, 1234);
  }
  // Index 8, the last request, advances to 9 and is answered 9 frames back at offset 1.
  csSDK_int32 index = 8;
  PrGPUFilterFrameDependency dependency{};
  EXPECT_EQ(Host().Filter().GetFrameDependencies(&instance, &params, &index, &dependency), suiteError_NoError);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(dependency.outSequenceTime, params.inSequenceTime - 9 * params.inRenderTicksPerFrame);
}

// Every test runs once per Premiere case listed by PremiereCases.
INSTANTIATE_TEST_SUITE_P(Builds, PremiereDependenciesTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
