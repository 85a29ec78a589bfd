// The parameter block and the value blocks have one layout on the host and in every dialect: the
// host and C++ layouts are checked at compile time, the OpenCL device's by a probe kernel.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "KernelFixtures.h"
#include "KernelUnderTest.h"
#include "OpenClKernels.h"

// The C++ dialect's value blocks mirror the host's, field for field.
static_assert(std::is_same_v<K::KernelParams, const KernelData*>, "kernels read the host's block");
static_assert(sizeof(K::MainKernelValues) == 24 && offsetof(K::MainKernelValues, in16f) == 12 &&
              offsetof(K::MainKernelValues, inHeight) == 20);
static_assert(sizeof(K::ResizeKernelValues) == 36 && offsetof(K::ResizeKernelValues, outWidth) == 20 &&
              offsetof(K::ResizeKernelValues, inOffsetY) == 32);

TEST(KernelLayout, OpenClKernelReadsTheSameOffsetsAndValues) {
  KernelData params{};
  params.isPremult = true;
  params.showDebugData = 4;
  params.percent = 0.375f;
  params.originV[49] = -77;
  params.lambda = 2.5f;
  const std::vector<unsigned char> bytes =
      OpenClKernels::Get().RunProbe("LayoutProbe", &params, sizeof params, 16 * sizeof(int), 1);
  int out[16];
  std::memcpy(out, bytes.data(), sizeof out);
  EXPECT_EQ(out[0], 472);
  EXPECT_EQ(out[1], 456);
  EXPECT_EQ(out[2], 460);
  EXPECT_EQ(out[3], 468);
  EXPECT_EQ(out[4], 404);  // numFrames
  EXPECT_EQ(out[5], 408);  // trailIntensity
  EXPECT_EQ(out[6], 444);  // chromaticOffset
  EXPECT_EQ(out[7], 452);  // percentEase
  EXPECT_EQ(out[8], 1) << "isPremult is one byte on the device";
  EXPECT_EQ(out[9], 24);
  EXPECT_EQ(out[10], 36);
  EXPECT_EQ(out[11], 1);
  EXPECT_EQ(out[12], 4);
  float percent = 0;
  std::memcpy(&percent, &out[13], sizeof percent);
  EXPECT_EQ(percent, 0.375f);
  EXPECT_EQ(out[14], -77);
  float lambda = 0;
  std::memcpy(&lambda, &out[15], sizeof lambda);
  EXPECT_EQ(lambda, 2.5f);
}
