// Renders through the GPU filter: frames that do not fill the render, half-float frames, a render
// of one frame. A still clip renders as its own frame, which makes placement exact to check.
#include <cmath>

#include "PremiereTestSupport.h"

namespace qvx::host::test {
namespace {

using premiere::FloatPicture;

class PremiereRenderTest : public PremiereGpuTest {
 protected:
  void SetUp() override {
    PremiereGpuTest::SetUp();
    StartFilter();
    SetControl("Frames", 3);
  }
};

// `picture` at (x0, y0) on a transparent canvas of the render size.
FloatPicture Placed(const FloatPicture& picture, int width, int height, int x0, int y0) {
  FloatPicture canvas(width, height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int cx = x + x0, cy = y + y0;
      if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
      std::copy_n(picture.At(x, y), 4, canvas.At(cx, cy));
    }
  }
  return canvas;
}

TEST_P(PremiereRenderTest, StillClipRendersAsItsFrame) {
  const FloatPicture picture = TestPicture(32, 16);
  EXPECT_LT(MaxDifference(picture, RenderOrFail(StillClip(picture, 32, 16), 5)), 1e-6f);
}

struct PlacementCase {
  int frameWidth, frameHeight, renderWidth, renderHeight, x0, y0;
};

// 1280 x 720 in 1920 x 1080 sits at (320, 180); a frame one pixel narrower than the render sits at
// the origin, with rows exactly as wide as the frame, so a read past its edge would show.
TEST_P(PremiereRenderTest, FramesAreCentredInTheRender) {
  Host().Frames().SetRowAlignment(1);
  const PlacementCase cases[] = {{1280, 720, 1920, 1080, 320, 180},
                                 {1919, 1080, 1920, 1080, 0, 0},
                                 {40, 21, 48, 24, 4, 1},
                                 {48, 23, 48, 24, 0, 0},
                                 {52, 28, 48, 24, -2, -2}};
  for (const PlacementCase& c : cases) {
    const FloatPicture picture = TestPicture(c.frameWidth, c.frameHeight);
    const FloatPicture result = RenderOrFail(StillClip(picture, c.renderWidth, c.renderHeight), 4);
    EXPECT_LT(MaxDifference(Placed(picture, c.renderWidth, c.renderHeight, c.x0, c.y0), result), 1e-6f)
        << c.frameWidth << " x " << c.frameHeight << " in " << c.renderWidth << " x " << c.renderHeight;
  }
}

TEST_P(PremiereRenderTest, OneFrameRenderCopiesIt) {
  SetControl("Frames", 1);
  const premiere::PremiereClip clip = MovingClip(32, 16);
  EXPECT_LT(MaxDifference(clip.frame(6), RenderOrFail(clip, 6)), 1e-6f);
}

// Every format but 32-bit float is half float: 8 bytes per pixel through both kernels. A frame
// smaller than the render goes through the resize kernel first.
TEST_P(PremiereRenderTest, HalfFloatFramesRenderLikeFloatWithinHalfPrecision) {
  const FloatPicture picture = TestPicture(40, 20);
  const FloatPicture still = RenderOrFail(StillClip(picture, 48, 24), 3, premiere::kGpuHalfFormat);
  EXPECT_LT(MaxDifference(Placed(picture, 48, 24, 4, 2), still), 1.0f / 1024);

  SetControl("Frames", 5);
  const premiere::PremiereClip moving = MovingClip(48, 24);
  const FloatPicture asFloat = RenderOrFail(moving, 6);
  const FloatPicture asHalf = RenderOrFail(moving, 6, premiere::kGpuHalfFormat);
  EXPECT_GT(MaxDifference(moving.frame(6), asFloat), 0.01f);  // the effect did something
  EXPECT_LT(MaxDifference(asFloat, asHalf), 4.0f / 1024);
}

// The host may hand angles as 32-bit or 64-bit floats; the filter reads what the tag says.
TEST_P(PremiereRenderTest, AnglesReadAsTheirTypeTagSays) {
  SetControl("Frames", 5);
  SetControl("Motion Angle", 60);
  SetControl("Chromatic Offset", 135);
  const premiere::PremiereClip clip = MovingClip(48, 24);
  Host().Session().angleType = kPrParamType_Float32;
  const FloatPicture fromFloat32 = RenderOrFail(clip, 6);
  Host().Session().angleType = kPrParamType_Float64;
  const FloatPicture fromFloat64 = RenderOrFail(clip, 6);
  EXPECT_EQ(MaxDifference(fromFloat32, fromFloat64), 0.0f);
  SetControl("Motion Angle", 0);
  EXPECT_GT(MaxDifference(fromFloat64, RenderOrFail(clip, 6)), 0.0f);  // the angle matters for this clip
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereRenderTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
