// The main kernel skips work that cannot change a pixel (gradients where there is no movement, the
// displaced samples where the blend weight is 0, the division of smoothstep below its lower edge).
// Its output must keep every bit of the straightforward form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "KernelFixtures.h"
#include "KernelUnderTest.h"
#include "StraightforwardMainKernel.h"

namespace {
void ExpectSameAsStraightforward(const PixelImage& pre, const PixelImage& cur, const KernelData& params,
                                 const std::string& label) {
  PixelImage fast(cur.width, cur.height, cur.half);
  PixelImage plain(cur.width, cur.height, cur.half);
  RunCppMain(pre, cur, fast, params, MainValues(pre, cur, fast), fast.width, fast.height);
  StraightforwardMainKernel(pre, cur, plain, params);
  EXPECT_TRUE(SameBytes(fast, plain)) << label;
}
}  // namespace

TEST(KernelShortcut, PresetsViewsAndWeightsKeepEveryBit) {
  const PixelImage pre = SyntheticFrame(64, 48, 0, 3, false);
  PixelImage cur = SyntheticFrame(64, 48, 1, 3, false);
  // A few -0 channels: the one value that a skipped blend (current + 0) would not keep.
  cur.Set(5, 5, Bgra{-0.0f, 0.5f, -0.0f, 1.0f});
  cur.Set(40, 20, Bgra{0.25f, -0.0f, 0.5f, 1.0f});
  for (Preset preset : kAllPresets) {
    for (float percent : {0.0f, 0.25f, 0.5f, 1.0f}) {
      for (int view : {1, 2, 3, 4, 5}) {
        for (bool premultiplied : {false, true}) {
          KernelData params = PresetParams(preset, percent);
          params.showDebugData = view;
          params.isPremult = premultiplied;
          ExpectSameAsStraightforward(pre, cur, params,
                                      PresetName(preset) + " percent " + std::to_string(percent) + " view " +
                                          std::to_string(view) + (premultiplied ? " premultiplied" : ""));
        }
      }
    }
  }
}

// Above a threshold of 1.15 the mask is reversed and pixels without flow blend too: the shortcut for
// still pixels must then give way to the full blend.
TEST(KernelShortcut, ReversedMaskKeepsEveryBit) {
  const PixelImage pre = SyntheticFrame(64, 48, 0, 3, false);
  PixelImage cur = SyntheticFrame(64, 48, 1, 3, false);
  cur.Set(7, 30, Bgra{-0.0f, 0.5f, 0.25f, 1.0f});
  for (float threshold : {1.1f, 1.15f, 1.3f, 5.0f}) {
    for (int view : {1, 4}) {
      KernelData params = PresetParams(Preset::Default, 0.5f);
      params.threshold = threshold;
      params.showDebugData = view;
      ExpectSameAsStraightforward(pre, cur, params, "threshold " + std::to_string(threshold) + " view " +
                                                        std::to_string(view));
    }
  }
}

// Without a chromatic split the three displaced samples are read as one; an angle whose cos or sin is
// not finite makes the shift NaN even at strength 0, and the samples must then go their own way.
TEST(KernelShortcut, NoChromaticSplitKeepsEveryBit) {
  const PixelImage pre = SyntheticFrame(64, 48, 0, 3, false);
  const PixelImage cur = SyntheticFrame(64, 48, 1, 3, false);
  const float inf = std::numeric_limits<float>::infinity();
  for (float chromatic : {0.0f, -0.0f}) {
    for (float offset : {0.0f, 2.5f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
      for (int view : {1, 5}) {
        KernelData params = PresetParams(Preset::Intense, 0.5f);
        params.chromatic = chromatic;
        params.chromaticOffset = offset;
        params.showDebugData = view;
        ExpectSameAsStraightforward(pre, cur, params, "chromatic " + std::to_string(chromatic) + " offset " +
                                                          std::to_string(offset) + " view " + std::to_string(view));
      }
    }
  }
}

// Probes and samples of the pixels whose reads stay inside the image take the plain truncation, in
// windows made per pass from the offsets, the displacement and the split. Their texels are the clamped
// lookup's, bit for bit, on sizes from one texel to 1080p's width and height, for probes landing exactly
// on texel edges or one unit beside them, reaching past the image, or not numbers at all.
TEST(KernelShortcut, ReadsInsideTheImageKeepEveryBit) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    uint32_t width, height;
  } sizes[] = {{1, 1}, {3, 2}, {64, 48}, {1920, 4}, {4, 1080}};
  for (const auto& size : sizes) {
    // The running result brighter than the frame: with both velocity edges at 0, nearly every pixel moves.
    PixelImage pre = SyntheticFrame(size.width, size.height, 0, 3, false);
    for (uint32_t y = 0; y < pre.height; ++y) {
      for (uint32_t x = 0; x < pre.width; ++x) {
        const Bgra p = pre.Get(x, y);
        pre.Set(x, y, Bgra{p.b + 0.1f * p.a, p.g + 0.1f * p.a, p.r + 0.1f * p.a, p.a});
      }
    }
    const PixelImage cur = SyntheticFrame(size.width, size.height, 1, 3, false);
    for (float offset : {0.0f, -0.0f, 0.25f, std::nextafter(0.25f, 0.0f), std::nextafter(0.25f, 1.0f), 0.0707f, -0.3f,
                         1.0f, 2.0f, nan, inf}) {
      for (float displacement : {5.0f, 0.0f, -40.0f, 1e30f, nan}) {
        // A split of 40 reaches a tenth of the image: far beyond the displacement.
        for (const auto& split : {std::pair{1.0f, 0.5f}, std::pair{40.0f, 0.5f}, std::pair{1.0f, inf}}) {
          KernelData params = PresetParams(Preset::Intense, 0.5f);
          params.offsetX = offset;
          params.offsetY = offset * -0.5f;
          params.displaceIntensity = displacement;
          params.chromatic = split.first;
          params.chromaticOffset = split.second;
          ExpectSameAsStraightforward(pre, cur, params,
                                      std::to_string(size.width) + " x " + std::to_string(size.height) + " offset " +
                                          std::to_string(offset) + " displacement " + std::to_string(displacement) +
                                          " split " + std::to_string(split.first) + " at " + std::to_string(split.second));
        }
      }
    }
  }
}

TEST(KernelShortcut, HalfFloatsAndZeroLambdaKeepEveryBit) {
  const PixelImage pre = SyntheticFrame(48, 40, 2, 4, true);
  const PixelImage cur = SyntheticFrame(48, 40, 3, 4, true);
  for (Preset preset : kAllPresets) {
    KernelData params = PresetParams(preset, 0.5f);
    params.lambda = 0.0f;
    ExpectSameAsStraightforward(pre, cur, params, PresetName(preset) + " half, lambda 0");
  }
}

// smoothstep returns 0 at or below a rising lower edge without dividing: the formula's value there,
// bit for bit, also for -0, infinities, NaN and edges whose difference overflows.
TEST(KernelShortcut, SmoothstepBelowTheLowerEdgeIsTheFormulasZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const struct { float e0, e1; } edges[] = {{0.01f, 0.5f}, {0.05f, 0.95f}, {-big, big}, {0.0f, 1e-40f}, {-1.0f, 0.0f}};
  for (const auto& e : edges) {
    for (float x : {e.e0, -0.0f, 0.0f, -inf, nan, e.e0 - 1.0f, std::nextafter(e.e0, -inf), e.e0 / 2.0f}) {
      if (x > e.e0) continue;
      // clamp(v, 0, 1) = min(max(v, 0), 1) as the GPU dialects define it: a NaN gives the bound
      // (std::fmin and std::fmax give the other operand).
      const float t = std::fmin(std::fmax((x - e.e0) / (e.e1 - e.e0), 0.0f), 1.0f);
      const float formula = t * t * (3.0f - 2.0f * t);
      EXPECT_EQ(std::bit_cast<uint32_t>(K::smoothstep(e.e0, e.e1, x)), std::bit_cast<uint32_t>(formula))
          << e.e0 << " " << e.e1 << " " << x;
    }
  }
}

// The texel index is clamped as a float, without branches: the same index as truncating in range and
// taking the nearest edge outside it, also for -0, NaN, infinities and coordinates just below count.
TEST(KernelShortcut, TexelIndexIsTheTruncationClampedToTheImage) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (uint32_t count : {1u, 2u, 1080u, 1920u, 8192u}) {
    const float edge = float(count);
    for (float c : {-0.0f, 0.0f, -1.0f, -inf, inf, nan, 0.5f, 1.0f, 1.99f, edge - 1.0f, std::nextafter(edge, 0.0f),
                    edge, edge + 0.5f, edge * 4.0f}) {
      const uint32_t plain = !(c > 0.0f) ? 0u : (c < edge ? uint32_t(c) : count - 1u);
      EXPECT_EQ(K::texelIndex(c, count), plain) << c << " of " << count;
    }
  }
}
