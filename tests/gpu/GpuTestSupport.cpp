/*
 * Builds the inputs and the yardstick for the GPU tests: padded frames, a synthetic picture,
 * parameter blocks, status set-up, a CPU run of one render step through the registered C++
 * kernels, and a pixel-by-pixel comparison. A test makes frames with PictureFrame and fills
 * KernelData with TestParams. It fills the geometry blocks with MainValues and ResizeValues, runs
 * ReferenceStep for the expected output, and checks a GPU result against it with Compare. Frames
 * keep their pitch padding at kPadding, so Compare can tell whether a kernel wrote outside the
 * image.
 */
#include "GpuTestSupport.h"

#include <KernelCpp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "LogsController.h"
#include "MachineInfo.h"

// The whole buffer starts at kPadding, and then only the first width pixels of each row are
// zeroed. For example, w=3, pitch=5, h=2 gives 40 floats, and each row has 12 zeros followed by 8
// padding values.
Frame::Frame(uint32_t w, uint32_t h, uint32_t rowPitch)
    : width(w), height(h), pitch(rowPitch), pixels(std::size_t(rowPitch) * h * 4, kPadding) {
  // Only the visible part of the row is cleared, so the columns from width to pitch keep kPadding
  // and Compare can count any kernel write into them.
  for (uint32_t y = 0; y < height; ++y) std::fill(At(0, y), At(0, y) + std::size_t(width) * 4, 0.0f);
}

Frame PictureFrame(uint32_t width, uint32_t height, uint32_t pitch, uint32_t squareX) {
  Frame frame(width, height, pitch);
  // A soft-edged bright square on a gentle gradient: motion to find, and no hard edges on which
  // nearest-texel lookups of different dialects would pick far-apart values.
  const auto ramp = [](float distance) { return std::clamp(0.5f - distance / 6.0f, 0.0f, 1.0f); };
  // The square spans a third of the width from squareX and the middle half of the height. Callers
  // choose squareX so that the square stays inside the frame.
  const float left = static_cast<float>(squareX), right = left + static_cast<float>(width) / 3.0f;
  const float top = static_cast<float>(height) / 4.0f, bottom = static_cast<float>(height) * 0.75f;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Gives the signed distance past the nearest edge: it is negative inside the square, zero on
      // the edge and positive outside.
      const float outside = std::max({left - fx, fx - right, top - fy, fy - bottom});
      // The ramp maps distance -3 to 1, distance 0 to 0.5 and distance 3 to 0, so the square fades
      // in over six pixels instead of stepping.
      const float square = ramp(outside);
      // The background ramps from 0 to 0.2 across the width in channels 0 and 2, and channel 1
      // ramps from 0 to 0.3 down the height.
      const float base = 0.2f * fx / static_cast<float>(width);
      float* p = frame.At(x, y);
      p[0] = base + 0.6f * square;
      p[1] = 0.3f * fy / static_cast<float>(height) + 0.5f * square;
      p[2] = base + 0.1f + 0.7f * square;
      p[3] = 1.0f;
    }
  }
  return frame;
}

KernelList EmptyList() {
  KernelList list;
  std::memset(&list, 0, sizeof list);
  return list;
}

void ResetStatus(const std::string& framework) {
  // Holding the lock keeps the record's fields consistent while all three are set together.
  auto status = Machine::SkeletonInfo::getInstance().lock();
  status->gpuFramework = framework;
  status.record().gpuDown = true;
  status.record().cpuFallbackSeen = true;
}

// The default look's values, as pre-render scales them.
KernelData TestParams(float percent) {
  KernelData params{};
  params.numFrames = 3;
  params.trailIntensity = 10.0f;
  params.displaceIntensity = 5.0f;
  params.threshold = 0.3f;
  params.lambda = 1.0f;
  params.minVel = 0.01f;
  params.maxVel = 0.5f;
  params.offsetX = 0.0707f;
  params.offsetY = 0.0707f;
  params.chromatic = 0.5f;
  params.percentEase = 4.0f;
  params.percent = percent;
  params.showDebugData = 1;
  return params;
}

CommonKernelParams MainValues(const Frame& output) {
  const auto pitch = static_cast<int32_t>(output.pitch);
  // The pitches are in pixels, as Frame stores them, not in bytes. The same output pitch fills all
  // three pitch slots.
  return {pitch, pitch, pitch, 0, output.width, output.height};
}

ResizeKernelParams ResizeValues(const Frame& source, const Frame& output, int offsetX, int offsetY) {
  return {static_cast<int32_t>(source.pitch), static_cast<int32_t>(output.pitch), 0, source.width, source.height,
          output.width, output.height, offsetX, offsetY};
}

namespace {

// A kernel that isn't registered under this name throws, naming it, so the test fails with a
// message instead of running a null entry.
const CppKernelEntry& Kernel(const char* name) {
  const CppKernelEntry* entry = FindCppKernel(name);
  if (!entry) throw std::runtime_error(std::string("no C++ kernel ") + name);
  return *entry;
}

}  // namespace

// When an offset is set, canvas must hold the output's size, because both kernels run over the
// output's width and height.
void ReferenceStep(const Frame& previous, const Frame& source, Frame& canvas, Frame& output, const KernelData& params,
                   const CommonKernelParams& common, const ResizeKernelParams& resize) {
  // With no offset, the main kernel reads the source directly and canvas is left untouched.
  const Frame* current = &source;
  if (resize.inOffsetX != 0 || resize.inOffsetY != 0) {
    // The kernel takes untyped pointers in a fixed order, so the order here is the kernel's
    // argument order. The const_casts only fit the array type; the inputs are meant to be read.
    void* const buffers[] = {const_cast<float*>(source.pixels.data()), canvas.pixels.data(),
                             const_cast<ResizeKernelParams*>(&resize)};
    Kernel("ResizeKernel").run(buffers, 0, 0, output.width, output.height);
    current = &canvas;
  }
  // Here the order is the previous frame, then the current frame (the source or the resized
  // canvas), then the output, then the two parameter blocks.
  void* const buffers[] = {const_cast<float*>(previous.pixels.data()), const_cast<float*>(current->pixels.data()),
                           output.pixels.data(), const_cast<KernelData*>(&params),
                           const_cast<CommonKernelParams*>(&common)};
  Kernel("MainKernel").run(buffers, 0, 0, output.width, output.height);
}

// actual must have at least expected's pitch and height, because the loop walks expected's pitch
// and indexes actual with the same coordinates.
FrameDifference Compare(const Frame& expected, const Frame& actual, float tolerance) {
  FrameDifference difference;
  double total = 0;
  for (uint32_t y = 0; y < expected.height; ++y) {
    // Walks the padding columns as well, so that writes outside the image are caught.
    for (uint32_t x = 0; x < expected.pitch; ++x) {
      const float* e = expected.At(x, y);
      const float* a = actual.At(x, y);
      float worst = 0;
      // Each pixel's difference is its worst channel. For example, channel differences of 0.01,
      // 0.03, 0 and 0 give 0.03.
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(e[c] - a[c]));
      if (x >= expected.width) {
        // Any change in the padding counts, and NaN counts too, because the test is negated
        // equality.
        if (!(worst == 0.0f)) ++difference.paddingChanged;
        continue;
      }
      total += worst;
      // Written negated so that a NaN difference counts as beyond tolerance. For example, with
      // tolerance 0.01, a difference of 0.02 is counted here, leaves maxDifference alone, and
      // still adds 0.02 to the mean.
      if (!(worst <= tolerance)) {
        ++difference.beyondTolerance;
      } else {
        difference.maxDifference = std::max(difference.maxDifference, worst);
      }
    }
  }
  // Divides by the visible pixel count only, because padding never reaches total.
  difference.meanDifference = total / (double(expected.width) * expected.height);
  return difference;
}

