// Fixtures for the GPU function tests: padded frames, parameter blocks, the C++ reference of one
// render step; the log capture comes with them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AePrGPU/AePrGPU_Types.h"
#include "LogCapture.h"

// Four floats per pixel (B, G, R, A); rows of `pitch` pixels, the padding filled with kPadding.
struct Frame {
  static constexpr float kPadding = -7.0f;

  Frame(uint32_t w, uint32_t h, uint32_t rowPitch);
  std::size_t Bytes() const { return pixels.size() * sizeof(float); }
  float* At(uint32_t x, uint32_t y) { return &pixels[(std::size_t(y) * pitch + x) * 4]; }
  const float* At(uint32_t x, uint32_t y) const { return &pixels[(std::size_t(y) * pitch + x) * 4]; }

  uint32_t width, height, pitch;
  std::vector<float> pixels;
};

// Gradient background with a bright textured square at `squareX`; alpha 1.
Frame PictureFrame(uint32_t width, uint32_t height, uint32_t pitch, uint32_t squareX);

// A list with no kernels, as a host's cleared handle holds it.
KernelList EmptyList();
// The status record as a GPU set-up finds it after a fallback: framework named, GPU down, fallback seen.
void ResetStatus(const std::string& framework);

// A block with flow-friendly settings and the given frame weight.
KernelData TestParams(float percent);
CommonKernelParams MainValues(const Frame& output);
ResizeKernelParams ResizeValues(const Frame& source, const Frame& output, int offsetX, int offsetY);

// One render step on the CPU with the C++ dialect: resize into `canvas` when an offset is set,
// then the main kernel from `previous` and the current frame into `output`.
void ReferenceStep(const Frame& previous, const Frame& source, Frame& canvas, Frame& output, const KernelData& params,
                   const CommonKernelParams& common, const ResizeKernelParams& resize);

struct FrameDifference {
  float maxDifference = 0;  // over the pixels within tolerance
  double meanDifference = 0;  // over all pixels of the image
  std::size_t beyondTolerance = 0;
  std::size_t paddingChanged = 0;
};
FrameDifference Compare(const Frame& expected, const Frame& actual, float tolerance);

