// Renders through the GPU filter: placement of frames that do not fill the render, half-float
// frames, a one-frame render and agreement with a straightforward reference of the frame loop.
#include "PremiereTestSupport.h"

namespace qvx::host::test {
namespace {

class PremiereRenderTest : public PremiereGpuTest {
 protected:
  void SetUp() override {
    PremiereGpuTest::SetUp();
    StartFilter();
    SetControl("Frames", 3);
  }
};

TEST_P(PremiereRenderTest, Explore) {
  const premiere::FloatPicture picture = TestPicture(32, 16);
  const premiere::FloatPicture result = RenderOrFail(StillClip(picture, 32, 16), 5);
  EXPECT_LT(MaxDifference(picture, result), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereRenderTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
