// The parameter block and the value blocks have one layout on the host and in every dialect.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "KernelFixtures.h"
#include "KernelUnderTest.h"
#include "OpenClKernels.h"

TEST(KernelLayout, HostBlocksHaveTheUploadedLayout) {
  EXPECT_EQ(sizeof(KernelData), 472u);
  EXPECT_EQ(offsetof(KernelData, percent), 456u);
  EXPECT_EQ(offsetof(KernelData, isPremult), 460u);
  EXPECT_EQ(offsetof(KernelData, showDebugData), 468u);
  EXPECT_EQ(sizeof(CommonKernelParams), 24u);
  EXPECT_EQ(sizeof(ResizeKernelParams), 36u);
  EXPECT_EQ(sizeof(KernelList), 272u);
}

TEST(KernelLayout, CppDialectBlocksMatchTheHostMirrors) {
  static_assert(std::is_same_v<K::KernelParams, const KernelData*>, "kernels read the host's block");
  EXPECT_EQ(sizeof(K::MainKernelValues), sizeof(CommonKernelParams));
  EXPECT_EQ(offsetof(K::MainKernelValues, inHeight), offsetof(CommonKernelParams, inHeight));
  EXPECT_EQ(offsetof(K::MainKernelValues, in16f), offsetof(CommonKernelParams, in16f));
  EXPECT_EQ(sizeof(K::ResizeKernelValues), sizeof(ResizeKernelParams));
  EXPECT_EQ(offsetof(K::ResizeKernelValues, outWidth), offsetof(ResizeKernelParams, outWidth));
  EXPECT_EQ(offsetof(K::ResizeKernelValues, inOffsetY), offsetof(ResizeKernelParams, inOffsetY));
}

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
  EXPECT_EQ(out[4], int(offsetof(KernelData, numFrames)));
  EXPECT_EQ(out[5], int(offsetof(KernelData, trailIntensity)));
  EXPECT_EQ(out[6], int(offsetof(KernelData, chromaticOffset)));
  EXPECT_EQ(out[7], int(offsetof(KernelData, percentEase)));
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
