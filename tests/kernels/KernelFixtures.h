// Images in the kernels' memory layout, parameter blocks and the C++ dialect runner for the kernel tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AePrGPU/AePrGPU_Types.h"

struct Bgra {
  float b, g, r, a;
};

// Rows of `pitch` pixels (4 floats, or 4 halves when `half`), `rows` rows allocated.
struct PixelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int pitch = 0;
  uint32_t rows = 0;
  bool half = false;
  std::vector<unsigned char> bytes;

  PixelImage() = default;
  PixelImage(uint32_t w, uint32_t h, bool isHalf, int rowPitch = -1, uint32_t allocatedRows = 0);
  size_t PixelBytes() const { return half ? 8 : 16; }
  size_t Offset(uint32_t x, uint32_t y) const { return (size_t(y) * size_t(pitch) + x) * PixelBytes(); }
  void Set(uint32_t x, uint32_t y, Bgra p);
  Bgra Get(uint32_t x, uint32_t y) const;
  void FillBytes(unsigned char value);
  void* Data() { return bytes.data(); }
  const void* Data() const { return bytes.data(); }
};

enum class Preset { Default, Fine, Intense, Choppy, SlowMotion };
inline constexpr Preset kAllPresets[] = {Preset::Default, Preset::Fine, Preset::Intense, Preset::Choppy,
                                         Preset::SlowMotion};
std::string PresetName(Preset preset);

// The parameter block as pre-render fills it from the preset's control values.
KernelData PresetParams(Preset preset, float percent);

CommonKernelParams MainValues(const PixelImage& pre, const PixelImage& cur, const PixelImage& dst);
ResizeKernelParams ResizeValues(const PixelImage& src, const PixelImage& dst, int offsetX, int offsetY);

// Synthetic footage: a gradient background with a textured square and a bright disc that move by
// `shift` pixels per frame; alpha falls off in one corner.
PixelImage SyntheticFrame(uint32_t width, uint32_t height, int frame, int shift, bool half);
PixelImage FlatFrame(uint32_t width, uint32_t height, Bgra colour, bool half);

// Runs a kernel of the C++ dialect over the rectangle (0, 0) .. (x1, y1).
void RunCppMain(const PixelImage& pre, const PixelImage& cur, PixelImage& dst, const KernelData& params,
                const CommonKernelParams& values, uint32_t x1, uint32_t y1);
void RunCppResize(const PixelImage& src, PixelImage& dst, const ResizeKernelParams& values, uint32_t x1,
                  uint32_t y1);

bool SameBytes(const PixelImage& a, const PixelImage& b);
