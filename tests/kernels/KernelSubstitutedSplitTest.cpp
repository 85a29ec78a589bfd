// A device whose cos or sin leaves [-1, 1] must not send the displaced samples that skip the clamp out
// of the image. The kernel is compiled here with substitutes for both; its images sit inside larger
// buffers whose surroundings hold a sentinel colour, so that a read outside shows as a wrong pixel
// rather than a crash, and it must give the straightforward (clamped) form's bits with the same
// substitutes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// The host types first, as in KernelUnderTest.h: the kernel below uses the host's own KernelData.
#include "AePrGPU/AePrGPU_Types.h"
#include "KernelFixtures.h"
#include "StraightforwardMainKernel.h"

namespace {
float substituteCos = 0.0f;  // what the two substitutes return, whatever the angle
float substituteSin = 0.0f;
float SubstituteCos(float) { return substituteCos; }
float SubstituteSin(float) { return substituteSin; }
}  // namespace

#define KernelCos SubstituteCos
#define KernelSin SubstituteSin
namespace SubstitutedSplit {
#include "Quorvex_Kernel.cu"
}  // namespace SubstitutedSplit

namespace {
constexpr uint32_t kBorder = 16;  // texels of sentinel on every side: past the farthest stray read here
constexpr Bgra kSentinel{-7.0f, 1000.0f, -7.0f, 5.0f};

// The image at (kBorder, kBorder) of a buffer of sentinel texels; the kernel gets the image's origin.
struct FramedImage {
  explicit FramedImage(const PixelImage& image)
      : buffer(image.width + 2 * kBorder, image.height + 2 * kBorder, image.half) {
    for (uint32_t y = 0; y < buffer.height; ++y) {
      for (uint32_t x = 0; x < buffer.width; ++x) {
        buffer.Set(x, y, kSentinel);
      }
    }
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        buffer.Set(x + kBorder, y + kBorder, image.Get(x, y));
      }
    }
  }
  void* Origin() { return buffer.bytes.data() + buffer.Offset(kBorder, kBorder); }
  PixelImage buffer;
};
}  // namespace

TEST(KernelSubstitutedSplit, SplitsPastOneOrNotFiniteReadOnlyTheImage) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The running result brighter than the frame: with Intense's velocity edges at 0, nearly every pixel
  // moves and blends, the window's edge pixels included.
  PixelImage pre = SyntheticFrame(64, 48, 0, 3, false);
  for (uint32_t y = 0; y < pre.height; ++y) {
    for (uint32_t x = 0; x < pre.width; ++x) {
      const Bgra p = pre.Get(x, y);
      pre.Set(x, y, Bgra{p.b + 0.1f * p.a, p.g + 0.1f * p.a, p.r + 0.1f * p.a, p.a});
    }
  }
  const PixelImage cur = SyntheticFrame(64, 48, 1, 3, false);
  // 40 moves a sample a tenth of the image past the window's bound (6.4 and 4.8 texels here).
  const struct {
    float cos, sin;
  } splits[] = {{40.0f, -40.0f}, {-40.0f, 40.0f}, {inf, -inf}, {nan, nan}};
  for (const auto& split : splits) {
    substituteCos = split.cos;
    substituteSin = split.sin;
    KernelData params = PresetParams(Preset::Intense, 0.5f);
    FramedImage framedPre(pre), framedCur(cur);
    PixelImage kernel(cur.width, cur.height, false), plain(cur.width, cur.height, false);
    CommonKernelParams values{framedPre.buffer.pitch, framedCur.buffer.pitch, kernel.pitch, 0, kernel.width,
                              kernel.height};
    void* const buffers[] = {framedPre.Origin(), framedCur.Origin(), kernel.Data(), &params, &values};
    SubstitutedSplit::MainKernel_Cpp(buffers, 0, 0, kernel.width, kernel.height);
    StraightforwardMainKernel(pre, cur, plain, params, SplitFunctions{SubstituteCos, SubstituteSin});
    EXPECT_TRUE(SameBytes(kernel, plain)) << "cos " << split.cos << ", sin " << split.sin;
  }
}
