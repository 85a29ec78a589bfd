// OpenCL (relaxed maths, single-precision constants) against the C++ dialect on moving footage with
// the five presets' settings, float and half-float pixels.
// - Most pixels agree within kTolerance: the device's sqrt, pow, cos and sin differ from the C++
//   library's in the last bits (a few ulps of values near 1). Half-float output adds one half ulp.
// - Relaxed maths also reassociates coordinate arithmetic ((x / W) × W becomes x, (uv + o) × W becomes
//   x + o × W). Where the single-precision form lands just below a texel boundary, the nearest-texel
//   lookup then picks the neighbouring texel, and a gradient probe or sample reads a different pixel:
//   such pixels differ by up to a full colour step. They occur only at image edges of the footage; on
//   this fixture (sharp 4-pixel checks, a disc, gradients) at most 2.3% of the pixels, bounded at 3%.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "KernelFixtures.h"
#include "OpenClKernels.h"
#include "StraightforwardMainKernel.h"

namespace {
constexpr float kTolerance = 2e-5f;               // relaxed sqrt/pow/cos/sin/division: a few ulps of 1
constexpr double kMaxFlippedPixelFraction = 0.03;  // texel flips at exact boundaries

struct Comparison {
  int flipped = 0;
  int pixels = 0;
};

// Differences up to `tolerance` plus, for half floats, one unit in the last place of the stored half.
Comparison Compare(const PixelImage& a, const PixelImage& b, float tolerance) {
  Comparison result;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      const Bgra p = a.Get(x, y), q = b.Get(x, y);
      const float d = std::max({std::fabs(p.b - q.b), std::fabs(p.g - q.g), std::fabs(p.r - q.r), std::fabs(p.a - q.a)});
      const float magnitude = std::max({std::fabs(p.b), std::fabs(p.g), std::fabs(p.r), std::fabs(p.a)});
      const float allowed = tolerance + (a.half ? magnitude / 1024.0f : 0.0f);
      if (!(d <= allowed)) {
        ++result.flipped;
      }
      ++result.pixels;
    }
  }
  return result;
}
}  // namespace

TEST(KernelCrossDialect, OpenClMatchesCppForEveryPreset) {
  for (bool half : {false, true}) {
    const PixelImage pre = SyntheticFrame(240, 180, 0, 6, half);
    const PixelImage cur = SyntheticFrame(240, 180, 1, 6, half);
    for (Preset preset : kAllPresets) {
      for (int view : {1, 2, 3, 4, 5}) {
        for (float percent : {0.5f, 1.0f}) {
          KernelData params = PresetParams(preset, percent);
          params.showDebugData = view;
          params.isPremult = view == 2;
          PixelImage cpp(240, 180, half), opencl(240, 180, half);
          RunCppMain(pre, cur, cpp, params, MainValues(pre, cur, cpp), cpp.width, cpp.height);
          OpenClKernels::Get().RunMain(pre, cur, opencl, params, MainValues(pre, cur, opencl));
          // View 3 magnifies the displacement 1000 times: its last-bit noise is 1000 times larger.
          const float allowed = view == 3 ? 1000.0f * kTolerance : kTolerance;
          const Comparison c = Compare(cpp, opencl, allowed);
          const std::string label = PresetName(preset) + " view " + std::to_string(view) + " percent " +
                                    std::to_string(percent) + (half ? " half" : " float");
          EXPECT_LE(double(c.flipped), kMaxFlippedPixelFraction * c.pixels)
              << label << ": " << c.flipped << " of " << c.pixels << " pixels differ beyond " << kTolerance;
        }
      }
    }
  }
}

// Split angles far beyond a turn, which a host can pass: the device's cos and sin must still be those of
// the angle. Reduced correctly, they differ from the C++ library's by a few ulps there too, so the same
// bounds hold: the split's last-bit noise is that of small angles, and where a texel flip changes a
// pixel's flow, its split changes with it (at 1e6 the flow's share still moves the angle). View 5 shows
// the split itself (× 1000), view 1 the samples it moves.
TEST(KernelCrossDialect, OpenClSplitsLargeAnglesAsTheStraightforwardKernel) {
  const PixelImage pre = SyntheticFrame(240, 180, 0, 6, false);
  const PixelImage cur = SyntheticFrame(240, 180, 1, 6, false);
  for (float angle : {1e6f, 1e8f}) {
    for (int view : {1, 5}) {
      KernelData params = PresetParams(Preset::Intense, 0.5f);
      params.chromaticOffset = angle;
      params.showDebugData = view;
      PixelImage plain(240, 180, false), opencl(240, 180, false);
      StraightforwardMainKernel(pre, cur, plain, params);
      OpenClKernels::Get().RunMain(pre, cur, opencl, params, MainValues(pre, cur, opencl));
      const Comparison c = Compare(plain, opencl, kTolerance);
      EXPECT_LE(double(c.flipped), kMaxFlippedPixelFraction * c.pixels)
          << "angle " << angle << " view " << view << ": " << c.flipped << " of " << c.pixels
          << " pixels differ beyond " << kTolerance;
    }
  }
}
