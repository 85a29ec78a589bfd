// The kernel routines one by one: the C++ dialect directly, OpenCL through probe kernels built with
// the kernel text under relaxed maths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "KernelUnderTest.h"
#include "OpenClKernels.h"

namespace {
struct SmoothstepCase {
  float e0, e1, x, expected;
};
// Equal edges: hard step (0 up to and at the edge, 1 above). Reversed edges: falls from 1 to 0.
const SmoothstepCase kSmoothstepCases[] = {
    {0.0f, 0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, -1.0f, 0.0f},  {0.0f, 0.0f, 1e-30f, 1.0f},
    {0.0f, 0.0f, 0.5f, 1.0f},   {0.1f, 0.1f, 0.1f, 0.0f},   {0.1f, 0.1f, 0.2f, 1.0f},
    {0.05f, 0.2f, 0.0f, 0.0f},  {0.05f, 0.2f, 0.3f, 1.0f},  {0.0f, 1.0f, 0.5f, 0.5f},
    {1.1f, 0.95f, 0.95f, 1.0f}, {1.1f, 0.95f, 0.0f, 1.0f},  {1.1f, 0.95f, 1.1f, 0.0f},
    {0.95f, 0.95f, 0.95f, 0.0f}, {0.95f, 0.95f, 0.96f, 1.0f},
};
}  // namespace

// Exact equality in C++; the OpenCL test below allows 1e-6 under relaxed maths.
TEST(KernelRoutines, SmoothstepEdgesInCpp) {
  for (const SmoothstepCase& c : kSmoothstepCases) {
    EXPECT_EQ(K::smoothstep(c.e0, c.e1, c.x), c.expected) << c.e0 << " " << c.e1 << " " << c.x;
  }
}

TEST(KernelRoutines, SmoothstepEdgesOnOpenClUnderRelaxedMaths) {
  // Cases are packed as e0, e1, x triples, and the probe is launched with one item per case, each
  // reading back one float.
  std::vector<float> in;
  for (const SmoothstepCase& c : kSmoothstepCases) {
    in.insert(in.end(), {c.e0, c.e1, c.x});
  }
  const size_t count = std::size(kSmoothstepCases);
  const auto out = OpenClKernels::Get().RunProbe("SmoothstepProbe", in.data(), in.size() * sizeof(float),
                                                 count * sizeof(float), count);
  for (size_t i = 0; i < count; ++i) {
    float value = 0;
    std::memcpy(&value, out.data() + i * sizeof(float), sizeof value);
    const SmoothstepCase& c = kSmoothstepCases[i];
    EXPECT_NEAR(value, c.expected, 1e-6f) << c.e0 << " " << c.e1 << " " << c.x;
  }
}

TEST(KernelRoutines, TexelIndexStaysInsideTheImage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // For size 7, C++ must clamp every input to 0..6, NaN to 0 and +∞ to 6. On the device every
  // result must lie inside the image, but the exact index is checked only for finite inputs.
  const struct { float coordinate; unsigned expected; } cases[] = {
      {0.0f, 0}, {3.7f, 3}, {6.999f, 6}, {7.0f, 6}, {100.0f, 6}, {-0.5f, 0}, {nan, 0}, {inf, 6}, {-inf, 0}};
  std::vector<float> in;
  for (const auto& c : cases) {
    EXPECT_EQ(K::texelIndex(c.coordinate, 7u), c.expected) << c.coordinate;
    in.push_back(c.coordinate);
  }
  const auto out = OpenClKernels::Get().RunProbe("TexelIndexProbe", in.data(), in.size() * sizeof(float),
                                                 in.size() * sizeof(unsigned), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned index = 0;
    std::memcpy(&index, out.data() + i * sizeof index, sizeof index);
    EXPECT_LT(index, 7u) << in[i];
    if (std::isfinite(in[i])) {
      EXPECT_EQ(index, cases[i].expected) << in[i];
    }
  }
}

TEST(KernelRoutines, TextureClampsToTheEdgeTexel) {
  // 4 × 3 image whose pixel (x, y) holds x + 10 y in every channel. Below the bottom edge v clamps to
  // 1 - 1/3, and (1 - 1/3) × 3 truncates to row 1 in single precision: the lookup is float truncation.
  float pixels[12][4];
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      for (float& channel : pixels[y * 4 + x]) channel = float(x + 10 * y);
    }
  }
  const auto* image = reinterpret_cast<const K::float4*>(pixels);
  // Expected values follow truncate(u × 4) + 10 × truncate(v × 3) after clamping. (0.5, 0.5) gives
  // 2 + 10 × 1 = 12, (0.99, 0.99) gives 3 + 20 = 23, and (1.7, 5.0) clamps to column 3 and row 1,
  // giving 13.
  const struct { float u, v, expected; } cases[] = {
      {0.0f, 0.0f, 0},    {0.5f, 0.5f, 12},  {-0.3f, 0.4f, 10}, {1.0f, 0.0f, 3},  {1.7f, 5.0f, 13},
      {0.26f, -5.0f, 1},  {0.99f, 0.99f, 23}, {-1.0f, -1.0f, 0}, {0.75f, 0.34f, 13}};
  for (const auto& c : cases) {
    EXPECT_EQ(K::getTexture(image, 4, K::make_float2(c.u, c.v), K::texelGridOf(4u, 3u), 0).x, c.expected) << c.u << "," << c.v;
  }
}

TEST(KernelRoutines, FlowVectorFlipsTheVerticalComponent) {
  // The flow is (fx × s, −fy × s): (0.5, 0.25) with s = 2 gives (1, −0.5).
  const struct { float fx, fy, s, x, y; } cases[] = {
      {0.5f, 0.25f, 2.0f, 1.0f, -0.5f}, {-0.5f, -0.25f, 2.0f, -1.0f, 0.5f}, {0.0f, 0.0f, 3.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    const K::float2 flow = K::getFlowVector(c.fx, c.fy, c.s);
    EXPECT_EQ(flow.x, c.x);
    EXPECT_EQ(flow.y, c.y);
  }
}

namespace {
// Edge values around the half format's range, rounding and subnormal limits and the infinities.
// Then 200 values with mantissas from 1 to about 3.7 and exponents from −28 to 11, every third
// negated (i = 0 gives −2^−28). Padding with 0.5 makes the count a multiple of 4, since the probes
// are launched with a quarter as many items as values.
std::vector<float> HalfTestValues() {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.333333f, 65504.0f, 65519.0f, 70000.0f,
                               -1e9f, 6.1035156e-5f, 6.0e-5f, 5.96e-8f, 2.9e-8f, 1e-10f, -3.0e-6f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               1.0009765625f, 1.00146484375f, 2047.5f, 0.99999994f};
  for (int i = 0; i < 200; ++i) {
    values.push_back(std::ldexp(1.0f + float(i) * 0.0137f, i % 40 - 28) * (i % 3 == 0 ? -1.0f : 1.0f));
  }
  while (values.size() % 4) values.push_back(0.5f);
  return values;
}
}  // namespace

// Both OpenCL builds, with device half support and with the fallback path, must give bit for bit
// the halves of the C++ round-toward-zero narrowing.
TEST(KernelRoutines, HalfNarrowingMatchesOpenClRoundTowardZero) {
  const std::vector<float> values = HalfTestValues();
  for (bool deviceHalf : {true, false}) {
    const auto out = OpenClKernels::Get(deviceHalf).RunProbe(
        "HalfStoreProbe", values.data(), values.size() * sizeof(float), values.size() * 2, values.size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
      uint16_t device = 0;
      std::memcpy(&device, out.data() + 2 * i, 2);
      EXPECT_EQ(device, K::KernelFloatToHalfRtz(values[i])) << values[i] << (deviceHalf ? " vstore_half" : " fallback");
    }
  }
}

// Every 16-bit pattern is widened on the device and in C++; results must match bitwise, except
// that two NaNs count as equal because their payload bits are not compared.
TEST(KernelRoutines, HalfWideningIsExactForEveryHalf) {
  std::vector<uint16_t> halves(65536);
  for (uint32_t h = 0; h < 65536; ++h) halves[h] = uint16_t(h);
  for (bool deviceHalf : {true, false}) {
    const auto out = OpenClKernels::Get(deviceHalf).RunProbe("HalfLoadProbe", halves.data(), halves.size() * 2,
                                                               halves.size() * sizeof(float), halves.size() / 4);
    int mismatches = 0;
    for (uint32_t h = 0; h < 65536; ++h) {
      float device = 0;
      std::memcpy(&device, out.data() + 4 * h, 4);
      const float cpp = K::KernelHalfToFloat(h);
      const bool bothNan = std::isnan(device) && std::isnan(cpp);
      mismatches += !bothNan && std::memcmp(&device, &cpp, 4) != 0;
      // Narrowing a widened half gives the half back (NaNs stay NaNs).
      const uint32_t back = K::KernelFloatToHalfRtz(cpp);
      // For a NaN the round trip only needs all exponent bits set and a non-zero mantissa, so it
      // is still a NaN; any other half must come back unchanged.
      mismatches += std::isnan(cpp) ? ((back & 0x7C00u) != 0x7C00u || (back & 0x3FFu) == 0) : back != h;
    }
    EXPECT_EQ(mismatches, 0) << (deviceHalf ? "vload_half" : "fallback");
  }
}
