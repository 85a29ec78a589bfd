// Behaviours of both kernels with exact or hand-computed answers, in the C++ dialect and on OpenCL.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "KernelFixtures.h"
#include "OpenClKernels.h"
#include "StraightforwardMainKernel.h"

namespace {
enum class Dialect { Cpp, OpenCl };
void PrintTo(Dialect dialect, std::ostream* out) { *out << (dialect == Dialect::Cpp ? "Cpp" : "OpenCL"); }

class KernelBehaviour : public ::testing::TestWithParam<Dialect> {
 protected:
  void Main(const PixelImage& pre, const PixelImage& cur, PixelImage& dst, const KernelData& params) {
    const CommonKernelParams values = MainValues(pre, cur, dst);
    if (GetParam() == Dialect::Cpp) {
      // A rectangle past the image, as a rounded-up grid would be.
      RunCppMain(pre, cur, dst, params, values, dst.width + 13, dst.height + 7);
    } else {
      OpenClKernels::Get().RunMain(pre, cur, dst, params, values);
    }
  }
  void Resize(const PixelImage& src, PixelImage& dst, int offsetX, int offsetY) {
    const ResizeKernelParams values = ResizeValues(src, dst, offsetX, offsetY);
    if (GetParam() == Dialect::Cpp) {
      RunCppResize(src, dst, values, dst.width + 13, dst.height + 7);
    } else {
      OpenClKernels::Get().RunResize(src, dst, values);
    }
  }
};

PixelImage Noise(uint32_t w, uint32_t h, bool half, unsigned seed) {
  PixelImage image(w, h, half);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      image.Set(x, y, Bgra{value(random), value(random), value(random), value(random)});
    }
  }
  return image;
}

// Every pixel of `dst` inside the image has the bytes of `expected`'s pixel.
void ExpectPixelsEqual(const PixelImage& dst, const PixelImage& expected) {
  int mismatches = 0;
  for (uint32_t y = 0; y < dst.height; ++y) {
    for (uint32_t x = 0; x < dst.width; ++x) {
      mismatches += std::memcmp(dst.bytes.data() + dst.Offset(x, y), expected.bytes.data() + expected.Offset(x, y),
                                dst.PixelBytes()) != 0;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Horizontal grey ramp (cur) under a brighter frame (pre), 8 × 8 so every coordinate is exact: the
// gradient along x is positive, along y zero, so with lambda 0 the flow is (trailIntensity, 0).
struct RampFixture {
  PixelImage pre{8, 8, false};
  PixelImage cur{8, 8, false};
  KernelData params{};
  RampFixture() {
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const float v = 0.1f * float(x) / 8.0f;
        cur.Set(x, y, Bgra{v, v, v, 1.0f});
        pre.Set(x, y, Bgra{0.6f + v, 0.6f + v, 0.6f + v, 1.0f});
      }
    }
    params.trailIntensity = 0.5f;
    params.displaceIntensity = 2.0f;
    params.threshold = 0.3f;
    params.lambda = 0.0f;
    params.offsetX = 1.0f / 8.0f;
    params.offsetY = 1.0f / 8.0f;
    params.chromatic = 1.0f;
    params.chromaticOffset = 3.14159265f / 2.0f;
    params.percentEase = 4.0f;
    params.percent = 0.5f;
  }
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Dialects, KernelBehaviour, ::testing::Values(Dialect::Cpp, Dialect::OpenCl),
                         [](const ::testing::TestParamInfo<Dialect>& dialect) { return dialect.param == Dialect::Cpp ? "Cpp" : "OpenCL"; });

TEST_P(KernelBehaviour, WeightZeroCopiesTheFrameExactly) {
  for (bool half : {false, true}) {
    for (int view : {1, 3}) {
      const PixelImage pre = Noise(37, 21, half, 1);
      const PixelImage cur = Noise(37, 21, half, 2);
      PixelImage dst(37, 21, half, 41);
      KernelData params = PresetParams(Preset::Intense, 0.0f);
      params.showDebugData = view;
      Main(pre, cur, dst, params);
      ExpectPixelsEqual(dst, cur);
    }
  }
}

TEST_P(KernelBehaviour, ZeroFlowKeepsTheFrame) {
  // Static footage under every preset (Intense and Choppy have equal velocity edges at 0), and flat
  // footage with lambda 0 (no gradient at all): finite pixels equal to the frame.
  const PixelImage still = SyntheticFrame(40, 30, 0, 0, false);
  for (Preset preset : kAllPresets) {
    PixelImage dst(40, 30, false);
    Main(still, still, dst, PresetParams(preset, 0.5f));
    ExpectPixelsEqual(dst, still);
  }
  const PixelImage brighter = FlatFrame(24, 16, Bgra{0.8f, 0.7f, 0.9f, 1.0f}, false);
  const PixelImage darker = FlatFrame(24, 16, Bgra{0.1f, 0.2f, 0.3f, 1.0f}, false);
  for (Preset preset : kAllPresets) {
    KernelData params = PresetParams(preset, 1.0f);
    params.lambda = 0.0f;
    PixelImage dst(24, 16, false);
    Main(brighter, darker, dst, params);
    ExpectPixelsEqual(dst, darker);
  }
}

// A still pixel blends with weight 0: current + (displaced - current) x 0, whose sign at a -0 channel
// follows the displaced sample: +0 for a non-negative one, -0 for a negative one. Green is sampled at
// the pixel itself (red and blue beside it by the split, over non-negative texels here). The frame is
// brighter than the running result at every pixel, so none moves.
TEST_P(KernelBehaviour, StillPixelsBlendANegativeZeroChannelAsTheStraightforwardKernel) {
  struct Case {
    uint32_t x, y;
    Bgra current, previous;
    Bgra expected;
  };
  const Case cases[] = {
      {1, 1, {-0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.2f, 0.2f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}},
      {3, 2, {0.5f, -0.0f, 0.5f, 1.0f}, {0.2f, -0.25f, 0.2f, 1.0f}, {0.5f, -0.0f, 0.5f, 1.0f}},
      {5, 4, {0.5f, 0.5f, -0.0f, 1.0f}, {0.2f, 0.2f, -0.0f, 1.0f}, {0.5f, 0.5f, 0.0f, 1.0f}},
      {6, 6, {-0.0f, -0.0f, 0.5f, 1.0f}, {0.2f, -0.5f, 0.2f, 1.0f}, {0.0f, -0.0f, 0.5f, 1.0f}},
  };
  for (bool half : {false, true}) {
    PixelImage pre = FlatFrame(8, 8, Bgra{0.2f, 0.2f, 0.2f, 1.0f}, half);
    PixelImage cur = FlatFrame(8, 8, Bgra{0.5f, 0.5f, 0.5f, 1.0f}, half);
    for (const Case& c : cases) {
      cur.Set(c.x, c.y, c.current);
      pre.Set(c.x, c.y, c.previous);
    }
    for (Preset preset : kAllPresets) {
      const KernelData params = PresetParams(preset, 0.5f);
      PixelImage dst(8, 8, half), plain(8, 8, half);
      Main(pre, cur, dst, params);
      StraightforwardMainKernel(pre, cur, plain, params);
      SCOPED_TRACE(PresetName(preset) + (half ? " half" : " float"));
      ExpectPixelsEqual(dst, plain);
      for (const Case& c : cases) {
        const Bgra got = dst.Get(c.x, c.y);
        const float channels[] = {got.b, got.g, got.r, got.a};
        const float wanted[] = {c.expected.b, c.expected.g, c.expected.r, c.expected.a};
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(std::bit_cast<uint32_t>(channels[i]), std::bit_cast<uint32_t>(wanted[i]))
              << "channel " << i << " at " << c.x << "," << c.y;
        }
      }
    }
  }
}

// Amount 0: the ease is 0 for every frame but the oldest, the current frame's pass (percent 1, where
// the ease's power is 0 to the 0) included, so the final image is the current frame.
TEST_P(KernelBehaviour, PercentEaseZeroLeavesTheCurrentFrame) {
  const PixelImage pre = SyntheticFrame(40, 30, 0, 4, false);
  const PixelImage cur = SyntheticFrame(40, 30, 1, 4, false);
  for (Preset preset : kAllPresets) {
    for (float percent : {0.5f, 1.0f}) {
      for (float percentEase : {0.0f, -0.0f}) {
        KernelData params = PresetParams(preset, percent);
        params.percentEase = percentEase;
        PixelImage dst(40, 30, false);
        Main(pre, cur, dst, params);
        SCOPED_TRACE(PresetName(preset) + " percent " + std::to_string(percent));
        ExpectPixelsEqual(dst, cur);
      }
    }
  }
}

TEST_P(KernelBehaviour, EqualVelocityEdgesMakeAHardStep) {
  RampFixture ramp;
  // Left half: brighter by 0.05; right half: brighter by 0.3; both edges at 0.1.
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const float v = 0.1f * float(x) / 8.0f + (x < 4 ? 0.05f : 0.3f);
      ramp.pre.Set(x, y, Bgra{v, v, v, 1.0f});
    }
  }
  ramp.params.minVel = ramp.params.maxVel = 0.1f;
  ramp.params.showDebugData = 4;
  PixelImage dst(8, 8, false);
  Main(ramp.pre, ramp.cur, dst, ramp.params);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_NEAR(dst.Get(x, y).r, x < 4 ? 0.0f : 0.5f, 1e-6f) << x << "," << y;
    }
  }
}

TEST_P(KernelBehaviour, ThresholdAbove115ReversesTheMask) {
  // No movement (the frame is brighter), so flowMag is 0: a normal mask leaves the frame, a reversed
  // one blends the running result in with the full ease (percent 1).
  const PixelImage pre = FlatFrame(16, 16, Bgra{0.2f, 0.4f, 0.6f, 1.0f}, false);
  const PixelImage cur = FlatFrame(16, 16, Bgra{0.9f, 0.8f, 0.7f, 1.0f}, false);
  KernelData params = PresetParams(Preset::Default, 1.0f);
  params.chromatic = 0.0f;
  for (float threshold : {1.0f, 1.3f}) {
    params.threshold = threshold;
    PixelImage dst(16, 16, false);
    Main(pre, cur, dst, params);
    const Bgra expected = threshold > 1.15f ? pre.Get(3, 3) : cur.Get(3, 3);
    const Bgra got = dst.Get(7, 9);
    EXPECT_NEAR(got.b, expected.b, 1e-6f) << threshold;
    EXPECT_NEAR(got.g, expected.g, 1e-6f) << threshold;
    EXPECT_NEAR(got.r, expected.r, 1e-6f) << threshold;
  }
}

TEST_P(KernelBehaviour, DebugViewsShowTheHandComputedFlow) {
  RampFixture ramp;
  // flow = (0.5, 0): view 2 = (mix(red, green, 0.75) + mix(blue, yellow, 0.5)) / 2; view 3 = the
  // displacement (0.5 × 2 px = 1/8 of the width) × 1000 + uv; view 4 = |flow|; view 5 = the split
  // (cos(π), sin(π/2)) × 0.0025 × 1000.
  for (int view : {2, 3, 4, 5}) {
    ramp.params.showDebugData = view;
    PixelImage dst(8, 8, false);
    Main(ramp.pre, ramp.cur, dst, ramp.params);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const float u = float(x) / 8.0f, v = float(y) / 8.0f;
        Bgra want{};
        switch (view) {
          case 2: want = Bgra{0.25f, 0.625f, 0.375f, 1.0f}; break;
          case 3: want = Bgra{0.0f, v, 125.0f + u, 1.0f}; break;
          case 4: want = Bgra{0.5f, 0.5f, 0.5f, 1.0f}; break;
          case 5: want = Bgra{0.0f, 2.5f, -2.5f, 1.0f}; break;
        }
        const Bgra got = dst.Get(x, y);
        const float tolerance = view == 3 ? 2e-4f : 2e-5f;
        EXPECT_NEAR(got.b, want.b, tolerance) << "view " << view << " at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "view " << view << " at " << x << "," << y;
        EXPECT_NEAR(got.r, want.r, tolerance) << "view " << view << " at " << x << "," << y;
        EXPECT_EQ(got.a, 1.0f);
      }
    }
  }
}

TEST_P(KernelBehaviour, DisplacedSamplesPastTheEdgeReadTheEdgeTexel) {
  // Flow (0.5, 0) displaced by 40 pixels runs off the right edge: every pixel takes column 7 of pre.
  RampFixture ramp;
  ramp.params.displaceIntensity = 80.0f;
  ramp.params.chromatic = 0.0f;
  ramp.params.threshold = 0.0f;  // mask 0.05 .. 0.2: full weight at |flow| 0.5
  ramp.params.percent = 1.0f;
  PixelImage dst(8, 8, false);
  Main(ramp.pre, ramp.cur, dst, ramp.params);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_NEAR(dst.Get(x, y).g, ramp.pre.Get(7, y).g, 1e-6f) << x << "," << y;
    }
  }
}

TEST_P(KernelBehaviour, ResizePlacesCropsAndClears) {
  const struct { int offsetX, offsetY; } cases[] = {{0, 0}, {3, 2}, {-4, -1}, {-9, 0}, {0, -5}, {10, 0}, {2, 6},
                                                    {-20, -20}, {-2, 1}};
  for (bool half : {false, true}) {
    const PixelImage src = Noise(9, 5, half, 7);  // wider than the canvas: cropped
    for (const auto& c : cases) {
      PixelImage dst(7, 6, half, 8, 6);
      dst.FillBytes(0xAB);
      Resize(src, dst, c.offsetX, c.offsetY);
      for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 7; ++x) {
          const int sx = int(x) - c.offsetX, sy = int(y) - c.offsetY;
          const bool inside = sx >= 0 && sx < 9 && sy >= 0 && sy < 5;
          PixelImage expected(1, 1, half);
          if (inside) {
            std::memcpy(expected.bytes.data(), src.bytes.data() + src.Offset(uint32_t(sx), uint32_t(sy)),
                        src.PixelBytes());
          }
          EXPECT_EQ(std::memcmp(dst.bytes.data() + dst.Offset(x, y), expected.bytes.data(), dst.PixelBytes()), 0)
              << "offset " << c.offsetX << "," << c.offsetY << " pixel " << x << "," << y << (half ? " half" : "");
        }
        // The pitch's spare column is outside the canvas: untouched.
        EXPECT_EQ(dst.bytes[dst.Offset(7, y)], 0xAB);
      }
    }
  }
}

TEST_P(KernelBehaviour, ThreadsOutsideTheImageWriteNothing) {
  for (bool half : {false, true}) {
    const PixelImage pre = SyntheticFrame(19, 11, 0, 2, half);
    const PixelImage cur = SyntheticFrame(19, 11, 1, 2, half);
    PixelImage wide(19, 11, half, 23, 14);
    std::memset(wide.bytes.data(), 0xCD, wide.bytes.size());
    Main(pre, cur, wide, PresetParams(Preset::Default, 1.0f));
    for (uint32_t y = 0; y < 14; ++y) {
      for (uint32_t x = 0; x < 23; ++x) {
        const bool inside = x < 19 && y < 11;
        const unsigned char* pixel = wide.bytes.data() + wide.Offset(x, y);
        bool untouched = true;
        for (size_t i = 0; i < wide.PixelBytes(); ++i) {
          untouched = untouched && pixel[i] == 0xCD;
        }
        EXPECT_NE(inside, untouched) << x << "," << y;
      }
    }
  }
}

TEST_P(KernelBehaviour, NonFiniteParametersStayInsideTheImage) {
  // NaN split and displacement give NaN coordinates; every read must still land inside the image
  // (the C++ dialect runs under AddressSanitizer to prove it).
  const PixelImage pre = SyntheticFrame(20, 12, 0, 3, false);
  const PixelImage cur = SyntheticFrame(20, 12, 1, 3, false);
  KernelData params = PresetParams(Preset::Intense, 1.0f);
  params.chromatic = std::nanf("");
  params.displaceIntensity = std::nanf("");
  for (float displacement : {std::nanf(""), INFINITY}) {
    params.displaceIntensity = displacement;
    PixelImage dst(20, 12, false);
    Main(pre, cur, dst, params);
    int nonFinite = 0;
    for (uint32_t y = 0; y < 12; ++y) {
      for (uint32_t x = 0; x < 20; ++x) {
        const Bgra p = dst.Get(x, y);
        nonFinite += !std::isfinite(p.b) || !std::isfinite(p.g) || !std::isfinite(p.r) || !std::isfinite(p.a);
      }
    }
    EXPECT_EQ(nonFinite, 0) << "displacement " << displacement;
  }
}
